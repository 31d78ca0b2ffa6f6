/*
 * Gives chosen labels the alert role through an accessibility factory, and sends the events that
 * have their text read out. The link between the two halves is a dynamic property: markAsAlert
 * sets it and the factory looks for it. Qt caches the interface it makes for an object, so a mark
 * set after that changes nothing.
 */
#include "alert_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace trelvane::app {
namespace {

constexpr char kAlertProperty[] = "trelvaneAlert";

// An alert reads as the text it shows, unless it was given a name of its own.
class AlertTextAccessible : public QAccessibleWidget {
  public:
    explicit AlertTextAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        auto *label = static_cast<QLabel *>(widget());
        if ((kind == QAccessible::Name || kind == QAccessible::Value) &&
            label->accessibleName().isEmpty()) {
            return label->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *alertTextAccessible(const QString &, QObject *object) {
    auto *label = qobject_cast<QLabel *>(object);
    if (label && label->property(kAlertProperty).toBool()) {
        return new AlertTextAccessible(label);
    }
    // Null leaves the object to the other factories, so unmarked labels keep Qt's usual interface.
    return nullptr;
}

} // namespace

void markAsAlert(QLabel *label) {
    static const bool installed = [] {
        QAccessible::installFactory(alertTextAccessible);
        return true;
    }();
    (void)installed;
    label->setProperty(kAlertProperty, true);
}

void announceAlert(QLabel *label) {
    if (label->text().isEmpty() || !label->isVisible()) {
        return;
    }
    QAccessibleEvent event(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace trelvane::app
