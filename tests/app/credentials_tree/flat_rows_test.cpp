// The flat rows of the credential list: order, depth, folding, the forced path to a single item,
// the counts in folder names, and the flat list of folders.
#include "tests/app/credentials_tree/tree_fixtures.h"

#include <gtest/gtest.h>

namespace trelvane::app::tree_test {
namespace {

// One row as "depth:name[F][!]": F folded (or collapsed), ! forced open.
QStringList describe(const CredentialRows &rows) {
    QStringList out;
    for (const auto &row : rows) {
        QString name = row.isFolder()
                           ? std::get<FolderForDisplay>(row.element).nameWithChildrenCount()
                           : row.state().name();
        out.append(QString::number(row.depth) + u':' + name + (row.isFolded ? "F" : "") +
                   (row.isForcedUnfolded ? "!" : ""));
    }
    return out;
}

TEST(FlatRows, ListsItemsBeforeFoldersAndHonoursFolding) {
    const Content deepSingle{.folders = {folder("a", "A"), folder("b", "B", "a"),
                                         folder("c", "C", "b"), folder("e", "Empty", "a")},
                             .accounts = {account("i", "only", "c")}};
    const Content two{.folders = {folder("a", "A"), folder("b", "B", "a"), folder("e", "Empties"),
                                  folder("f", "Inner", "e")},
                      .accounts = {account("i", "first", "b"), account("j", "second")}};
    struct Case {
        const char *what;
        const Content &content;
        QStringList folded;
        QStringList expected;
    };
    const Case cases[] = {
        {"a single item three folders deep is forced open, even folded",
         deepSingle,
         {"a", "b", "c"},
         {"0:A • 1!", "1:B • 1!", "2:C • 1!", "3:only!", "1:Empty"}},
        {"two items: every item collapsed, nothing forced",
         two,
         {},
         {"0:secondF", "0:A • 1", "1:B • 1", "2:firstF", "0:Empties", "1:Inner"}},
        {"a folded folder lists its row only, its count still whole",
         two,
         {"a"},
         {"0:secondF", "0:A • 1F", "0:Empties", "1:Inner"}},
        {"folded ids of folders not shown change nothing",
         two,
         {"gone", "f"},
         {"0:secondF", "0:A • 1", "1:B • 1", "2:firstF", "0:Empties", "1:InnerF"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(getFlatListOfFoldersAndItems(c.content.tree(), c.folded)), c.expected)
            << c.what;
    }
}

TEST(FlatRows, FolderRowsKnowWhatIsBelowThem) {
    const Content content{
        .folders = {folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b")},
        .accounts = {account("i", "x", "b"), account("j", "y", "c")}};
    const CredentialRows rows = getFlatListOfFoldersAndItems(content.tree(), {});
    const auto &a = std::get<FolderForDisplay>(rows.first().element);
    EXPECT_EQ(a.elementCount(), 2);
    EXPECT_EQ(a.subFolderIds(), QStringList({"b", "c"}));
    EXPECT_FALSE(a.isOneElementSharedVault());
    EXPECT_EQ(rows.first(), rows.first());
    EXPECT_EQ(rows.first().hash(), rows.first().hash());
    EXPECT_FALSE(rows[0] == rows[1]);
    EXPECT_TRUE(
        rows.first().toString().startsWith("CredentialElementWithDepthAndFoldState{element: "));
    EXPECT_TRUE(rows.first().toString().endsWith(", depth: 0, isFolded: false, isForcedUnfolded: "
                                                 "false}"));
}

TEST(FlatFolderList, StartsWithTheRootThenEveryFolderInPreOrder) {
    EXPECT_EQ(describe(flatFolderList(Content{}.tree())), QStringList({"0:Root folder!"}));
    const Content content{.folders = {folder("b", "B"), folder("a", "A"), folder("c", "C", "a")},
                          .accounts = {account("i", "item", "c")}};
    EXPECT_EQ(describe(flatFolderList(content.tree())),
              QStringList({"0:Root folder • 1!", "1:A • 1!", "2:C • 1!", "1:B!"}));
    EXPECT_EQ(flatFolderList(content.tree()).first().state().id(), "0_0");
}

} // namespace
} // namespace trelvane::app::tree_test
