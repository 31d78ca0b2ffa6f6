// The rules of a member's menu, the same for personal and professional shared vaults: which
// entries a row offers and which of them are enabled, from the user's rights and the row's.
#include <gtest/gtest.h>

#include "app/features/sharing/shared_vault_access_view.h"

namespace trelvane::app::sharing_menu_rules_test {
namespace {

using A = SharedVaultMemberAction;

// Small builders give expected menu entries as enabled, disabled or divider, and a table sets them
// against what the rules return for a given set of rights. A row is first asked whether it has a
// menu at all, and its entries are compared only when it does. A second test fixes the wording.
MemberMenuEntry on(A action) {
    return {action, true};
}
MemberMenuEntry off(A action) {
    return {action, false};
}
// A divider is an entry without an action.
const MemberMenuEntry divider{std::nullopt, true};

// Being the only owner matters on the user's own row alone: both entries are off there, while the
// same flag on a plain member's row leaves both on.
TEST(MemberMenuRules, EntriesFollowTheUsersAndTheRowsRights) {
    const struct {
        const char *what;
        bool userIsOwner, rowIsOwn, rowIsOwner, userIsOnlyOwner;
        bool hasMenu;
        QList<MemberMenuEntry> entries;
    } cases[] = {
        {"only owner, own row",
         true,
         true,
         true,
         true,
         true,
         {off(A::makeNotOwner), divider, off(A::leave)}},
        {"one of two owners, own row",
         true,
         true,
         true,
         false,
         true,
         {on(A::makeNotOwner), divider, on(A::leave)}},
        {"owner, another owner's row",
         true,
         false,
         true,
         false,
         true,
         {on(A::makeNotOwner), divider, on(A::exclude)}},
        {"only owner, a plain member's row",
         true,
         false,
         false,
         true,
         true,
         {on(A::makeOwner), divider, on(A::exclude)}},
        {"plain member, own row", false, true, false, false, true, {on(A::leave)}},
        {"plain member, an owner's row", false, false, true, false, false, {}},
        {"plain member, another member's row", false, false, false, false, false, {}},
    };
    // The two cases without a menu carry an empty list that is not compared. The text in what
    // tells which case failed, as they all share these lines.
    for (const auto &c : cases) {
        EXPECT_EQ(memberRowHasMenu(c.userIsOwner, c.rowIsOwn), c.hasMenu) << c.what;
        if (c.hasMenu) {
            EXPECT_EQ(memberMenuEntries(c.userIsOwner, c.rowIsOwn, c.rowIsOwner, c.userIsOnlyOwner),
                      c.entries)
                << c.what;
        }
    }
}

// Leading spaces count: the exclusion and leave entries begin with one.
TEST(MemberMenuRules, EntriesReadAsWritten) {
    EXPECT_EQ(memberMenuText(A::makeNotOwner), QStringLiteral("Remove ownership"));
    EXPECT_EQ(memberMenuText(A::makeOwner), QStringLiteral("Make owner"));
    EXPECT_EQ(memberMenuText(A::exclude), QStringLiteral(" Exclude from shared vault"));
    EXPECT_EQ(memberMenuText(A::leave), QStringLiteral(" Leave shared vault"));
    EXPECT_EQ(sharedVaultAccessesTitle(QStringLiteral("Team")), QStringLiteral("Team accesses"));
}

} // namespace
} // namespace trelvane::app::sharing_menu_rules_test
