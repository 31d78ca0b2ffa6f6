// The members screens of shared vaults: a personal shared vault seen by its only owner (with the
// own row's menu and its disabled entries), by an owner among members and by a plain member; a
// professional one seen by a manager (with a row's menu), by a plain member, while its list
// loads and after it failed.
#include "app/features/sharing/perso_shared_vault_infos_screen.h"
#include "app/features/sharing/pro_shared_vault_infos_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/widgets/app_bar_screen.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace trelvane::app::gallery {
namespace {

constexpr std::int64_t kSharingProVault = 4100;

// The gallery has no synchronisation server: the failures it reports are not what these
// pictures show.
class SharingQuietToasts : public ToastSink {
  public:
    void showToast(const QString &, NotificationType) override {}
    void showToasts(const QList<QPair<QString, NotificationType>> &) override {}
};

// The gallery has no personal-sync server, without which no personal shared vault can be made:
// the personal screen's page is shown as it is built, an app bar over the member view, with the
// rows its vault state would give.
AppBarScreen *openPersoPage(MainWindow &window, Fixtures &fx, const SharedVaultMembers &members) {
    static SharingQuietToasts quiet;
    window.app().setToastSink(&quiet);
    auto *page = new AppBarScreen(
        window.app(),
        sharedVaultAccessesTitle(fx(QStringLiteral("Family"), QStringLiteral("Famille"))));
    auto *view =
        new SharedVaultAccessView(QStringLiteral("PersoContactAction"),
                                  PersoSharedVaultInfosScreen::tr(" Add a recipient"), page);
    view->setObjectName(QStringLiteral("persoSharedVaultAccessPage"));
    page->body()->addWidget(view);
    view->showMembers(members);
    window.navigator().push(page);
    return page;
}

SharedVaultMember persoRow(const QString &name, std::int64_t index, bool own, bool owner) {
    SharedVaultMember row;
    row.label = name;
    row.key = index;
    row.isOwn = own;
    row.isOwner = owner;
    return row;
}

SharedVaultAccessView *persoView(AppBarScreen *page) {
    return page->findChild<SharedVaultAccessView *>(QStringLiteral("persoSharedVaultAccessPage"));
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showSharingMenuInPicture(MainWindow &window, SharedVaultAccessView *view, int row) {
    window.show();
    QPointer<SharedVaultAccessView> members(view);
    QTimer::singleShot(150, &window, [&window, members, row] {
        if (!members) {
            return;
        }
        members->openMenu(row);
        QTimer::singleShot(150, &window, [&window, members] {
            QMenu *menu = members ? members->menu() : nullptr;
            if (!menu) {
                return;
            }
            auto *picture = new QLabel(&window);
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            picture->move(window.mapFromGlobal(menu->pos()));
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

// The window of the scene whose list is still loading.
QPointer<QObject> &sharingLoadingGate() {
    static QPointer<QObject> gate;
    return gate;
}

// The professional lists of these scenes come from here: shared vault 1 managed by the user and
// Bruno, 2 where the user is a plain member, 3 never answering, 4 failing, 5 managed by the user
// alone. Other vaults' lists are asked
// of their controllers, as always.
void scriptProLists(AppContext &app, Fixtures &fx, std::int64_t shown) {
    const QString own = QStringLiteral("ann.martin@acme-industries.example");
    const ProRecipients managed{{1, own, true},
                                {2,
                                 fx(QStringLiteral("bruno.leroy@acme-industries.example"),
                                    QStringLiteral("bruno.leroy@acme-industries.example")),
                                 true},
                                {3,
                                 fx(QStringLiteral("chloe.dubois@acme-industries.example"),
                                    QStringLiteral("chloe.dubois@acme-industries.example")),
                                 false}};
    const ProRecipients member{{2,
                                fx(QStringLiteral("bruno.leroy@acme-industries.example"),
                                   QStringLiteral("bruno.leroy@acme-industries.example")),
                                true},
                               {1, own, false},
                               {3,
                                fx(QStringLiteral("chloe.dubois@acme-industries.example"),
                                   QStringLiteral("chloe.dubois@acme-industries.example")),
                                false}};
    const ProRecipients alone{managed[0], managed[2]};
    fx(own, own);
    CoreContext *core = &app.core();
    auto &lists = ProSharedVaultRecipientLists::of(app.core());
    lists.setFetch(
        [core, managed, member, alone](std::int64_t vaultIndex,
                                       std::int64_t sharedVault) -> QCoro::Task<ProRecipients> {
            if (vaultIndex != kSharingProVault) {
                const auto controller = TrelvaneCore::instance(*core).redEvora(vaultIndex);
                co_return co_await controller->getRecipientsForSharedVaults(sharedVault);
            }
            if (sharedVault == 3) {
                // Loading for as long as the scene shows it.
                if (QObject *scene = sharingLoadingGate()) {
                    // Its own action, triggered once the scene's window is gone, ends the wait.
                    auto *gate = new QAction();
                    QObject::connect(scene, &QObject::destroyed, gate, [gate] {
                        QTimer::singleShot(0, gate, [gate] { gate->trigger(); });
                    });
                    co_await qCoro(gate, &QAction::triggered);
                    gate->deleteLater();
                }
                throw std::runtime_error("the scene is over");
            }
            if (sharedVault == 4) {
                throw std::runtime_error("the organisation server did not answer");
            }
            co_return sharedVault == 1 ? managed : sharedVault == 5 ? alone : member;
        });
    // Asked again for this scene alone: a request still loading ends with its own scene.
    lists.invalidate(kSharingProVault, shown);
}

ProSharedVaultInfosScreen *openPro(MainWindow &window, Fixtures &fx, std::int64_t number) {
    AppContext &app = window.app();
    sharingLoadingGate() = &window;
    galleryProfessionalVault(app, kSharingProVault, false);
    scriptProLists(app, fx, number);
    app.setCurrentVault({true, kSharingProVault});
    auto *screen =
        new ProSharedVaultInfosScreen(app, QStringLiteral("sv%1/0_1").arg(number),
                                      fx(QStringLiteral("Marketing"), QStringLiteral("Marketing")));
    window.navigator().push(screen);
    return screen;
}

TRELVANE_GALLERY_SCENES({
    {"shared_vault_perso_only_owner_menu",
     [](MainWindow &window, Fixtures &fx) {
         SharedVaultMembers members;
         members.rows = {
             persoRow(fx(QStringLiteral("Ann"), QStringLiteral("Anne")), 0, true, true),
             persoRow(fx(QStringLiteral("Chloé Dubois"), QStringLiteral("Chloé Dubois")), 1, false,
                      false)};
         members.userIsOwner = true;
         members.userIsOnlyOwner = true;
         showSharingMenuInPicture(window, persoView(openPersoPage(window, fx, members)), 0);
     }},
    {"shared_vault_perso_owner_menu",
     [](MainWindow &window, Fixtures &fx) {
         SharedVaultMembers members;
         members.rows = {
             persoRow(fx(QStringLiteral("Ann"), QStringLiteral("Anne")), 0, true, true),
             persoRow(fx(QStringLiteral("Bruno Leroy"), QStringLiteral("Bruno Leroy")), 1, false,
                      true),
             persoRow(fx(QStringLiteral("Chloé Dubois"), QStringLiteral("Chloé Dubois")), 2, false,
                      false)};
         members.userIsOwner = true;
         showSharingMenuInPicture(window, persoView(openPersoPage(window, fx, members)), 2);
     }},
    {"shared_vault_perso_member_menu",
     [](MainWindow &window, Fixtures &fx) {
         SharedVaultMembers members;
         members.rows = {
             persoRow(fx(QStringLiteral("Bruno Leroy"), QStringLiteral("Bruno Leroy")), 0, false,
                      true),
             persoRow(fx(QStringLiteral("Ann"), QStringLiteral("Anne")), 1, true, false)};
         showSharingMenuInPicture(window, persoView(openPersoPage(window, fx, members)), 1);
     }},
    {"shared_vault_pro_owner_menu",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = openPro(window, fx, 1);
         showSharingMenuInPicture(window, screen->view(), 2);
     }},
    {"shared_vault_pro_only_owner_menu",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = openPro(window, fx, 5);
         showSharingMenuInPicture(window, screen->view(), 0);
     }},
    {"shared_vault_pro_member",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = openPro(window, fx, 2);
         showSharingMenuInPicture(window, screen->view(), 1);
     }},
    {"shared_vault_pro_loading", [](MainWindow &window, Fixtures &fx) { openPro(window, fx, 3); }},
    {"shared_vault_pro_error", [](MainWindow &window, Fixtures &fx) { openPro(window, fx, 4); }},
});

} // namespace
} // namespace trelvane::app::gallery
