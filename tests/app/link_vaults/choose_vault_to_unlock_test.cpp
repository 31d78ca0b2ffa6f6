// The vault chooser of links over the real engine: what it lists, closing it, the personal
// unlock with its dialog (cancelled, proven only, kept) and the professional vault's challenges.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/choose_vault_to_unlock.h"
#include "app/features/vault_list/presentation/vault_list_view.h"
#include "testing/app/awaited_answer.h"
#include "tests/app/link_vaults/link_vaults_support.h"

#include <QLabel>
#include <QToolButton>

namespace trelvane::app::chooser_test {
namespace {

using link_vaults_support::kAnn;
using link_vaults_support::kPassword;
using test_support::waitUntil;

// One recorded call of the chooser's callback. The defaulted equality lets a test compare the
// whole list at once, so the number and order of the calls are checked as well as their values.
struct Chosen {
    std::int64_t index;
    bool isPro;
    bool operator==(const Chosen &) const = default;
};

// Adds the chooser's page and its recorded answers to the shared engine fixture. The callback
// writes into `chosen`, which is destroyed before the window in the base class, so the tests wait
// for the flow to end before they return.
struct Chooser : link_vaults_support::LinkVaults {
    // Opens the chooser from the home page; the flag tells when the opening flow ended.
    std::shared_ptr<bool> open(bool personalOnly, bool doNotKeep = false) {
        // Shared, because the flow goes on after this function has returned and the test reads the
        // flag much later.
        auto ended = std::make_shared<bool>(false);
        auto *chosen = &this->chosen;
        testing::keepVoid(showChooseVaultToUnlockPage(
                              context(), app.home,
                              [chosen](std::int64_t index, bool isPro) {
                                  chosen->append({index, isPro});
                              },
                              personalOnly, doNotKeep),
                          ended);
        // The page comes up asynchronously. This is EXPECT and not ASSERT because a fatal
        // assertion can only stand in a function that returns void.
        EXPECT_TRUE(waitUntil([&] { return page() != nullptr; }));
        return ended;
    }
    // Null unless the chooser is the current page. `rows` and `tap` use the result unchecked, so
    // they need an open chooser.
    ChooseVaultToUnlock *page() {
        return qobject_cast<ChooseVaultToUnlock *>(app.navigator().current());
    }
    // Reads one role of each row from the top down, so the same helper compares the shown names
    // and the names given to a screen reader.
    QStringList rows(int role = Qt::DisplayRole) {
        QStringList names;
        const QAbstractItemModel *model = page()->list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names << model->index(row, 0).data(role).toString();
        }
        return names;
    }
    // A person's click on the row.
    void tap(int row) {
        QListView *list = page()->list();
        // The rectangle is in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        app.clickAt(list->viewport(), rect.center());
    }

    QList<Chosen> chosen;
};

TEST_F(Chooser, ListsTheVaultsInTheRegistrysOrderOrThePersonalOnesOnly) {
    const std::int64_t pro = enrolPro(kAnn, false);
    {
        auto ended = open(false);
        EXPECT_EQ(page()->heading()->text(),
                  QStringLiteral("Choose the vault that you want to use."));
        EXPECT_EQ(page()->closeButton()->accessibleName(), QStringLiteral("Close"));
        EXPECT_EQ(page()->closeButton()->toolTip(), QStringLiteral("Close"));
        // SetUp creates Family and Work before this test enrols its vault, so the professional one
        // comes last, in row 2.
        const QStringList all{QStringLiteral("Family"), QStringLiteral("Work"),
                              QStringLiteral("Acme - ") + kAnn};
        EXPECT_EQ(rows(), all);
        // A screen reader reads a row as the vault's display name.
        EXPECT_EQ(rows(Qt::AccessibleTextRole), all);
        EXPECT_EQ(page()->list()->model()->index(2, 0).data(VaultListModel::VaultIndexRole),
                  QVariant::fromValue<qint64>(pro));
        // It follows the registry.
        testing::await(registry().createPersoVault(QStringLiteral("Travel")));
        // Family, Work, the Acme vault and the new Travel make four, with the page open all the
        // while.
        EXPECT_EQ(rows().size(), 4);
        QTest::mouseClick(page()->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return *ended; }));
    }
    auto ended = open(true);
    // Three of the four vaults remain: the professional one is left out, and Travel moves up to
    // row 2.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Family"), QStringLiteral("Work"),
                                   QStringLiteral("Travel")}));
    // Leaving by the navigator, without the close button, ends the flow too.
    app.navigator().popToRoot();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(Chooser, OpeningLocksEverythingAndClosingNeverCallsBack) {
    // Family is unlocked and on screen first, so that the opening has a vault to lock and a page
    // to remove. Clearing `pushes` then leaves only the chooser's own push to compare.
    testing::await(perso(family)->authWithoutPassword());
    app.open(false, family);
    pushes.clear();
    auto ended = open(false);
    EXPECT_FALSE(unlocked(family));
    // The vault screen went: the page sits directly on the home page.
    EXPECT_EQ(app.navigator().pages().size(), 2);
    // The fixture reads the current vault at the moment of the push, so the index shows that
    // Family was still the current one when the chooser came up.
    EXPECT_EQ(pushes, (QList<link_vaults_support::Push>{
                          {QStringLiteral("chooseVaultToUnlock"), false, family}}));
    app.clickAt(page()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_EQ(app.navigator().current(), app.home);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(unlocked(family));
    EXPECT_FALSE(unlocked(workIndex));
}

TEST_F(Chooser, ACancelledPasswordKeepsThePageThenTheRightOneCallsBack) {
    auto ended = open(false);
    // Row 1 is Work, which has a master password, so the tap leads to the dialog.
    tap(1);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // A personal vault's dialog offers the forgotten password.
    EXPECT_NE(part("passwordForgotten"), nullptr);
    cancelDialog();
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    // Lets events run for a moment, so that a late callback or a page closing itself would show in
    // the checks below.
    QTest::qWait(20);
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(unlocked(workIndex));

    // Again, from the keyboard.
    page()->list()->setFocus();
    // Return acts on the current row, so Work has to be made current before the key is pressed.
    page()->list()->setCurrentIndex(page()->list()->model()->index(1, 0));
    QTest::keyClick(page()->list(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    typePassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, (QList<Chosen>{{workIndex, false}}));
    EXPECT_TRUE(unlocked(workIndex));
    // The page neither closes itself nor opens the vault: the link's flow does.
    EXPECT_NE(page(), nullptr);
    // An index of -1 means that no vault is current, although Work is unlocked by now.
    EXPECT_EQ(context().currentVault().index, -1);
    EXPECT_FALSE(*ended);
    // The test takes the part of the link's flow here: removing the page is what ends the opening
    // flow.
    app.navigator().removeByType<ChooseVaultToUnlock>();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
}

TEST_F(Chooser, ProvingOnlyCallsBackWithTheVaultStillLocked) {
    auto ended = open(true, true);
    tap(1);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // A wrong password leaves the dialog open with its error. `typePassword` clears the field
    // first, so the second try is not appended to this one.
    typePassword(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil(
        [&] { return part<QLabel>("passwordError")->text() == QStringLiteral("Wrong password"); }));
    typePassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_FALSE(unlocked(workIndex));
    // A vault without password is proven at once.
    tap(0);
    ASSERT_TRUE(waitUntil([&] { return chosen.size() == 2; }));
    // Work was tapped first and Family second, and the answers stand in that order.
    EXPECT_EQ(chosen, (QList<Chosen>{{workIndex, false}, {family, false}}));
    EXPECT_FALSE(unlocked(family));
    app.navigator().popToRoot();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
}

// A professional vault: only a master-password challenge goes on; every other answer of the
// organisation is an error toast, and no offline copy is tried.
TEST_F(Chooser, AProfessionalVaultGoesOnOnlyWithAPasswordChallenge) {
    // Both are enrolled after the two personal vaults, in this order, hence rows 2 and 3 below.
    const std::int64_t ready = enrolPro(kAnn, true);
    const std::int64_t unfinished = enrolPro(QStringLiteral("bob@example.org"), false);
    auto ended = open(false);
    const int readyRow = 2;
    const int unfinishedRow = 3;
    ASSERT_EQ(rows().size(), 4);

    // The fault is used up by the first tap: the later tap on the same row gets a real challenge
    // and reaches the dialog.
    org.standIn().script(QStringLiteral("get-authentication-challenges"),
                         testing::OrgServerFault::error(500, "boom"));
    tap(readyRow);
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 1; }));
    EXPECT_EQ(toasts.all[0].type, NotificationType::error);
    EXPECT_FALSE(toasts.all[0].text.isEmpty());

    // This vault was enrolled without data, so the organisation has no master password to ask for
    // and the tap ends in a toast with its own text.
    tap(unfinishedRow);
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 2; }));
    EXPECT_EQ(toasts.all[1], (testing::RecordingToastSink::Toast{
                                 QStringLiteral("The setup of this PRO vault is not finished yet."),
                                 NotificationType::error}));
    // Gives a dialog that opens late the time to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(app.engine().redEvora(unfinished)->value().isLocked());

    tap(readyRow);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Nobody is sent to a password reset from here.
    EXPECT_EQ(part("passwordForgotten"), nullptr);
    typePassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, (QList<Chosen>{{ready, true}}));
    EXPECT_FALSE(app.engine().redEvora(ready)->value().isLocked());
    // Still the two toasts of the failed taps: the successful unlock adds none.
    EXPECT_EQ(toasts.all.size(), 2);
    app.navigator().popToRoot();
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    testing::await(registry().lockAll());
    EXPECT_EQ(org.standIn().protocolViolations(), QStringList());
}

} // namespace
} // namespace trelvane::app::chooser_test
