// Import of 10,000-entry CSV and KeePass XML files and export of 10,000 accounts.

#include "features/csv/csv_export.h"
#include "features/csv/csv_import.h"
#include "features/csv/keepass_xml_import.h"

#include <benchmark/benchmark.h>

using namespace trelvane;

namespace {

// Times the parsing of a CSV text and a KeePass XML text of 10,000 entries each, and the encoding
// of 10,000 accounts in a folder tree to CSV. All inputs are generated in memory before the timed
// loops, so no file access is measured. The two parsers' results are checked by count on every
// iteration, so a parser that drops or adds entries gives an error instead of a figure.
constexpr int kEntries = 10000;

QString csvFile() {
    QString text = QStringLiteral("name,url,username,password,note,folder\r\n");
    for (int i = 0; i < kEntries; ++i) {
        const QString n = QString::number(i);
        // The quoted fields hold a comma, doubled quotes and a line break, so a record spans two
        // lines and cannot be found by splitting at line ends. Entry 0 has the password p@ss,
        // "0"!. The folder numbers repeat every 50 and every 7 entries, which gives 350 distinct
        // paths: entry 57 goes to Folder 7/Sub 1.
        text +=
            QStringLiteral("Site %1,https://site%1.example.com/login,user%1@example.com,"
                           "\"p@ss, \"\"%1\"\"!\",\"Note %1\nsecond line\",Folder %2/Sub %3\r\n")
                .arg(n, QString::number(i % 50), QString::number(i % 7));
    }
    return text;
}

QString keepassFile() {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta>"
                                  "<Generator>bench</Generator></Meta><Root><Group>"
                                  "<Name>Passwords</Name>\n");
    // A single arg() call replaces every %1, so the number runs through the whole entry. The
    // nested History entry has a title and a password of its own; a parser that counted it would
    // return 20,000 results and fail the count check.
    const QString entry = QStringLiteral(
        "<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Times><CreationTime>2024-01-01T00:00:00Z"
        "</CreationTime></Times>"
        "<String><Key>Notes</Key><Value>Note %1 &amp; more\nsecond line</Value></String>"
        "<String><Key>Password</Key><Value ProtectInMemory=\"True\">p@ss "
        "&lt;%1&gt;</Value></String>"
        "<String><Key>Title</Key><Value>Site %1</Value></String>"
        "<String><Key>URL</Key><Value>https://site%1.example.com/login</Value></String>"
        "<String><Key>UserName</Key><Value>user%1@example.com</Value></String>"
        "<History><Entry><String><Key>Title</Key><Value>Old %1</Value></String>"
        "<String><Key>Password</Key><Value>old</Value></String></Entry></History>"
        "</Entry>\n");
    // 50 groups of 2 subgroups each, 100 entries per subgroup.
    int i = 0;
    for (int g = 0; g < 50; ++g) {
        text += QStringLiteral("<Group><Name>Group %1</Name>").arg(g);
        for (int s = 0; s < 2; ++s) {
            text += QStringLiteral("<Group><Name>Sub %1</Name>").arg(s);
            // 50 groups * 2 subgroups * 100 entries = 10,000. This matches kEntries only while it
            // is a multiple of 100; otherwise the division rounds down and the count check fails.
            for (int e = 0; e < kEntries / 100; ++e) {
                text += entry.arg(i++);
            }
            text += QStringLiteral("</Group>");
        }
        text += QStringLiteral("</Group>\n");
    }
    return text + QStringLiteral("</Group></Root></KeePassFile>\n");
}

void BM_ParseCsv10k(benchmark::State &state) {
    const QString text = csvFile();
    for (auto _ : state) {
        auto results = parseCSV(text);
        if (results.size() != kEntries) {
            state.SkipWithError("wrong entry count");
            break;
        }
        benchmark::DoNotOptimize(results);
    }
    // A QString holds two bytes per code unit, so this rate is over UTF-16 bytes. The XML
    // benchmark counts UTF-8 bytes, so the two byte rates are not directly comparable; the item
    // rates are.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ParseCsv10k)->Unit(benchmark::kMillisecond);

void BM_ParseKeepassXml10k(benchmark::State &state) {
    const QString text = keepassFile();
    for (auto _ : state) {
        auto results = parseKeepassXML(text);
        if (results.size() != kEntries) {
            state.SkipWithError("wrong entry count");
            break;
        }
        benchmark::DoNotOptimize(results);
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ParseKeepassXml10k)->Unit(benchmark::kMillisecond);

void BM_EncodeCsv10k(benchmark::State &state) {
    // 500 folders, up to five levels deep; accounts spread over them and the root.
    QList<CsvExportFolder> folders;
    // The first five folders sit at the root and each later one goes under f / 5 - 1, five to a
    // parent: folders 5 to 9 go under 0, and 499 goes under 98, then 18, then 2. A parent always
    // comes before its children in the list.
    for (int f = 0; f < 500; ++f) {
        folders.append({QStringLiteral("f%1").arg(f), QStringLiteral("Folder/%1").arg(f),
                        f < 5 ? QStringLiteral("0_0") : QStringLiteral("f%1").arg(f / 5 - 1)});
    }
    QList<CsvExportItem> items;
    // Every tenth account goes to the root, 1,000 in all. The other 9,000 fall on the folders
    // whose number is not a multiple of 10, 20 accounts to each of these 450 folders.
    for (int i = 0; i < kEntries; ++i) {
        items.append(CsvExportItem::internetAccount(
            QStringLiteral("Site %1").arg(i),
            {QStringLiteral("https://site%1.example.com/login").arg(i),
             QStringLiteral("https://m.site%1.example.com").arg(i)},
            QStringLiteral("user%1@example.com").arg(i), QStringLiteral("p@ss, \"%1\"!").arg(i),
            QStringLiteral("Note %1\nsecond line").arg(i),
            i % 10 == 0 ? QStringLiteral("0_0") : QStringLiteral("f%1").arg(i % 500)));
    }
    // Keeps the length of the last output for the byte rate; the input never changes, so one
    // length stands for every iteration.
    qsizetype size = 0;
    for (auto _ : state) {
        QString csv = encodeCSV(items, folders);
        size = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.SetBytesProcessed(state.iterations() * size * 2);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EncodeCsv10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
