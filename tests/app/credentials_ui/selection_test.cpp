// The selection mode of the credential list: each operation, the mode's signals, equality by
// element state, the pruning of items changed since they were ticked, and the end of the mode at
// every change of the vault screen's tab.
#include "app/features/credentials/selected_credentials.h"
#include "tests/app/credentials_tree/tree_fixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// After GoogleTest: it checks with its macros.
#include "tests/app/vault/vault_test_support.h"

namespace trelvane::app::selection_test {
namespace {

using tree_test::account;
using tree_test::code;

// The selection as ids, or "off".
QString describe(const SelectedCredentials &selection) {
    // The value is an optional list. Empty means the mode is off, while an engaged list without
    // items means the mode is on with nothing ticked, so "off" and "[]" must stay different texts.
    if (!selection.value()) {
        return QStringLiteral("off");
    }
    QStringList ids;
    for (const CredentialElement &item : *selection.value()) {
        ids.append(elementState(item).id());
    }
    return u'[' + ids.join(u',') + u']';
}

// One selection runs through the whole table: each step starts from the state the step before it
// left, so the rows can't be reordered or removed alone.
TEST(SelectedCredentials, OperationsKeepTheModeAsTheyShould) {
    const CredentialElement a = account("a", "Alpha");
    const CredentialElement b = code("b", "Beta");
    SelectedCredentials selection;
    // Connected before the first step because the expected counts are cumulative: 1 after the
    // first select, 2 after reset, 3 when unselectAll turns the mode on again.
    QSignalSpy modes(&selection, &SelectedCredentials::modeChanged);
    struct Step {
        const char *what;
        std::function<void()> run;
        const char *expected;
        // The mode signals seen so far.
        int modeSignals;
    };
    const Step steps[] = {
        {"unselect while off stays off", [&] { selection.unselect(elementState(a)); }, "off", 0},
        {"select turns the mode on", [&] { selection.select(a); }, "[a]", 1},
        {"select is idempotent", [&] { selection.select(a); }, "[a]", 1},
        {"select appends in order", [&] { selection.select(b); }, "[a,b]", 1},
        {"unselect removes the item", [&] { selection.unselect(elementState(a)); }, "[b]", 1},
        {"the last unselected keeps the mode on", [&] { selection.unselect(elementState(b)); },
         "[]", 1},
        {"unselectAll keeps the mode on", [&] { selection.unselectAll(); }, "[]", 1},
        {"reset turns it off", [&] { selection.reset(); }, "off", 2},
        {"unselectAll turns it on, empty", [&] { selection.unselectAll(); }, "[]", 3},
    };
    for (const Step &step : steps) {
        step.run();
        EXPECT_EQ(describe(selection), QString::fromLatin1(step.expected)) << step.what;
        EXPECT_EQ(selection.selectionModeEnabled(), QString::fromLatin1(step.expected) != "off")
            << step.what;
        EXPECT_EQ(modes.size(), step.modeSignals) << step.what;
    }
}

TEST(SelectedCredentials, AnItemEditedSinceItWasTickedIsNoLongerSelectedAndIsPruned) {
    SelectedCredentials selection;
    // Called while the mode is off: the value has to stay disengaged rather than become an empty
    // list.
    selection.retainExisting({account("a", "Alpha")});
    EXPECT_FALSE(selection.value()) << "pruning never turns the mode on";

    selection.select(account("a", "Alpha"));
    selection.select(account("b", "Beta"));
    selection.select(code("c", "Gamma"));
    EXPECT_TRUE(selection.isSelected(elementState(CredentialElement(account("a", "Alpha")))));
    // Renamed, moved: another element state.
    EXPECT_FALSE(selection.isSelected(elementState(CredentialElement(account("a", "Renamed")))));
    EXPECT_FALSE(
        selection.isSelected(elementState(CredentialElement(account("a", "Alpha", "folder")))));

    // Created after the three selects, so that the counts below start at zero and cover pruning
    // alone.
    QSignalSpy changes(&selection, &SelectedCredentials::changed);
    // Only a still matches a ticked state. The new name of b makes it another state, c is absent,
    // and d was never ticked and must not be added. Two items go, yet one signal is expected.
    selection.retainExisting(
        {account("a", "Alpha"), account("b", "Beta renamed"), code("d", "Delta")});
    EXPECT_EQ(describe(selection), "[a]") << "b was renamed, c deleted";
    EXPECT_EQ(changes.size(), 1);
    selection.retainExisting({account("a", "Alpha")});
    EXPECT_EQ(changes.size(), 1) << "nothing dropped, nothing published";
    selection.retainExisting({});
    EXPECT_EQ(describe(selection), "[]") << "the mode stays on";

    // An entry kept is the item as it is now: a TOTP key synchronised since the tick is seen.
    selection.select(account("a", "Alpha"));
    // Differs from the ticked account only by its TOTP key, which element state equality doesn't
    // see; the item therefore survives the pruning below.
    const InternetAccountState keyed = account("a", "Alpha").copyWith({.totp = [] {
        return TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP"));
    }});
    // Read after the select, which may publish by itself, so that only the pruning can raise the
    // count.
    const qsizetype published = changes.size();
    selection.retainExisting({keyed});
    // Stops the test on an empty selection, since constFirst below needs an item.
    ASSERT_EQ(describe(selection), "[a]");
    EXPECT_TRUE(std::get<InternetAccountState>(selection.value()->constFirst()).totp());
    EXPECT_EQ(changes.size(), published) << "nothing dropped, nothing published";
}

// Clicks a real tab segment of the vault screen; the account ticked here was never created in the
// vault, because only the mode matters.
TEST(SelectedCredentials, EveryChangeOfTabEndsTheSelectionMode) {
    vault_test::EngineApp app;
    app.addPersonalVault(QStringLiteral("Family"));
    VaultScreen *screen = app.open(false, 1);
    SelectedCredentials &selection = screen->selectedCredentials();
    selection.select(account("a", "Alpha"));
    ASSERT_TRUE(selection.selectionModeEnabled());
    app.clickAt(screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabPayment")));
    // Shows that the click really changed the tab, without which the check below would prove
    // nothing about tabs.
    ASSERT_EQ(screen->selectedTab(), VaultTab::payment);
    EXPECT_FALSE(selection.value()) << "the mode is off and the selection empty";
}

} // namespace
} // namespace trelvane::app::selection_test
