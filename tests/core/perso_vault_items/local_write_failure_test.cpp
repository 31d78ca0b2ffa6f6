// A vault file that cannot be written (a full disk, a process out of file descriptors): every
// change of a personal vault raises LocalWriteException instead of returning as done, the files
// stay as they were and nothing reaches the server. A new element is taken back, so that doing
// the operation again makes it once; any other change waits in memory, and the next write that
// succeeds keeps it, once.
#include "api/local_persistors/file_io.h"
#include "items_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace trelvane::items_test::local_write_failure {
namespace {

using trelvane::testing::await;

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The class name of what the operation raised; empty when it returned.
QString raised(QCoro::Task<void> operation) {
    try {
        await(std::move(operation));
    } catch (...) {
        return describe(std::current_exception());
    }
    return {};
}

// Uploads of events to the server, of the vault and of its shared vaults.
qsizetype uploads(const ItemsVault &v) {
    return v.sync.requestLog("/api2/update-perso-vault-events").size() +
           v.sync.requestLog("/api2/update-shared-vault-events").size();
}

template <typename List, typename Test> int countOf(const List &list, Test test) {
    return static_cast<int>(std::count_if(list.cbegin(), list.cend(), test));
}

enum class Kept { takenBack, pending };

struct Row {
    const char *name;
    std::function<QCoro::Task<void>(ItemsVault &)> op;
    Kept kept;
    // How many times a state holds the operation's change.
    std::function<int(const PersoVaultStateUnlocked &)> count;
};

int accountsNamed(const PersoVaultStateUnlocked &s, const char *name) {
    return countOf(s.internetAccounts(), [&](const auto &a) { return a.name() == name; });
}

TEST(PersoLocalWriteFailure, NothingIsReportedDoneThatIsNotWritten) {
    const Row rows[] = {
        {"account in a personal folder",
         [](ItemsVault &v) {
             return v.vault->createInternetAccount("me", "Created", std::nullopt, "1_0", "pw",
                                                   std::nullopt, {"https://new.example"});
         },
         Kept::takenBack, [](const auto &s) { return accountsNamed(s, "Created"); }},
        {"account in a folder of a shared vault",
         [](ItemsVault &v) {
             return v.vault->createInternetAccount("me", "Created", std::nullopt, "1_4/1_1_0", "pw",
                                                   std::nullopt, {"https://new.example"});
         },
         Kept::takenBack, [](const auto &s) { return accountsNamed(s, "Created"); }},
        {"secure code",
         [](ItemsVault &v) { return v.vault->createSecureCode("42", "Safe", std::nullopt, "0_0"); },
         Kept::takenBack,
         [](const auto &s) {
             return countOf(s.secureCodes(), [](const auto &c) { return c.name() == "Safe"; });
         }},
        {"folder", [](ItemsVault &v) { return v.vault->createFolder("Trips", "0_0"); },
         Kept::takenBack,
         [](const auto &s) {
             return countOf(s.folders(), [](const auto &f) { return f.name() == "Trips"; });
         }},
        {"credit card",
         [](ItemsVault &v) {
             return v.vault->createCreditCard("4000 1234", "Amex", std::nullopt, someDate(), "Me",
                                              "75002");
         },
         Kept::takenBack,
         [](const auto &s) {
             return countOf(s.creditCards(), [](const auto &c) { return c.cardTitle() == "Amex"; });
         }},
        {"IBAN", [](ItemsVault &v) { return v.vault->createIban("B", "Me", "FR12", "Savings"); },
         Kept::takenBack,
         [](const auto &s) {
             return countOf(s.ibans(), [](const auto &i) { return i.ibanTitle() == "Savings"; });
         }},
        {"import",
         [](ItemsVault &v) -> QCoro::Task<void> {
             co_await v.vault->importDataFromCSVOrKeepassXml(
                 "name,url,username,password,folder\nCreated,https://i.example,me,pw,Imported\n",
                 false);
         },
         Kept::takenBack,
         [](const auto &s) {
             return accountsNamed(s, "Created") *
                    countOf(s.folders(), [](const auto &f) { return f.name() == "Imported"; });
         }},
        {"password edit synchronised at once",
         [](ItemsVault &v) { return v.vault->editInternetAccountPassword("1_1", "new-pw", true); },
         Kept::pending,
         [](const auto &s) {
             return countOf(s.internetAccounts(), [](const auto &a) {
                 return a.id() == "1_1" && a.password() == "new-pw";
             });
         }},
        {"folder rename", [](ItemsVault &v) { return v.vault->editFolderName("1_0", "Office"); },
         Kept::pending,
         [](const auto &s) {
             return countOf(s.folders(), [](const auto &f) { return f.name() == "Office"; });
         }},
        {"deletion", [](ItemsVault &v) { return v.vault->deleteSecureCode("1_2", true); },
         Kept::pending,
         [](const auto &s) {
             return 1 - countOf(s.secureCodes(), [](const auto &c) { return c.id() == "1_2"; });
         }},
        {"move", [](ItemsVault &v) { return v.vault->moveInternetAccount("1_1", "1_5", true); },
         Kept::pending,
         [](const auto &s) {
             return countOf(s.internetAccounts(),
                            [](const auto &a) { return a.id() == "1_1" && a.parentID() == "1_5"; });
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ItemsVault v;
        // Everything written and on the server: the files as the next failure must leave them.
        await(v.vault->launchDeviceSynchroThenRefreshState());
        ASSERT_EQ(v.indicator().kind(), SyncState::Kind::success);
        const QString vaultFile = v.device.file("vault1.DATA.txt");
        const QString sharedFile = v.device.file("vault1.sharedVault1_4.txt");
        const QByteArray vaultBytes = bytesOf(vaultFile);
        const QByteArray sharedBytes = bytesOf(sharedFile);
        const qsizetype uploaded = uploads(v);
        {
            const ScopedWriteFailure outOfDescriptors(v.device.root.path(), "Too many open files");
            EXPECT_EQ(raised(row.op(v)), "LocalWriteException");
        }
        EXPECT_EQ(bytesOf(vaultFile), vaultBytes);
        EXPECT_EQ(bytesOf(sharedFile), sharedBytes);
        EXPECT_EQ(uploads(v), uploaded);
        if (row.kept == Kept::takenBack) {
            EXPECT_EQ(row.count(v.state()), 0) << "a new element whose write failed is shown";
            // The person does it again, now that writes work.
            EXPECT_EQ(raised(row.op(v)), "");
        } else {
            // Any later write keeps what waited in memory.
            await(v.vault->launchDeviceSynchroThenRefreshState());
        }
        EXPECT_EQ(v.indicator().kind(), SyncState::Kind::success);
        // What the files hold, read back.
        v.vault->lock();
        await(v.vault->authWithPassword("pa55word"));
        EXPECT_EQ(row.count(v.state()), 1);
    }
}

// Field edits only queue: saving them is what a screen waits for before it says they are done.
TEST(PersoLocalWriteFailure, QueuedEditsAreSavedOrTheSaveRaises) {
    ItemsVault v;
    await(v.vault->launchDeviceSynchroThenRefreshState());
    const QString vaultFile = v.device.file("vault1.DATA.txt");
    const QByteArray vaultBytes = bytesOf(vaultFile);
    await(v.vault->editInternetAccountName("1_1", "Renamed"));
    await(v.vault->editInternetAccountName("1_4/1_1_1", "Shared renamed"));
    {
        const ScopedWriteFailure full(v.device.root.path());
        EXPECT_EQ(raised(v.vault->saveQueuedChanges()), "LocalWriteException");
    }
    EXPECT_EQ(bytesOf(vaultFile), vaultBytes);
    await(v.vault->saveQueuedChanges());
    EXPECT_NE(bytesOf(vaultFile), vaultBytes);
    v.vault->lock();
    await(v.vault->authWithPassword("pa55word"));
    EXPECT_EQ(accountsNamed(v.state(), "Renamed"), 1);
    EXPECT_EQ(accountsNamed(v.state(), "Shared renamed"), 1);
}

// Once the change is in the vault file, a later write that fails (the one recording what the
// server accepted) leaves only this device's copy behind: the operation returns, the indicator
// shows it, and nothing is made twice, even when the program ends before the next write.
TEST(PersoLocalWriteFailure, AWriteFailingAfterTheChangeWasWrittenIsOnlyTheIndicators) {
    ItemsVault v;
    await(v.vault->launchDeviceSynchroThenRefreshState());
    const QString vaultFile = v.device.file("vault1.DATA.txt");
    const QByteArray vaultBytes = bytesOf(vaultFile);
    // The disk fills up while the server stores the upload.
    std::optional<ScopedWriteFailure> full;
    const QString root = v.device.root.path();
    v.sync.injectFault(
        "/api2/update-perso-vault-events",
        trelvane::testing::HttpFault::rewriting(
            [&full, root](trelvane::testing::HttpResponse &) { full.emplace(root); }));

    EXPECT_EQ(raised(v.vault->createInternetAccount("me", "Created", std::nullopt, "0_0", "pw",
                                                    std::nullopt, {"https://new.example"})),
              "");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(v.indicator().kind(), SyncState::Kind::failure);
    EXPECT_EQ(describe(v.indicator().error()), "LocalCopyBehindException");
    EXPECT_NE(bytesOf(vaultFile), vaultBytes) << "the account was written before the upload";
    EXPECT_EQ(accountsNamed(v.state(), "Created"), 1);

    // The program ends here: the file holds the account queued, the server holds it too.
    full.reset();
    v.vault->lock();
    await(v.vault->authWithPassword("pa55word"));
    const qsizetype uploaded = v.sync.requestLog("/api2/update-perso-vault-events").size();
    await(v.vault->launchDeviceSynchroThenRefreshState());
    EXPECT_EQ(v.indicator().kind(), SyncState::Kind::success);
    EXPECT_EQ(v.sync.requestLog("/api2/update-perso-vault-events").size(), uploaded)
        << "the queued copy was sent again";
    EXPECT_EQ(accountsNamed(v.state(), "Created"), 1);
}

} // namespace
} // namespace trelvane::items_test::local_write_failure
