#include "app/features/credentials/credential_list.h"

#include "app/features/credentials/credential_rows_model.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/selected_credentials.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace trelvane::app {

namespace {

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
    explicit CredentialRowDelegate(CredentialListFolded &list)
        : QStyledItemDelegate(&list), m_list(list), m_icons(TileIcons::make()) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const int row = index.row();
        const CredentialRows &rows = m_list.rows();
        int height = tiles::kItemRowHeight;
        if (rows[row].isFolder()) {
            height = tiles::kFolderRowHeight;
        } else if (m_list.isShownExpanded(row)) {
            if (QWidget *tile = m_list.expandedTile(rows[row].state().id())) {
                // Wrapped texts make the tile taller in a narrower list.
                const int width = m_list.viewport()->width() - CredentialListFolded::kRightSpace;
                height = tile->sizeHint().height();
                if (tile->hasHeightForWidth()) {
                    height = std::max(height, tile->heightForWidth(width));
                }
            }
        }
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
            paintFolderTile(*painter, rect, *folder,
                            {.folded = entry.isFolded, .depth = entry.depth});
            return;
        }
        if (m_list.isShownExpanded(row)) {
            return; // its tile covers the row
        }
        const CredentialElementState &state = entry.state();
        const bool checkBox = m_list.showsCheckBox(state);
        paintItemTile(*painter, rect, toItem(entry.element),
                      {.depth = entry.depth,
                       .groupMark = showsSharedGroupMark(state),
                       .checkBox = checkBox,
                       .checked = checkBox && m_list.isTicked(state)},
                      m_icons);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override {
        editor->setGeometry(m_list.rowContentRect(option.rect, index.row()));
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (event->type() != QEvent::MouseButtonRelease) {
            return event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonDblClick;
        }
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        const int row = index.row();
        const CredentialElementWithDepthAndFoldState entry = m_list.rows()[row];
        const QRect rect = m_list.rowContentRect(option.rect, row);
        const QPoint at = mouse->position().toPoint();
        if (entry.isFolder()) {
            if (rect.contains(at)) {
                m_list.tapFolder(entry.state().id());
            }
            return true;
        }
        const CredentialElementState &state = entry.state();
        const bool checkBox = m_list.showsCheckBox(state);
        const ItemRowGeometry g =
            itemRowGeometry(rect, entry.depth, showsSharedGroupMark(state), checkBox);
        if (checkBox && g.checkBox.contains(at)) {
            toggle(entry);
        } else if (g.box.contains(at)) {
            m_list.tapItem(state.id());
        }
        return true;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        const int row = index.row();
        const CredentialElementWithDepthAndFoldState &entry = m_list.rows()[row];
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
        QToolTip::hideText();
        return true;
    }

    void toggle(const CredentialElementWithDepthAndFoldState &entry) {
        SelectedCredentials *selection = m_list.selection();
        if (!selection) {
            return;
        }
        if (selection->isSelected(entry.state())) {
            selection->unselect(entry.state());
        } else {
            selection->select(toItem(entry.element));
        }
    }

  private:
    CredentialListFolded &m_list;
    TileIcons m_icons;
};

} // namespace

CredentialListFolded::CredentialListFolded(AppContext &app, SelectedCredentials &selection,
                                           QWidget *parent)
    : QListView(parent), m_app(app), m_selection(&selection),
      m_model(new CredentialRowsModel(this)) {
    setObjectName(QStringLiteral("credentialList"));
    setModel(m_model);
    setItemDelegate(new CredentialRowDelegate(*this));
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(&selection, &SelectedCredentials::changed, viewport(),
            [this] { viewport()->update(); });
}

CredentialListFolded::~CredentialListFolded() {
    // The tiles call back into the list.
    delete m_tileLayer.data();
}

QWidget *CredentialListFolded::tileLayer() {
    if (!m_tileLayer) {
        QWidget *host = parentWidget() ? parentWidget() : this;
        m_tileLayer = new QWidget(host);
        m_tileLayer->setObjectName(QStringLiteral("expandedTiles"));
        m_tileLayer->installEventFilter(this);
        m_tileLayer->show();
    }
    return m_tileLayer;
}

void CredentialListFolded::placeTiles() {
    if (!m_tileLayer) {
        return;
    }
    QWidget *host = m_tileLayer->parentWidget();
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
    m_tileLayer->setMask(shown.isEmpty() ? QRegion(0, 0, 1, 1) : shown);
    m_tileLayer->raise();
}

void CredentialListFolded::updateGeometries() {
    QListView::updateGeometries();
    placeTiles();
}

void CredentialListFolded::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    placeTiles();
}

void CredentialListFolded::hideEvent(QHideEvent *event) {
    QListView::hideEvent(event);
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

void CredentialListFolded::setRows(CredentialRows rows) {
    const int scroll = verticalScrollBar()->value();
    // The tiles of rows still expanded stay and follow their item; the others go.
    m_model->setRows(std::move(rows));
    syncExpandedTiles();
    doItemsLayout();
    verticalScrollBar()->setValue(scroll);
}

void CredentialListFolded::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    configureTiles();
    viewport()->update();
}

void CredentialListFolded::setOwnership(std::function<bool(const QString &)> amIOwner) {
    m_amIOwner = std::move(amIOwner);
    configureTiles();
    viewport()->update();
}

void CredentialListFolded::configureTiles() {
    for (const auto &tile : std::as_const(m_tiles)) {
        if (tile) {
            configureTile(*tile);
        }
    }
}

void CredentialListFolded::configureTile(CredentialTile &tile) const {
    const CredentialElementState &state = elementState(tile.item());
    const bool owner = isOwner(state.id());
    tile.setOwner(owner);
    // An item inside a shared vault of several items is acted on only by that vault's owner; a
    // shared vault of one item has its own menu.
    tile.setMenuShown(!m_readOnly && !state.isOneElementSharedVault() && owner);
}

bool CredentialListFolded::shouldExpand(const CredentialElementWithDepthAndFoldState &row) const {
    return !row.isFolder() && (row.isForcedUnfolded || row.state().id() == m_expandedId);
}

bool CredentialListFolded::isShownExpanded(int row) const {
    return row >= 0 && row < rows().size() && shouldExpand(rows()[row]);
}

void CredentialListFolded::tapItem(const QString &itemId) {
    const int row = rowOf(itemId);
    if (row >= 0 && rows()[row].isForcedUnfolded) {
        return;
    }
    m_expandedId = m_expandedId == itemId ? std::nullopt : std::optional<QString>(itemId);
    syncExpandedTiles();
}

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

int CredentialListFolded::rowOf(const QString &elementId) const {
    const CredentialRows &all = rows();
    for (int row = 0; row < all.size(); ++row) {
        if (all[row].state().id() == elementId) {
            return row;
        }
    }
    return -1;
}

bool CredentialListFolded::isOwner(const QString &elementId) const {
    return !m_amIOwner || m_amIOwner(elementId);
}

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

bool CredentialListFolded::showsCheckBox(const CredentialElementState &item) const {
    return m_selection && m_selection->selectionModeEnabled() &&
           isSelectable(item, isOwner(item.id()));
}

bool CredentialListFolded::isTicked(const CredentialElementState &item) const {
    return m_selection && m_selection->isSelected(item);
}

void CredentialListFolded::syncExpandedTiles() {
    const CredentialRows &all = rows();
    // Take off the tiles of rows no longer expanded (after a reset the model has let go of them).
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const int row = rowOf(it.key());
        if (row >= 0 && it.value() && shouldExpand(all[row])) {
            // The tile follows the item in place: what the person did in it stays.
            it.value()->setItem(toItem(all[row].element));
            configureTile(*it.value());
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
            ++it;
            continue;
        }
        if (it.value()) {
            // Deleted later: a tap from the tile's own header is still running.
            it.value()->hide();
            it.value()->deleteLater();
        }
        if (row >= 0) {
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
        }
        it = m_tiles.erase(it);
    }
    for (int row = 0; row < all.size(); ++row) {
        const CredentialElementWithDepthAndFoldState &entry = all[row];
        if (!shouldExpand(entry) || m_tiles.contains(entry.state().id())) {
            continue;
        }
        const QString id = entry.state().id();
        std::function<void()> onTap;
        if (!entry.isForcedUnfolded) {
            onTap = [this, id] { tapItem(id); };
        }
        auto *tile = new CredentialTile(m_app, *m_selection, toItem(entry.element),
                                        std::move(onTap), tileLayer());
        configureTile(*tile);
        tile->installEventFilter(this);
        m_tiles.insert(id, tile);
        emit itemDelegate()->sizeHintChanged(m_model->index(row));
    }
    placeTiles();
}

void CredentialListFolded::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // The expanded tiles' heights follow the width.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const int row = rowOf(it.key());
        if (row >= 0 && it.value() && it.value()->hasHeightForWidth()) {
            emit itemDelegate()->sizeHintChanged(m_model->index(row));
        }
    }
}

void CredentialListFolded::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid() &&
        current.row() < rows().size()) {
        const CredentialElementWithDepthAndFoldState &row = rows()[current.row()];
        const QString id = row.state().id();
        if (row.isFolder()) {
            tapFolder(id);
        } else {
            tapItem(id);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool CredentialListFolded::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_tileLayer && event->type() == QEvent::Wheel) {
        // The wheel over a tile scrolls the list, as over any row.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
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
