// The desktop's own scenes: the switch row "lock with the session", off and on, as the vault
// settings will show it.
#include "app/desktop/autolock_with_session_preference.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

void showSwitchRow(MainWindow &window) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryVaultSettings"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->addWidget(new AutolockWithSessionPreferenceWidget(window.app(), page));
    layout->addStretch();
    window.navigator().push(page);
}

TRELVANE_GALLERY_SCENES({
    {"autolock_with_session_off",
     [](MainWindow &window, Fixtures &) {
         window.app().setCurrentVault({false, 0});
         showSwitchRow(window);
     }},
    {"autolock_with_session_on",
     [](MainWindow &window, Fixtures &) {
         window.app().setCurrentVault({false, 1});
         runDetached(window.app().core(),
                     AutolockWithSessionPreferenceStories::setShouldAutolockWithSession(
                         window.app(), true));
         // Built once the value is stored, as when the settings are opened later.
         QPointer<MainWindow> target(&window);
         QTimer::singleShot(150, [target] {
             if (target) {
                 showSwitchRow(*target);
             }
         });
     }},
});

} // namespace
} // namespace trelvane::app::gallery
