// The credential tree: natural order, placement of items and folders, the filter, the shared-only
// view, the search and the queries on a node.
#include "app/features/credentials/natural_order.h"
#include "app/utils/text_utils.h"
#include "tests/app/credentials_tree/tree_fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace trelvane::app::tree_test {
namespace {

// A digit run counts as one number, so "a2" comes before "a10". Equal values fall back to the
// zeros in front, fewest first: "a1", "a01", "a001". Anything else goes by code unit, which puts
// "B" before "a" and a space before a digit. Case is not folded at this level; the tree's own sort
// is what ignores it.
TEST(NaturalOrder, ComparesNumbersByValueAndOtherwiseByCodeUnit) {
    struct Case {
        const char *a;
        const char *b;
        int expected; // -1, 0 or 1
    };
    // The 20-digit pair is larger than a signed 64-bit integer can hold and differs only in its
    // last digit, so digit runs have to compare exactly at lengths where a plain integer
    // conversion would overflow.
    const Case cases[] = {
        {"bank 9", "bank 9b", -1},
        {"bank 9b", "bank 10", -1},
        {"bank 9", "bank 10", -1},
        {"a1", "a01", -1},
        {"a01", "a001", -1},
        {"a2", "a10", -1},
        {"a10", "a9x", 1},
        {"a", "a1", -1},
        {"ab", "a", 1},
        {"abc", "abc", 0},
        {"a1b", "a1c", -1},
        {"x99", "x100", -1},
        {"12345678901234567890", "12345678901234567891", -1},
        {"a1", "a1 ", -1},
        {"B", "a", -1},
        {"a 1", "a1", -1},
        {"10", "9z", 1},
        {"file007", "file7", 1},
    };
    for (const Case &c : cases) {
        const int result = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1
        // before comparing.
        const int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign. A sort needs this symmetry, and a comparison
        // that broke it could leave the order dependent on the input order.
        const int reverse = naturalCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(FolderTreeBuild, SortsNaturallyIgnoringCaseWithKindsMixed) {
    Content content;
    content.folders = {folder("f1", "Bank 10"), folder("f2", "bank 9"), folder("f3", "Bank 9b")};
    // Accented capitals are lower-cased too: "É" sorts as "é", after every ASCII letter.
    content.accounts = {account("i1", "a01"),       account("i2", "Zeta"),
                        account("i3", "Éclair 10"), account("i4", "éclair 9"),
                        account("i5", "ÉCLAIR"),    account("i6", "Zèbre"),
                        account("i7", "zebra")};
    content.codes = {code("c1", "a1"), code("c2", "beta")};
    content.connectors = {connector("k1", "Alpha", "https://p.example")};
    // In a dump, a node's items come first and its folders after them, each folder followed by its
    // content in parentheses, so "bank 9()" is an empty folder. Code "a1" precedes account "a01"
    // because the kinds are sorted together, and "Zeta" precedes "Zèbre" because "t" has a lower
    // code unit than "è".
    EXPECT_EQ(dump(content.tree()), "a1 a01 Alpha beta zebra Zeta Zèbre ÉCLAIR éclair 9 Éclair 10 "
                                    "bank 9() Bank 9b() Bank 10()");
}

TEST(FolderTreeBuild, PlacesOrphansUnderTheRootAndNestsFolders) {
    struct Case {
        const char *what;
        Content content;
        bool hideRootElements;
        QString expected;
    };
    // B is listed before its parent A, so nesting cannot rely on parents arriving first. Folder C
    // and account "orphan" both name a parent that is not in the list.
    const Content nested{
        .folders = {folder("b", "B", "a"), folder("a", "A"), folder("c", "C", "gone")},
        .accounts = {account("i1", "deep", "b"), account("i2", "orphan", "gone"),
                     account("i3", "top")},
        .codes = {code("c1", "code in C", "c")}};
    // Hiding root items goes by the parent an item names, not by where it ends up: "top"
    // disappears, while "orphan", moved to the root because "gone" is missing, stays. When P and Q
    // are each other's parent, the loop is cut at P, the first listed, and Q with its item stays
    // below it.
    const Case cases[] = {
        {"nesting whatever the list order; orphans under the root", nested, false,
         "orphan top A(B(deep)) C(code in C)"},
        {"hidden root items keep the orphans", nested, true, "orphan A(B(deep)) C(code in C)"},
        {"a folder that is its own parent is shown under the root",
         {.folders = {folder("x", "Loop", "x")}, .accounts = {account("i", "in loop", "x")}},
         false,
         "Loop(in loop)"},
        {"folders whose parents loop are shown under the root, nothing lost",
         {.folders = {folder("p", "P", "q"), folder("q", "Q", "p")},
          .accounts = {account("i", "item", "q")}},
         false,
         "P(Q(item))"},
        {"a later folder with the same id replaces the earlier one",
         {.folders = {folder("d", "Old"), folder("d", "New")},
          .accounts = {account("i", "item", "d")}},
         false,
         "New(item)"},
        {"locked vault: only the root", {}, false, ""},
    };
    for (const Case &c : cases) {
        const FolderTree tree = c.content.tree(
            CredentialFilter::none().copyWith({.hideRootElements = c.hideRootElements}));
        EXPECT_EQ(dump(tree), c.expected) << c.what;
        // The root keeps its fixed id and name in each case, even with no content at all.
        EXPECT_EQ(tree.id, "0_0");
        EXPECT_EQ(tree.name, "Root folder");
    }
    // The root does not count itself, so an empty tree has 0 list items.
    EXPECT_EQ(Content{}.tree().listItemCount(), 0);
}

TEST(FolderTreeBuild, FiltersByKindAndStrength) {
    const Content content{
        .folders = {folder("f", "Empty"), folder("g", "Codes")},
        .accounts = {account("w", "weak one", "0_0", "123", Strength::weak),
                     account("s", "strong one", "0_0", "x!Long", Strength::strong),
                     account("e", "no password", "0_0", "", std::nullopt)},
        .connectors = {connector("k", "partner", "https://p.example")},
        .codes = {code("c", "pin", "g")}};
    // Besides the tree, each call checks that hasFilters() is true as soon as one of the three
    // criteria is set. A criterion added to the filter needs adding to this expression too.
    const auto check = [&](const CredentialFilter &filter, const QString &expected) {
        EXPECT_EQ(dump(content.tree(filter)), expected);
        EXPECT_EQ(filter.hasFilters(), filter.credentialTypeFilter != CredentialTypeFilter::none ||
                                           filter.hideRootElements ||
                                           !filter.passwordStrengthFilter.empty());
    };
    using Type = CredentialTypeFilter;
    const CredentialFilter none = CredentialFilter::none();
    // Folder "Empty" stays in this and all the filtered results below: a filter removes items but
    // does not prune the folders it empties. Only a search does that.
    check(none, "no password partner strong one weak one Codes(pin) Empty()");
    check(none.copyWith({.credentialTypeFilter = Type::internetAccounts,
                         .passwordStrengthFilter = std::set{Strength::weak}}),
          "weak one Codes() Empty()");
    // Strength applies to internet accounts alone, so the connector and the code pass. "no
    // password" has no strength and therefore matches no strength filter.
    check(none.copyWith({.passwordStrengthFilter = std::set{Strength::weak}}),
          "partner weak one Codes(pin) Empty()");
    check(none.copyWith({.credentialTypeFilter = Type::secureCodes}), "Codes(pin) Empty()");
    check(none.copyWith({.credentialTypeFilter = Type::connectorAccounts}),
          "partner Codes() Empty()");
    // Only items lying directly in the root are hidden; "pin" is kept because it sits in a folder.
    check(none.copyWith({.hideRootElements = true}), "Codes(pin) Empty()");
}

TEST(FolderTreeBuild, ShowsOnlySharedContentAtTheTopLevel) {
    const Content content{
        .folders = {folder("p", "Personal"), folder("sv1/0_0", "Team", "0_0", true),
                    folder("q", "Holder of team"), folder("sv2/0_0", "Crew", "q", true),
                    folder("r", "Plain")},
        .accounts = {account("a", "root mine"),
                     account("sv3/a", "root shared", "0_0", "pw", Strength::strong, {}, {}, true),
                     account("sv4/b", "single shared", "p", "pw", Strength::strong, {}, {}, true),
                     account("c", "mine in personal", "p"),
                     account("sv1/x", "team item", "sv1/0_0"),
                     account("sv2/y", "crew item", "sv2/0_0"), account("d", "plain item", "r")}};
    // The choice is made for each top-level entry, and a folder that passes is kept whole.
    // Personal passes through "single shared" and so also shows "mine in personal"; Team passes
    // because the folder itself is shared, though "team item" is not marked. "Holder of team" is
    // dropped although the shared folder Crew lies in it: a nested shared folder does not qualify
    // its parent.
    EXPECT_EQ(dump(content.tree({.showOnlySharedElements = true})),
              "root shared Personal(mine in personal single shared) Team(team item)");
}

TEST(FolderTreeSearch, KeepsMatchingFoldersWholeAndPrunesTheRest) {
    const Content content{
        .folders = {folder("m", "Mails"), folder("w", "Work"), folder("x", "Deep", "w"),
                    folder("e", "Empty")},
        .accounts = {account("1", "inbox", "m"), account("2", "Gmail", "x"),
                     account("3", "Bank", "w", "pw", Strength::strong,
                             {"https://www.bank.example:8443/mail?x=mail", "ftp://mailhost"},
                             "jdoe"),
                     account("4", "Shop", "0_0", "mail-password", Strength::strong,
                             {"not an address at all"}),
                     account("5", "Forum", "0_0", "pw", Strength::strong, {"https://forum.example"},
                             "Mélanie")},
        .connectors = {connector("k1", "Partner", "https://mail.partner.example"),
                       connector("k2", "Other partner", "ftp://mail.example")},
        .codes = {code("c", "Door", "e")}};
    struct Case {
        QString query;
        QString expected;
    };
    // For "mail", folder Mails matches by name and keeps "inbox", which does not match itself,
    // while Gmail keeps its ancestors Work and Deep. Partner matches through its host. Bank does
    // not, since neither a URL's path and query nor an ftp address is searched, and Shop does not,
    // since passwords are left out. Scheme and port do count, as "https" and "8443" show. A query
    // of punctuation and spaces alone acts as an empty one, and "root" finds nothing because the
    // root's name is not searched.
    const Case cases[] = {
        {"mail", "Partner Mails(inbox) Work(Deep(Gmail))"},
        {"  ?! ", dump(content.tree())},
        {"", dump(content.tree())},
        {"bank.example", "Work(Bank)"},
        {"8443", "Work(Bank)"},
        {"JDOE", "Work(Bank)"},
        {"melanie", "Forum"},
        {"https", "Forum Partner Work(Bank)"},
        {"door", "Empty(Door)"},
        {"localhost", ""},
        {"root", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dump(content.tree({}, c.query)), c.expected) << c.query.toStdString();
    }
}

TEST(FolderTreeQueries, LookBelowTheNodeOnly) {
    const Content content{.folders = {folder("a", "A"), folder("b", "B", "a"), folder("c", "C"),
                                      folder("sv/0_0", "Shared", "c", true)},
                          .accounts = {account("1", "one", "b", "", std::nullopt),
                                       account("2", "two", "c", "pw", Strength::weak),
                                       account("sv/3", "three", "sv/0_0")},
                          .codes = {code("k", "code", "a")}};
    const FolderTree root = content.tree();
    // Ids come depth first, a parent before its children: "b" follows "a" before "c" is reached.
    EXPECT_EQ(root.allSubFolderIds(), QStringList({"a", "b", "c", "sv/0_0"}));
    // Folders and items both count here: 4 folders and 4 items make 8, while elementCount() takes
    // the 4 items alone.
    EXPECT_EQ(root.listItemCount(), 8);
    EXPECT_EQ(root.elementCount(), 4);
    const FolderTree *a = root.getFolder("a");
    ASSERT_NE(a, nullptr);
    // The lookup starts below the node, so the root is not found by its own id.
    EXPECT_EQ(root.getFolder("0_0"), nullptr);
    EXPECT_EQ(root.getFolder("nope"), nullptr);
    EXPECT_EQ(root.getFolder("sv/0_0")->name, "Shared");
    EXPECT_TRUE(root.getFolder("sv/0_0")->isShared);
    EXPECT_TRUE(root.getFolder("sv/0_0")->isSharedVault);
    EXPECT_FALSE(a->hasAtLeastOnePassword()); // only an empty password below A
    EXPECT_TRUE(root.hasAtLeastOnePassword());
    EXPECT_FALSE(root.hasAtLeastOneSharedElement()); // a shared vault of items is no single share
    EXPECT_FALSE(root.hasAtLeastOneTotp());
    // Nested content is included: the code directly in A and account "one" in its subfolder B.
    EXPECT_EQ(a->elementCount(), 2);
    // The predicate sees elements of each kind, so it must test for an account first; std::get_if
    // gives null for a code or connector.
    const auto weak = root.allElementsWhere([](const CredentialElement &e) {
        const auto *account = std::get_if<InternetAccountState>(&e);
        return account != nullptr && account->strength() == Strength::weak;
    });
    ASSERT_EQ(weak.size(), 1);
    EXPECT_EQ(elementState(weak.first()).id(), "2");
}

TEST(CredentialFilterValue, CopiesOnlyWhatIsGiven) {
    const CredentialFilter base = CredentialFilter::none().copyWith({.hideRootElements = true});
    const CredentialFilter copy =
        base.copyWith({.credentialTypeFilter = CredentialTypeFilter::secureCodes});
    EXPECT_TRUE(copy.hideRootElements);
    EXPECT_EQ(copy.credentialTypeFilter, CredentialTypeFilter::secureCodes);
    // Turning the root flag off leaves the type filter set, which is enough for hasFilters().
    EXPECT_TRUE(copy.copyWith({.hideRootElements = false}).hasFilters());
    EXPECT_FALSE(CredentialFilter::none().hasFilters());
    EXPECT_EQ(credentialTypeFilterText(CredentialTypeFilter::connectorAccounts),
              "CredentialTypeFilter.connectorAccounts");
}

TEST(FolderTreeBuild, RandomContentKeepsEveryItemOnceAndSearchesNarrow) {
    // Random folders (parents may be missing, looping or themselves) and items anywhere.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Content content;
        const int folderCount = static_cast<int>(random() % 12);
        const auto anyParent = [&] {
            // The two extra values stand for the root and a missing parent. With 3 folders, picks
            // 0 to 2 are folder ids, 3 is "0_0" and 4 is "gone". They also keep the divisor above
            // zero when there are no folders.
            const int pick = static_cast<int>(random() % (folderCount + 2));
            return pick == folderCount       ? QStringLiteral("0_0")
                   : pick == folderCount + 1 ? QStringLiteral("gone")
                                             : QString::number(pick);
        };
        for (int i = 0; i < folderCount; ++i) {
            // Names are drawn from only 30 values and may repeat, but ids are unique, which the
            // counts below depend on.
            content.folders.append(
                folder(QString::number(i), "F" + QString::number(random() % 30), anyParent()));
        }
        const int itemCount = static_cast<int>(random() % 20);
        for (int i = 0; i < itemCount; ++i) {
            content.accounts.append(account(
                "i" + QString::number(i), "item " + QString::number(random() % 100), anyParent()));
        }
        const FolderTree tree = content.tree();
        QStringList ids;
        for (const auto &element : tree.allElementsWhere([](const auto &) { return true; })) {
            ids.append(elementState(element).id());
        }
        EXPECT_EQ(ids.size(), itemCount);
        ids.removeDuplicates();
        // The size is checked before and after removing duplicates, so an item lost and another
        // shown twice cannot cancel out.
        EXPECT_EQ(ids.size(), itemCount);
        QStringList folderIds = tree.allSubFolderIds();
        EXPECT_EQ(folderIds.size(), folderCount);
        folderIds.removeDuplicates();
        EXPECT_EQ(folderIds.size(), folderCount);
        // A longer query keeps a part of what a shorter one keeps.
        EXPECT_LE(content.tree({}, "item 1").elementCount(),
                  content.tree({}, "item").elementCount());
        // Leaving out unmatched items early, and the cached search keys, change nothing: the
        // same tree as searching the whole tree afterwards.
        SearchKeyCache keys;
        // The four queries of a round share one key cache, so later ones run on keys already
        // filled in. The cache lives no longer than the round, because the next one reuses ids
        // such as "i0" for items with other names.
        for (const QString &query : {QStringLiteral("F1"), QStringLiteral("item 2"),
                                     QStringLiteral("3"), QStringLiteral("F2")}) {
            FolderTree whole = content.tree();
            // applySearch() narrows the tree in place and takes a prepared query, whereas
            // buildRawFolderTree() is given the text as typed.
            whole.applySearch(prepareForSearchMatch(query));
            const FolderTree searched = buildRawFolderTree(
                QStringLiteral("Root folder"), content.folders, content.accounts,
                content.connectors, content.codes, CredentialFilter::none(), query, &keys);
            EXPECT_EQ(dump(searched), dump(whole)) << query.toStdString();
            EXPECT_EQ(dump(content.tree({}, query)), dump(whole)) << query.toStdString();
        }
    }
}

} // namespace
} // namespace trelvane::app::tree_test
