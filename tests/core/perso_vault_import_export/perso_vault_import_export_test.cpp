// Import of CSV and KeePass XML files into a personal vault, and its CSV export.
#include "../perso_vault_items/items_test_support.h"
#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"
#include "testing/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace trelvane::items_test {
using trelvane::testing::await;

namespace {

QString fixture(const char *name) {
    QFile file(QStringLiteral(TRELVANE_FIXTURES_DIR "/import/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return decodeImportText(file.readAll());
}

// "path | name" of every internet account and secure code of the personal vault (shared vaults'
// elements left out), sorted: the tree as the user sees it.
QStringList personalTree(const PersoVaultStateUnlocked &state) {
    const QList<CsvExportFolder> folders = csvExportFolders(state.folders());
    QStringList out;
    auto add = [&](const QString &id, const QString &name, const QString &parent) {
        if (!ElementIDX::isShared(id)) {
            out << generatePath(parent, folders) + " | " + name;
        }
    };
    for (const auto &a : state.internetAccounts()) {
        add(a.id(), a.name(), a.parentID());
    }
    for (const auto &c : state.secureCodes()) {
        add(c.id(), c.name(), c.parentID());
    }
    out.sort();
    return out;
}

// "parent path | name" of every personal folder, sorted.
QStringList personalFolders(const PersoVaultStateUnlocked &state) {
    const QList<CsvExportFolder> folders = csvExportFolders(state.folders());
    QStringList out;
    for (const auto &f : state.folders()) {
        if (!ElementIDX::isShared(f.id())) {
            out << generatePath(f.parentID(), folders) + " | " + f.name();
        }
    }
    out.sort();
    return out;
}

QStringList twice(const QStringList &list) {
    QStringList out = list + list;
    out.sort();
    return out;
}

E account(const QString &id, const QString &name, const QStringList &urls, const QString &login,
          const QString &pwd, const OptionalText &note, const QString &parent) {
    return E::createInternetAccount({.elId = id,
                                     .name = name,
                                     .urls = urls,
                                     .login = login,
                                     .pwd = pwd,
                                     .note = note,
                                     .totp = std::nullopt,
                                     .parentID = parent,
                                     .date = someDate()});
}

E code(const QString &id, const QString &name, const QString &value, const OptionalText &note,
       const QString &parent) {
    return E::createSecureCode(
        {.elId = id, .name = name, .code = value, .parentID = parent, .note = note});
}

// The fixture vault: "Work" (1_0) at the root, the shared vault "Family" (1_4) whose root folder
// is shown at the root too, next personal id 1_10.
TEST(PersoImportEntries, FoldersOnceItemsOncePerEntryWithDefaultNames) {
    ItemsVault v;
    bool sharedFamilyAtRoot = false;
    for (const auto &f : v.state().folders()) {
        sharedFamilyAtRoot |=
            f.name() == "Family" && f.parentID() == "0_0" && ElementIDX::isShared(f.id());
    }
    ASSERT_TRUE(sharedFamilyAtRoot) << "the fixture must offer a shared folder to refuse";
    const auto before = v.vault->_allVaultEvents();

    const QList<CSVParseResult> entries = {
        CSVParseResult::internetAccount("", "https://a.example,https://b.example", "", "", "",
                                        "Work/Mail"),
        CSVParseResult::secureCode("Pin", "1234", "", "Work"),
        CSVParseResult::internetAccount("", "", "", "", "", ""),
        CSVParseResult::internetAccount("", "", "", "", "", ""),
        CSVParseResult::secureCode("", "99", "a note", "Family"),
        CSVParseResult::internetAccount("Site", "https://c.example", "me", "pw", "", "Work/Mail"),
    };
    int queued = 0;
    v.vault->_queueImportedEntries(entries, queued);
    EXPECT_EQ(queued, entries.size());

    const QList<TrelvaneEvent> expected = {
        // Work is reused; Mail is created inside it once; Family is a new personal folder.
        E::createFolder({.elId = "1_10", .name = "Mail", .parentID = "1_0"}),
        E::createFolder({.elId = "1_11", .name = "Family", .parentID = "0_0"}),
        account("1_12", "a.example", {"https://a.example", "https://b.example"}, "", "",
                std::nullopt, "1_10"),
        code("1_13", "Pin", "1234", std::nullopt, "1_0"),
        // Identical entries share the number of the first of them (position 2, so 3).
        account("1_14", "Compte Internet 3", {""}, "", "", std::nullopt, "0_0"),
        account("1_15", "Compte Internet 3", {""}, "", "", std::nullopt, "0_0"),
        code("1_16", "Code 5", "99", QString("a note"), "1_11"),
        account("1_17", "Site", {"https://c.example"}, "me", "pw", std::nullopt, "1_10"),
    };
    const auto all = v.vault->_allVaultEvents();
    ASSERT_EQ(all.mid(0, before.size()), before);
    EXPECT_EQ(undated(all.mid(before.size())), undated(expected));
}

struct ImportCase {
    const char *name;
    const char *file;
    bool keepass;
    QStringList newFolders; // "parent path | name"
    QStringList newItems;   // "path | name"
};

// Each file imported twice: folders come once, items once per entry and per import.
TEST(PersoImport, FilesGiveTheExpectedTree) {
    const ImportCase cases[] = {
        {"bitwarden csv",
         "bitwarden.csv",
         false,
         {"Work | Mail", " | Personal"},
         {"Work/Mail | Webmail", " | Bank", "Personal | Door code", "Personal | Router"}},
        {"keepass xml",
         "keepass_groups.xml",
         true,
         {" | Database", "Database | Inner", "Database | Prefixed", "Database | Recycle Bin",
          "Database | Web\\Mail"},
         {" | At root", "Database | After the groups", "Database | In nameless group",
          "Database | Later title wins", "Database/Inner | Inner entry",
          "Database/Prefixed | Prefixed entry", "Database/Recycle Bin | Deleted",
          "Database/Web\\Mail | Mail"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ItemsVault v;
        const QStringList folders0 = personalFolders(v.state());
        const QStringList items0 = personalTree(v.state());
        const QString text = fixture(c.file);

        const int first = await(v.vault->importDataFromCSVOrKeepassXml(text, c.keepass));
        EXPECT_EQ(v.indicator().kind(), SyncState::Kind::success);
        EXPECT_EQ(first, c.newItems.size());
        QStringList folders1 = folders0 + c.newFolders;
        folders1.sort();
        QStringList items1 = items0 + c.newItems;
        items1.sort();
        EXPECT_EQ(personalFolders(v.state()), folders1);
        EXPECT_EQ(personalTree(v.state()), items1);

        EXPECT_EQ(await(v.vault->importDataFromCSVOrKeepassXml(text, c.keepass)), first);
        EXPECT_EQ(personalFolders(v.state()), folders1) << "folders are found again by name";
        QStringList items2 = items0 + twice(c.newItems);
        items2.sort();
        EXPECT_EQ(personalTree(v.state()), items2);
        EXPECT_EQ(v.sync.protocolViolations(), QStringList());
    }
}

// Nothing readable, or no vault to import into: nothing queued, the failure in the indicator,
// the call itself returns 0.
TEST(PersoImport, RefusalsQueueNothing) {
    struct Case {
        const char *name;
        QString text;
        bool keepass;
        bool locked;
        const char *error;
    };
    const Case cases[] = {
        {"empty csv", "", false, false, "CSVEmptyException"},
        {"not keepass", "<html></html>", true, false, "NotKeepassFileException"},
        {"locked", "name,url\nA,https://a.example\n", false, true, "VaultLockedException"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ItemsVault v;
        const auto before = v.vault->_allVaultEvents();
        if (c.locked) {
            v.vault->lock();
        }
        EXPECT_EQ(await(v.vault->importDataFromCSVOrKeepassXml(c.text, c.keepass)), 0);
        ASSERT_EQ(v.indicator().kind(), SyncState::Kind::failure);
        EXPECT_EQ(describe(v.indicator().error()), c.error);
        if (!c.locked) {
            EXPECT_EQ(v.vault->_allVaultEvents(), before);
        }
    }
}

// The server fails after the entries were queued: the indicator says so, the count says what
// came in, and the vault opened again from its file holds it all.
TEST(PersoImport, FailedSynchronisationKeepsWhatCameIn) {
    ItemsVault v;
    const QStringList items0 = personalTree(v.state());
    await(v.vault->_persist());
    v.sync.injectFault("/api2/get-perso-vault-events", trelvane::testing::HttpFault::serverError(),
                       100);
    v.sync.injectFault("/api2/update-perso-vault-events",
                       trelvane::testing::HttpFault::serverError(), 100);

    const QString text = "name,url,username,password,folder\n"
                         "A,https://a.example,me,pw,New\n"
                         "B,https://b.example,me,pw,New/Inner\n";
    EXPECT_EQ(await(v.vault->importDataFromCSVOrKeepassXml(text, false)), 2);
    EXPECT_EQ(v.indicator().kind(), SyncState::Kind::failure);
    QStringList expected = items0 + QStringList{"New | A", "New/Inner | B"};
    expected.sort();
    EXPECT_EQ(personalTree(v.state()), expected);

    v.vault->lock();
    await(v.vault->authWithPassword("pa55word"));
    EXPECT_EQ(personalTree(v.state()), expected);
}

// The export holds the personal accounts and codes and those of the owned shared vault, nothing
// else; importing it into a vault with the same tree gives every item a second time, in the
// same folders.
TEST(PersoExport, RoundTripsThroughImport) {
    ItemsVault v;
    const QString text = await(v.vault->generateExport());
    EXPECT_EQ(parseCSV(text),
              (QList<CSVParseResult>{
                  CSVParseResult::internetAccount("Mail", "https://mail.example", "login", "pw1",
                                                  "note", "Work"),
                  CSVParseResult::internetAccount("Wifi", "https://wifi.example", "login",
                                                  "wifi-pw", "note", "Family/Docs"),
                  CSVParseResult::secureCode("Door", "1234", "n", "Work"),
              }));

    ItemsVault other;
    EXPECT_EQ(await(other.vault->importDataFromCSVOrKeepassXml(text, false)), 3);
    QStringList rows = await(other.vault->generateExport()).split("\r\n").mid(1);
    rows.sort();
    EXPECT_EQ(rows, twice(text.split("\r\n").mid(1)));
}

TEST(PersoExport, FileIsPrivateAndReplacedWhole) {
    ItemsVault v;
    const QString path = v.device.root.filePath("export.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadOther);
    }
    await(v.vault->exportToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), await(v.vault->generateExport()).toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(v.device.root.path()).entryList({"export.csv*"}, QDir::Files),
              QStringList{"export.csv"})
        << "no temporary file is left";

    // A locked vault: reported, raised, the file left as it was.
    const int reports = v.device.reporter->count();
    v.vault->lock();
    EXPECT_THROW(await(v.vault->exportToFile(path)), VaultLockedException);
    EXPECT_EQ(v.device.reporter->count(), reports + 1);
    EXPECT_TRUE(QFileInfo(path).size() > 0);
}

} // namespace

} // namespace trelvane::items_test
