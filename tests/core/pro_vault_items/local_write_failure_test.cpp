// The offline copy of a professional vault only ever holds what the organisation's server
// accepted. When it cannot be written, the change the server took is not lost: the operation
// returns (doing it again would make the change twice), the synchronisation indicator shows the
// copy lagging behind, and the next push writes it up to date.

#include "../pro_vault_controller/pro_controller_test_support.h"

#include "api/local_persistors/file_io.h"
#include "features/sync_notifier/sync_state.h"

#include <QFile>

namespace trelvane::pro_controller_test::local_write_failure {
namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// How many times a content holds a step's change.
using Count = std::function<int(const RawRedEvoraContent &)>;

template <typename List, typename Test> int countOf(const List &list, Test test) {
    return static_cast<int>(std::count_if(list.cbegin(), list.cend(), test));
}

int accountsNamed(const RawRedEvoraContent &content, const QString &name) {
    return countOf(content.internetAccountList, [&](const auto &a) { return a.name() == name; });
}

QString accountId(const RawRedEvoraContent &content, const QString &name) {
    for (const InternetAccountDTO &account : content.internetAccountList) {
        if (account.name() == name) {
            return account.id();
        }
    }
    return {};
}

class ProLocalWriteFailure : public OrganisationSuite {};

TEST_F(ProLocalWriteFailure, AnOfflineCopyThatCannotBeWrittenLosesNoChange) {
    server().setAllowedOffline(true);
    auto ann = device();
    ann->enrol(kPassword);
    ann->unlock(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    const struct Step {
        const char *name;
        std::function<QCoro::Task<void>()> op;
        Count count;
    } steps[] = {
        {"account creation",
         [&] {
             return vault.createInternetAccount(q("ann"), q("Mail"), std::nullopt, q("0_0"),
                                                q("pw"), std::nullopt, {q("https://mail.example")});
         },
         [](const auto &c) { return accountsNamed(c, q("Mail")); }},
        {"folder creation", [&] { return vault.createFolder(q("Team"), q("0_0")); },
         [](const auto &c) {
             return countOf(c.folderList, [](const auto &f) { return f.name() == q("Team"); });
         }},
        {"password edit",
         [&] {
             return vault.editInternetAccountPassword(
                 accountId(vault._rawRedEvoraContent(), q("Mail")), q("pw2"), true);
         },
         [](const auto &c) {
             return countOf(c.internetAccountList,
                            [](const auto &a) { return a.password() == q("pw2"); });
         }},
        {"deletion",
         [&] {
             return vault.deleteInternetAccount(accountId(vault._rawRedEvoraContent(), q("Mail")),
                                                true);
         },
         [](const auto &c) { return 1 - accountsNamed(c, q("Mail")); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QString cache = ann->offlineCacheFile();
        const QByteArray copy = bytesOf(cache);
        ASSERT_FALSE(copy.isEmpty());
        {
            const ScopedWriteFailure full(ann->root.path());
            EXPECT_NO_THROW(await(step.op()));
        }
        const SyncState indicator = synchronizationState(*ann->context).value();
        ASSERT_EQ(indicator.kind(), SyncState::Kind::failure);
        EXPECT_NO_THROW(try {
            std::rethrow_exception(indicator.error());
        } catch (const LocalCopyBehindException &){});
        EXPECT_EQ(bytesOf(cache), copy);
        EXPECT_EQ(step.count(serverContent()), 1);
        EXPECT_EQ(step.count(vault._rawRedEvoraContent()), 1);

        // The next push writes the copy: opened offline, it holds the change once.
        await(vault.launchRedEvoraSynchroThenRefreshState());
        EXPECT_EQ(synchronizationState(*ann->context).value().kind(), SyncState::Kind::success);
        await(vault.lock());
        ann->unlockOffline(kPassword);
        EXPECT_EQ(step.count(vault._rawRedEvoraContent()), 1);
        await(vault.lock());
        ann->unlock(kPassword);
        EXPECT_EQ(step.count(serverContent()), 1);
    }
}

} // namespace
} // namespace trelvane::pro_controller_test::local_write_failure
