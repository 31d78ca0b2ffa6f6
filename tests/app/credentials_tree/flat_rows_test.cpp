// The flat rows of the credential list: order, depth, folding, the forced path to a single item,
// the counts in folder names, and the flat list of folders.
#include "app/features/credentials/credential_rows_model.h"
#include "tests/app/credentials_tree/tree_fixtures.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <functional>

namespace trelvane::app::tree_test {
namespace {

// One row as "depth:name[F][!]": F folded (or collapsed), ! forced open.
QStringList describe(const CredentialRows &rows) {
    QStringList out;
    for (const auto &row : rows) {
        // The row's element is a variant, and std::get throws when it holds another type, so
        // isFolder() has to be asked first. Folders print their name with the count, items the
        // bare name.
        QString name = row.isFolder()
                           ? std::get<FolderForDisplay>(row.element).nameWithChildrenCount()
                           : row.state().name();
        out.append(QString::number(row.depth) + u':' + name + (row.isFolded ? "F" : "") +
                   (row.isForcedUnfolded ? "!" : ""));
    }
    return out;
}

TEST(FlatRows, ListsItemsBeforeFoldersAndHonoursFolding) {
    // One chain A > B > C with the only item at its end, plus an empty folder beside B. Folding a,
    // b and c leaves no F in the result, because the forced path wins over the folded ids; "Empty"
    // is off that path and gets no "!".
    const Content deepSingle{.folders = {folder("a", "A"), folder("b", "B", "a"),
                                         folder("c", "C", "b"), folder("e", "Empty", "a")},
                             .accounts = {account("i", "only", "c")}};
    // "second" lies in no folder, so it comes at depth 0 ahead of the folders. "first" sits in B
    // inside A, so A shows a count of 1 without holding an item directly.
    const Content two{.folders = {folder("a", "A"), folder("b", "B", "a"), folder("e", "Empties"),
                                  folder("f", "Inner", "e")},
                      .accounts = {account("i", "first", "b"), account("j", "second")}};
    struct Case {
        const char *what;
        // Refers to one of the two locals above, which must outlive the array.
        const Content &content;
        QStringList folded;
        QStringList expected;
    };
    // The fold list holds folder ids only. Items carry F even when it is empty, since they start
    // collapsed. In the last case "gone" matches no folder, while "f" does, so Inner gets its F
    // although it has no rows to hide.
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
    // A reference into rows, so rows must stay alive and unchanged while it is used.
    const auto &a = std::get<FolderForDisplay>(rows.first().element);
    // A holds no item itself: the 2 are x in B and y in C. The ids below likewise include the
    // nested c, not just the direct child b.
    EXPECT_EQ(a.elementCount(), 2);
    EXPECT_EQ(a.subFolderIds(), QStringList({"b", "c"}));
    EXPECT_FALSE(a.isOneElementSharedVault());
    EXPECT_EQ(rows.first(), rows.first());
    EXPECT_EQ(rows.first().hash(), rows.first().hash());
    EXPECT_FALSE(rows[0] == rows[1]);
    // Only the start and end of the text are pinned; how the element prints itself in between is
    // left open.
    EXPECT_TRUE(
        rows.first().toString().startsWith("CredentialElementWithDepthAndFoldState{element: "));
    EXPECT_TRUE(rows.first().toString().endsWith(", depth: 0, isFolded: false, isForcedUnfolded: "
                                                 "false}"));
}

TEST(FlatFolderList, StartsWithTheRootThenEveryFolderInPreOrder) {
    // The root is listed even for empty content, and a count of zero adds no suffix to the name.
    EXPECT_EQ(describe(flatFolderList(Content{}.tree())), QStringList({"0:Root folder!"}));
    const Content content{.folders = {folder("b", "B"), folder("a", "A"), folder("c", "C", "a")},
                          .accounts = {account("i", "item", "c")}};
    // The item gets no row but is counted in C, A and the root. B is given first yet comes last,
    // after A and its subfolder.
    EXPECT_EQ(describe(flatFolderList(content.tree())),
              QStringList({"0:Root folder • 1!", "1:A • 1!", "2:C • 1!", "1:B!"}));
    EXPECT_EQ(flatFolderList(content.tree()).first().state().id(), "0_0");
}

// A view's copy of the model's rows, kept only from the model's row signals (a reset fails it).
struct MirroredRows {
    QStringList texts;
    int moved = 0;
    bool reset = false;

    // The connections capture this, so the mirror must stay at one address while the model emits.
    // It starts empty and the caller fills texts. Row moves have no handler: a model that
    // signalled one would leave texts in the old order.
    explicit MirroredRows(CredentialRowsModel &model) {
        const auto text = [&model](int row) {
            return model.data(model.index(row), CredentialRowsModel::IdRole).toString() + u'=' +
                   model.data(model.index(row)).toString();
        };
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { reset = true; });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             // Both ends are inclusive: first 2 and last 4 remove three rows.
                             texts.remove(first, last - first + 1);
                             moved += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this, text](const QModelIndex &, int first, int last) {
                             // The signal comes after the insertion, so the model can already be
                             // asked for the new rows. Going upwards puts each text at its final
                             // index.
                             for (int row = first; row <= last; ++row) {
                                 texts.insert(row, text(row));
                             }
                             moved += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this, text](const QModelIndex &from, const QModelIndex &to) {
                             // Updates in place are not added to moved, which is how a rename that
                             // keeps its position can be held to 0.
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 texts[row] = text(row);
                             }
                         });
    }
};

// Builds the same "id=text" form as the mirror, but straight from the rows, without going through
// the model's data().
QStringList texts(const CredentialRows &rows) {
    QStringList out;
    for (const auto &row : rows) {
        out.append(row.state().id() + u'=' + CredentialRowsModel::rowText(row));
    }
    return out;
}

TEST(CredentialRowsModel, ChangesOnlyTheRowsThatMovedAndEndsLikeAFreshBuild) {
    Content content{
        .folders = {folder("f", "Folder"), folder("g", "Inner", "f"), folder("h", "Other")},
        .accounts = {account("a", "alpha"), account("b", "bravo"), account("c", "charlie"),
                     account("d", "delta", "f"), account("e", "echo", "g"),
                     account("k", "kilo", "h")}};
    QString search;
    QStringList folded;
    CredentialRowsModel model;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRows(getFlatListOfFoldersAndItems(content.tree(), folded));
    // Connected after the first fill, so that fill's signals are not seen and texts has to be
    // seeded by hand.
    MirroredRows mirror(model);
    mirror.texts = texts(model.rows());
    const auto renamed = [&](const QString &id, const QString &name) {
        for (auto &item : content.accounts) {
            if (item.id() == id) {
                item = item.copyWith({.name = name});
            }
        }
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        // At most this many rows removed and inserted.
        int movedAtMost;
    };
    // The steps build on each other and must keep their order. The first may replace all three
    // top-level items, 3 removed plus 3 inserted making 6. The creation inserts one row, while the
    // changed counts of Inner and Folder must arrive as data changes.
    const std::vector<Step> steps = {
        {"a rename moves a row to the end of its level", [&] { renamed("a", "zulu"); }, 6},
        {"a rename in place", [&] { renamed("b", "bravo two"); }, 0},
        {"a deletion", [&] { content.accounts.removeIf([](auto &i) { return i.id() == "c"; }); },
         1},
        {"a creation in a folder", [&] { content.accounts.append(account("n", "new", "g")); }, 1},
        {"a folder folded", [&] { folded = {"g"}; }, 2},
        {"a search", [&] { search = "o"; }, 10},
        {"a change under the search", [&] { renamed("k", "kilo echo"); }, 0},
        {"an item leaves the search", [&] { renamed("b", "bravissimi"); }, 1},
        {"the search emptied", [&] { search.clear(); }, 10},
        {"every item gone", [&] { content.accounts.clear(); }, 10},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // A search passes no folded ids, so the folder g folded earlier cannot hide a match such
        // as "echo". Clearing the search brings the folding back.
        const CredentialRows fresh =
            getFlatListOfFoldersAndItems(content.tree(CredentialFilter::none(), search),
                                         search.isEmpty() ? folded : QStringList());
        // Cleared before setRows so that each step is measured alone; reset is never cleared, so
        // one reset also fails the later steps.
        mirror.moved = 0;
        model.setRows(fresh);
        EXPECT_FALSE(mirror.reset);
        EXPECT_EQ(model.rows(), fresh);
        // The rows given, not a copy of them: a large vault's rows are held once.
        EXPECT_EQ(model.rows().constData(), fresh.constData());
        // Fails if a row changed without a matching signal, even when the model's own rows are
        // right.
        EXPECT_EQ(mirror.texts, texts(fresh));
        EXPECT_LE(mirror.moved, step.movedAtMost);
    }
}

} // namespace
} // namespace trelvane::app::tree_test
