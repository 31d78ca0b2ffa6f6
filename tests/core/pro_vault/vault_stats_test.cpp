// The ten counters of a professional upload.
#include "features/pro_vault/model/vault_stats.h"

#include "testing/await.h"
#include "utils/core_context.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {

// Rated without reuse, these three fall into weak and red, medium and orange, strong and green.
// Every expected row rests on that, so replacing one of them or moving a rating limit changes the
// numbers below.
const QString kWeak = QStringLiteral("password");
const QString kMedium = QStringLiteral("kitchen-Lamp7");
const QString kStrong = QStringLiteral("horse-Staple-quantum-41-violet");

// All accounts share the id "1" and differ in the password only. The row with three of them still
// expects three accounts, so the counting must not merge them by id.
InternetAccountDTO account(const QString &password) {
    return InternetAccountDTO({.id = QStringLiteral("1"),
                               .parentID = QStringLiteral("0_0"),
                               .name = QStringLiteral("Site"),
                               .urls = {QStringLiteral("https://site.example")},
                               .login = QStringLiteral("ann"),
                               .password = password});
}

// The counters in their JSON order.
std::vector<std::int64_t> counters(const VaultStats &stats) {
    // The values lose their names here and are compared by position, so a changed member order in
    // toMap would shift every expected row.
    std::vector<std::int64_t> out;
    const Json map = stats.toMap();
    for (const auto &member : map.items()) {
        out.push_back(member.value().get<std::int64_t>());
    }
    return out;
}

TEST(VaultStats, ComputesTheTenCounters) {
    const struct {
        const char *what;
        QList<InternetAccountDTO> accounts;
        qsizetype codes;
        // The uses are passed in rather than derived from `accounts`, so a row may let them
        // disagree. With one weak account but uses of 2, 2 and 1, the duplicate counter is 2, for
        // the two passwords used more than once.
        PasswordCounts uses;
        // accounts, codes, strong, medium, weak, duplicated, no password, red, orange, green
        std::vector<std::int64_t> expected;
    } rows[] = {
        {"codes only", {}, 2, {}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one password strong on its own, used three times: reuse lowers it to medium",
         {account(kStrong), account(kStrong), account(kStrong)},
         0,
         {{kStrong, 3}},
         {3, 0, 3, 0, 0, 1, 0, 0, 3, 0}},
        {"an empty password counts in no rating",
         {account(QString())},
         0,
         {{QString(), 1}},
         {1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"a password the counts do not know is rated without reuse",
         {account(kStrong), account(kMedium), account(kWeak)},
         1,
         {},
         {3, 1, 1, 1, 1, 0, 0, 1, 1, 1}},
        {"duplicates count passwords over the whole vault, not accounts",
         {account(kWeak)},
         0,
         {{kWeak, 2}, {kMedium, 2}, {kStrong, 1}},
         {1, 0, 0, 0, 1, 2, 0, 1, 0, 0}},
        {"used twice: strong becomes medium, medium stays medium",
         {account(kStrong), account(kMedium)},
         0,
         {{kStrong, 2}, {kMedium, 2}},
         {2, 0, 1, 1, 0, 2, 0, 0, 2, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(counters(computeVaultStats(row.accounts, row.codes, row.uses)), row.expected);
    }
}

TEST(VaultStats, RunsOffTheEventLoopWithTheSameResult) {
    CoreContext context;
    const QList<InternetAccountDTO> accounts = {account(kStrong), account(kWeak),
                                                account(QString())};
    // The strong password counts as used twice although one account here holds it. It therefore
    // stays in nbAccountsStrong but moves from green to orange.
    const PasswordCounts uses = {{kStrong, 2}, {kWeak, 1}};
    const VaultStats stats =
        trelvane::testing::await(computeVaultStatsInBackground(context, accounts, 4, uses));
    EXPECT_EQ(stats, computeVaultStats(accounts, 4, uses));
    // The full text also fixes the member names, which `counters` drops. The account with no
    // password adds to nbAccounts and nbAccountsWithNoPassword but to no rating, so red, orange
    // and green sum to 2, not 3.
    EXPECT_EQ(stats.toMap().dump(),
              R"({"nbAccounts":3,"nbCodes":4,"nbAccountsStrong":1,"nbAccountsMedium":0,)"
              R"("nbAccountsWeak":1,"nbAccountsWithDuplicatedPassword":1,)"
              R"("nbAccountsWithNoPassword":1,"nbAccountsRed":1,"nbAccountsOrange":1,)"
              R"("nbAccountsGreen":0})");
}

} // namespace
