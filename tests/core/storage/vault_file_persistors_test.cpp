/*
 * Tests the persistors that keep vault contents, shared vaults, offline caches, key pairs, the
 * policy file and the vault list as files in one folder. Folder supplies the resolver that maps
 * their short names to paths, and the tests read or damage those files directly. Several tests
 * look at what a caller cannot see in a result: the order of concurrent operations, the state
 * after a killed writer and the file permissions. The repair of a damaged vault list is compared
 * with a slow reference that cuts one character at a time.
 */
#include "api/local_persistors/data_protection.h"
#include "api/local_persistors/file_io.h"
#include "api/local_persistors/simple_storage.h"
#include "api/local_persistors/vault_file_persistors.h"
#include "errors/error_reporter.h"
#include "errors/local_logger.h"
#include "marker_protection.h"
#include "model/raw_vault_list.h"
#include "testing/await.h"
#include "utils/strict_json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::MarkerProtection;

namespace {

struct Folder {
    QTemporaryDir dir;
    // The resolver keeps its own copy of the root path and does not refer back to this object. It
    // adds the prefix: "vaults.json" becomes "v6-vaults.json" in the folder.
    V6FileResolver files() const {
        const QString root = dir.path();
        return [root](QString name) -> QCoro::Task<QString> {
            co_return QDir(root).filePath("v6-" + name);
        };
    }
    // Adds no prefix, so the tests spell out "v6-" and thereby check the real file names.
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
};

// What reading a vault list text gives: the list, or the error's text; and the reports made.
struct RepairOutcome {
    // After repairedBy either the list or the error is filled in, while reports may accompany
    // both.
    std::optional<RawVaultList> list;
    std::string error;
    std::vector<std::string> reports;
    // Compares the list, the error text and the reports with their order, so two parsers agree
    // only if they also report the same text.
    bool operator==(const RepairOutcome &) const = default;
};

// Runs one parser and turns its exception into data, so that results and failures can be compared
// alike.
RepairOutcome repairedBy(
    const std::function<RawVaultList(std::string, std::function<void(const std::string &)>)> &parse,
    const std::string &text) {
    RepairOutcome outcome;
    try {
        outcome.list = parse(text, [&](const std::string &bad) { outcome.reports.push_back(bad); });
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    return outcome;
}

// The repair as first written: one character cut and a full parse per step (quadratic), kept as
// the reference that the bounded repair must agree with.
RawVaultList repairOneCharacterAtATime(std::string text,
                                       const std::function<void(const std::string &)> &report) {
    // Limits the reports to one per text. The exchange below returns the old value and sets true,
    // so the first failure reports the text before anything is cut.
    bool reported = false;
    for (;;) {
        // Ends the loop, as every further pass is one character shorter. It also refuses "{}"
        // before any parse, and so without a report.
        if (text.size() <= 2) {
            throw std::runtime_error("Cannot parse vault list");
        }
        nlohmann::ordered_json parsed;
        try {
            parsed = json::parse(text);
        } catch (const nlohmann::json::parse_error &) {
            if (!std::exchange(reported, true)) {
                report(text);
            }
            text.pop_back();
            continue;
        }
        // Any other JSON value stops the repair at once. "[1,2]x" is cut to "[1,2]", which parses
        // but is a list, so nothing more is cut.
        if (!parsed.is_object()) {
            throw std::runtime_error("the vault list is not a JSON object");
        }
        try {
            return RawVaultList::fromJson(parsed);
        } catch (const FormatError &) {
            // A valid object of the wrong shape is treated like broken text: it is reported once
            // and cut further.
            if (!std::exchange(reported, true)) {
                report(text);
            }
            text.pop_back();
        }
    }
}

// Returns the nine permission bits. If stat fails, the zeroed structure gives 0, which differs
// from the expected 0600 as well.
int modeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return static_cast<int>(info.st_mode & 0777);
}

} // namespace

TEST(VaultFilePersistorsTest, ContentFilesRoundTripAndReadsCreateNothing) {
    Folder folder;
    PersoVaultPersistor vaults(folder.files());
    PersoSharedVaultPersistor shared(folder.files());
    RedEvoraOfflineCachePersistor caches(folder.files());

    EXPECT_EQ(await(vaults.read(1)), std::nullopt);
    // Looking for a vault that was not stored must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(folder.path("v6-vault1.DATA.txt")));

    // The accented letter checks that text outside ASCII survives the way to bytes and back.
    await(vaults.write(1, QStringLiteral("content é")));
    EXPECT_EQ(await(vaults.read(1)), QStringLiteral("content é"));
    await(shared.write(2, "abc", "shared"));
    EXPECT_TRUE(QFile::exists(folder.path("v6-vault2.sharedVaultabc.txt")));
    EXPECT_TRUE(await(shared.hasFile(2, "abc")));
    await(shared.remove(2, "abc"));
    EXPECT_FALSE(await(shared.hasFile(2, "abc")));
    await(caches.write(3, "{}"));
    EXPECT_TRUE(QFile::exists(folder.path("v6-vault3.OFFLINE_CACHE.json")));
    await(caches.remove(3));
    await(caches.remove(3)); // deleting a missing cache is not an error
    EXPECT_EQ(await(caches.read(3)), std::nullopt);
}

TEST(VaultFilePersistorsTest, ReadOfOneVaultWaitsForTheWriteOfAnother) {
    Folder folder;
    PersoVaultPersistor vaults(folder.files());
    await(vaults.write(1, "old"));
    // Ten megabytes make the write slow enough for a read that did not wait to finish first.
    const QString big(10 * 1024 * 1024, QLatin1Char('x'));
    QStringList order;
    // Counted by a timer on the event loop, so it stays at 0 if the write blocks that loop.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // The coroutine lambdas are named so that their captures outlive the tasks.
    auto writeBig = [&]() -> QCoro::Task<void> {
        co_await vaults.write(2, big);
        order << "write 2";
    };
    auto readOld = [&]() -> QCoro::Task<void> {
        co_await vaults.read(1);
        order << "read 1";
    };
    auto run = [&]() -> QCoro::Task<void> {
        // Both tasks start here, before either is awaited. The write comes first, and the read of
        // vault 1 has to queue behind it although it concerns another file.
        auto write = writeBig();
        auto read = readOld();
        co_await std::move(write);
        co_await std::move(read);
    };
    await(run());
    EXPECT_EQ(order, QStringList({"write 2", "read 1"}));
    // The event loop kept turning while the worker wrote the big file.
    EXPECT_GT(ticks, 0);
}

TEST(VaultFilePersistorsTest, KeyPairsAreStoredProtectedAndPlainFilesStillRead) {
    Folder folder;
    ProDeviceKeyPairPersistor pairs(ProDeviceKeyPairPersistor::Kind::authentication, folder.files(),
                                    std::make_shared<MarkerProtection>());
    const QString file = folder.path("v6-vault4.deviceAuthenticationKeyPair.txt");
    // Written in the plain form, which get must still accept without the "P1:" marker.
    writeWholeFile(file, R"({"public":"cHVi","private":"cHJpdg=="})");
    auto plain = await(pairs.get(4));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->publicKey, "cHVi");
    await(pairs.set(4, {"bmV3", "c2VjcmV0"}));
    // Reading the raw file shows that the replaced pair is no longer in the plain form. The get
    // after it has to unprotect it.
    EXPECT_FALSE(readWholeFile(file).contains("c2VjcmV0"));
    EXPECT_EQ(await(pairs.get(4))->privateKey, "c2VjcmV0");
    EXPECT_EQ(await(pairs.get(5)), std::nullopt);
}

TEST(VaultFilePersistorsTest, MalformedPolicyIsLoggedAndIgnored) {
    // A missing address and a malformed one both give no URL. The log tells them apart: "{}" is
    // valid and stays silent, while the number 12 and the text that is not JSON are logged.
    struct Case {
        const char *content;
        std::optional<QString> url;
        bool logged;
    } cases[] = {{R"({"proConfigUrl":"https://org.example"})", "https://org.example", false},
                 {R"({"proConfigUrl":12})", std::nullopt, true},
                 {"not json", std::nullopt, true},
                 {"{}", std::nullopt, false}};
    for (const auto &c : cases) {
        Folder folder;
        writeWholeFile(folder.path("v6-gpo-configuration.json"), c.content);
        // The logger is given the folder itself, not the resolver, and puts the "v6-" in front of
        // its file name on its own.
        LocalLogger logger(
            [root = folder.dir.path()]() -> QCoro::Task<QString> { co_return root; });
        GpoConfigurationPersistor policy(folder.files());
        EXPECT_EQ(await(policy.getConfiguration(logger)).proConfigUrl, c.url) << c.content;
        const QString log =
            folder.path("v6-local-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        // An empty log file counts as nothing logged.
        EXPECT_EQ(QFile::exists(log) && QFile(log).size() > 0, c.logged) << c.content;
    }
}

// A writer killed at any moment leaves either the previous or the new file, never a mix.
TEST(VaultFilePersistorsTest, SurvivesSigkillDuringWrites) {
    Folder folder;
    const QString path = folder.path("v6-vault1.DATA.txt");
    // Two contents of different lengths, so a torn or truncated write would show.
    const QByteArray a(300 * 1024, 'a');
    const QByteArray b(200 * 1024 + 17, 'b');
    // Puts a complete file in place, so that a kill before the child's first write also finds
    // valid content.
    writeWholeFile(path, a);
    auto *random = QRandomGenerator::global();
    int kills = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes b, a, b and so on without end. It must not leave this loop, or it
            // would go on to run the test itself; the kill is its way out.
            for (bool flip = false;; flip = !flip) {
                writeWholeFile(path, flip ? a : b);
            }
        }
        // Waits between 200 and 3199 microseconds, so that over the rounds the kill hits different
        // moments of a write.
        usleep(200 + random->bounded(3000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing writes during the read below, and
        // collects the ended process.
        waitpid(child, &status, 0);
        ++kills;
        const QByteArray now = readWholeFile(path);
        // The sizes are 307200 and 204817 bytes. A shortened file or a mix of both letters equals
        // neither content.
        ASSERT_TRUE(now == a || now == b) << "round " << round << " size " << now.size();
    }
    EXPECT_EQ(kills, 200);
}

TEST(VaultFilePersistorsTest, VaultListDefaultsRepairsAndRefuses) {
    Folder folder;
    QStringList reports;
    // Gives a new recorder at each call, and all of them append to the one list, which is declared
    // before the persistor and so outlives it.
    auto reporterOf = [&reports]() -> std::shared_ptr<ErrorReporter> {
        struct Recorder : ErrorReporter {
            // A local class cannot capture variables of the function around it, so the target list
            // is handed over as a pointer after construction.
            QStringList *out;
            QCoro::Task<QString> reportException(QString, std::exception_ptr e) override {
                // The message inside an exception pointer can be reached by throwing it again and
                // catching it.
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception &error) {
                    *out << QString::fromUtf8(error.what());
                }
                co_return QString();
            }
            QCoro::Task<void> addLog(QString) override { co_return; }
        };
        auto recorder = std::make_shared<Recorder>();
        recorder->out = &reports;
        return recorder;
    };
    const QString file = folder.path("v6-vaults.json");
    RawVaultListPersistor persistor(folder.files(), reporterOf);

    // Unlike the content files, reading a missing vault list creates it with the defaults.
    const RawVaultList first = await(persistor.read());
    EXPECT_EQ(first.nextVaultIndex(), 1);
    EXPECT_EQ(readWholeFile(file), R"({"nextVaultIndex":1,"persoVaultList":[],"redEvoraList":[]})");

    auto list = RawVaultList::fromJson(nlohmann::ordered_json::parse(
        R"({"nextVaultIndex":4,"persoVaultList":[{"index":2,"name":"Home"}],"redEvoraList":[]})"));
    await(persistor.persist(list));
    EXPECT_EQ(await(persistor.read()), list);
    EXPECT_TRUE(reports.isEmpty());

    const QByteArray good = readWholeFile(file);
    // The three stray characters are cut off again, which gives back the same list with one
    // report.
    writeWholeFile(file, good + "}}x");
    EXPECT_EQ(await(persistor.read()), list);
    ASSERT_EQ(reports.size(), 1);
    // Reported without the file's text.
    EXPECT_EQ(reports[0], "Vaults file bad format");

    // Without its last brace the text contains no complete object at any length, so the repair
    // fails after one report. "{}" is too short to be tried and fails without one.
    for (const QByteArray &broken : {good.left(good.size() - 1), QByteArray("{}")}) {
        reports.clear();
        writeWholeFile(file, broken);
        try {
            await(persistor.read());
            ADD_FAILURE() << broken.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Cannot parse vault list");
        }
        EXPECT_EQ(reports.size(), broken.size() > 2 ? 1 : 0);
        EXPECT_EQ(readWholeFile(file), broken); // never rewritten by a read
    }
}

TEST(VaultFilePersistorsTest, SharedVaultFilesLockPerFileName) {
    Folder folder;
    PersoSharedVaultPersistor shared(folder.files());
    await(shared.write(1, "b", "small"));
    const QString big(10 * 1024 * 1024, QLatin1Char('x'));
    QStringList order;
    auto writeBigA = [&]() -> QCoro::Task<void> {
        // Long enough to be still running when the two other tasks are started.
        co_await shared.write(1, "a", big);
        order << "write a (big)";
    };
    auto writeSmallA = [&]() -> QCoro::Task<void> {
        co_await shared.write(1, "a", "last");
        order << "write a (small)";
    };
    auto readB = [&]() -> QCoro::Task<void> {
        co_await shared.read(1, "b");
        order << "read b";
    };
    auto run = [&]() -> QCoro::Task<void> {
        // All three start in this order before any is awaited. The big write takes the lock of
        // file "a", the small write queues for it, and the read uses the lock of "b". With one
        // lock for all files, the read would come last.
        auto first = writeBigA();
        auto second = writeSmallA();
        auto other = readB();
        co_await std::move(first);
        co_await std::move(second);
        co_await std::move(other);
    };
    await(run());
    // The same file is written in turn; another file does not wait for it.
    EXPECT_LT(order.indexOf("write a (big)"), order.indexOf("write a (small)"));
    EXPECT_LT(order.indexOf("read b"), order.indexOf("write a (big)"));
    EXPECT_EQ(await(shared.read(1, "a")), QStringLiteral("last"));
}

TEST(VaultFilePersistorsTest, VaultListRepairAgreesWithCuttingOneCharacterAtATime) {
    // The name holds an escaped quote and closing brackets, so a repair that counted brackets
    // without following strings would stop in the wrong place.
    const std::string good =
        R"({"nextVaultIndex":4,"persoVaultList":[{"index":2,"name":"Ho\"me}]"}],"redEvoraList":[]})";
    std::vector<std::string> texts;
    // Takes every prefix, from the empty text to the whole one, each with five tails: none, stray
    // closing braces, blanks with a letter, a single blank and a bracket.
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        const std::string prefix = good.substr(0, cut);
        for (const char *tail : {"", "}}x", " \n x", " ", "]"}) {
            texts.push_back(prefix + tail);
        }
    }
    // Adds what the prefixes do not reach: a byte order mark, blanks around the value, cut-off
    // numbers and words, and values that are not objects. "12 x" is cut to "12 ", a number of
    // three characters, so the error says that it is not an object. "1 x" is cut to two characters
    // and counts as impossible to parse.
    for (const char *text :
         {"\xEF\xBB\xBF{\"nextVaultIndex\":1,\"persoVaultList\":[],\"redEvoraList\":[]}x",
          "  {\"nextVaultIndex\":1,\"persoVaultList\":[],\"redEvoraList\":[]}\t\r\nzz",
          R"({"nextVaultIndex":1.0,"persoVaultList":[],"redEvoraList":[]}x)",
          "{}",
          "{} x",
          "{}   x",
          "{]",
          "[1,2]x",
          "[1,2] ",
          R"("abc"x)",
          R"("a\"b)",
          "123abc",
          "12 x",
          "1 x",
          "1.5e+x",
          "-0.5E-3 z",
          "01",
          "-x",
          "true x",
          "nul",
          "null  y",
          "x{}",
          "  ",
          "\xEF\xBB"}) {
        texts.emplace_back(text);
    }
    for (const std::string &text : texts) {
        EXPECT_EQ(repairedBy(RawVaultListPersistor::parse, text),
                  repairedBy(repairOneCharacterAtATime, text))
            << text;
    }
}

TEST(VaultFilePersistorsTest, A64KilobyteDamagedVaultListIsRepairedAtOnce) {
    auto list = nlohmann::ordered_json::parse(R"({"nextVaultIndex":2000,"persoVaultList":[],)"
                                              R"("redEvoraList":[]})");
    for (int index = 1; index < 2000; ++index) {
        // The braces in the names, as in "Vault {7}", lie inside strings and must not count as
        // structure.
        list["persoVaultList"].push_back(
            {{"index", index}, {"name", "Vault {" + std::to_string(index) + "}"}});
    }
    const std::string whole = list.dump();
    // Makes sure that the cut at 64 KiB below really removes something.
    ASSERT_GT(whole.size(), 64u * 1024);
    const RawVaultList expected = RawVaultList::fromJson(list);

    // Cut off before its closing brace: never parses; one report with the text.
    const std::string truncated = whole.substr(0, 64 * 1024);
    // Cutting one character at a time would take 65534 parses here, one for each length from 65536
    // down to 3, before giving up.
    const RepairOutcome cut = repairedBy(RawVaultListPersistor::parse, truncated);
    EXPECT_EQ(cut.error, "Cannot parse vault list");
    EXPECT_EQ(cut.reports, std::vector<std::string>{truncated});

    // Followed by a stray tail: the list is found again.
    const RepairOutcome stray = repairedBy(RawVaultListPersistor::parse, whole + "}\n" + truncated);
    // The tail is a second, cut-off copy of the list and longer than 64 KiB. The result must be
    // the complete first object, however much follows it.
    EXPECT_EQ(stray.list, expected);
    EXPECT_EQ(stray.reports.size(), 1u);
}

TEST(VaultFilePersistorsTest, PersistorFilesAreForTheUserOnlyWhateverTheUmask) {
    Folder folder;
    // With a mask of 0 the files get exactly the mode their writer asks for, while a usual mask
    // would hide one that is too open. The mask belongs to the whole process, so the old value is
    // put back after the last write.
    const mode_t previous = ::umask(0);
    // A file left readable by others is made private again by the next write.
    QFile loose(folder.path("v6-vault1.DATA.txt"));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.close();
    // Gives the file mode 0644, which the write to vault 1 below must turn into 0600.
    ASSERT_TRUE(loose.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadOther | QFileDevice::ReadGroup));

    SimpleStorage settings(
        [path = folder.path("v6-settings.json")]() -> QCoro::Task<QString> { co_return path; },
        std::make_shared<MarkerProtection>(), [] { return std::shared_ptr<ErrorReporter>(); });
    await(settings.set("DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN", true));
    RawVaultListPersistor vaultList(folder.files(),
                                    [] { return std::shared_ptr<ErrorReporter>(); });
    // This read is here for its side effect: the list is missing, so it is created now, under the
    // open mask.
    await(vaultList.read());
    await(PersoVaultPersistor(folder.files()).write(1, "data"));
    await(PersoSharedVaultPersistor(folder.files()).write(1, "s", "shared"));
    await(RedEvoraOfflineCachePersistor(folder.files()).write(2, "{}"));
    // The two kinds keep separate files for the same vault, so this loop adds two.
    for (auto kind : {ProDeviceKeyPairPersistor::Kind::authentication,
                      ProDeviceKeyPairPersistor::Kind::passwordBackup}) {
        ProDeviceKeyPairPersistor pairs(kind, folder.files(), std::make_shared<MarkerProtection>());
        await(pairs.set(2, {"cHVi", "cHJpdg=="}));
    }
    ::umask(previous);

    const QStringList files = QDir(folder.dir.path()).entryList(QDir::Files);
    // One file each for the settings, the vault list, the vault, the shared vault and the offline
    // cache, and two for the key pairs. The count shows that no persistor was skipped, since the
    // loop below checks just the files it finds.
    EXPECT_EQ(files.size(), 7) << files.join(' ').toStdString();
    for (const QString &name : files) {
        EXPECT_EQ(modeOf(folder.path(name)), 0600) << name.toStdString();
    }
}
