#include "testing/app/gallery/gallery.h"

#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace trelvane::app::gallery {

QList<Scene> &scenes() {
    static QList<Scene> all;
    return all;
}

namespace {

QSet<std::int64_t> personalVaults(CoreContext &core) {
    QSet<std::int64_t> indexes;
    for (const VaultDescription &description : TrelvaneCore::instance(core).vaultList().value()) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            indexes.insert(perso->index());
        }
    }
    return indexes;
}

} // namespace

SceneVaults::SceneVaults(CoreContext &core) : m_core(core), m_before(personalVaults(core)) {}

SceneVaults::~SceneVaults() {
    for (const std::int64_t index : personalVaults(m_core) - m_before) {
        testing::await(TrelvaneCore::instance(m_core).vaultList().deletePersoVault(index));
    }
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
