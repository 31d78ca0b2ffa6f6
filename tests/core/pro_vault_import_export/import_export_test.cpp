// Import of CSV files and KeePass XML exports into a professional vault against the organisation
// stand-in, and the vault's CSV export read back by another program.

// First: it names gtest's own testing namespace from inside ours.
#include "tests/core/csv/csv_test_support.h"

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"
#include "features/sync_notifier/sync_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

// Readable failures: texts as text.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerFault;

// The type name of what `operation` raised; empty when it raised nothing.
QString raised(const std::function<void()> &operation) {
    // Lets a test compare an error by its type name. The exception is caught as anything and
    // handed to errorNames, which rethrows it to read the name; for a plain std::exception that is
    // its message instead.
    try {
        operation();
    } catch (...) {
        return errorNames({std::current_exception()}).value(0);
    }
    return {};
}

// "path | name" of the vault's own internet accounts and secure codes (shared vaults' elements
// left out), sorted: the tree as the user sees it.
QStringList ownTree(const RedEvoraStateUnlocked &state) {
    const QList<CsvExportFolder> folders = csvExportFolders(state.folders());
    QStringList out;
    const auto rows = [&](const auto &items) {
        for (const auto &item : items) {
            // The state mixes the user's own elements with those of shared vaults; the id tells
            // them apart.
            if (!ElementIDX::isShared(item.id())) {
                // The path comes from the parent folder, so item B in folder Inner of folder New
                // gives "New/Inner | B".
                out << generatePath(item.parentID(), folders) + q(" | ") + item.name();
            }
        }
    };
    rows(state.internetAccounts());
    rows(state.secureCodes());
    // Sorting makes the comparison independent of list order while keeping duplicates, which the
    // repeated import relies on.
    out.sort();
    return out;
}

// "id name parent" of every folder of a content, in list order.
QStringList folderRows(const QList<FolderDTO> &folders) {
    // For example "3 Mail 2" is folder 3, named Mail, inside folder 2. The order is kept, unlike
    // in ownTree, so the order of creation is checked as well.
    QStringList out;
    for (const FolderDTO &f : folders) {
        out << f.id() + u' ' + f.name() + u' ' + f.parentID();
    }
    return out;
}

// The rows of a CSV file as Python's csv module reads them, header first.
QList<QStringList> readWithPython(const QString &path) {
    // Opening with newline='' leaves line breaks inside quoted cells untouched, and utf-8-sig
    // drops a byte order mark if there is one. The rows come back as JSON, so commas, quotes and
    // line breaks in cells survive the trip through standard output.
    const char *script = "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                         "    print(json.dumps(list(csv.reader(f))))\n";
    const ProcessResult run =
        runProcess(q("python3"), {q("-c"), QString::fromLatin1(script), path});
    // This does not stop the helper: if Python fails and prints no valid JSON, the result is an
    // empty list and the caller's comparison fails too.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(run.out).array()) {
        rows << row.toVariant().toStringList();
    }
    return rows;
}

// Keeps one device and its shared vault for the test, with short forms for importing and for
// reading the state and the indicator. Except for sv, the helpers use ann, so open() or the test
// itself must set it first.
class ProImportExportTest : public OrganisationSuite {
  protected:
    // Enrols the user, gives them the shared vault "Team" (managed, not one-element) and opens
    // the vault.
    void open() {
        ann = device();
        ann->enrol(kPassword);
        team = createSharedVault(*ann->vault, "Team");
        // The shared vault was created on the server after enrolment, so the vault is unlocked
        // again to load it.
        ann->unlock(kPassword);
        // An ASSERT in a helper leaves the helper, not the test, so the test body goes on after a
        // failure here.
        ASSERT_TRUE(ann->vault->sharedVaultOrchestrators().contains(team));
    }
    ProSharedVaultOrchestrator &sharedVault(std::int64_t id) const {
        // The id must belong to a loaded shared vault, since the result of the lookup is
        // dereferenced without a check.
        return **ann->vault->sharedVaultOrchestrators().find(id);
    }
    QString sv(std::int64_t id, const char *local) const {
        // Builds the id under which the user's vault shows a shared element: sv(12, "0_0") gives
        // "sv12/0_0", the root of shared vault 12. Ids keep growing on the server shared by the
        // suite, so tests pass the id they were given instead of a literal.
        return q("sv%1/%2").arg(id).arg(q(local));
    }
    const SyncState &indicatorState() const { return synchronizationState(*ann->context).value(); }
    SyncState::Kind indicator() const { return indicatorState().kind(); }
    const RedEvoraStateUnlocked &state() const {
        // Meant for an unlocked vault; a locked one has no unlocked state to refer to.
        const RedEvoraStateUnlocked *unlocked = ann->vault->value().unlocked();
        EXPECT_TRUE(unlocked);
        return *unlocked;
    }
    int import(const QString &text, bool keepass) {
        // Returns the number of items brought in, without the folders made for them, and 0 when
        // the text cannot be read or the vault is locked.
        return await(ann->vault->importDataFromCSVOrKeepassXml(text, keepass));
    }

    std::unique_ptr<Device> ann;
    std::int64_t team = 0;
};

// Folder paths are matched by name against the user's own folders, so importing twice doubles the
// items but not the folders.
TEST_F(ProImportExportTest, CsvFoldersComeOnceAndASecondImportReusesThem) {
    open();
    RedEvoraOrchestrator &vault = *ann->vault;
    // Two own folders "Work" at the root: the import takes the last one.
    ann->queue([](RawRedEvoraContent &content) {
        return QList<TrelvaneEvent>{createFolder(content.nextElementID(), q("Work"), q("0_0")),
                                    createFolder(content.nextElementID(), q("Work"), q("0_0"))};
    });
    await(vault.launchRedEvoraSynchroThenRefreshState());
    // The shared vault's root folder "Team" is shown at the root too, and is never reused.
    ASSERT_TRUE(
        std::any_of(state().folders().begin(), state().folders().end(), [&](const FolderState &f) {
            // This makes the case meaningful: a folder named "Team" is visible at the root, and
            // matching on name and parent alone would put "Wiki" into the shared vault.
            return f.id() == sv(team, "0_0") && f.name() == q("Team") && f.parentID() == q("0_0");
        }));

    // The rows cover one case each: a new subfolder, a missing name with two addresses in one
    // cell, a row with just a name, a password and a folder, a folder named like the shared vault,
    // and no folder at all.
    const QString text = q("name,url,username,password,note,folder\n"
                           "Webmail,https://mail.example,ann,pw1,,Work/Mail\n"
                           ",\"https://a.example,https://b.example\",ann,pw2,a note,Work/Mail\n"
                           "Pin,,,1234,,Work\n"
                           "Wiki,https://wiki.example,ann,pw3,,Team\n"
                           "Root,https://root.example,ann,pw4,,\n");
    server().clearRequestLog();
    EXPECT_EQ(import(text, false), 5);
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_EQ(server().requestsFor(q("update-vault-data")).size(), 1) << "one push per import";

    // "Work" resolves to folder 2, the later of the two, so "Mail" is created inside it as 3.
    // "Team" becomes a new folder of the user's own as 4.
    const QStringList folders{q("1 Work 0_0"), q("2 Work 0_0"), q("3 Mail 2"), q("4 Team 0_0")};
    const RawRedEvoraContent &content = vault._rawRedEvoraContent();
    EXPECT_EQ(folderRows(content.folderList), folders);
    ASSERT_EQ(content.internetAccountList.size(), 4);
    // Folders take their ids first, then items in row order from 5 on. Id 7 is absent here because
    // the "Pin" row, with neither address nor user name, became a secure code. The row without a
    // name is called after the host of its first address, and an empty note cell gives no note
    // instead of an empty text.
    const struct {
        QString id, name;
        QStringList urls;
        OptionalText note;
        QString parent;
    } accounts[] = {
        {q("5"), q("Webmail"), {q("https://mail.example")}, std::nullopt, q("3")},
        {q("6"),
         q("a.example"),
         {q("https://a.example"), q("https://b.example")},
         q("a note"),
         q("3")},
        {q("8"), q("Wiki"), {q("https://wiki.example")}, std::nullopt, q("4")},
        {q("9"), q("Root"), {q("https://root.example")}, std::nullopt, q("0_0")},
    };
    for (qsizetype i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const InternetAccountDTO &a = content.internetAccountList[i];
        EXPECT_EQ(a.id(), accounts[i].id);
        EXPECT_EQ(a.name(), accounts[i].name);
        EXPECT_EQ(a.urls(), accounts[i].urls);
        EXPECT_EQ(a.note(), accounts[i].note);
        EXPECT_EQ(a.parentID(), accounts[i].parent);
    }
    ASSERT_EQ(content.secureCodeList.size(), 1);
    EXPECT_EQ(content.secureCodeList[0].id(), q("7"));
    EXPECT_EQ(content.secureCodeList[0].name(), q("Pin"));
    EXPECT_EQ(content.secureCodeList[0].code(), q("1234"));
    EXPECT_EQ(content.secureCodeList[0].note(), std::nullopt);
    EXPECT_EQ(content.secureCodeList[0].parentID(), q("2"));
    EXPECT_EQ(content, serverContent());
    // Taken before the second import, to be doubled for the comparison afterwards.
    const QStringList tree = ownTree(state());

    // Again: the folders are found again by name, every item comes a second time.
    EXPECT_EQ(import(text, false), 5);
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    EXPECT_EQ(folderRows(vault._rawRedEvoraContent().folderList), folders);
    QStringList twice = tree + tree;
    // ownTree returns sorted rows, so the doubled list has to be sorted as well before the two can
    // match.
    twice.sort();
    EXPECT_EQ(ownTree(state()), twice);
    EXPECT_EQ(vault._rawRedEvoraContent(), serverContent());
    // Nothing went into the shared vault.
    EXPECT_TRUE(sharedVault(team).content().folderList.isEmpty());
    EXPECT_TRUE(sharedVault(team).content().internetAccountList.isEmpty());
}

// Builds a real database with the command line tool and imports its XML export, so the reader is
// tested against what that program writes.
TEST_F(ProImportExportTest, KeepassExportsImportIntoTheExpectedTree) {
    const QString cli = QStandardPaths::findExecutable(q("keepassxc-cli"));
    ASSERT_FALSE(cli.isEmpty()) << "keepassxc-cli is missing (scripts/setup installs it)";
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool's home, configuration and cache folders are moved into the temporary directory, so
    // the run neither depends on the developer's settings nor changes them.
    env.insert(q("HOME"), dir.path());
    env.insert(q("XDG_CONFIG_HOME"), dir.filePath(q("config")));
    env.insert(q("XDG_CACHE_HOME"), dir.filePath(q("cache")));
    const QString db = dir.filePath(q("test.kdbx"));
    // The line break matters: the tool reads its passwords from standard input, one per line.
    const QByteArray dbPassword = "database pw\n";
    // Each command: its arguments, then what it reads after the database password.
    const std::pair<QStringList, QByteArray> commands[] = {
        {{q("db-create"), q("-q"), q("-p"), q("-t"), q("100"), db}, dbPassword},
        {{q("mkdir"), q("-q"), db, q("Web")}, {}},
        {{q("mkdir"), q("-q"), db, q("Web/Mail")}, {}},
        {{q("add"), q("-q"), q("-u"), q("ann"), q("--url"), q("https://mail.example"), q("-p"), db,
          q("Web/Mail/Webmail")},
         "mail pw\n"},
        {{q("add"), q("-q"), q("-u"), q("ann"), q("--url"), q("https://forum.example"), q("-p"), db,
          q("Web/Forum")},
         "forum pw\n"},
        {{q("add"), q("-q"), q("-u"), q("ann"), q("--url"), q("https://root.example"), q("-p"), db,
          q("Root entry")},
         "root pw\n"},
    };
    // The order counts, as a group must exist before something is added to it. Each command first
    // reads the database password, then its own input: db-create gets the password twice, to set
    // and to repeat it, and add gets the password of the new entry.
    for (const auto &[arguments, input] : commands) {
        const ProcessResult run = runProcess(cli, arguments, dbPassword + input, env);
        ASSERT_EQ(run.exitCode, 0) << arguments[0].toStdString() << ": " << run.err.toStdString();
    }
    const ProcessResult exported =
        runProcess(cli, {q("export"), q("-q"), q("-f"), q("xml"), db}, dbPassword, env);
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();

    open();
    // The three entries are counted, the groups are not. The database's root group comes in as a
    // folder too, which is why each path below starts with "Passwords".
    EXPECT_EQ(import(decodeImportText(exported.out), true), 3);
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    EXPECT_EQ(ownTree(state()),
              (QStringList{q("Passwords | Root entry"), q("Passwords/Web | Forum"),
                           q("Passwords/Web/Mail | Webmail")}));
    EXPECT_EQ(folderRows(serverContent().folderList),
              (QStringList{q("1 Passwords 0_0"), q("2 Web 1"), q("3 Mail 2")}));

    // Entries without a title or an address take the default name numbered by the first
    // identical entry.
    const QString untitled = q("<KeePassFile><Root><Group><Name>Passwords</Name>"
                               "<Entry><String><Key>UserName</Key><Value>a</Value></String></Entry>"
                               "<Entry><String><Key>UserName</Key><Value>b</Value></String></Entry>"
                               "<Entry><String><Key>UserName</Key><Value>b</Value></String></Entry>"
                               "</Group></Root></KeePassFile>");
    EXPECT_EQ(import(untitled, true), 3);
    // User a is the first entry and gets number 1. The first b is second and gets 2; the next b is
    // identical to it and takes the same number instead of 3. The earlier items stay, since this
    // import adds to the same vault.
    EXPECT_EQ(ownTree(state()),
              (QStringList{q("Passwords | Compte Internet 1"), q("Passwords | Compte Internet 2"),
                           q("Passwords | Compte Internet 2"), q("Passwords | Root entry"),
                           q("Passwords/Web | Forum"), q("Passwords/Web/Mail | Webmail")}));
    const RawRedEvoraContent stored = serverContent();
    const InternetAccountDTO &last = stored.internetAccountList.last();
    EXPECT_EQ(last.urls(), QStringList{QString()}) << "an empty address stays one empty address";
    // The second import found the existing "Passwords" folder again instead of creating another.
    EXPECT_EQ(last.parentID(), q("1"));
}

// Goes through the failures in turn on one vault: unreadable text, a failed push, a refused
// export, a locked vault and the read-only view. Each step starts from the state the one before it
// left, so their order matters.
TEST_F(ProImportExportTest, FailuresAreRecordedAndAFailedPushKeepsWhatCameIn) {
    server().setUserAllowedToExport(m_email, false);
    open();
    RedEvoraOrchestrator &vault = *ann->vault;
    // A copy, to show later that a failed push left the server's content as it was.
    const RawRedEvoraContent before = vault._rawRedEvoraContent();
    server().clearRequestLog();

    // Nothing readable: nothing queued, nothing pushed, the failure in the indicator.
    const struct {
        const char *name;
        QString text;
        bool keepass;
        const char *error;
    } unreadable[] = {
        {"empty csv", QString(), false, "CSVEmptyException"},
        {"not a keepass export", q("<html></html>"), true, "NotKeepassFileException"},
    };
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import(c.text, c.keepass), 0);
        ASSERT_EQ(indicator(), SyncState::Kind::failure);
        // The import does not raise these errors; they can be read only from the indicator, which
        // keeps the exception itself.
        EXPECT_EQ(errorNames({indicatorState().error()}), QStringList{q(c.error)});
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }
    EXPECT_TRUE(server().requestLog().isEmpty());

    // The push fails: the items are counted, shown and kept queued; the server holds the old
    // content; the next synchronisation lands them once.
    const QString text = q("name,url,username,password,folder\n"
                           "A,https://a.example,me,pw,New\n"
                           "B,https://b.example,me,pw,New/Inner\n");
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    EXPECT_EQ(import(text, false), 2);
    EXPECT_EQ(indicator(), SyncState::Kind::failure);
    // Four events for two items: the folders "New" and "Inner", then the accounts A and B.
    EXPECT_EQ(vault.eventQueue().size(), 4);
    const QStringList tree{q("New | A"), q("New/Inner | B")};
    EXPECT_EQ(ownTree(state()), tree);
    // Opening the server's copy shows the difference between the two sides: the device displays
    // the items while the server still lacks them.
    EXPECT_EQ(serverContent(), before);
    await(vault.launchRedEvoraSynchroThenRefreshState());
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_EQ(ownTree(state()), tree);
    // Exactly two accounts show that the retry sent the queued events and did not import the text
    // again.
    EXPECT_EQ(serverContent().internetAccountList.size(), 2);

    // The organisation does not allow exports: refused, reported.
    const int reports = ann->reporter->count();
    EXPECT_THROW(await(vault.generateExport()), RedEvoraOrchestrator::ExportNotAllowedError);
    EXPECT_EQ(ann->reporter->count(), reports + 1);

    // A locked vault: the import records it; the export reports and raises it.
    await(vault.lock());
    EXPECT_EQ(import(text, false), 0);
    EXPECT_EQ(errorNames({indicatorState().error()}), QStringList{q("VaultLockedException")});
    EXPECT_THROW(await(vault.generateExport()), VaultLockedException);
    // Counted from before the refused export: one report for that and one for the export of the
    // locked vault. The failed import in between went to the indicator and added no report.
    EXPECT_EQ(ann->reporter->count(), reports + 2);

    // The read-only view refuses both up front, before the lock is looked at; the export's
    // refusal is reported too.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "read-only, locked" : "read-only");
        // Loaded again in each round, because the second round has to start from an open read-only
        // view before it locks it.
        vault.loadReadOnlyContent(serverContent());
        vault.rebuildFullState();
        if (locked) {
            await(vault.lock());
        }
        const int reportsBefore = ann->reporter->count();
        // Unlike the failures above, this one is raised by the import instead of being recorded.
        // The same name is expected in both rounds, so a locked vault must not answer with
        // VaultLockedException here.
        EXPECT_EQ(raised([&] { import(text, false); }), q("V5CompatModeUnimplementedException"));
        EXPECT_THROW(await(vault.generateExport()), V5CompatModeUnimplementedException);
        // The import was refused as well, yet the count rises by one: only the export reports its
        // refusal.
        EXPECT_EQ(ann->reporter->count(), reportsBefore + 1);
        EXPECT_TRUE(vault.eventQueue().isEmpty());
    }
}

TEST_F(ProImportExportTest, ExportListsOwnItemsThenManagedSharedVaultsReadableByPython) {
    // Does not use open(), because two more shared vaults have to exist before the unlock that
    // loads them.
    ann = device();
    ann->enrol(kPassword);
    team = createSharedVault(*ann->vault, "Team");
    // A one-element vault, and one the user will not manage.
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    // Passing true to empty marks the content as a one-element vault, which createSharedVault
    // cannot do; encryption and sealing are therefore repeated here.
    const QString oneElement = TrelvaneCryptographyV2::encryptWithSecretKey(
        QString::fromStdString(RawProSharedVaultContent::empty(true).toJson().dump()), key);
    const QString sealed = TrelvaneCryptographyV2::encryptWithPublicKey(
        QString::fromLatin1(key.toBase64()),
        ann->vault->_rawRedEvoraContent().sharingKeyPair.publicKey());
    const std::int64_t solo =
        await(ann->vault->proApi().createProSharedVault(oneElement, sealed, q("Solo")))
            .sharedVaultId;
    const std::int64_t other = createSharedVault(*ann->vault, "Other");
    ann->unlock(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    ASSERT_EQ(vault.sharedVaultOrchestrators().keys(), (QList<std::int64_t>{team, solo, other}));

    // The folder "Work" gets id 1, which the parent map below relies on. The quoted comma and line
    // break are there to be quoted again by the export.
    EXPECT_EQ(import(q("name,url,username,password,note,folder\n"
                       "Mail,https://mail.example,ann,\"p,w\",\"two\nlines\",Work\n"
                       "Pin,,,1234,,Work\n"
                       "Root,https://root.example,ann,pw,,\n"),
                     false),
              3);
    await(vault.createFolder(q("Docs"), sv(team, "0_0")));
    // The parent is "Docs": it is the first element of the shared vault, so its local id is 1.
    await(vault.createInternetAccount(q("bob"), q("Shared mail"), q("shared note"), sv(team, "1"),
                                      q("spw"), std::nullopt,
                                      {q("https://s.example"), q("https://t.example")}));
    await(vault.createSecureCode(q("42"), q("Shared code"), std::nullopt, sv(team, "0_0")));
    await(vault.createSecureCode(q("7"), q("Solo code"), std::nullopt, sv(solo, "0_0")));
    await(vault.createInternetAccount(q("x"), q("Not mine"), std::nullopt, sv(other, "0_0"), q("x"),
                                      std::nullopt, {q("https://x.example")}));
    EXPECT_EQ(indicator(), SyncState::Kind::success);
    // Done after the item was created, so that this vault holds something the export has to leave
    // out.
    sharedVault(other).setIsManager(false);
    // The one-element vault is shown in the own folder "Work" (id 1).
    vault._rawRedEvoraContent().sharedVaultParentMap =
        SharedVaultParentMap(QList<SharedVaultParentMap::Entry>{{QString::number(solo), q("1")}});
    // The parent map was changed directly in the raw content, so the state must be rebuilt before
    // the export can see the new place.
    vault.rebuildFullState();

    const QString path = ann->root.filePath(q("export.csv"));
    await(vault.exportToFile(path));
    // Accounts come before secure codes, so "Root" precedes "Pin" although the import had them the
    // other way round. Shared vaults follow, with several addresses joined by commas in one cell.
    // "Solo code" is listed under "Work", where its vault was placed, while "Team" starts the path
    // of its own items. "Not mine" is absent.
    const QList<QStringList> expected{
        {q("name"), q("url"), q("username"), q("password"), q("note"), q("folder")},
        {q("Mail"), q("https://mail.example"), q("ann"), q("p,w"), q("two\nlines"), q("Work")},
        {q("Root"), q("https://root.example"), q("ann"), q("pw"), q(""), q("")},
        {q("Pin"), q(""), q(""), q("1234"), q(""), q("Work")},
        {q("Shared mail"), q("https://s.example,https://t.example"), q("bob"), q("spw"),
         q("shared note"), q("Team/Docs")},
        {q("Shared code"), q(""), q(""), q("42"), q(""), q("Team")},
        {q("Solo code"), q(""), q(""), q("7"), q(""), q("Work")},
    };
    EXPECT_EQ(readWithPython(path), expected);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold the same bytes as the export made in memory, with nothing added or
    // converted on writing.
    EXPECT_EQ(file.readAll(), await(vault.generateExport()).toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // The export holds passwords in plain text, so the file must be readable and writable by its
    // owner alone. The mask removes the file type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The pattern would also match a temporary file left beside the export under a longer name, so
    // this shows that nothing but the finished file remains.
    EXPECT_EQ(QDir(ann->root.path()).entryList({q("export.csv*")}, QDir::Files),
              QStringList{q("export.csv")});
}

} // namespace
} // namespace trelvane::pro_controller_test
