// The vault content sent to extensions: natural order, the tree and its pruning rules, the wire
// form of every record, and the vault walk over the registry's controllers.
#include "browser_channel_test_support.h"

#include "tests/core/perso_vault/perso_vault_test_support.h"

namespace trelvane::browser_channel_test {

namespace {

// A simple rule in place of the real rating, to keep expected values predictable: no password is
// unknown, 1 to 7 UTF-16 units are weak, 8 or more strong.
Strength rateByLength(const InternetAccountState &account) {
    return account.password().isEmpty()
               ? Strength::unknown
               : (account.password().size() < 8 ? Strength::weak : Strength::strong);
}

FolderState folder(const QString &id, const QString &name, const QString &parent = "0_0",
                   bool sharedRoot = false) {
    return FolderState(id, name, parent, sharedRoot);
}

// The default parent 0_0 is the root of the vault. The default password has two characters, so
// rateByLength calls it weak.
InternetAccountState account(const QString &id, const QString &name, const QString &parent = "0_0",
                             const QString &password = "pw") {
    return InternetAccountState({.id = id,
                                 .parentID = parent,
                                 .name = name,
                                 .urls = {"https://a.example/login", "https://b.example"},
                                 .login = "me@example.org",
                                 .password = password,
                                 .note = std::nullopt,
                                 .totp = std::nullopt,
                                 .strength = std::nullopt,
                                 .isOneElementSharedVault = false});
}

// Item names level by level: "name" or "name[children...]".
QString shape(const Json &items) {
    QStringList parts;
    for (const Json &item : items) {
        QString part = QString::fromStdString(item["name"].get<std::string>());
        // Folders get brackets even when empty, so Work[] reads differently from an account named
        // Work.
        if (item["type"] == "folder") {
            part += "[" + shape(item["children"]) + "]";
        }
        parts << part;
    }
    return parts.join(',');
}

// The items are wrapped in a throwaway vault because the JSON form is obtained through the vault's
// toMap().
Json rootOf(const QList<InternetAccountState> &accounts, const QList<FolderState> &folders) {
    QList<ItemForBe> items = computeFoldersAndAccountsForBE(accounts, folders, rateByLength);
    PersoVaultForBE vault{.id = 1,
                          .name = "V",
                          .isLocked = false,
                          .children = std::move(items),
                          .ownedSharedVaultIds = {}};
    return vault.toMap()["children"];
}

} // namespace

// Digit runs compare as numbers, so item 9 comes before item 10. Runs of equal value are settled
// by leading zeros, fewer first: a1, a01, a001. A digit sorts before a letter, as in a5 before ab,
// yet a15 follows a1b because 15 is more than 1. The long v numbers exceed 64 bits, so converting
// the runs to integers would not do.
TEST(VaultContentForExtensions, NaturalOrder) {
    const struct {
        QString a;
        QString b;
        int expected;
    } cases[] = {
        {"item 9", "item 10", -1},
        {"a2", "a10", -1},
        {"a10", "a10", 0},
        {"a1", "a01", -1},
        {"a01", "a001", -1},
        {"a010", "a9", 1},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"a1b", "a1", 1},
        {"x12a", "x12b", -1},
        {"a5", "ab", -1},
        {"a15", "a1b", 1},
        {"a1b", "a15", -1},
        {"b", "a9", 1},
        {"v99999999999999999999999", "v100000000000000000000000", -1},
        {"é", "z", 1},
    };
    for (const auto &row : cases) {
        const int got = naturalCompare(row.a, row.b);
        // Reduces the result to -1, 0 or 1, since its sign is what counts.
        EXPECT_EQ((got > 0) - (got < 0), row.expected)
            << row.a.toStdString() << " / " << row.b.toStdString();
        // The swapped call must give the opposite sign, a consistency that sorting relies on.
        const int back = naturalCompare(row.b, row.a);
        EXPECT_EQ((back > 0) - (back < 0), -row.expected) << row.b.toStdString();
    }
}

// Accounts precede folders within a level, and case is ignored, so b comes before Shared. Folders
// that cannot be reached from the root are left out with their contents: the orphan, the folder
// and account under it, and the c1 and c2 pair.
TEST(VaultContentForExtensions, TreeSortedPrunedAndCycleSafe) {
    // Two records share the id f-b. The walk goes from A to b, fills it with In b and Loop, and
    // meets b again inside Loop. That id has been filled already, so b again stays empty and the
    // cycle ends.
    const QList<FolderState> folders{
        folder("f-a", "A"),
        folder("f-b", "b", "f-a"),
        folder("orphan", "Orphan", "missing"),
        folder("under-orphan", "Lost", "orphan"),
        folder("c1", "Cycle 1", "c2"), // unreachable cycle
        folder("c2", "Cycle 2", "c1"),
        folder("loop", "Loop", "f-b"), // reachable cycle: loop -> f-b -> loop
        folder("f-b", "b again", "loop"),
        folder("0_0", "Root", "0_0"), // the root itself is never sent
        folder("sv1/0_0", "Shared", "f-a", true),
        folder("sv1/f", "Inside", "sv1/0_0"),
    };
    const QList<InternetAccountState> accounts{
        account("a10", "Item 10"),
        account("a9", "item 9"),
        account("in-b", "In b", "f-b"),
        account("lost", "Lost account", "orphan"),
        account("shared", "Shared account", "sv1/f"),
    };
    const Json root = rootOf(accounts, folders);
    EXPECT_EQ(shape(root),
              "item 9,Item 10,A[b[In b,Loop[b again[]]],Shared[Inside[Shared account]]]");
    // root[2] is A, after the two accounts, and its second child is Shared, after b. The shared
    // mark belongs to the shared root and is false on the folder inside it.
    const Json &shared = root[2]["children"][1];
    EXPECT_EQ(shared["isShared"], true);
    EXPECT_EQ(shared["children"][0]["isShared"], false);
}

TEST(VaultContentForExtensions, RepeatedFolderIdsAreFilledOnce) {
    // Any member of a shared vault can give its folders repeated ids: here every level holds two
    // folders of one id, both under the id of the level above, and an account at the bottom.
    // Filled at each occurrence, the tree would double at every level.
    constexpr int levels = 14;
    QList<FolderState> folders;
    for (int level = 1; level <= levels; ++level) {
        const QString parent =
            level == 1 ? QStringLiteral("0_0") : QStringLiteral("sv1/%1").arg(level - 1);
        for (int copy = 0; copy < 2; ++copy) {
            folders.append(folder(QStringLiteral("sv1/%1").arg(level),
                                  QStringLiteral("Level %1").arg(level), parent));
        }
    }
    const QList<InternetAccountState> accounts{
        account("sv1/deep", "Deep", QStringLiteral("sv1/%1").arg(levels))};
    // A std::function rather than auto, because the lambda calls itself through the captured
    // reference.
    std::function<int(const Json &, const std::string &)> count =
        [&count](const Json &items, const std::string &type) {
            int n = 0;
            for (const Json &item : items) {
                n += item["type"] == type ? 1 : 0;
                if (item["type"] == "folder") {
                    n += count(item["children"], type);
                }
            }
            return n;
        };
    const Json root = rootOf(accounts, folders);
    // Two folders on each of 14 levels make 28. Filling every occurrence would give 2 + 4 + ... +
    // 16384, which is 32766.
    EXPECT_EQ(count(root, "folder"), 2 * levels); // every folder record once
    // One of the two bottom folders is filled and the other stays empty, so the account appears
    // once.
    EXPECT_EQ(count(root, "account"), 1);
}

// Comparing complete dumps fixes member names, values and order. The password itself is not in an
// account record, which tells whether there is one, its length and its rating.
TEST(VaultContentForExtensions, WireFormOfAccountsAndVaults) {
    // The emoji is one character but two UTF-16 units, hence pwdLength 2 and, being under 8, weak.
    // The account without a password yields false, 0 and unknown.
    const QList<InternetAccountState> accounts{
        account("sv12/7_1", "Astral", "0_0", QString::fromUtf8("😀")),
        account("1_2", "Empty", "0_0", ""),
    };
    RedEvoraForBE pro{.id = 4,
                      .bankName = "Bank",
                      .userEmail = "me@bank.example",
                      .isLocked = false,
                      .children = computeFoldersAndAccountsForBE(accounts, {}, rateByLength),
                      .ownedSharedVaultIds = {"12"}};
    // Parsing and dumping the literal strips its line breaks and indentation but keeps the member
    // order.
    const Json expected = Json::parse(R"({"id":4,"bankName":"Bank","userEmail":"me@bank.example",
        "isLocked":false,"children":[
        {"type":"account","id":"sv12/7_1","name":"Astral","login":"me@example.org",
         "redirectUrls":["https://a.example/login","https://b.example"],"hasPassword":true,
         "pwdLength":2,"passwordShield":"weak"},
        {"type":"account","id":"1_2","name":"Empty","login":"me@example.org",
         "redirectUrls":["https://a.example/login","https://b.example"],"hasPassword":false,
         "pwdLength":0,"passwordShield":"unknown"}],"ownedSharedVaultIds":["12"]})");
    EXPECT_EQ(pro.toMap().dump(), expected.dump());
}

TEST(VaultContentForExtensions, EveryVaultOfTheListFromItsControllersState) {
    perso_vault_test::Device device;
    ScriptedVaults vaults;
    EXPECT_EQ(computeVaultListContentForBE(vaults, rateByLength).dump(),
              R"({"persoVaults":[],"redEvoras":[]})");

    auto unlocked =
        device.loadedVault(perso_vault_test::Device::registeredContent(), "pa55word", 1);
    unlocked->_queueEvent(perso_vault_test::account("1_1", "Mail"));
    unlocked->_queueEvent(perso_vault_test::folder("1_2", "Work"));
    unlocked->_queueEvent(perso_vault_test::code("1_3", "Door"));
    // The content is computed from the controller's state, so the queued events have to be applied
    // first.
    unlocked->initWithEvents();
    auto locked = device.vault(2);
    vaults.persoVaults.push_back(std::move(unlocked));
    vaults.persoVaults.push_back(std::move(locked));
    vaults.proVaults.push_back(std::make_unique<RedEvoraOrchestrator>(
        *device.context, RedEvoraPublicDescription({.index = 3,
                                                    .deviceId = "d",
                                                    .email = "me@bank.example",
                                                    .config = RedEvoraConfig({.bankName = "Bank"}),
                                                    .serverUrl = "https://bank.example",
                                                    .deviceMetadata = nullptr})));
    // Set although this vault is locked: the ownedSharedVaultIds expected below is empty, so a
    // locked vault is sent without them.
    vaults.proOwned[3] = {"12"};

    const Json content = computeVaultListContentForBE(vaults, rateByLength);
    // The Door code was queued as well but is absent here: accounts and folders are sent, codes
    // are not.
    EXPECT_EQ(shape(content["persoVaults"][0]["children"]), "Mail,Work[]");
    EXPECT_EQ(content["persoVaults"][0]["isLocked"], false);
    EXPECT_EQ(content["persoVaults"][1].dump(),
              R"({"id":2,"name":"Perso","isLocked":true,"children":[],"ownedSharedVaultIds":[]})");
    EXPECT_EQ(content["redEvoras"][0].dump(),
              R"({"id":3,"bankName":"Bank","userEmail":"me@bank.example","isLocked":true,)"
              R"("children":[],"ownedSharedVaultIds":[]})");

    // A description without controller fails the answer.
    struct Missing : ScriptedVaults {
        QList<BrowserExtensionVault> vaults() override {
            return {{std::make_shared<PersoVaultPublicDescription>(
                         PersoVaultPublicDescription({.index = 9, .name = "X"})),
                     nullptr, nullptr}};
        }
    } missing;
    // The whole computation throws instead of skipping the vault, so a partial list cannot pass
    // for a complete one.
    EXPECT_ANY_THROW(computeVaultListContentForBE(missing, rateByLength));
}

TEST(VaultContentForExtensions, StrengthsAreRatedOncePerInputs) {
    perso_vault_test::Device device;
    PasswordStrengthMemo memo(*device.context);
    // The two accounts share id and name and differ in the password, so a memo keyed by id alone
    // would return the old rating.
    const InternetAccountState weak = account("1", "Mail", "0_0", "123456");
    const InternetAccountState strong = account("1", "Mail", "0_0", "vq8!Lz#2pW9@xR4u");
    EXPECT_EQ(memo.rate(weak), Strength::weak);
    EXPECT_EQ(memo.rate(weak), Strength::weak);
    EXPECT_EQ(memo.size(), 1);
    // Compared with a direct rating rather than a fixed value, so the test does not depend on how
    // the real rater judges this password.
    EXPECT_EQ(memo.rate(strong), getAccountStatePasswordStrength(*device.context, strong));
    EXPECT_EQ(memo.size(), 2);
}

} // namespace trelvane::browser_channel_test
