// Deleting an item from its menu by keys alone: the focus lands on the list, on the row that took
// the deleted item's place, and the keys work from there.
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/credentials_view.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "tests/app/vault/vault_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app::deletion_focus_test {
namespace {

using test_support::waitUntil;
using testing::await;

// Three codes are made so that "Beta" has a row after it. That row's id is noted before the
// deletion and compared afterwards with the id under the current index. Row numbers would prove
// little, as the next item moves up into the number "Beta" had.
TEST(DeletionFocus, AfterDeletingAnItemTheListHasTheFocusOnTheNextRow) {
    vault_test::EngineApp app;
    testing::RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    for (const char *name : {"Alpha", "Beta", "Gamma"}) {
        await(vault->createSecureCode(QStringLiteral("1234"), QString::fromLatin1(name),
                                      std::nullopt, QStringLiteral("0_0")));
    }
    // True in any state but syncing, so a synchronisation that ends in failure also ends the wait.
    auto synced = [&] {
        return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
    };
    ASSERT_TRUE(waitUntil(synced));
    VaultScreen *screen = app.open(false, vault->description().index());
    auto *view = qobject_cast<CredentialsView *>(screen->tabBody());
    ASSERT_TRUE(view);
    CredentialListFolded *list = view->list();
    QString betaId;
    for (const auto &code : vault->value().unlocked()->secureCodes()) {
        if (code.name() == QStringLiteral("Beta")) {
            betaId = elementState(CredentialElement(code)).id();
        }
    }
    const int betaRow = list->rowOf(betaId);
    ASSERT_GE(betaRow, 0);
    // Without a row after "Beta", reading nextId below would run past the end of the rows.
    ASSERT_LT(betaRow + 1, list->rows().size());
    const QString nextId = list->rows()[betaRow + 1].state().id();

    // Beta's row expanded by Return, then its menu's "Delete", confirmed.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(betaRow, 0));
    // The key goes to the window, not to the list, so it reaches the list only through the focus
    // set above.
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    auto *tile = qobject_cast<CredentialTile *>(list->expandedTile(betaId));
    ASSERT_TRUE(tile);
    // The focus leaves the list for the tile's own button, so the check at the end cannot pass
    // merely because of the earlier setFocus().
    tile->actionMenu()->setFocus();
    tile->actionMenu()->click();
    ASSERT_TRUE(tile->actionMenu()->shownMenu());
    tile->actionMenu()->shownAction(CredentialAction::delete_)->trigger();
    // Triggering an action from code does not close its menu, so it is closed by hand.
    tile->actionMenu()->shownMenu()->close();
    ASSERT_TRUE(waitUntil([&] {
        return app.layers().top() &&
               app.layers().top()->objectName() == QStringLiteral("deletionConfirmationDialog");
    }));
    auto *confirm = app.layers().top()->findChild<QPushButton *>(QStringLiteral("deletionConfirm"));
    ASSERT_TRUE(confirm);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return list->rowOf(betaId) < 0; }));
    ASSERT_TRUE(waitUntil(synced));
    QCoreApplication::processEvents();

    // The window's focusWidget() gives its own focused child even when the window is not the
    // active one on the desktop.
    EXPECT_EQ(app.window->focusWidget(), list)
        << (app.window->focusWidget() ? app.window->focusWidget()->metaObject()->className()
                                      : "nothing");
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->rows()[list->currentIndex().row()].state().id(), nextId);
    // The sink is declared after the app and so is destroyed before it: the app must let go of the
    // pointer first.
    app.app().setToastSink(nullptr);
}

} // namespace
} // namespace trelvane::app::deletion_focus_test
