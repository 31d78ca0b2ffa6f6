/*
 * Shows the rows of the credential tree in a list view: a delegate paints folders and folded
 * items, while an expanded item gets a live tile widget laid over its row. setRows feeds the
 * model, syncExpandedTiles matches the tiles to the rows, and placeTiles moves them whenever the
 * rows move. The delegate hit-tests the mouse against the rectangles it paints with and calls the
 * list's tap and menu methods; keyboard and accessibility reach the same methods through pressRow
 * and openRowMenu. Row heights come from the tiles, so a tile must exist before its row is laid
 * out.
 */
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/item_menu_look.h"

#include "app/features/credentials/credential_accesses_button.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_rows_model.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/shared_folder_menu.h"
#include "app/features/migration/current_row_buttons.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/navigator.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace trelvane::app {

namespace {

// Narrows a row element to one of the three item kinds. A folder matches none of them and the last
// std::get throws, so callers test isFolder first.
CredentialElement toItem(const CredentialRowElement &element) {
    if (const auto *account = std::get_if<InternetAccountState>(&element)) {
        return *account;
    }
    if (const auto *code = std::get_if<SecureCodeState>(&element)) {
        return *code;
    }
    return std::get<ConnectorAccountState>(element);
}

// Paints the rows and turns clicks into taps. Sizes are answered from the row alone, so that
// laying out fifty thousand rows stays cheap.
class CredentialRowDelegate : public QStyledItemDelegate {
  public:
    // The icons are made once here and reused for each painted row.
    explicit CredentialRowDelegate(CredentialListFolded &list)
        : QStyledItemDelegate(&list), m_list(list), m_icons(TileIcons::make()),
          m_moreIcon(menuIcons::moreVertical(QColor(tiles::kPrimary))) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const int row = index.row();
        const CredentialRows &rows = m_list.rows();
        int height = tiles::kItemRowHeight;
        if (rows[row].isFolder()) {
            height = tiles::kFolderRowHeight;
        } else if (m_list.isShownExpanded(row)) {
            // A row can count as expanded before its tile has been made, while new rows are being
            // set. It then gets the plain item height until syncExpandedTiles reports the new
            // size.
            if (QWidget *tile = m_list.expandedTile(rows[row].state().id())) {
                // Wrapped texts make the tile taller in a narrower list.
                const int width = m_list.viewport()->width() - CredentialListFolded::kRightSpace;
                height = tile->sizeHint().height();
                if (tile->hasHeightForWidth()) {
                    // The size hint is the lower bound: a hint of 200 with a wrapped height of 240
                    // gives 240, and with a wrapped height of 180 it stays 200.
                    height = std::max(height, tile->heightForWidth(width));
                }
            }
        }
        // The space above the first row and below the last is part of those rows' own heights, and
        // a single row gets both. rowContentRect takes the same amounts off again, so the two must
        // change together.
        if (row == 0) {
            height += CredentialListFolded::kTopSpace;
        }
        if (row == rows.size() - 1) {
            height += CredentialListFolded::kEndSpace;
        }
        return {0, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const int row = index.row();
        const CredentialElementWithDepthAndFoldState &entry = m_list.rows()[row];
        const QRect rect = m_list.rowContentRect(option.rect, row);
        if (const auto *folder = std::get_if<FolderForDisplay>(&entry.element)) {
            const bool shared = m_list.showsSharedFolderControls(*folder);
            const bool button = m_list.showsFolderButton(*folder);
            // Keeps the folder's text clear of the buttons. A folder with the accesses button
            // always has the menu button as well, see showsFolderButton, and accessesButtonRect
            // counts on that by leaving the menu column free to its right.
            const int trailing = (button ? CredentialListFolded::kFolderTrailingWidth : 0) +
                                 (shared ? CredentialListFolded::kAccessesTrailingWidth : 0);
            paintFolderTile(
                *painter, rect, *folder,
                {.folded = entry.isFolded, .depth = entry.depth, .trailingWidth = trailing});
            if (shared) {
                paintAccessesButton(*painter, CredentialListFolded::accessesButtonRect(rect),
                                    m_list.isOwner(folder->id()), m_list.recipientsOf(folder->id()),
                                    QColor(tiles::kPrimary), m_list.isAccessesHovered(row));
            }
            if (button) {
                paintFolderButton(*painter, CredentialListFolded::folderMenuButtonRect(rect), row);
            }
            return;
        }
        if (m_list.isShownExpanded(row)) {
            return; // its tile covers the row
        }
        const CredentialElementState &state = entry.state();
        // Whether the item is ticked is asked just when its box is shown, so a selection left over
        // outside selection mode does not show.
        const bool checkBox = m_list.showsCheckBox(state);
        ItemTileLook look{.depth = entry.depth,
                          .groupMark = showsSharedGroupMark(state),
                          .checkBox = checkBox,
                          .checked = checkBox && m_list.isTicked(state),
                          .accesses = std::nullopt};
        if (state.isOneElementSharedVault()) {
            look.accesses = ItemTileLook::Accesses{.isOwner = m_list.isOwner(state.id()),
                                                   .recipients = m_list.recipientsOf(state.id()),
                                                   .hovered = m_list.isAccessesHovered(row)};
        }
        paintItemTile(*painter, rect, toItem(entry.element), look, m_icons);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override {
        editor->setGeometry(m_list.rowContentRect(option.rect, index.row()));
    }

    // Clicks take effect on release. A press is remembered just for the menu button of a folder,
    // and the release compares against the same rectangles that paint uses.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (event->type() == QEvent::MouseButtonPress) {
            // The folder button looks held down until the release.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const int row = index.row();
            const CredentialElementWithDepthAndFoldState &entry = m_list.rows()[row];
            if (mouse->button() == Qt::LeftButton && entry.isFolder() &&
                onFolderButton(entry, m_list.rowContentRect(option.rect, row),
                               mouse->position().toPoint())) {
                m_list.setFolderButtonPressed(row);
            }
            return true;
        }
        if (event->type() != QEvent::MouseButtonRelease) {
            return event->type() == QEvent::MouseButtonDblClick;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        const int row = index.row();
        // A copy and not a reference: a tap can lead to setRows while it is still running, and the
        // id handed to it would then belong to a row that has been replaced.
        const CredentialElementWithDepthAndFoldState entry = m_list.rows()[row];
        const QRect rect = m_list.rowContentRect(option.rect, row);
        const QPoint at = mouse->position().toPoint();
        if (entry.isFolder()) {
            // Read before the reset on the next line. The menu opens when both press and release
            // fall on the button of the same row, so a press begun elsewhere and let go here opens
            // nothing.
            const bool wasPressed = m_list.isFolderButtonPressed(row);
            m_list.setFolderButtonPressed(-1);
            // The two buttons lie inside the row's rectangle, so they are tested before the row
            // itself; otherwise a click on them would fold the folder.
            if (onFolderButton(entry, rect, at)) {
                if (wasPressed) {
                    m_list.openRowMenu(row);
                }
            } else if (onAccessesButton(entry, rect, at)) {
                m_list.openAccesses(row);
            } else if (rect.contains(at)) {
                m_list.tapFolder(entry.state().id());
            }
            return true;
        }
        const CredentialElementState &state = entry.state();
        const bool checkBox = m_list.showsCheckBox(state);
        const bool accesses = state.isOneElementSharedVault();
        const ItemRowGeometry g =
            itemRowGeometry(rect, entry.depth, showsSharedGroupMark(state), checkBox, accesses);
        // The check box and the accesses button come before the tile's box, so a click on either
        // does not also expand the item.
        if (checkBox && g.checkBox.contains(at)) {
            toggle(entry);
        } else if (accesses && g.accesses.contains(at)) {
            m_list.openAccesses(row);
        } else if (g.box.contains(at)) {
            m_list.tapItem(state.id());
        }
        return true;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        const int row = index.row();
        const CredentialElementWithDepthAndFoldState &entry = m_list.rows()[row];
        const QRect content = m_list.rowContentRect(option.rect, row);
        if (onFolderButton(entry, content, event->pos())) {
            // Passing the button's rectangle makes Qt take the tooltip away once the mouse leaves
            // it, though the widget under the mouse remains the viewport.
            QToolTip::showText(event->globalPos(), FolderMenu::tr("Actions"), view->viewport(),
                               CredentialListFolded::folderMenuButtonRect(content));
            return true;
        }
        if (onAccessesButton(entry, content, event->pos())) {
            QToolTip::showText(event->globalPos(),
                               accessesTooltip(m_list.isOwner(entry.state().id())),
                               view->viewport(), CredentialListFolded::accessesButtonRect(content));
            return true;
        }
        if (!entry.isFolder() && !m_list.isShownExpanded(row) &&
            entry.state().isOneElementSharedVault()) {
            const ItemRowGeometry g = itemRowGeometry(content, entry.depth, false,
                                                      m_list.showsCheckBox(entry.state()), true);
            if (g.accesses.contains(event->pos())) {
                QToolTip::showText(event->globalPos(),
                                   accessesTooltip(m_list.isOwner(entry.state().id())),
                                   view->viewport(), g.accesses);
                return true;
            }
        }
        if (!entry.isFolder() && !m_list.isShownExpanded(row) &&
            showsSharedGroupMark(entry.state())) {
            const ItemRowGeometry g =
                itemRowGeometry(m_list.rowContentRect(option.rect, row), entry.depth, true,
                                m_list.showsCheckBox(entry.state()));
            if (g.groupMark.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), CredentialTile::tr("Shared"),
                                   view->viewport(), g.groupMark);
                return true;
            }
        }
        // Nothing with a tooltip is under the mouse. Returning true keeps the event from falling
        // back to other help handling.
        QToolTip::hideText();
        return true;
    }

    void toggle(const CredentialElementWithDepthAndFoldState &entry) {
        SelectedCredentials *selection = m_list.selection();
        if (!selection) {
            return;
        }
        // Asks the selection itself and not the painted state, so the click flips what is selected
        // now. Selecting needs the whole item, unselecting just its state.
        if (selection->isSelected(entry.state())) {
            selection->unselect(entry.state());
        } else {
            selection->select(toItem(entry.element));
        }
    }

  private:
    bool onFolderButton(const CredentialElementWithDepthAndFoldState &entry, const QRect &rect,
                        const QPoint &at) const {
        const auto *folder = std::get_if<FolderForDisplay>(&entry.element);
        return folder && m_list.showsFolderButton(*folder) &&
               CredentialListFolded::folderMenuButtonRect(rect).contains(at);
    }
    bool onAccessesButton(const CredentialElementWithDepthAndFoldState &entry, const QRect &rect,
                          const QPoint &at) const {
        const auto *folder = std::get_if<FolderForDisplay>(&entry.element);
        return folder && m_list.showsSharedFolderControls(*folder) &&
               CredentialListFolded::accessesButtonRect(rect).contains(at);
    }

    void paintFolderButton(QPainter &painter, const QRect &button, int row) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_list.isFolderButtonPressed(row) || m_list.isFolderButtonHovered(row)) {
            QColor shade(tiles::kPrimary);
            // A held button is shaded twice as strongly as a hovered one, 48 against 24, and being
            // held wins when both are true.
            shade.setAlpha(m_list.isFolderButtonPressed(row) ? 48 : 24);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawEllipse(button);
        }
        m_moreIcon.paint(&painter, button.adjusted(4, 4, -4, -4));
        painter.restore();
    }

    CredentialListFolded &m_list;
    TileIcons m_icons;
    QIcon m_moreIcon;
};

} // namespace

CredentialListFolded::CredentialListFolded(AppContext &app, SelectedCredentials &selection,
                                           QWidget *parent)
    : QListView(parent), m_app(app), m_selection(&selection),
      m_model(new CredentialRowsModel(this)) {
    setObjectName(QStringLiteral("credentialList"));
    // Read as the tab that lists them.
    setAccessibleName(vaultTabTitle(VaultTab::credentials));
    setModel(m_model);
    // Gives assistive tools the same actions as the keyboard. The callbacks take row numbers, and
    // the methods behind them check the range.
    setAccessibleRows(this, {.press = [this](int row) { pressRow(row); },
                             .showMenu = [this](int row) { openRowMenu(row); },
                             .hasMenu = [this](int row) { return hasRowMenu(row); }});
    setItemDelegate(new CredentialRowDelegate(*this));
    // Rows differ in height by kind and expansion; with uniform sizes the view would use one row's
    // height for all.
    setUniformItemSizes(false);
    // A single pass lays out the whole list at once, so placeTiles can ask for the rectangle of
    // any row and setRows can restore the scroll position straight away.
    setLayoutMode(QListView::SinglePass);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ticked items are kept in SelectedCredentials, not in the view's selection. The current row
    // still moves with the keyboard, and menus and Enter act on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the hover shading
    // would not follow the mouse.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(&selection, &SelectedCredentials::changed, viewport(),
            [this] { viewport()->update(); });
    // The model asks for these texts through the callback and cannot know when their inputs
    // change. Whatever alters ownership, recipients or the read-only state has to call
    // descriptionsChanged.
    m_model->setDescriber([this](const CredentialElementWithDepthAndFoldState &row) {
        return accessesDescription(row);
    });
    connect(&ProSharedVaultRecipientLists::of(app.core()), &ProSharedVaultRecipientLists::changed,
            this, &CredentialListFolded::recipientsChanged);
}

// The recipients show in three places that do not update each other: the painted rows, the row
// descriptions and the expanded tiles.
void CredentialListFolded::recipientsChanged() {
    viewport()->update();
    m_model->descriptionsChanged();
    configureTiles();
}

void CredentialListFolded::setRecipientCount(std::function<int(const QString &)> count) {
    m_recipientCount = std::move(count);
    recipientsChanged();
}

// A count set through setRecipientCount takes precedence; without one the number is looked up
// through the app context.
int CredentialListFolded::recipientsOf(const QString &elementId) const {
    return m_recipientCount ? m_recipientCount(elementId)
                            : sharedVaultRecipientAmount(m_app, elementId);
}

// An empty text means that the row has no accesses button. The conditions match those of
// openAccesses, so a row is described as shared exactly when its accesses can be opened.
QString
CredentialListFolded::accessesDescription(const CredentialElementWithDepthAndFoldState &row) const {
    const QString id = row.state().id();
    if (const auto *folder = std::get_if<FolderForDisplay>(&row.element)) {
        if (!showsSharedFolderControls(*folder)) {
            return {};
        }
    } else if (!row.state().isOneElementSharedVault()) {
        return {};
    }
    return accessesRowDescription(isOwner(id), recipientsOf(id));
}

// Returns false for a row out of range or without accesses, so callers may pass -1 for "no current
// row". A shared folder is opened without a name, a shared single item with its own.
bool CredentialListFolded::openAccesses(int row) {
    if (row < 0 || row >= rows().size()) {
        return false;
    }
    const CredentialElementWithDepthAndFoldState &entry = rows()[row];
    const QString id = entry.state().id();
    if (const auto *folder = std::get_if<FolderForDisplay>(&entry.element)) {
        if (!showsSharedFolderControls(*folder)) {
            return false;
        }
        openSharedVaultAccesses(m_app, id, std::nullopt);
        return true;
    }
    if (!entry.state().isOneElementSharedVault()) {
        return false;
    }
    openSharedVaultAccesses(m_app, id, entry.state().name());
    return true;
}

// Repaints just when the row changes, since mouse moves arrive far more often than the hovered
// button changes. -1 stands for no row.
void CredentialListFolded::setAccessesHovered(int row) {
    if (m_hoveredAccessesRow != row) {
        m_hoveredAccessesRow = row;
        viewport()->update();
    }
}

// With a parent widget the tile layer is a sibling of the list, so it would outlive the list if it
// were not deleted here. If the parent has already destroyed it, the pointer is null and the
// delete does nothing.
CredentialListFolded::~CredentialListFolded() {
    // The tiles call back into the list.
    delete m_tileLayer.data();
}

QWidget *CredentialListFolded::tileLayer() {
    if (!m_tileLayer) {
        // The layer belongs to the list's parent so that it can lie over the viewport without
        // being scrolled with it. That is why hiding, moving and scrolling the list each have to
        // be passed on by hand.
        QWidget *host = parentWidget() ? parentWidget() : this;
        m_tileLayer = new QWidget(host);
        m_tileLayer->setObjectName(QStringLiteral("expandedTiles"));
        m_tileLayer->installEventFilter(this);
        m_tileLayer->show();
    }
    return m_tileLayer;
}

// Moves the tiles to where their rows are now. It must run after each change of scroll position,
// layout, place or visibility, because nothing else ties a tile to its row.
void CredentialListFolded::placeTiles() {
    if (!m_tileLayer) {
        return;
    }
    QWidget *host = m_tileLayer->parentWidget();
    // The layer covers the viewport exactly, so the viewport coordinates from visualRect can be
    // used for the tiles without converting them.
    const QRect area(viewport()->mapTo(host, QPoint(0, 0)), viewport()->size());
    m_tileLayer->setGeometry(area);
    m_tileLayer->setVisible(isVisible());
    QRegion shown;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        CredentialTile *tile = it.value();
        const int row = rowOf(it.key());
        if (!tile || row < 0) {
            continue;
        }
        const QRect rect = rowContentRect(visualRect(m_model->index(row)), row);
        tile->setGeometry(rect);
        tile->show();
        shown += rect.intersected(m_tileLayer->rect());
    }
    // The mask leaves the layer present just where tiles are, so clicks between them reach the
    // painted rows. An empty region would remove the mask and let the layer block the whole list,
    // hence the single pixel.
    m_tileLayer->setMask(shown.isEmpty() ? QRegion(0, 0, 1, 1) : shown);
    m_tileLayer->raise();
}

// The view calls this when its layout has changed, for instance after a tile reported a new
// height, so the tiles below it move along.
void CredentialListFolded::updateGeometries() {
    QListView::updateGeometries();
    placeTiles();
}

void CredentialListFolded::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    // Waits for the first show because the button needs the parent widget, which the list may not
    // have yet when it is constructed.
    if (!m_accessesButton && parentWidget()) {
        addAccessesButton();
    }
    placeTiles();
}

// The accesses buttons in the rows are just painted and cannot take focus. This single real button
// is laid over the one in the current row, so the keyboard can reach it.
void CredentialListFolded::addAccessesButton() {
    auto *accesses = new QPushButton(parentWidget());
    m_accessesButton = accesses;
    accesses->setObjectName(QStringLiteral("sharedFolderAccessesButton"));
    accesses->setCursor(Qt::PointingHandCursor);
    accesses->setFocusPolicy(Qt::StrongFocus);
    accesses->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; } "
                       "QPushButton:focus { border: 2px solid %1; border-radius: 6px; }")
            .arg(QColor(tiles::kPrimary).name()));
    connect(accesses, &QPushButton::clicked, this, [this] { openAccesses(currentIndex().row()); });
    // The current row, when it is a folder row carrying the accesses button.
    const auto sharedFolderRow = [this]() -> const CredentialElementWithDepthAndFoldState * {
        const int row = currentIndex().row();
        if (row < 0 || row >= rows().size()) {
            return nullptr;
        }
        // The pointer handed out refers into the model's rows and is good until the next setRows;
        // the callbacks below use it at once and do not keep it.
        const CredentialElementWithDepthAndFoldState &entry = rows()[row];
        const auto *folder = std::get_if<FolderForDisplay>(&entry.element);
        return folder && showsSharedFolderControls(*folder) ? &entry : nullptr;
    };
    new CurrentRowButtons(
        this, parentWidget(), {accesses},
        [this, sharedFolderRow](const QRect &row, int) {
            // An empty place hides the button.
            return sharedFolderRow() ? accessesButtonRect(rowContentRect(row, currentIndex().row()))
                                     : QRect();
        },
        [this, accesses, sharedFolderRow](int) {
            const CredentialElementWithDepthAndFoldState *entry = sharedFolderRow();
            if (!entry) {
                return QString();
            }
            const QString name = accessesTooltip(isOwner(entry->state().id()));
            // Compared first, so that an unchanged name is not announced again to assistive tools.
            if (accesses->accessibleName() != name) {
                accesses->setAccessibleName(name);
                accesses->setToolTip(name);
            }
            return accessesDescription(*entry);
        });
}

void CredentialListFolded::hideEvent(QHideEvent *event) {
    QListView::hideEvent(event);
    // The layer is not a child of the list, so the tiles would stay on screen without this.
    if (m_tileLayer) {
        m_tileLayer->hide();
    }
}

void CredentialListFolded::moveEvent(QMoveEvent *event) {
    QListView::moveEvent(event);
    placeTiles();
}

void CredentialListFolded::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeTiles();
}

const CredentialRows &CredentialListFolded::rows() const {
    return m_model->rows();
}

// Replaces the rows while keeping the scroll position, the current row and the open tiles. The
// order matters: the old state is read first, then the model is reset, the tiles are matched, the
// layout is done, and the current row and scroll position are put back.
void CredentialListFolded::setRows(CredentialRows rows) {
    // If the new list is shorter, the scroll bar limits this value to its own range when it is set
    // again.
    const int scroll = verticalScrollBar()->value();
    // Rows may have moved: the button under the mouse is found again at its next move.
    m_hoveredButtonRow = -1;
    m_hoveredAccessesRow = -1;
    m_pressedButtonRow = -1;
    // The tiles of rows still expanded stay and follow their item; the others go.
    // The keyboard's current row follows its element: a new state of the vault resets the model.
    const QModelIndex current = currentIndex();
    // Remembered by id, since the reset clears the current index and row numbers may stand for
    // other elements afterwards.
    const QString currentId = current.isValid() && current.row() < this->rows().size()
                                  ? this->rows()[current.row()].state().id()
                                  : QString();
    m_model->setRows(std::move(rows));
    // Before the layout, because sizeHint asks the tiles for their heights.
    syncExpandedTiles();
    doItemsLayout();
    // NoUpdate moves the current row without touching the selection. When the element has gone,
    // its old row number is used, limited to the list: with row 4 current and four rows left,
    // min(4, 3) makes row 3 current.
    if (const int row = currentId.isEmpty() ? -1 : rowOf(currentId); row >= 0) {
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    } else if (!currentId.isEmpty() && !this->rows().isEmpty()) {
        // Its element is gone (deleted, moved away): the row that took its place, or the last.
        selectionModel()->setCurrentIndex(
            m_model->index(std::min(current.row(), int(this->rows().size()) - 1)),
            QItemSelectionModel::NoUpdate);
    }
    // After the current row: making it current may scroll to it.
    verticalScrollBar()->setValue(scroll);
}

// Read-only takes away the folder menus, the accesses buttons of folders and the tiles' menu
// buttons, so tiles, descriptions and painted rows are brought up to date together.
void CredentialListFolded::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    configureTiles();
    m_model->descriptionsChanged();
    viewport()->update();
}

void CredentialListFolded::setOwnership(std::function<bool(const QString &)> amIOwner) {
    m_amIOwner = std::move(amIOwner);
    configureTiles();
    m_model->descriptionsChanged();
    viewport()->update();
}

void CredentialListFolded::configureTiles() {
    for (const auto &tile : std::as_const(m_tiles)) {
        if (tile) {
            configureTile(*tile);
        }
    }
}

// Reads the item from the tile, so after setItem it has to run again for the tile to match the new
// item.
void CredentialListFolded::configureTile(CredentialTile &tile) const {
    const CredentialElementState &state = elementState(tile.item());
    const bool owner = isOwner(state.id());
    tile.setOwner(owner);
    tile.refreshAccesses([this](const QString &id) { return recipientsOf(id); });
    // An item inside a shared vault of several items is acted on only by that vault's owner; a
    // shared vault of one item has its own menu, for its recipients too.
    tile.setMenuShown(!m_readOnly && (state.isOneElementSharedVault() || owner));
}

// Apart from rows forced open, at most one item is expanded, the one whose id is in m_expandedId.
// With no id set, the comparison is false for each row.
bool CredentialListFolded::shouldExpand(const CredentialElementWithDepthAndFoldState &row) const {
    return !row.isFolder() && (row.isForcedUnfolded || row.state().id() == m_expandedId);
}

bool CredentialListFolded::isShownExpanded(int row) const {
    return row >= 0 && row < rows().size() && shouldExpand(rows()[row]);
}

// A second tap closes the item; tapping B while A is open closes A and opens B. Forced rows ignore
// taps. An id that has no row yet is remembered, and its tile is made when a later setRows brings
// the row.
void CredentialListFolded::tapItem(const QString &itemId) {
    const int row = rowOf(itemId);
    if (row >= 0 && rows()[row].isForcedUnfolded) {
        return;
    }
    m_expandedId = m_expandedId == itemId ? std::nullopt : std::optional<QString>(itemId);
    syncExpandedTiles();
}

void CredentialListFolded::collapseItem() {
    if (m_expandedId) {
        m_expandedId.reset();
        syncExpandedTiles();
    }
}

// The list does not fold anything itself. It reports the tap, and the change shows once new rows
// arrive through setRows.
void CredentialListFolded::tapFolder(const QString &folderId) {
    const int row = rowOf(folderId);
    if (row >= 0 && rows()[row].isForcedUnfolded) {
        return;
    }
    emit folderTapped(folderId);
}

QWidget *CredentialListFolded::expandedTile(const QString &itemId) const {
    return m_tiles.value(itemId).data();
}

// Searches from the top, and -1 means not found. placeTiles does this once per tile at each scroll
// step, so the cost grows with the number of open tiles as well as with the rows.
int CredentialListFolded::rowOf(const QString &elementId) const {
    const CredentialRows &all = rows();
    for (int row = 0; row < all.size(); ++row) {
        if (all[row].state().id() == elementId) {
            return row;
        }
    }
    return -1;
}

// Until setOwnership has supplied a function, each element counts as owned.
bool CredentialListFolded::isOwner(const QString &elementId) const {
    return !m_amIOwner || m_amIOwner(elementId);
}

// The part of a row that is painted and clicked: without the space at the right, above the first
// row and below the last. Painting, hit tests, menus and tiles all use it, so they stay aligned.
QRect CredentialListFolded::rowContentRect(const QRect &rowRect, int row) const {
    QRect rect = rowRect.adjusted(0, 0, -kRightSpace, 0);
    if (row == 0) {
        rect.setTop(rect.top() + kTopSpace);
    }
    if (row == rows().size() - 1) {
        rect.setBottom(rect.bottom() - kEndSpace);
    }
    return rect;
}

bool CredentialListFolded::showsFolderMenu(const FolderForDisplay &folder) const {
    return folderMenuAllowed(folder, m_readOnly, isOwner(folder.id()));
}

bool CredentialListFolded::showsSharedFolderControls(const FolderForDisplay &folder) const {
    return !m_readOnly && folder.isSharedVault();
}

// One button serves both kinds of folder menu, so it appears when either applies; openRowMenu
// picks which one opens.
bool CredentialListFolded::showsFolderButton(const FolderForDisplay &folder) const {
    return showsFolderMenu(folder) || showsSharedFolderControls(folder);
}

QRect CredentialListFolded::accessesButtonRect(const QRect &contentRect) {
    const int top = contentRect.top() + (contentRect.height() - accesses::kHeight) / 2;
    // QRect::right() is the last column inside, hence the + 1: a rectangle from 0 with width 400
    // has right() 399 and its outer edge at 400. The menu column is left free between that edge
    // and this button.
    const int left = contentRect.right() + 1 - kFolderTrailingWidth - kAccessesTrailingWidth;
    return {left, top, kAccessesTrailingWidth, accesses::kHeight};
}

QRect CredentialListFolded::folderMenuButtonRect(const QRect &contentRect) {
    const int top =
        contentRect.top() + (contentRect.height() - CredentialListFolded::kFolderButtonSize) / 2;
    // Centres the button in the trailing column. With an outer edge at 400, a column of 48 and a
    // button of 32, left is 400 - 40 = 360, which leaves 8 on either side.
    const int left = contentRect.right() + 1 -
                     (kFolderTrailingWidth + CredentialListFolded::kFolderButtonSize) / 2;
    return {left, top, kFolderButtonSize, kFolderButtonSize};
}

void CredentialListFolded::setFolderButtonHovered(int row) {
    if (m_hoveredButtonRow != row) {
        m_hoveredButtonRow = row;
        viewport()->update();
    }
}

void CredentialListFolded::setFolderButtonPressed(int row) {
    if (m_pressedButtonRow != row) {
        m_pressedButtonRow = row;
        viewport()->update();
    }
}

FolderMenu *CredentialListFolded::folderMenu() const {
    return m_folderMenu.data();
}

// Returns null when the row has no folder menu, and openRowMenu relies on that to try the next
// kind. A menu still open is closed first.
FolderMenu *CredentialListFolded::openFolderMenu(int row) {
    if (row < 0 || row >= rows().size()) {
        return nullptr;
    }
    const auto *folder = std::get_if<FolderForDisplay>(&rows()[row].element);
    if (!folder || !showsFolderMenu(*folder)) {
        return nullptr;
    }
    if (m_folderMenu) {
        m_folderMenu->close();
    }
    const QModelIndex index = m_model->index(row);
    // Scrolling comes before the rectangle is read, because it may move the row, and the menu is
    // anchored to the button's place on screen.
    scrollTo(index);
    const QRect button = folderMenuButtonRect(rowContentRect(visualRect(index), row));
    const QRect anchor(viewport()->mapToGlobal(button.topLeft()), button.size());
    m_folderMenu = FolderMenu::popUp(m_app, *folder, dialogScreen(), anchor);
    return m_folderMenu;
}

QWidget *CredentialListFolded::dialogScreen() {
    // The dialogs of a started action belong to the page, not to the list.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<Screen *>(up)) {
            return up;
        }
    }
    return window();
}

SharedFolderMenuButton *CredentialListFolded::sharedFolderMenu() const {
    return m_sharedFolderMenu.data();
}

// Works like openFolderMenu and opens at the same button, but for shared folders, and it passes on
// whether the person owns the folder.
SharedFolderMenuButton *CredentialListFolded::openSharedFolderMenu(int row) {
    if (row < 0 || row >= rows().size()) {
        return nullptr;
    }
    const auto *folder = std::get_if<FolderForDisplay>(&rows()[row].element);
    if (!folder || !showsSharedFolderControls(*folder)) {
        return nullptr;
    }
    if (m_sharedFolderMenu) {
        m_sharedFolderMenu->close();
    }
    const QModelIndex index = m_model->index(row);
    scrollTo(index);
    const QRect button = folderMenuButtonRect(rowContentRect(visualRect(index), row));
    const QRect anchor(viewport()->mapToGlobal(button.topLeft()), button.size());
    m_sharedFolderMenu = SharedFolderMenuButton::popUp(m_app, *folder, isOwner(folder->id()),
                                                       dialogScreen(), anchor);
    return m_sharedFolderMenu;
}

// Tries the folder menu, then the shared folder menu, then the item's. A folder that offers
// neither ends in false, so the key press or menu request goes on to the view.
bool CredentialListFolded::openRowMenu(int row) {
    if (openFolderMenu(row) != nullptr || openSharedFolderMenu(row) != nullptr) {
        return true;
    }
    if (row < 0 || row >= rows().size() || rows()[row].isFolder()) {
        return false;
    }
    // An item's menu lives on its expanded tile.
    const QString id = rows()[row].state().id();
    // tapItem toggles, so tapping an item that is already open would close it and take its menu
    // button away.
    if (m_expandedId != id) {
        tapItem(id);
    }
    QPointer<QWidget> tile = expandedTile(id);
    auto *button = tile ? tile->findChild<TileMenuButton *>() : nullptr;
    if (!button) {
        return false;
    }
    // Once the tile has its place under the row: the menu opens under the tile's button.
    QPointer<TileMenuButton> opener(button);
    // The new row height is applied later in the event loop, so showing the menu now would anchor
    // it to a tile not yet in place. The button may be deleted in the meantime: it is the timer's
    // context, and the guarded pointer is tested again.
    QTimer::singleShot(0, button, [opener] {
        if (opener && opener->isVisible()) {
            opener->showMenu();
        }
    });
    return true;
}

// Tells whether openRowMenu would have something to show, without opening it. For items it repeats
// the condition in configureTile and adds two: no selection in progress, and at least one action
// on offer.
bool CredentialListFolded::hasRowMenu(int row) const {
    if (row < 0 || row >= rows().size()) {
        return false;
    }
    const CredentialElementWithDepthAndFoldState &entry = rows()[row];
    if (const auto *folder = std::get_if<FolderForDisplay>(&entry.element)) {
        return showsFolderButton(*folder);
    }
    // As the expanded tile shows its menu button.
    const CredentialElementState &state = entry.state();
    const bool selecting = m_selection && m_selection->selectionModeEnabled();
    return !m_readOnly && (state.isOneElementSharedVault() || isOwner(state.id())) && !selecting &&
           CredentialActionMenu::offers(toItem(entry.element));
}

void CredentialListFolded::pressRow(int row) {
    if (row < 0 || row >= rows().size()) {
        return;
    }
    const CredentialElementWithDepthAndFoldState &entry = rows()[row];
    // Copied because the tap can replace the rows that entry refers to.
    const QString id = entry.state().id();
    if (entry.isFolder()) {
        tapFolder(id);
    } else {
        tapItem(id);
    }
}

// Three conditions: the selection still exists, selection mode is on, and the item may be selected
// given who owns it. Painting and hit tests both ask here, so an invisible box cannot be ticked.
bool CredentialListFolded::showsCheckBox(const CredentialElementState &item) const {
    return m_selection && m_selection->selectionModeEnabled() &&
           isSelectable(item, isOwner(item.id()));
}

bool CredentialListFolded::isTicked(const CredentialElementState &item) const {
    return m_selection && m_selection->isSelected(item);
}

// Makes the set of tiles match the rows that should be expanded, in two passes: first it updates
// or removes the tiles there are, then it creates those lacking. Running it again without a change
// adds and removes nothing.
void CredentialListFolded::syncExpandedTiles() {
    const CredentialRows &all = rows();
    // Take off the tiles of rows no longer expanded (after a reset the model has let go of them).
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const int row = rowOf(it.key());
        if (row >= 0 && it.value() && shouldExpand(all[row])) {
            // The tile follows the item in place: what the person did in it stays.
            it.value()->setItem(toItem(all[row].element));
            configureTile(*it.value());
            // Tells the view to lay out again, as the item's new content may need another height.
            // The view does so later and then calls updateGeometries, which places the tiles.
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
            ++it;
            continue;
        }
        if (it.value()) {
            // Deleted later: a tap from the tile's own header is still running.
            it.value()->hide();
            it.value()->deleteLater();
        }
        // A row that is still listed shrinks back to its painted height; one that has left the
        // list has nothing to report.
        if (row >= 0) {
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
        }
        it = m_tiles.erase(it);
    }
    for (int row = 0; row < all.size(); ++row) {
        const CredentialElementWithDepthAndFoldState &entry = all[row];
        // The first pass has erased the entries whose tile was gone, so an id found here has a
        // live tile.
        if (!shouldExpand(entry) || m_tiles.contains(entry.state().id())) {
            continue;
        }
        const QString id = entry.state().id();
        std::function<void()> onTap;
        // A row forced open gets no tap handler, which agrees with tapItem ignoring it.
        if (!entry.isForcedUnfolded) {
            onTap = [this, id] { tapItem(id); };
        }
        auto *tile = new CredentialTile(m_app, *m_selection, toItem(entry.element),
                                        std::move(onTap), tileLayer());
        configureTile(*tile);
        // Lets eventFilter notice when the tile's own layout changes.
        tile->installEventFilter(this);
        m_tiles.insert(id, tile);
        // After the insert, since sizeHint finds the tile through m_tiles.
        emit itemDelegate()->sizeHintChanged(m_model->index(row));
    }
    placeTiles();
}

void CredentialListFolded::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // The expanded tiles' heights follow the width.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const int row = rowOf(it.key());
        // Just tiles whose height depends on their width need a new layout here; the painted rows
        // have fixed heights.
        if (row >= 0 && it.value() && it.value()->hasHeightForWidth()) {
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
        }
    }
}

// The menu key, or Shift+F10 with no other modifier, opens the current row's menu, and Enter acts
// as a tap. When no menu opens, the key goes on to the view's own handling.
void CredentialListFolded::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && current.isValid() && openRowMenu(current.row())) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid() &&
        current.row() < rows().size()) {
        pressRow(current.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CredentialListFolded::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex current = currentIndex();
    // Just requests from the keyboard act on the current row. A right click goes to the base
    // class, since the current row need not be the one under the mouse.
    if (event->reason() == QContextMenuEvent::Keyboard && current.isValid() &&
        openRowMenu(current.row())) {
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void CredentialListFolded::mouseMoveEvent(QMouseEvent *event) {
    QListView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Both start at -1, so moving off a button clears its hover. At most one of them is set, since
    // the mouse is over a single row and the branches exclude each other.
    int hovered = -1;
    int accessesHovered = -1;
    if (index.isValid() && index.row() < rows().size()) {
        const int row = index.row();
        const CredentialElementWithDepthAndFoldState &entry = rows()[row];
        const QRect content = rowContentRect(visualRect(index), row);
        if (const auto *folder = std::get_if<FolderForDisplay>(&entry.element)) {
            if (showsFolderButton(*folder) && folderMenuButtonRect(content).contains(at)) {
                hovered = row;
            } else if (showsSharedFolderControls(*folder) &&
                       accessesButtonRect(content).contains(at)) {
                accessesHovered = row;
            }
        } else if (entry.state().isOneElementSharedVault() && !isShownExpanded(row) &&
                   itemRowGeometry(content, entry.depth, false, showsCheckBox(entry.state()), true)
                       .accesses.contains(at)) {
            accessesHovered = row;
        }
    }
    setFolderButtonHovered(hovered);
    setAccessesHovered(accessesHovered);
}

bool CredentialListFolded::viewportEvent(QEvent *event) {
    // No move event follows once the mouse has left, so hover and held state are cleared here;
    // otherwise a button would stay shaded.
    if (event->type() == QEvent::Leave) {
        setFolderButtonHovered(-1);
        setAccessesHovered(-1);
        setFolderButtonPressed(-1);
    }
    return QListView::viewportEvent(event);
}

bool CredentialListFolded::eventFilter(QObject *watched, QEvent *event) {
    // Wheel events that a tile does not use climb to the layer, whose parent is not the list's
    // viewport. They are sent on to the viewport, and true stops them from climbing further.
    if (watched == m_tileLayer && event->type() == QEvent::Wheel) {
        // The wheel over a tile scrolls the list, as over any row.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    // The tile's content has changed, for example a text that now wraps, so its row is measured
    // again. The event is not consumed, because the tile still has to lay itself out.
    if (event->type() == QEvent::LayoutRequest) {
        if (auto *tile = qobject_cast<CredentialTile *>(watched)) {
            const int row = rowOf(elementState(tile->item()).id());
            if (row >= 0) {
                emit itemDelegate()->sizeHintChanged(m_model->index(row));
            }
        }
    }
    return QListView::eventFilter(watched, event);
}

} // namespace trelvane::app
