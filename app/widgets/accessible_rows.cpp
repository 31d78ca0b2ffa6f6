/*
 * Presents an item view to assistive technologies as a list whose children are its rows, with the
 * actions the caller supplied. A holder object, child of the view, keeps those actions and the ids
 * of the row interfaces; its presence is what makes the factory answer for a view. Questions reach
 * the view's interface first, which asks the holder for a row's interface, and that one finds its
 * model index afresh through the holder each time. Row interfaces are therefore disposable: a
 * structural change of the model drops them and the next question makes new ones.
 */
#include "app/widgets/accessible_rows.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QListView>
#include <QPointer>

namespace trelvane::app {
namespace {

class RowAccessible;

// Held by the view as a child, so that it dies with the view: the actions, and the rows' own
// interfaces, made once per row and dropped whenever the rows change.
class RowsHolder : public QObject {
  public:
    RowsHolder(QAbstractItemView *view, AccessibleRowActions actions)
        : QObject(view), view(view), actions(std::move(actions)) {
        follow();
    }
    // Works from the stored ids alone: when a view deletes its children, its own item view part is
    // already destroyed.
    ~RowsHolder() override { drop(); }
    RowsHolder(const RowsHolder &) = delete;
    RowsHolder &operator=(const RowsHolder &) = delete;

    // The model index behind a row number, or an invalid one when the row is out of range or there
    // is no model. Callers take an invalid index to mean that the row is gone.
    QModelIndex index(int row) const {
        const QAbstractItemModel *model = view->model();
        if (!model || row < 0 || row >= model->rowCount(view->rootIndex())) {
            return {};
        }
        // A list view may show another column than the first; other views are read at column 0.
        const auto *list = qobject_cast<const QListView *>(view);
        return model->index(row, list ? list->modelColumn() : 0, view->rootIndex());
    }

    int rowCount() const {
        const QAbstractItemModel *model = view->model();
        return model ? model->rowCount(view->rootIndex()) : 0;
    }

    QAccessibleInterface *row(int row);

    void drop() {
        // The ids are copied and the table emptied first, so that it never holds an id whose
        // interface is being deleted.
        const QList<QAccessible::Id> ids = m_rows.values();
        m_rows.clear();
        for (QAccessible::Id id : ids) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The model the rows were made from: a new one makes them anew.
    void follow() {
        if (view->model() == m_model) {
            return;
        }
        drop();
        for (const QMetaObject::Connection &connection : std::as_const(m_connections)) {
            disconnect(connection);
        }
        m_connections.clear();
        m_model = view->model();
        if (!m_model) {
            return;
        }
        // Rows are cached by number, so an insertion at row 2 would leave the interface of old row
        // 2 speaking for the new one. Changed data needs no drop, because the texts and states are
        // read from the model when asked.
        const auto dropAll = [this] { drop(); };
        m_connections = {
            connect(m_model, &QAbstractItemModel::rowsInserted, this, dropAll),
            connect(m_model, &QAbstractItemModel::rowsRemoved, this, dropAll),
            connect(m_model, &QAbstractItemModel::rowsMoved, this, dropAll),
            connect(m_model, &QAbstractItemModel::modelReset, this, dropAll),
            connect(m_model, &QAbstractItemModel::layoutChanged, this, dropAll),
        };
    }

    QAbstractItemView *view;
    AccessibleRowActions actions;

  private:
    // Row number to the id under which Qt's accessibility cache owns the interface.
    QHash<int, QAccessible::Id> m_rows;
    // Compared with the view's model to notice a replacement; it clears itself if the model is
    // deleted.
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
};

// Finds the holder among the direct children, or gives null. The class has no Q_OBJECT macro,
// hence dynamic_cast rather than qobject_cast.
RowsHolder *rowsHolderOf(const QObject *object) {
    for (QObject *child : object->children()) {
        if (auto *holder = dynamic_cast<RowsHolder *>(child)) {
            return holder;
        }
    }
    return nullptr;
}

// One row, known by its view and number only. It has no QObject of its own, and keeps no model
// index, which could go stale between two questions.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    RowAccessible(QAbstractItemView *view, int row) : m_view(view), m_row(row) {}

    int row() const { return m_row; }
    const QAbstractItemView *view() const { return m_view; }

    bool isValid() const override {
        const RowsHolder *holder = this->holder();
        return holder && m_row < holder->rowCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex index = this->index();
        if (!index.isValid()) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name: {
            // The model's accessible text comes first; a model that gives none has the row named
            // by its displayed text.
            const QString name = index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        const QModelIndex index = this->index();
        if (!index.isValid()) {
            return {};
        }
        // The view gives the place in viewport coordinates, while assistive technologies expect
        // screen ones. With the viewport at (100, 200) on screen, a row at (0, 60) is reported at
        // (100, 260).
        const QRect place = m_view->visualRect(index);
        return {m_view->viewport()->mapToGlobal(place.topLeft()), place.size()};
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex index = this->index();
        if (!index.isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        state.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        state.disabled = !enabled(index);
        // A row scrolled out of the viewport stays a child of the list and is only marked as
        // offscreen.
        state.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        state.invisible = !m_view->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    // The names offered for this row at this moment; a disabled or vanished row offers none.
    // `doAction` relies on this list as its gate.
    QStringList actionNames() const override {
        QStringList names;
        const RowsHolder *holder = this->holder();
        const QModelIndex index = this->index();
        if (!holder || !index.isValid() || !enabled(index)) {
            return names;
        }
        const AccessibleRowActions &actions = holder->actions;
        // A missing predicate means the action is offered on any enabled row; the same holds for
        // the menu and the further actions below.
        if (actions.press && (!actions.pressable || actions.pressable(m_row))) {
            names << pressAction();
        }
        if (actions.showMenu && (!actions.hasMenu || actions.hasMenu(m_row))) {
            names << showMenuAction();
        }
        for (const AccessibleRowAction &more : actions.more) {
            if (more.run && (!more.offered || more.offered(m_row))) {
                names << more.name;
            }
        }
        return names;
    }

    void doAction(const QString &name) override {
        // Asked again at the time of the action, as the row may have been disabled since its names
        // were read. A name found here also proves that the holder exists, so it is used below
        // without a null check.
        if (!actionNames().contains(name)) {
            return;
        }
        const AccessibleRowActions &actions = holder()->actions;
        // A copy of the function is run, because the action may replace the stored ones or delete
        // the view and the holder with it.
        std::function<void(int)> run;
        if (name == pressAction()) {
            run = actions.press;
        } else if (name == showMenuAction()) {
            run = actions.showMenu;
        } else {
            for (const AccessibleRowAction &more : actions.more) {
                if (more.name == name) {
                    run = more.run;
                    break;
                }
            }
        }
        // Copies: the action may change the rows, which deletes this interface.
        const int row = m_row;
        if (run) {
            run(row);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

  private:
    RowsHolder *holder() const { return m_view ? rowsHolderOf(m_view) : nullptr; }
    QModelIndex index() const {
        const RowsHolder *holder = this->holder();
        return holder ? holder->index(m_row) : QModelIndex();
    }
    // Needs a valid index: that implies a live view, which is dereferenced here unchecked.
    bool enabled(const QModelIndex &index) const {
        return m_view->isEnabled() && index.flags().testFlag(Qt::ItemIsEnabled);
    }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

// Gives the row's interface, made on first demand and then reused, or null when out of range.
// Defined here because it needs the complete row class.
QAccessibleInterface *RowsHolder::row(int row) {
    // Setting another model on the view is not among the signals listened to, so it is noticed
    // here, before the cache is read.
    follow();
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    if (const auto found = m_rows.constFind(row); found != m_rows.cend()) {
        // The id may outlive its interface; the lookup then gives null, and a new interface takes
        // over the entry below.
        if (QAccessibleInterface *made = QAccessible::accessibleInterface(*found)) {
            return made;
        }
    }
    QAccessibleInterface *made = new RowAccessible(view, row);
    // Registering hands ownership to Qt's cache, so the interface is freed through its id, in
    // `drop`, and not with delete.
    m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The view itself: a list whose children are its rows.
class RowsAccessible : public QAccessibleWidget {
  public:
    explicit RowsAccessible(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override {
        const RowsHolder *holder = this->holder();
        return holder ? holder->rowCount() : 0;
    }

    QAccessibleInterface *child(int index) const override {
        RowsHolder *holder = this->holder();
        return holder ? holder->row(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        // Refuses a null or foreign interface, a row of another view, and a row number beyond the
        // present count.
        return row && row->view() == widget() && row->row() < childCount() ? row->row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override {
        const auto *view = static_cast<const QAbstractItemView *>(widget());
        const QPoint at = view->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view->indexAt(at);
        // A point below the last row or between items has no index, hence no child.
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override {
        const auto *view = static_cast<const QAbstractItemView *>(widget());
        // The current row counts as focused only while the view itself has the focus; otherwise
        // the widget's usual answer stands.
        if (view->hasFocus() && view->currentIndex().isValid()) {
            return child(view->currentIndex().row());
        }
        return QAccessibleWidget::focusChild();
    }

  private:
    RowsHolder *holder() const { return rowsHolderOf(widget()); }
};

QAccessibleInterface *rowsAccessible(const QString &, QObject *object) {
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // Null for a view without a holder lets Qt go on to its other factories and its own
    // interfaces.
    return view && rowsHolderOf(view) ? new RowsAccessible(view) : nullptr;
}

} // namespace

void setAccessibleRows(QAbstractItemView *view, AccessibleRowActions actions) {
    static const bool installed = [] {
        QAccessible::installFactory(rowsAccessible);
        return true;
    }();
    (void)installed;
    if (RowsHolder *holder = rowsHolderOf(view)) {
        holder->drop();
        holder->actions = std::move(actions);
    } else {
        // The view owns the holder. It must exist before the interface is queried below, since the
        // factory looks for it.
        new RowsHolder(view, std::move(actions));
    }
    // An interface made before (a name set earlier announces itself) would be Qt's own.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(view);
    // Once dropped, Qt's interface is replaced at the next question. On a later call the list
    // interface is already in place and stays, as it reads the new actions through the holder.
    if (current && !dynamic_cast<RowsAccessible *>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

} // namespace trelvane::app
