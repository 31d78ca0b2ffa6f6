/*
 * Checks the text encodeCSV makes from items and folders, and the paths generatePath builds from a
 * folder and its parents. Some tests compare with literals; two read the output back, one through
 * a Python process and one through parseCSV, so the quoting is also judged by readers. The Python
 * test needs TRELVANE_PYTHON to name an interpreter that can be started.
 */
#include "features/csv/csv_export.h"
#include "testing/test_paths.h"

#include "features/csv/csv_import.h"
#include "tests/core/csv/csv_test_support.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace trelvane;

namespace {

const QString kBom = QString(QChar(0xFEFF));
// Has no line end of its own: in the expected texts the CR LF comes before each row, so the last
// row is not followed by one.
const QString kHeader = QStringLiteral("name,url,username,password,note,folder");

CsvExportFolder folder(const char *id, const char *name, const char *parentId) {
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(parentId)};
}

// A note of std::nullopt and an empty note both end up as an empty cell.
CsvExportItem webAccount(const char *name, QStringList urls, const char *login,
                         const char *password, std::optional<QString> note, const char *parentId) {
    return CsvExportItem::internetAccount(QString::fromUtf8(name), std::move(urls),
                                          QString::fromUtf8(login), QString::fromUtf8(password),
                                          std::move(note), QString::fromUtf8(parentId));
}

// The cells of `csv` as Python's csv module reads them (excel dialect).
std::vector<std::vector<std::string>> readWithPython(const QString &csv) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv.toUtf8());
    // Closing flushes the buffered bytes, so the Python process finds the whole file.
    file.close();
    // newline="" turns off Python's line-end translation, both for the file and for the reader;
    // without it a CR or CR LF inside a cell would arrive changed. The byte-order mark is cut off
    // by hand, or it would stick to the first header cell. json.dumps escapes non-ASCII
    // characters, so the result does not depend on the encoding of the standard output.
    const char *script = R"(import csv, io, json, sys
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    text = f.read()
assert text.startswith("\ufeff"), "no byte-order mark"
rows = list(csv.reader(io.StringIO(text[1:], newline="")))
sys.stdout.write(json.dumps(rows))
)";
    // With -c the script is given as text, and the path after it becomes sys.argv[1].
    const ProcessResult run = runProcess(QStringLiteral(TRELVANE_PYTHON),
                                         {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return nlohmann::json::parse(run.out.toStdString())
        .get<std::vector<std::vector<std::string>>>();
}

} // namespace

TEST(CsvExportTest, EmptyVaultIsTheHeaderAlone) {
    EXPECT_EQ(encodeCSV({}, QList<CsvExportFolder>{}), kBom + kHeader);
}

// A comma, a quote, a CR or an LF in a cell calls for quotes; blanks at its ends do not. A parent
// id that no folder has leaves the folder cell empty, as the root id 0_0 does. A code goes in the
// password column with url and username empty.
TEST(CsvExportTest, RowsAreQuotedOnlyWhenTheyMustBe) {
    const QList<CsvExportItem> items{
        webAccount("Two sites",
                   {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")}, "me",
                   "plain", std::nullopt, "0_0"),
        webAccount("Quote", {}, "l", "pa\"ss", QStringLiteral("line 1\nline 2"), "0_0"),
        webAccount(" blanks ", {QStringLiteral("https://c.example")}, " l ", " p ",
                   QStringLiteral("cr\ronly"), "unknown-folder"),
        CsvExportItem::secureCode(QStringLiteral("Door"), QStringLiteral("1984"), std::nullopt,
                                  QStringLiteral("0_0")),
    };
    EXPECT_EQ(encodeCSV(items, QList<CsvExportFolder>{}),
              kBom + kHeader +
                  QStringLiteral("\r\nTwo sites,\"https://a.example,https://b.example\",me,plain,,"
                                 "\r\nQuote,,l,\"pa\"\"ss\",\"line 1\nline 2\","
                                 "\r\n blanks ,https://c.example, l , p ,\"cr\ronly\","
                                 "\r\nDoor,,,1984,,"));
}

TEST(CsvExportTest, FolderPaths) {
    // f1 occurs twice and the first one counts, hence A\B below. The parent of f4 is not in the
    // list, which leaves an empty first level: f5 gives "", Orphan, Under orphan, joined as
    // /Orphan/Under orphan. An unknown starting id gives an empty path instead.
    const QList<CsvExportFolder> folders{
        folder("f1", "A/B", "0_0"),         folder("f2", "E", "0_0"),
        folder("f3", "C/D", "f2"),          folder("f4", "Orphan", "gone"),
        folder("f5", "Under orphan", "f4"), folder("f1", "Duplicate id", "0_0"),
    };
    struct Case {
        const char *parentId;
        const char *path;
    } cases[] = {{"0_0", ""},     {"f1", "A\\B"},    {"f3", "E/C\\D"},
                 {"nowhere", ""}, {"f4", "/Orphan"}, {"f5", "/Orphan/Under orphan"}};
    for (const auto &c : cases) {
        EXPECT_EQ(generatePath(QString::fromUtf8(c.parentId), folders), QString::fromUtf8(c.path))
            << c.parentId;
    }
    EXPECT_EQ(generatePath(QStringLiteral("f1"), {}), "");
}

TEST(CsvExportTest, FolderCyclesAndAbsurdDepthsEndThePath) {
    // Going up from a leads to b and back to a, where the path ends: each folder is named once,
    // giving B/A.
    const QList<CsvExportFolder> cycle{folder("a", "A", "b"), folder("b", "B", "a"),
                                       folder("self", "Self", "self")};
    EXPECT_EQ(generatePath(QStringLiteral("a"), cycle), "B/A");
    EXPECT_EQ(generatePath(QStringLiteral("self"), cycle), "Self");

    // A chain far deeper than any vault: the path keeps the nearest levels, so items spread
    // along it export without running away.
    constexpr int depth = 100000;
    QList<CsvExportFolder> chain;
    QList<CsvExportItem> items;
    for (int i = 0; i < depth; ++i) {
        const QString id = QString::number(i);
        chain.append(
            {id, QStringLiteral("L"), i == 0 ? QStringLiteral("0_0") : QString::number(i - 1)});
        // Items at 0, 100, up to 99900 and at the last folder, 99999, make 1001, so the export
        // below builds many deep paths.
        if (i % 100 == 0 || i == depth - 1) {
            items.append(CsvExportItem::secureCode(QStringLiteral("c"), QStringLiteral("1"),
                                                   std::nullopt, id));
        }
    }
    const QString bottom = generatePath(QString::number(depth - 1), chain);
    // The name L holds no slash, so the separators plus one are exactly the levels kept.
    EXPECT_EQ(bottom.count(QLatin1Char('/')) + 1, kCsvExportMaxFolderDepth);
    EXPECT_EQ(generatePath(QStringLiteral("2"), chain), "L/L/L");
    const QString csv = encodeCSV(items, chain);
    // No cell holds a line break and the header has none before it, so there is one CR LF for each
    // item.
    EXPECT_EQ(csv.count(QLatin1String("\r\n")), items.size());
}

TEST(CsvExportTest, AnIndependentReaderGetsTheSameCells) {
    const QList<CsvExportFolder> folders{folder("f", "Work/Home", "0_0"),
                                         folder("g", "Ünïcødé ✓", "f")};
    // The first note mixes CR LF, LF and a final lone CR, which must all survive. Cells starting
    // with =, - or + are written as they are.
    const QList<CsvExportItem> items{
        webAccount(
            "Comma, name",
            {QStringLiteral("https://a.example/?x=1,2"), QStringLiteral("https://b.example")},
            "\"quoted\" login", "  lead and trail  ", QStringLiteral("l1\r\nl2\nl3\r"), "g"),
        webAccount("=formula", {}, "-", "+1", std::nullopt, "f"),
        CsvExportItem::secureCode(QStringLiteral("Code"), QStringLiteral("12\"34"),
                                  QStringLiteral(""), QStringLiteral("0_0")),
    };
    const auto rows = readWithPython(encodeCSV(items, folders));
    const std::vector<std::vector<std::string>> expected{
        {"name", "url", "username", "password", "note", "folder"},
        {"Comma, name", "https://a.example/?x=1,2,https://b.example", "\"quoted\" login",
         "  lead and trail  ", "l1\r\nl2\nl3\r", "Work\\Home/Ünïcødé ✓"},
        {"=formula", "", "-", "+1", "", "Work\\Home"},
        {"Code", "", "", "12\"34", "", ""},
    };
    EXPECT_EQ(rows, expected);
}

// The values have no blanks at their ends, because parseCSV trims cells and the entries would then
// differ.
TEST(CsvExportTest, ReimportGivesTheSameAccountsAndCodes) {
    const QList<CsvExportFolder> folders{folder("f1", "A/B", "0_0"), folder("f2", "E", "0_0"),
                                         folder("f3", "C/D", "f2")};
    const QList<CsvExportItem> items{
        webAccount("Site", {QStringLiteral("https://a.example")}, "me", "p,w\"d",
                   QStringLiteral("multi\nline, note"), "f1"),
        webAccount("No address", {}, "login", "secret", std::nullopt, "f3"),
        CsvExportItem::secureCode(QStringLiteral("PIN"), QStringLiteral("0000"),
                                  QStringLiteral("card"), QStringLiteral("0_0")),
        CsvExportItem::secureCode(QStringLiteral("Alarm"), QStringLiteral("4242"), std::nullopt,
                                  QStringLiteral("f2")),
    };
    // What comes back is not always what went in: a missing note returns as an empty one, and the
    // folder name A/B stays in its written form A\B.
    const QList<CSVParseResult> expected{
        account("Site", "https://a.example", "me", "p,w\"d", "multi\nline, note", "A\\B"),
        account("No address", "", "login", "secret", "", "E/C\\D"),
        code("PIN", "0000", "card"),
        code("Alarm", "4242", "", "E"),
    };
    EXPECT_EQ(parseCSV(encodeCSV(items, folders)), expected);
}
