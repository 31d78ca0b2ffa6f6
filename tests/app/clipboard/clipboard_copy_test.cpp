// The copy of copy buttons: where the value goes, how long it stays, what the user is told, and
// the vault preference holder.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/clipboard_copy.h"
#include "app/widgets/clipboard_button.h"
#include "testing/app/app_harness.h"
#include "testing/app/pending_operation.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "tests/app/clipboard/clipboard_fakes.h"

#include <QLayout>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::await;
using testing::ClipboardFakes;
using testing::PendingOperation;
using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;

// Index of the vault that CopyFixture makes current; the tests use other indexes (4 and 8) to show
// that a value belongs to one vault.
constexpr std::int64_t kVault = 3;

struct CopyFixture {
    CopyFixture() : fakes(app.core) {
        app.window->app().setToastSink(&toasts);
        app.window->app().setCurrentVault({false, kVault});
    }
    void storePreference(std::int64_t vault, bool on) {
        await(SecureClipboardPrefPersistor::toggleSecureClipboard(
            *LocalStorage::of(app.core).settings, static_cast<int>(vault), on));
    }
    // Reads the raw key instead of asking the persistor, so a write under another vault or key
    // name shows up as a mismatch.
    std::optional<bool> storedPreference(std::int64_t vault) {
        return await(LocalStorage::of(app.core).settings->get<bool>(SimpleStorage::buildKeyForVault(
            static_cast<int>(vault), QStringLiteral("SHOULD_USE_SECURE_CLIPBOARD"))));
    }
    // A copy button on the home page, pressed as a person would.
    void pressCopy(std::optional<QString> value, const QString &label, bool sensitive) {
        // The button is deleted after one round of events, so callers wait on the fakes and the
        // toasts, not on the button, for a copy that ends later.
        auto *button = new ClipboardButton(std::move(value), label, sensitive);
        app.home->layout()->addWidget(button);
        button->show();
        app.clickAt(button);
        QCoreApplication::processEvents();
        delete button;
    }

    AppHarness app;
    ClipboardFakes fakes;
    RecordingToastSink toasts;
};

TEST(ClipboardCopy, ASensitiveValueLivesAsLongAsTheVaultPreferenceSays) {
    // Nothing stored counts as on: both give 45 seconds, while a stored false gives 0.
    const struct {
        std::optional<bool> stored;
        qint64 seconds;
    } cases[] = {{std::nullopt, 45}, {true, 45}, {false, 0}};
    for (const auto &c : cases) {
        CopyFixture f;
        if (c.stored) {
            f.storePreference(kVault, *c.stored);
        }
        // Another vault's preference plays no part.
        f.storePreference(kVault + 1, !c.stored.value_or(true));
        // Vault 4 now holds the opposite value. With nothing stored for vault 3, value_or(true)
        // makes it false, so a lookup in the wrong vault would give 0 seconds instead of 45.
        f.pressCopy(QStringLiteral("s3cret"), QStringLiteral("Password"), true);
        TRELVANE_TRY_COMPARE(f.fakes.host->copies.size(), 1);
        EXPECT_EQ(f.fakes.host->copies[0].text, QStringLiteral("s3cret"));
        EXPECT_EQ(f.fakes.host->copies[0].secondsToLive, c.seconds);
        // Even with 0 seconds to live the value goes through the host, not the ordinary clipboard.
        EXPECT_TRUE(f.fakes.plain->texts.isEmpty());
        TRELVANE_TRY_COMPARE(f.toasts.all,
                             (QList<Toast>{{QStringLiteral("Password copied to clipboard"),
                                            NotificationType::info}}));
        EXPECT_FALSE(f.app.window->loading().isLoading());
    }
}

TEST(ClipboardCopy, AValueThatIsNotSensitiveNeverGoesThroughTheHost) {
    // Both values give the same result, since the preference only concerns sensitive copies.
    for (const bool preference : {true, false}) {
        CopyFixture f;
        f.storePreference(kVault, preference);
        f.pressCopy(QStringLiteral("https://example.com"), QStringLiteral("Url"), false);
        TRELVANE_TRY_COMPARE(f.fakes.plain->texts,
                             QStringList{QStringLiteral("https://example.com")});
        EXPECT_TRUE(f.fakes.host->copies.isEmpty());
        TRELVANE_TRY_COMPARE(f.toasts.all.size(), 1);
        EXPECT_EQ(f.toasts.all[0].text, QStringLiteral("Url copied to clipboard"));
    }
}

TEST(ClipboardCopy, NoValueCopiesNothingAndSaysNothing) {
    CopyFixture f;
    f.pressCopy(std::nullopt, QStringLiteral("Password"), true);
    // The button covered the sensitive path; this call covers the ordinary one.
    await(copyToClipboard(std::nullopt, QStringLiteral("Password"), false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.fakes.host->copies.isEmpty());
    EXPECT_TRUE(f.fakes.plain->texts.isEmpty());
    EXPECT_TRUE(f.toasts.all.isEmpty());
}

TEST(ClipboardCopy, AFailedCopyIsAnErrorToastWithTheReason) {
    CopyFixture f;
    f.fakes.host->failure = QStringLiteral("no clipboard");
    await(copyToClipboard(QStringLiteral("s3cret"), QStringLiteral("Password"), true));
    ASSERT_EQ(f.toasts.all.size(), 1);
    EXPECT_EQ(f.toasts.all[0].type, NotificationType::error);
    EXPECT_EQ(f.toasts.all[0].text,
              QStringLiteral("Could not copy content to clipboard.: An unexcepted error occured: "
                             "no clipboard"));
    // The message may quote the host's reason but not the value being copied.
    EXPECT_FALSE(f.toasts.all[0].text.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(f.app.window->loading().isLoading());
}

TEST(ShouldUseSecureClipboard, ShowsOnThenTheStoredValueAndWritesItBackOnce) {
    CopyFixture f;
    f.storePreference(kVault, false);
    ShouldUseSecureClipboard holder;
    EXPECT_EQ(holder.vaultIndex(), kVault);
    // The stored value is read asynchronously, so the check polls until the holder turns off.
    TRELVANE_TRY_VERIFY(!holder.value());
    holder.setValue(true);
    TRELVANE_TRY_COMPARE(f.storedPreference(kVault), std::optional<bool>(true));
}

// The vault is the one current when the holder was built, for the read and for the write-back:
// a read that answers after another vault was opened never lands in that other vault.
TEST(ShouldUseSecureClipboard, ALateReadStaysWithItsOwnVault) {
    CopyFixture f;
    PendingOperation<bool> read;
    QList<QPair<std::int64_t, bool>> writes;
    // The two functions replace the settings store: the read stays open until the test answers it,
    // and the write notes its vault index. Both capture locals by reference, so read and writes
    // are declared before the holder that calls them.
    SecureClipboardSetting setting{[&read](std::int64_t) { return read.run(); },
                                   [&writes](std::int64_t index, bool value) -> QCoro::Task<void> {
                                       writes.append({index, value});
                                       co_return;
                                   }};
    ShouldUseSecureClipboard holder(f.app.window->app().currentVault().index, setting);
    EXPECT_TRUE(holder.value());
    f.app.window->app().setCurrentVault({true, 8});
    // The answer arrives when vault 8 is current. The single write must carry index 3, the one
    // given to the holder at construction.
    read.succeed(false);
    EXPECT_FALSE(holder.value());
    EXPECT_EQ(writes, (QList<QPair<std::int64_t, bool>>{{kVault, false}}));
}

} // namespace
} // namespace trelvane::app
