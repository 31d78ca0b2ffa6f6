#include "app/widgets/accessible_press.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace trelvane::app {
namespace {

// Held by the widget as a child: it dies with the widget.
class AccessiblePressHolder : public QObject {
  public:
    AccessiblePressHolder(std::function<void()> onPress, QAccessible::Role role, QWidget *owner)
        : QObject(owner), onPress(std::move(onPress)), role(role) {}

    std::function<void()> onPress;
    QAccessible::Role role;
};

AccessiblePressHolder *pressHolderOf(QObject *object) {
    for (QObject *child : object->children()) {
        if (auto *holder = dynamic_cast<AccessiblePressHolder *>(child)) {
            return holder;
        }
    }
    return nullptr;
}

// The first text shown inside `widget`: what names a control drawn around its texts (a card's
// title) when it has no name of its own.
QString firstShownText(const QWidget *widget) {
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(widget)) {
            continue;
        }
        const QString text =
            label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        if (!text.trimmed().isEmpty()) {
            return text;
        }
    }
    return {};
}

// The role given, or else the one the toolkit would give.
QAccessible::Role roleOf(const QWidget *widget, const AccessiblePressHolder *holder) {
    if (holder && holder->role != QAccessible::NoRole) {
        return holder->role;
    }
    return qobject_cast<const QLabel *>(widget)      ? QAccessible::StaticText
           : qobject_cast<const QLineEdit *>(widget) ? QAccessible::EditableText
                                                     : QAccessible::Client;
}

class PressableAccessible : public QAccessibleWidget {
  public:
    PressableAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    // As given last: a button may become a link after its interface was made.
    QAccessible::Role role() const override { return roleOf(widget(), pressHolderOf(widget())); }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // A label without its own accessible name is named by its text, as Qt's own would be.
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget())) {
                text = label->text();
            } else {
                text = firstShownText(widget());
            }
        }
        // A field showing a choice reads the choice.
        if (kind == QAccessible::Value) {
            if (const auto *line = qobject_cast<const QLineEdit *>(widget())) {
                text = line->text();
            }
        }
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto *line = qobject_cast<const QLineEdit *>(widget())) {
            state.readOnly = line->isReadOnly();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        AccessiblePressHolder *holder = pressHolderOf(widget());
        if (holder && holder->onPress && widget()->isEnabled()) {
            // A copy: the press may delete the widget, and the holder with it.
            const std::function<void()> onPress = holder->onPress;
            onPress();
        }
    }
};

QAccessibleInterface *pressableAccessible(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    AccessiblePressHolder *holder = widget ? pressHolderOf(widget) : nullptr;
    if (!holder) {
        return nullptr;
    }
    return new PressableAccessible(widget, roleOf(widget, holder));
}

} // namespace

void setAccessiblePress(QWidget *widget, std::function<void()> onPress, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(pressableAccessible);
        return true;
    }();
    (void)installed;
    if (AccessiblePressHolder *holder = pressHolderOf(widget)) {
        holder->onPress = std::move(onPress);
        holder->role = role;
    } else {
        new AccessiblePressHolder(std::move(onPress), role, widget);
    }
    // An interface made before (a name set earlier announces itself) would lack the action.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(widget);
    if (current && !dynamic_cast<PressableAccessible *>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

} // namespace trelvane::app
