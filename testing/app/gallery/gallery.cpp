#include "testing/app/gallery/gallery.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace trelvane::app::gallery {

QList<Scene> &scenes() {
    static QList<Scene> all;
    return all;
}

void focusWhenShown(MainWindow &window, const char *objectName) {
    // After the show: a window that is not yet active gives no widget the focus.
    QTimer::singleShot(0, &window, [target = QPointer<MainWindow>(&window), objectName] {
        if (!target) {
            return;
        }
        target->activateWindow();
        // "outer/inner": the control `inner` inside `outer`, for controls named alike.
        // The pages beneath the top one hold controls of the same names, hidden.
        QWidget *widget = target;
        for (const QString &name : QString::fromLatin1(objectName).split(QLatin1Char('/'))) {
            QWidget *found = nullptr;
            for (QWidget *candidate : widget->findChildren<QWidget *>(name)) {
                if (candidate->isVisible()) {
                    found = candidate;
                    break;
                }
            }
            if (!found) {
                return;
            }
            widget = found;
        }
        widget->setFocus(Qt::TabFocusReason);
        // Scrolled into view, as Tab does.
        for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
            if (auto *scroller = qobject_cast<QScrollArea *>(outer)) {
                scroller->ensureWidgetVisible(widget);
            }
        }
    });
}

} // namespace trelvane::app::gallery
