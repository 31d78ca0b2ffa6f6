// Files written by KeePassXC's own command line import as the same entries.

#include "features/csv/csv_import.h"
#include "features/csv/keepass_xml_import.h"
#include "tests/core/csv/csv_test_support.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace trelvane;

namespace {

// One database, made once by the real tool, exported in both formats.
class KeepassxcCliTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        s_xml.clear();
        s_csv.clear();
        s_ready = s_dir->isValid() && createDatabase();
        if (s_ready) {
            s_xml = cli(QStringLiteral("export"), {QStringLiteral("-f"), QStringLiteral("xml")});
            s_csv = cli(QStringLiteral("export"), {QStringLiteral("-f"), QStringLiteral("csv")});
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        ASSERT_FALSE(cliPath().isEmpty()) << "keepassxc-cli is missing (scripts/setup installs it)";
        ASSERT_TRUE(s_ready) << s_failure.toStdString();
    }

    static QString cliPath() {
        return QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    }

    static QProcessEnvironment environment() {
        // Keep the tool's settings and caches inside the test's folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), s_dir->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), s_dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), s_dir->filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), s_dir->filePath(QStringLiteral("data")));
        return env;
    }

    // Runs one command on the test database: its options, then the database, then `entry`. The
    // database password goes first on stdin, then `moreInput` (an entry's password).
    static QByteArray cli(const QString &command, QStringList options, const QString &entry = {},
                          const QByteArray &moreInput = {}, int *exitCode = nullptr) {
        QStringList arguments{command, QStringLiteral("-q")};
        arguments += options;
        arguments += database();
        if (!entry.isEmpty()) {
            arguments += entry;
        }
        const ProcessResult run =
            runProcess(cliPath(), arguments, kDatabasePassword + moreInput, environment());
        if (run.exitCode != 0 && s_failure.isEmpty()) {
            s_failure = command + QStringLiteral(": ") + QString::fromUtf8(run.err);
        }
        if (exitCode) {
            *exitCode = run.exitCode;
        }
        return run.out;
    }

    static QString database() { return s_dir->filePath(QStringLiteral("test.kdbx")); }

    static bool createDatabase() {
        if (cliPath().isEmpty()) {
            return false;
        }
        // db-create asks for the new password twice.
        int exitCode = -1;
        cli(QStringLiteral("db-create"),
            {QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("100")}, {},
            kDatabasePassword, &exitCode);
        if (exitCode != 0) {
            return false;
        }
        for (const char *group : {"Web", "Web/Mail", "Banking"}) {
            cli(QStringLiteral("mkdir"), {}, QString::fromUtf8(group));
        }
        const QString entry = QStringLiteral("Web/Mail/My, \"entry\"");
        cli(QStringLiteral("add"),
            {QStringLiteral("-u"), QStringLiteral(" bob "), QStringLiteral("--url"),
             QStringLiteral("https://a.example/login"), QStringLiteral("--notes"),
             QStringLiteral("line1\nline2, \"x\""), QStringLiteral("-p")},
            entry, "  spaced, \"q\" \n");
        // A new password leaves the first one in the entry's history.
        cli(QStringLiteral("edit"), {QStringLiteral("-p")}, entry, "new, \"pw\" \n");
        cli(QStringLiteral("add"),
            {QStringLiteral("-u"), QStringLiteral("root-user"), QStringLiteral("--url"),
             QStringLiteral("https://root.example"), QStringLiteral("-p")},
            QStringLiteral("Root entry"), "root;pw\n");
        cli(QStringLiteral("add"),
            {QStringLiteral("-u"), QStringLiteral("gone"), QStringLiteral("-p")},
            QStringLiteral("Banking/Old bank"), "old\n");
        cli(QStringLiteral("rm"), {}, QStringLiteral("Banking/Old bank"));
        cli(QStringLiteral("add"),
            {QStringLiteral("--url"), QStringLiteral("https://blank.example"),
             QStringLiteral("-p")},
            QStringLiteral("Banking/Blank ünïcødé ✓"), "   \n");
        return s_failure.isEmpty();
    }

    static QList<CSVParseResult> sorted(QList<CSVParseResult> results) {
        std::sort(results.begin(), results.end(),
                  [](const auto &a, const auto &b) { return a.displayName() < b.displayName(); });
        return results;
    }

    static inline const QByteArray kDatabasePassword = "correct horse\n";
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline bool s_ready = false;
    static inline QString s_failure;
    static inline QByteArray s_xml;
    static inline QByteArray s_csv;
};

} // namespace

TEST_F(KeepassxcCliTest, XmlExportKeepsGroupsBlanksAndNoHistoryCopies) {
    const QByteArray &xml = s_xml;
    // The history copy is there in the file...
    ASSERT_TRUE(xml.contains("<History>"));
    ASSERT_TRUE(xml.contains("  spaced, &quot;q&quot; "));

    // ...and is not imported. The top group is the database's root group.
    const QList<CSVParseResult> expected{
        account("Blank ünïcødé ✓", "https://blank.example", "", "   ", "", "Passwords/Banking"),
        account("My, \"entry\"", "https://a.example/login", " bob ", "new, \"pw\" ",
                "line1\nline2, \"x\"", "Passwords/Web/Mail"),
        account("Old bank", "", "gone", "old", "", "Passwords/Recycle Bin"),
        account("Root entry", "https://root.example", "root-user", "root;pw", "", "Passwords"),
    };
    EXPECT_EQ(sorted(parseKeepassXML(decodeImportText(xml))), expected);
}

TEST_F(KeepassxcCliTest, CsvExportImportsWithTrimmedCellsAndNoFolders) {
    // KeePassXC writes its groups in a "Group" column, which is not a folder column: entries
    // land at the root. Cells are trimmed, so the blank password is empty.
    const QList<CSVParseResult> expected{
        account("Blank ünïcødé ✓", "https://blank.example", "", ""),
        account("My, \"entry\"", "https://a.example/login", "bob", "new, \"pw\"",
                "line1\nline2, \"x\""),
        account("Old bank", "", "gone", "old"),
        account("Root entry", "https://root.example", "root-user", "root;pw"),
    };
    EXPECT_EQ(sorted(parseCSV(decodeImportText(s_csv))), expected);
}
