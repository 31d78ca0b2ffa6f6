// The synchronisation button in the real window, over the indicator of a context, a driven
// network and a recording engine.
#include "app/features/sync/sync_button.h"
#include "app/shell/app_context.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "utils/trelvane_connectivity.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::CountingPage;
using testing::RecordingToastSink;

class DrivenNetwork : public ConnectivitySource {
  public:
    void start() override { emit connectivityChanged(ConnectivityResult::wifi); }
    void report(ConnectivityResult result) { emit connectivityChanged(result); }
};

struct SyncButtonFixture {
    SyncButtonFixture() {
        auto source = std::make_unique<DrivenNetwork>();
        network = source.get();
        connectivity = std::make_unique<TrelvaneConnectivity>([] {}, std::move(source));
        globalAppRef().setToastSink(&toasts);
    }
    ~SyncButtonFixture() {
        if (auto *app = tryGlobalAppRef()) {
            app->setToastSink(nullptr);
        }
    }

    SyncButton *makeButton() {
        SyncButtonEngine engine;
        engine.indicator = &indicator();
        engine.connectivity = connectivity.get();
        engine.launchFullSynchro = [this](const CurrentVault &vault) { launched.append(vault); };
        engine.deleteRedEvoraWithoutRevocation = [this](std::int64_t index) {
            deleted.append(index);
        };
        auto *button = new SyncButton(globalAppRef(), std::move(engine), harness.home);
        button->show();
        return button;
    }
    SynchronizationState &indicator() { return synchronizationState(harness.core); }
    static SyncState failureOf(std::exception_ptr error, std::optional<SyncVault> vault = {}) {
        return SyncState::failure(std::move(error), QStringLiteral("at test"), vault);
    }
    QStringList toastTexts() const {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            EXPECT_EQ(toast.type, NotificationType::error);
            texts.append(toast.text);
        }
        return texts;
    }

    AppHarness harness;
    RecordingToastSink toasts;
    DrivenNetwork *network = nullptr;
    std::unique_ptr<TrelvaneConnectivity> connectivity;
    QList<CurrentVault> launched;
    QList<std::int64_t> deleted;
};

TEST(SyncButton, ShowsEachStateOfTheIndicatorAndOfTheNetwork) {
    SyncButtonFixture f;
    auto *button = f.makeButton();

    // Before any synchronisation ended: syncing, turning, not pressable.
    EXPECT_EQ(button->look(), SyncButton::Look::syncing);
    EXPECT_TRUE(button->isTurning());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());

    f.indicator().setValue(SyncState::success());
    EXPECT_EQ(button->look(), SyncButton::Look::success);
    EXPECT_FALSE(button->isTurning());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Synced"));

    f.indicator().setValue(f.failureOf(std::make_exception_ptr(ServerInternalErrorException())));
    EXPECT_EQ(button->look(), SyncButton::Look::failure);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Retry synchronization"));
    EXPECT_EQ(f.toastTexts(),
              QStringList{QStringLiteral("The server encountered an internal error.")});

    // Offline while syncing: the crossed cloud, disabled, the arrows still turn underneath.
    f.indicator().setValue(SyncState::syncing());
    f.network->report(ConnectivityResult::none);
    EXPECT_EQ(button->look(), SyncButton::Look::offline);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isTurning());
    EXPECT_EQ(button->toolTip(), QStringLiteral("No network connection"));

    // A failure while offline: told, and the button stays the crossed cloud.
    f.indicator().setValue(f.failureOf(std::make_exception_ptr(std::runtime_error("boom"))));
    EXPECT_EQ(button->look(), SyncButton::Look::offline);
    EXPECT_FALSE(button->isTurning());
    EXPECT_EQ(f.toastTexts().size(), 2);
    EXPECT_EQ(f.toastTexts().last(), QStringLiteral("Synchronization error: boom"));

    f.network->report(ConnectivityResult::ethernet);
    EXPECT_EQ(button->look(), SyncButton::Look::failure);
    EXPECT_EQ(f.toastTexts().size(), 2) << "a change of the network tells no failure again";

    // Every look is painted without trouble.
    EXPECT_FALSE(button->grab().isNull());
}

TEST(SyncButton, TellsEachFailureOnceEvenAcrossScreens) {
    SyncButtonFixture f;
    auto *first = f.makeButton();
    const auto error = std::make_exception_ptr(std::runtime_error("same text"));

    // Two failures with the same error are two failures.
    f.indicator().setValue(f.failureOf(error));
    f.indicator().setValue(f.failureOf(error));
    EXPECT_EQ(f.toastTexts().size(), 2);

    // The vault screen closed and opened again: the failure already told is not told again.
    delete first;
    auto *second = f.makeButton();
    EXPECT_EQ(second->look(), SyncButton::Look::failure);
    EXPECT_EQ(f.toastTexts().size(), 2);

    // A failure recorded while no screen showed a button is told by the next one.
    delete second;
    f.indicator().setValue(f.failureOf(std::make_exception_ptr(TimeOutAPIException())));
    f.makeButton();
    EXPECT_EQ(f.toastTexts().size(), 3);
    EXPECT_EQ(f.toastTexts().last(), QStringLiteral("The server request timed out."));
}

TEST(SyncButton, APressSynchronisesTheCurrentVault) {
    SyncButtonFixture f;
    auto *button = f.makeButton();
    globalAppRef().setCurrentVault({.isPro = false, .index = 3});
    f.harness.clickAt(button);
    EXPECT_TRUE(f.launched.isEmpty()) << "not pressable while syncing";

    f.indicator().setValue(SyncState::success());
    f.harness.clickAt(button);
    globalAppRef().setCurrentVault({.isPro = true, .index = 4});
    f.indicator().setValue(f.failureOf(std::make_exception_ptr(std::runtime_error("x"))));
    f.harness.clickAt(button);
    ASSERT_EQ(f.launched.size(), 2);
    EXPECT_FALSE(f.launched[0].isPro);
    EXPECT_EQ(f.launched[0].index, 3);
    EXPECT_TRUE(f.launched[1].isPro);
    EXPECT_EQ(f.launched[1].index, 4);
}

TEST(SyncButton, ARevocationRemovesOnlyTheVaultItNames) {
    SyncButtonFixture f;
    // Two professional vaults; the first one is shown.
    globalAppRef().setCurrentVault({.isPro = true, .index = 1});
    auto *screen = new CountingPage(QStringLiteral("vaultScreen"));
    f.harness.navigator().push(screen);
    auto *button = new SyncButton(
        globalAppRef(),
        [&] {
            SyncButtonEngine engine;
            engine.indicator = &f.indicator();
            engine.connectivity = f.connectivity.get();
            engine.deleteRedEvoraWithoutRevocation = [&](std::int64_t index) {
                f.deleted.append(index);
            };
            return engine;
        }(),
        screen);
    button->show();
    const auto revoked = [] { return std::make_exception_ptr(ProDeviceRevokedException()); };

    // The other vault's operation was refused: that vault goes, the shown one stays open.
    f.indicator().setValue(f.failureOf(revoked(), SyncVault{.isPro = true, .index = 2}));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.deleted, QList<std::int64_t>{2});
    EXPECT_EQ(f.harness.navigator().current(), screen);

    // A revocation that names no vault, or a personal one, removes nothing.
    f.indicator().setValue(f.failureOf(revoked()));
    f.indicator().setValue(f.failureOf(revoked(), SyncVault{.isPro = false, .index = 1}));
    // Another error of the shown vault removes nothing either.
    f.indicator().setValue(f.failureOf(std::make_exception_ptr(ServerInternalErrorException()),
                                       SyncVault{.isPro = true, .index = 1}));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.deleted, QList<std::int64_t>{2});

    // The shown vault's revocation: back to the vault list, that vault removed, once.
    f.indicator().setValue(f.failureOf(revoked(), SyncVault{.isPro = true, .index = 1}));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.harness.navigator().current(), f.harness.home);
    EXPECT_EQ(f.deleted, (QList<std::int64_t>{2, 1}));
    f.network->report(ConnectivityResult::none);
    f.makeButton();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.deleted, (QList<std::int64_t>{2, 1}));
    // Each of the five failures was told once.
    EXPECT_EQ(f.toastTexts().size(), 5);
}

} // namespace
} // namespace trelvane::app
