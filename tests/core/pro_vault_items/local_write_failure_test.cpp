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

int accountsNamed(const RawRedEvoraContent &content, const QString &name) {
    return static_cast<int>(std::count_if(content.internetAccountList.cbegin(),
                                          content.internetAccountList.cend(),
                                          [&](const auto &a) { return a.name() == name; }));
}

class ProLocalWriteFailure : public OrganisationSuite {};

TEST_F(ProLocalWriteFailure, AnOfflineCopyThatCannotBeWrittenLosesNoChange) {
    server().setAllowedOffline(true);
    auto ann = device();
    ann->enrol(kPassword);
    ann->unlock(kPassword);
    const QString cache = ann->offlineCacheFile();
    const QByteArray copy = bytesOf(cache);
    ASSERT_FALSE(copy.isEmpty());
    {
        const ScopedWriteFailure full(ann->root.path());
        await(ann->vault->createInternetAccount(q("ann"), q("Mail"), std::nullopt, q("0_0"),
                                                q("pw"), std::nullopt,
                                                {q("https://mail.example")}));
    }
    const SyncState indicator = synchronizationState(*ann->context).value();
    ASSERT_EQ(indicator.kind(), SyncState::Kind::failure);
    EXPECT_NO_THROW(try {
        std::rethrow_exception(indicator.error());
    } catch (const LocalCopyBehindException &){});
    EXPECT_EQ(bytesOf(cache), copy);
    EXPECT_EQ(accountsNamed(serverContent(), q("Mail")), 1);
    EXPECT_EQ(accountsNamed(ann->vault->_rawRedEvoraContent(), q("Mail")), 1);

    // The next push writes the copy: opened offline, it holds the account once.
    await(ann->vault->launchRedEvoraSynchroThenRefreshState());
    EXPECT_EQ(synchronizationState(*ann->context).value().kind(), SyncState::Kind::success);
    await(ann->vault->lock());
    ann->unlockOffline(kPassword);
    EXPECT_EQ(accountsNamed(ann->vault->_rawRedEvoraContent(), q("Mail")), 1);
    EXPECT_EQ(accountsNamed(serverContent(), q("Mail")), 1);
}

} // namespace
} // namespace trelvane::pro_controller_test::local_write_failure
