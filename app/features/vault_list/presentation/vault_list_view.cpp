// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "vault_list_view.h"

#include "app/features/vault_list/vault_names.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <variant>

namespace trelvane::app {
namespace {

// A bin with its lid, for the delete entry.
QIcon deleteIcon(const QColor &color) {
    // The drawing lives on a 48 by 48 canvas and the menu scales it down. The pixmap is filled
    // with transparency first because a new one has undefined content. The bin tapers from 22 wide
    // at the top (13 to 35) to 18 at the foot (15 to 33), and its path stays open there because
    // the lid's line at y 13 closes it.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(10, 13), QPointF(38, 13));
    painter.drawLine(QPointF(19, 13), QPointF(20, 7));
    painter.drawLine(QPointF(20, 7), QPointF(28, 7));
    painter.drawLine(QPointF(28, 7), QPointF(29, 13));
    QPainterPath bin;
    bin.moveTo(13, 13);
    bin.lineTo(15, 41);
    bin.lineTo(33, 41);
    bin.lineTo(35, 13);
    painter.drawPath(bin);
    return QIcon(pixmap);
}

// A tile for assistive technologies: a list item named as the tile reads, which its press action
// opens and its menu action shows the tile's menu, as Return and the menu key do.
class VaultRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // Bound to a row number, not to a vault: after the list changes, the same object speaks for
    // whichever vault now stands at that row.
    VaultRowAccessible(VaultListView *view, int row) : m_view(view), m_row(row) {}

    // The guard the other methods call first. The pointer goes null when the view is destroyed,
    // and the row falls out of range when the list shrinks: with two vaults left, the object for
    // row 2 is invalid.
    bool isValid() const override { return m_view && m_row < m_view->vaults()->rowCount(); }
    // A tile is painted by the delegate and has no QObject of its own, so Qt can know this
    // interface only by the id it is registered under.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) {
            return {};
        }
        return index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // Leaves out the gap between tiles, so the reported area is the one that answers a click.
        // Assistive technologies want screen coordinates, and mapping the corner is enough because
        // the size doesn't change.
        const QRect tile = VaultTileDelegate::tileRect(m_view->visualRect(index()));
        return QRect(m_view->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
        state.disabled = !m_view->isEnabled();
        // Invisible means that the whole list is hidden; offscreen means that the list shows but
        // this row is scrolled out of the viewport.
        const QRect shown = m_view->viewport()->rect();
        if (!m_view->isVisible()) {
            state.invisible = true;
        } else if (!shown.intersects(m_view->visualRect(index()))) {
            state.offscreen = true;
        }
        return state;
    }

    // The result is a bare void pointer, so the cast to the action interface has to happen here:
    // with two base classes that part of the object has its own address, and returning `this`
    // directly would hand Qt the wrong one.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override {
        // A disabled list, as beneath an open dialog, offers no actions; doAction checks the same
        // condition again because the list can change between the two calls.
        if (!isValid() || !m_view->isEnabled()) {
            return {};
        }
        return {pressAction(), showMenuAction()};
    }
    QStringList keyBindingsForAction(const QString &actionName) const override {
        if (actionName == pressAction()) {
            return {QStringLiteral("Return")};
        }
        if (actionName == showMenuAction()) {
            return {QStringLiteral("Menu"), QStringLiteral("Shift+F10")};
        }
        return {};
    }
    void doAction(const QString &actionName) override {
        if (!isValid() || !m_view->isEnabled()) {
            return;
        }
        if (actionName == pressAction()) {
            // The same signal that a click and the Return key send, so whoever listens needs no
            // separate path for assistive technologies.
            emit m_view->vaultTapped(m_view->vaults()->description(m_row));
        } else if (actionName == showMenuAction()) {
            m_view->openMenuOf(m_row);
        }
    }

  private:
    QModelIndex index() const { return m_view->vaults()->index(m_row); }

    QPointer<VaultListView> m_view;
    int m_row;
};

// The list for assistive technologies: one item per tile (Qt's own offers only a "Toggle" that
// a list without selection ignores).
class VaultListAccessible : public QAccessibleWidget {
  public:
    explicit VaultListAccessible(VaultListView *view)
        : QAccessibleWidget(view, QAccessible::List) {}
    // Registering a row hands it to Qt's accessibility cache, which would keep it after the list
    // is gone, so each registered row is removed here by its id.
    ~VaultListAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_rows)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return view()->vaults()->rowCount(); }
    // Rows are made when first asked for and then found again by id, so repeated questions get the
    // same object. An absent key yields 0, which no registered interface has. Rows beyond a
    // shrunken list stay in the hash, out of reach through the range check, and serve again if the
    // list grows.
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        if (const QAccessible::Id id = m_rows.value(index)) {
            return QAccessible::accessibleInterface(id);
        }
        auto *row = new VaultRowAccessible(view(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        // Searches the hash by value. An unknown child gives -1, which passes the comparison and
        // is returned as it is; a known row past the end of the list also becomes -1.
        const int row = m_rows.key(id, -1);
        return row < childCount() ? row : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // The point comes in screen coordinates, while indexAt expects those of the viewport,
        // which scrolls separately from the view's frame.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

  private:
    VaultListView *view() const { return static_cast<VaultListView *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

// Qt asks this factory about objects of all kinds; null means "not mine" and lets it go on to its
// other factories.
QAccessibleInterface *vaultListAccessible(const QString &, QObject *object) {
    if (auto *view = qobject_cast<VaultListView *>(object)) {
        return new VaultListAccessible(view);
    }
    return nullptr;
}

} // namespace

// The model keeps its own copy of the list, taken from the registry here and replaced on each
// change, so row numbers stay consistent between two resets.
VaultListModel::VaultListModel(VaultListOrchestrator &registry, QObject *parent)
    : QAbstractListModel(parent), m_vaults(registry.value()) {
    connect(&registry, &VaultListOrchestrator::valueChanged, this,
            [this](const QList<VaultDescription> &value) {
                // The assignment must stay between the two calls, so that views drop their indexes
                // before the rows change. A reset also clears the view's current index.
                beginResetModel();
                m_vaults = value;
                endResetModel();
            });
}

int VaultListModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a tile, and tiles have no children; the list is flat.
    return parent.isValid() ? 0 : static_cast<int>(m_vaults.size());
}

QVariant VaultListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_vaults.size()) {
        return {};
    }
    const VaultDescription &description = m_vaults.at(index.row());
    // Null for a personal vault. The std::get under TitleRole relies on there being no third kind
    // of description; it would throw on one.
    const auto *pro = std::get_if<RedEvoraPublicDescription>(&description);
    switch (role) {
    case Qt::DisplayRole:
        return vaultDisplayName(description);
    case Qt::AccessibleTextRole:
        // The tile paints "PRO" apart from the name, so the spoken text has to carry it as well.
        return pro ? QStringLiteral("PRO ") + vaultDisplayName(description)
                   : vaultDisplayName(description);
    case IsProRole:
        return pro != nullptr;
    case VaultIndexRole:
        return QVariant::fromValue<qint64>(indexOf(description));
    case TitleRole:
        return pro ? pro->config().bankName()
                   : std::get<PersoVaultPublicDescription>(description).name();
    case SubtitleRole:
        return pro ? pro->email() : QString();
    default:
        return {};
    }
}

QRect VaultTileDelegate::tileRect(const QRect &row) {
    // Half of the gap goes above and half below: a row 56 high starting at y 0 holds a tile from y
    // 4 to y 51, 48 high. Painting, clicks and accessibility all measure by this one function.
    return row.adjusted(0, kGap / 2, 0, -kGap / 2);
}

QRect VaultTileDelegate::menuRect(const QRect &row) {
    const QRect tile = tileRect(row);
    // For a tile 300 wide starting at x 0, right() is 299, so the button covers x 251 to 294 over
    // the tile's full height.
    return QRect(tile.right() - kMenuWidth - 4, tile.top(), kMenuWidth, tile.height());
}

QSize VaultTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // The height is 48 + 8 = 56 for each row, whatever the vault; the view's uniform item sizes
    // depend on that.
    return QSize(option.rect.width(), kTileHeight + kGap);
}

void VaultTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    const bool isPro = index.data(VaultListModel::IsProRole).toBool();
    const QRect tile = tileRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = isPro ? colors::accent : colors::primary;
    if (!(option.state & QStyle::State_Enabled)) {
        // Beneath an open dialog, as the other buttons of the page.
        painter->setOpacity(0.6);
    } else if (option.state & QStyle::State_MouseOver) {
        fill = fill.lighter(110);
    }
    const qreal radius = tile.height() / 2.0;
    QRectF filled(tile);
    if (option.state & QStyle::State_HasFocus) {
        // The focus ring apart from the fill, as on a focused pill: on the fill it would be lost.
        painter->setPen(QPen(colors::primary, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring is inset by half its pen width, so its stroke fills the outer 2 pixels of the
        // tile. The fill then shrinks by 4 on each side, from 48 to 40 high, which leaves 2 pixels
        // of background between them.
        painter->drawRoundedRect(filled.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        filled.adjust(4, 4, -4, -4);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(filled, filled.height() / 2.0, filled.height() / 2.0);

    const QRect menu = menuRect(option.rect);
    Assets::icons::moreVert.paint(
        *painter, QRectF(menu.center().x() - 12, menu.center().y() - 12, 24, 24), Qt::white);

    painter->setPen(Qt::white);
    QFont font = option.font;
    font.setPixelSize(15);
    // Keeps the text clear of the menu button: in a tile 300 wide it runs from x 24 to 247, and
    // the button starts at 251.
    QRect text = tile.adjusted(24, 0, -(kMenuWidth + 8), 0);
    if (!isPro) {
        // The name in the middle of the tile, as on a button.
        painter->setFont(font);
        const QString name = painter->fontMetrics().elidedText(
            index.data(VaultListModel::TitleRole).toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, name);
        painter->restore();
        return;
    }
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(12);
    painter->setFont(bold);
    const QString chip = QStringLiteral("PRO");
    const int chipWidth = painter->fontMetrics().horizontalAdvance(chip);
    painter->drawText(QRect(text.left(), text.top(), chipWidth, text.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, chip);
    // Moves only the left edge, so the two lines that follow are centred and elided in the width
    // the chip leaves over.
    text.setLeft(text.left() + chipWidth + 12);

    QFont title = font;
    title.setPixelSize(14);
    title.setBold(true);
    QFont subtitle = font;
    subtitle.setPixelSize(12);
    const int titleHeight = QFontMetrics(title).height();
    const int subtitleHeight = QFontMetrics(subtitle).height();
    // Centres title and subtitle as one block: heights of 17 and 15 in a tile of 48 leave 16, so
    // the title starts 8 below the tile's top.
    const int top = text.top() + (text.height() - titleHeight - subtitleHeight) / 2;
    painter->setFont(title);
    painter->drawText(
        QRect(text.left(), top, text.width(), titleHeight), Qt::AlignCenter | Qt::TextSingleLine,
        painter->fontMetrics().elidedText(index.data(VaultListModel::TitleRole).toString(),
                                          Qt::ElideRight, text.width()));
    painter->setFont(subtitle);
    painter->drawText(
        QRect(text.left(), top + titleHeight, text.width(), subtitleHeight),
        Qt::AlignCenter | Qt::TextSingleLine,
        painter->fontMetrics().elidedText(index.data(VaultListModel::SubtitleRole).toString(),
                                          Qt::ElideRight, text.width()));
    painter->restore();
}

// Qt offers mouse events to the delegate before it looks at the edit triggers, so this runs
// although editing is switched off. Only a left release inside the tile counts; the gap between
// two tiles does nothing. The menu button is tested first because it lies inside the tile.
bool VaultTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !tileRect(option.rect).contains(at)) {
        return false;
    }
    if (menuRect(option.rect).contains(at)) {
        emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    } else {
        emit tapped(index.row());
    }
    return true;
}

VaultListView::VaultListView(VaultListOrchestrator &registry, QWidget *parent)
    : QListView(parent), m_model(new VaultListModel(registry, this)),
      m_delegate(new VaultTileDelegate(this)) {
    // Factories are global to the application, so the static initialiser installs this one once,
    // however many lists are built.
    static const bool accessible = [] {
        QAccessible::installFactory(vaultListAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("vaultList"));
    setAccessibleName(tr("Vaults"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    connect(m_delegate, &VaultTileDelegate::tapped, this,
            [this](int row) { emit vaultTapped(m_model->description(row)); });
    connect(m_delegate, &VaultTileDelegate::menuRequested, this,
            [this](int row, QPoint at) { showMenu(row, at); });
    // An interface Qt made while the base classes were built would be the plain list's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this);
    // During the base constructors the object is not yet a VaultListView to qobject_cast, so the
    // factory could not have recognised it then. Once the stale interface is deleted, the next
    // query builds the right one.
    if (made && !dynamic_cast<VaultListAccessible *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void VaultListView::openMenuOf(int row) {
    // The row must exist. Keyboard and assistive technologies have no pointer position, so the
    // menu opens at the lower left corner of the button.
    const QRect menu = VaultTileDelegate::menuRect(visualRect(m_model->index(row)));
    showMenu(row, viewport()->mapToGlobal(menu.bottomLeft()));
}

void VaultListView::showMenu(int row, QPoint globalPosition) {
    if (m_menu) {
        // Closing emits aboutToHide, through which the old menu deletes itself.
        m_menu->close();
    }
    // The entry acts on the vault the menu was opened for, whatever the list became meanwhile.
    const VaultDescription description = m_model->description(row);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("vaultTileMenu"));
    // Deletion has to be deferred: a chosen entry hides the menu before it triggers, so deleting
    // at once would lose the action. Once the menu is gone, the guarded pointer reads null again.
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { color: #B00020; }"));
    QAction *remove = m_menu->addAction(deleteIcon(colors::error), tr("Delete"));
    remove->setObjectName(QStringLiteral("vaultTileDelete"));
    connect(remove, &QAction::triggered, this,
            [this, description] { emit deleteRequested(description); });
    // Returns at once, without an event loop of its own; the choice arrives later through the
    // signal.
    m_menu->popup(globalPosition);
}

void VaultListView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    // Without a current tile these keys fall through to QListView, as do the arrows, which move
    // the current index even though nothing can be selected.
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                              event->key() == Qt::Key_Space)) {
        emit vaultTapped(m_model->description(current.row()));
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (current.isValid() && menuKey) {
        openMenuOf(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace trelvane::app
