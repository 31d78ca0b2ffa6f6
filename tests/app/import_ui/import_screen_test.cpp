// The import screen over the real engine: files exported by KeePassXC's own tool (made by
// data/make_fixtures.sh) come into the vault with their folders; the deletion offered only after
// a success; files that are not UTF-8, imports that bring nothing, files beyond the import's
// bounds, refusals, a cancelled or failing picker and a screen left before the import; the
// progress of a large import, with the window answering; the help in English and French.
#include "app/features/credentials/credentials_view.h"
#include "app/features/import/export_help.h"
#include "app/features/import/import_credentials_screen.h"
#include "app/l10n/translations.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "features/csv/import_limits.h"
#include "testing/app/pending_operation.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/scripted_file_chooser.h"
#include "testing/test_paths.h"
#include "tests/app/vault/vault_test_support.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace trelvane::app::import_ui_test {
namespace {

using test_support::waitUntil;
using Toast = testing::RecordingToastSink::Toast;

const QString kNothingImported =
    QStringLiteral("Nothing was imported: no credentials could be read from this file.");
const QString kNotUtf8 = QStringLiteral("Your CSV file needs to be UTF-8 encoded.");
const char *const kTooLarge = "This file is too large to be imported: a password export holds at "
                              "most 100,000 entries and 32 MB.";

// A CSV file of `rows` accounts under a header.
QByteArray csvOf(int rows, const QByteArray &password) {
    QByteArray csv = "name,url,username,password,folder\n";
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        csv += "Account " + n + ",https://site" + n + ".example/login,user" + n + "," + password +
               n + ",Folder " + QByteArray::number(i % 30) + "\n";
    }
    return csv;
}

// Toasts as "text [kind]", which a failure prints readably.
std::vector<std::string> described(const QList<Toast> &toasts) {
    std::vector<std::string> lines;
    for (const Toast &toast : toasts) {
        const char *kind = toast.type == NotificationType::error     ? " [error]"
                           : toast.type == NotificationType::success ? " [success]"
                                                                     : " [info]";
        lines.push_back(toast.text.toStdString() + kind);
    }
    return lines;
}

QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(TRELVANE_SOURCE_DIR "/tests/app/import_ui/data/") +
               QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// An open dialog answers when the test says so.
class PendingFileChooser : public testing::ScriptedFileChooser {
  public:
    QCoro::Task<std::optional<QString>> openFile(FileRequest) override {
        co_return co_await answer.run();
    }
    testing::PendingOperation<std::optional<QString>> answer;
};

struct ImportScreen : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        app().setToastSink(&toasts);
        app().setFileChooser(files);
    }
    void TearDown() override {
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
    }

    AppContext &app() { return engine.app(); }

    // A new empty personal vault opened on its credentials tab, then the import screen pushed
    // by the tab's own button, as a person reaches it.
    std::shared_ptr<PersoVaultOrchestrator> openOnNewVault(const QString &name) {
        auto vault = engine.addPersonalVault(name);
        vaultScreen = engine.open(false, vault->description().index());
        auto *button = vaultScreen->findChild<QPushButton *>(QStringLiteral("emptyImportButton"));
        EXPECT_NE(button, nullptr);
        if (button) {
            button->click();
        }
        screen = qobject_cast<ImportCredentialsScreen *>(engine.navigator().current());
        EXPECT_NE(screen, nullptr);
        QTest::qWait(20);
        return vault;
    }

    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = out.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The toasts of this screen: the failed synchronisation each import starts (no server here)
    // shows its own through the vault screen's synchronisation button.
    QList<Toast> shown() const {
        QList<Toast> mine;
        for (const Toast &toast : toasts.all) {
            if (!toast.text.startsWith(QStringLiteral("Cannot register vault"))) {
                mine << toast;
            }
        }
        return mine;
    }

    bool dialogOpen(const char *objectName) {
        Layer *top = engine.layers().top();
        return top && top->objectName() == QString::fromLatin1(objectName);
    }
    void pressInDialog(const char *objectName) {
        auto *button =
            engine.layers().top()->findChild<QPushButton *>(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr) << objectName;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool idle() {
        return !app().loading().isLoading() && engine.layers().count() == 0 &&
               (!screen || !screen->isImporting());
    }
    // The synchronisation an import starts fails at once (no server): let it end.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return idle() &&
                   synchronizationState(engine.core).value().kind() != SyncState::Kind::syncing;
        }));
        QTest::qWait(20);
    }

    // Presses the button with the chooser answering `path`; waits for the deletion question
    // (when `expectQuestion`) or the end of the flow.
    void choose(const std::optional<QString> &path, bool expectQuestion) {
        files->answer(path);
        QTest::mouseClick(screen->chooseButton(), Qt::LeftButton);
        if (expectQuestion) {
            ASSERT_TRUE(waitUntil([&] { return dialogOpen("deleteImportedFileDialog"); }));
        } else {
            settle();
        }
    }

    // "<folder path>|<name>|<login>|<password>" of every account, sorted.
    static QStringList accountsOf(const PersoVaultOrchestrator &vault) {
        const auto *state = vault.value().unlocked();
        std::map<QString, std::pair<QString, QString>> folders;
        for (const FolderState &folder : state->folders()) {
            folders[folder.id()] = {folder.name(), folder.parentID()};
        }
        QStringList lines;
        for (const InternetAccountState &account : state->internetAccounts()) {
            QStringList path;
            for (QString id = account.parentID(); folders.count(id); id = folders[id].second) {
                path.prepend(folders[id].first);
            }
            lines << path.join(QLatin1Char('/')) + QLatin1Char('|') + account.name() +
                         QLatin1Char('|') + account.login() + QLatin1Char('|') + account.password();
        }
        lines.sort();
        return lines;
    }

    // Whatever was reported or logged on the way, no password of the files is in it.
    void expectNoSecretReported() {
        const QString all = engine.reporter->reports.join(QLatin1Char('\n')) +
                            engine.reporter->logs.join(QLatin1Char('\n'));
        for (const char *secret : {"S3cr3t-bank!", "m41l-pass", "uild,;pass", "pässwörd"}) {
            EXPECT_FALSE(all.contains(QString::fromUtf8(secret))) << secret;
        }
    }

    vault_test::EngineApp engine;
    testing::RecordingToastSink toasts;
    std::shared_ptr<testing::ScriptedFileChooser> files =
        std::make_shared<testing::ScriptedFileChooser>();
    QTemporaryDir out;
    VaultScreen *vaultScreen = nullptr;
    QPointer<ImportCredentialsScreen> screen;
};

TEST_F(ImportScreen, KeepassXcExportsComeInWithTheirFoldersAndTheFileGoesOnlyWhenAccepted) {
    const QStringList inGroups = {
        "Passwords/Banking|My bank|ann.martin|S3cr3t-bank!",
        "Passwords/Work/Servers|Build server|ci|b\"uild,;pass",
        "Passwords/Work|Café crème|zoé|pässwörd-é",
        "Passwords|Mail|ann@mail.example|m41l-pass",
    };
    const struct {
        const char *file;
        const char *savedAs;
        bool accept;
        QStringList accounts;
    } cases[] = {
        {"keepassxc_export.xml", "export.xml", true, inGroups},
        {"keepassxc_export_folder_column.csv", "export.csv", false, inGroups},
        // KeePassXC names its group column "Group", which is not a folder column: the accounts
        // come in at the root.
        {"keepassxc_export.csv",
         "export.csv",
         true,
         {"|Build server|ci|b\"uild,;pass", "|Café crème|zoé|pässwörd-é",
          "|Mail|ann@mail.example|m41l-pass", "|My bank|ann.martin|S3cr3t-bank!"}},
        // ".XML" is not the KeePass ending: read as CSV, the XML brings nothing (below).
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        toasts.all.clear();
        auto vault = openOnNewVault(QStringLiteral("Import %1").arg(n++));
        const QString path = write(QString::fromLatin1(c.savedAs), fixture(c.file));
        choose(path, true);
        EXPECT_EQ(files->requests.last().kind, testing::ScriptedFileChooser::Kind::open);
        // Asked only once the items are in.
        EXPECT_EQ(accountsOf(*vault), c.accounts);
        EXPECT_TRUE(shown().isEmpty());
        pressInDialog(c.accept ? "deleteImportedFile" : "keepImportedFile");
        settle();
        EXPECT_EQ(QFile::exists(path), !c.accept);
        EXPECT_EQ(described(shown()), std::vector<std::string>{"Data imported [success]"});
        EXPECT_EQ(engine.navigator().current(), vaultScreen);
        EXPECT_TRUE(screen.isNull());
        engine.navigator().popToRoot();
    }
    expectNoSecretReported();
}

TEST_F(ImportScreen, FailuresBeforeOrInsideTheImportKeepTheFileAndOfferNoDeletion) {
    QByteArray latin1 = fixture("keepassxc_export_folder_column.csv");
    latin1 = QString::fromUtf8(latin1).toLatin1();
    const struct {
        const char *name;
        QByteArray content;
        bool professional;
        QString toast;
        bool fileStays;
        // The engine's reason, which the synchronisation button shows and which must stay.
        const char *reason;
        // When set, the file is made this long (the rest read as zeros, never written).
        qint64 size = 0;
    } cases[] = {
        {"latin1.csv", latin1, false, kNotUtf8, true, nullptr},
        // A file gone between the choice and the reading.
        {"missing.csv", QByteArray(), false, kNotUtf8, false, nullptr},
        {"header-only.csv", "name,url,username,password\n", false, kNothingImported, true,
         "CSV file is empty."},
        {"notes.txt", "just some words", false, kNothingImported, true, nullptr},
        {"export.XML", fixture("keepassxc_export.xml"), false, kNothingImported, true, nullptr},
        // Beyond the bounds: refused before it is read, or by the engine at the first entry
        // past the bound (each entry would be an item).
        {"huge.csv", "name,url\n", false, QString::fromUtf8(kTooLarge), true, nullptr,
         kMaxImportFileBytes + 1},
        {"many-rows.csv", "name,url\n" + QByteArray(",u\n").repeated(kMaxImportEntries + 1), false,
         kNothingImported, true, kTooLarge},
        // A legacy professional vault opened read-only refuses before any work.
        {"refused.csv", fixture("keepassxc_export_folder_column.csv"), true,
         QStringLiteral("Cannot import data : "), true, nullptr},
    };
    auto perso = openOnNewVault(QStringLiteral("Family"));
    engine.addProfessionalVault(2000, true);
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.all.clear();
        toasts.shown.clear();
        app().setCurrentVault({c.professional, c.professional ? 2000 : perso->vaultIndex()});
        const QString path = out.filePath(QStringLiteral("%1-%2").arg(index++).arg(c.name));
        if (c.fileStays) {
            write(QFileInfo(path).fileName(), c.content);
        }
        if (c.size > 0) {
            ASSERT_TRUE(QFile::resize(path, c.size));
        }
        choose(path, false);
        const QList<Toast> mine = shown();
        ASSERT_FALSE(mine.isEmpty());
        // This screen's one toast comes last.
        EXPECT_EQ(mine.last().type, NotificationType::error);
        EXPECT_EQ(std::count_if(mine.begin(), mine.end(),
                                [&](const Toast &t) { return t.text.startsWith(c.toast); }),
                  1)
            << ::testing::PrintToString(described(mine));
        if (c.professional) {
            // Followed by the refusal's own message.
            EXPECT_TRUE(mine.last().text.startsWith(c.toast));
            EXPECT_GT(mine.last().text.size(), c.toast.size() + 3);
        } else {
            EXPECT_EQ(mine.last().text, c.toast);
        }
        if (c.reason) {
            EXPECT_TRUE(
                toasts.shown.contains(Toast{QString::fromUtf8(c.reason), NotificationType::error}))
                << ::testing::PrintToString(described(toasts.shown));
        }
        EXPECT_EQ(QFile::exists(path), c.fileStays);
        EXPECT_TRUE(accountsOf(*perso).isEmpty());
        // Nothing asked, and the screen stays for another try.
        EXPECT_EQ(engine.navigator().current(), screen.data());
    }
    expectNoSecretReported();
}

TEST_F(ImportScreen, ALargeImportShowsItsProgressWhileTheWindowGoesOnAnswering) {
    constexpr int kRows = 10'000;
    auto vault = openOnNewVault(QStringLiteral("Family"));
    // Passwords of 50 characters are rated strong without evaluation: the strengths of the new
    // accounts, which the lists compute when the vault publishes them, are no part of the import.
    const QString path = write(QStringLiteral("export.csv"), csvOf(kRows, QByteArray(50, 'p')));

    // Each text the overlay shows, with how often the loop had turned when it came.
    int ticks = 0;
    QTimer loop;
    loop.setInterval(1);
    QObject::connect(&loop, &QTimer::timeout, [&] { ++ticks; });
    loop.start();
    QList<std::pair<QString, int>> shownTexts;
    QObject::connect(&app().loading(), &LoadingNotifier::changed, [&] {
        const QString text = app().loading().message().value_or(QString());
        if (app().loading().isLoading() && !text.isEmpty() &&
            (shownTexts.isEmpty() || shownTexts.last().first != text)) {
            shownTexts.append({text, ticks});
        }
    });

    files->answer(path);
    QTest::mouseClick(screen->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("deleteImportedFileDialog"); }, 120'000));
    loop.stop();
    QStringList texts;
    for (const auto &[text, tick] : shownTexts) {
        texts << text;
    }
    // Reading, parsing (with a share of the text, when a poll caught it), then adding.
    ASSERT_GE(texts.size(), 3) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.first(), QStringLiteral("Reading the file…"));
    EXPECT_EQ(texts[1], QStringLiteral("Reading the entries…"));
    EXPECT_EQ(texts.last(), QStringLiteral("Adding 10,000 entries to the vault…"));
    for (qsizetype i = 2; i + 1 < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].startsWith(QStringLiteral("Reading the entries… "))) << i;
    }
    // The file was parsed off the loop: it went on turning meanwhile.
    EXPECT_GT(shownTexts.last().second, shownTexts[1].second);

    pressInDialog("keepImportedFile");
    settle();
    EXPECT_EQ(vault->value().unlocked()->internetAccounts().size(), kRows);
    EXPECT_EQ(described(shown()), std::vector<std::string>{"Data imported [success]"});
}

TEST_F(ImportScreen, APickerCancelledIsSilentAndOneThatFailsSaysNoFileWasSelected) {
    auto pending = std::make_shared<PendingFileChooser>();
    app().setFileChooser(pending);
    auto vault = openOnNewVault(QStringLiteral("Family"));

    QTest::mouseClick(screen->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pending->answer.calls() == 1; }));
    // The choice is made under the loading overlay; a second press starts nothing.
    EXPECT_TRUE(app().loading().isLoading());
    screen->chooseButton()->click();
    pending->answer.succeed(std::nullopt);
    settle();
    EXPECT_EQ(pending->answer.calls(), 1);
    EXPECT_TRUE(shown().isEmpty());

    auto failing = std::make_shared<PendingFileChooser>();
    app().setFileChooser(failing);
    QTest::mouseClick(screen->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return failing->answer.calls() == 1; }));
    failing->answer.fail(std::runtime_error("portal unavailable"));
    settle();
    EXPECT_EQ(described(shown()), std::vector<std::string>{"No file selected [error]"});
    EXPECT_EQ(engine.navigator().current(), screen.data());
    EXPECT_TRUE(accountsOf(*vault).isEmpty());
}

TEST_F(ImportScreen, LeavingTheScreenBeforeTheImportImportsNothing) {
    auto pending = std::make_shared<PendingFileChooser>();
    app().setFileChooser(pending);
    auto vault = openOnNewVault(QStringLiteral("Family"));
    const QString path = write(QStringLiteral("export.xml"), fixture("keepassxc_export.xml"));
    QTest::mouseClick(screen->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pending->answer.calls() == 1; }));
    engine.navigator().pop();
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    pending->answer.succeed(std::optional<QString>(path));
    settle();
    EXPECT_TRUE(accountsOf(*vault).isEmpty());
    EXPECT_TRUE(vault->value().unlocked()->folders().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ImportScreen, TheDeletionQuestionClosedFromOutsideKeepsTheFile) {
    auto vault = openOnNewVault(QStringLiteral("Family"));
    const QString path = write(QStringLiteral("export.xml"), fixture("keepassxc_export.xml"));
    choose(path, true);
    // Escape dismisses the question: a refusal.
    engine.pressKey(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(described(shown()), std::vector<std::string>{"Data imported [success]"});
    EXPECT_EQ(accountsOf(*vault).size(), 4);
}

TEST_F(ImportScreen, AFileThatCannotBeDeletedSaysWhyAndTheImportStillEnds) {
    auto vault = openOnNewVault(QStringLiteral("Family"));
    const QString path = write(QStringLiteral("export.xml"), fixture("keepassxc_export.xml"));
    choose(path, true);
    // Gone meanwhile, so that removing it fails.
    ASSERT_TRUE(QFile::remove(path));
    pressInDialog("deleteImportedFile");
    settle();
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(
        shown()[0].text.startsWith(QStringLiteral("The imported file could not be deleted: ")));
    EXPECT_GT(shown()[0].text.size(), 40);
    EXPECT_EQ(shown()[0].type, NotificationType::error);
    EXPECT_EQ(described(shown())[1], "Data imported [success]");
    EXPECT_EQ(engine.navigator().current(), vaultScreen);
    EXPECT_EQ(accountsOf(*vault).size(), 4);
}

TEST_F(ImportScreen, TheHelpInEnglishAndFrenchAndTheLinkCopiedAsPlainText) {
    const struct {
        QLocale locale;
        const char *button;
        const char *optional;
        const char *dialogTitle;
        const char *firefoxFirst;
        const char *close;
        const char *link;
    } cases[] = {
        {QLocale(QLocale::English), "Choose a CSV file (or XML for KeePass)", "- name (optional)",
         "How to export my passwords?",
         "For Firefox, copy and paste this address into the address bar:", "CLOSE", "Link"},
        {QLocale(QLocale::French), "Choisir un fichier CSV (ou XML pour KeePass)",
         "- name (optionnel)", "Comment exporter mes mots de passe\u00A0?",
         "Pour Firefox, copiez-collez cette adresse dans la barre d'adresse\u00A0:", "FERMER",
         "Lien"},
    };
    openOnNewVault(QStringLiteral("Family"));
    engine.navigator().pop();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        toasts.all.clear();
        installTranslations(*QCoreApplication::instance(), c.locale);
        auto *page = new ImportCredentialsScreen(app());
        engine.navigator().push(page);
        QTest::qWait(20);
        EXPECT_EQ(page->chooseButton()->text(), QString::fromUtf8(c.button));
        QStringList columns;
        for (QLabel *label : page->findChildren<QLabel *>(QStringLiteral("importColumn"))) {
            columns << label->text();
        }
        EXPECT_EQ(columns.size(), 6);
        EXPECT_TRUE(columns.contains(QString::fromUtf8(c.optional)));
        // The cards in the table's order, named for a screen reader.
        QStringList cards;
        for (auto *card : page->findChildren<PasswordManagerCard *>()) {
            cards << card->accessibleName();
        }
        EXPECT_EQ(cards, (QStringList{"Chrome (Desktop)", "Chrome (Mobile)", "Brave",
                                      "Safari (MacOS)", "Firefox", "Edge", "Opera"}));
        PasswordManagerCard *firefox = page->findChildren<PasswordManagerCard *>()[4];
        engine.clickAt(firefox);
        ASSERT_TRUE(waitUntil([&] { return dialogOpen("exportPasswordDialog"); }));
        Layer *dialog = engine.layers().top();
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                  QString::fromUtf8(c.dialogTitle));
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("exportStep0"))->text(),
                  QString::fromUtf8(c.firefoxFirst));
        auto *link = dialog->findChild<QPushButton *>(QStringLiteral("exportStep1"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), QString::fromUtf8(c.link));
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("about:logins"));
        EXPECT_EQ(shown().last().type, NotificationType::info);
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("exportPasswordClose"));
        EXPECT_EQ(close->text(), QString::fromUtf8(c.close));
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return engine.layers().count() == 0; }));
        engine.navigator().pop();
    }
}

} // namespace
} // namespace trelvane::app::import_ui_test
