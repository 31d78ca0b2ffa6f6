#include "app/features/vault_list/browser_extension_requests.h"

#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/pro_vault_unlock_steps.h"
#include "app/features/vault_list/request_completion_guard.h"
#include "app/features/vault_list/vault_names.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QMetaMethod>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <variant>

namespace trelvane::app {

namespace {

void failUnfollowed(const BrowserExtensionEvent &event) {
    if (event.unlockCompleter && !event.unlockCompleter->isCompleted()) {
        event.unlockCompleter->completeWithError(
            std::make_exception_ptr(std::runtime_error("nobody carries the request out")));
    }
}

} // namespace

bool ExtensionEventStream::isFollowed() const {
    static const QMetaMethod receivedSignal =
        QMetaMethod::fromSignal(&ExtensionEventStream::received);
    return isSignalConnected(receivedSignal);
}

ExtensionEventStream &ExtensionEventStream::of(CoreContext &core) {
    if (auto stream = core.registry().tryGet<ExtensionEventStream>()) {
        return *stream;
    }
    auto stream = std::make_shared<ExtensionEventStream>();
    core.registry().registerSingleton<ExtensionEventStream>(stream);
    // Both live in the engine's registry; whichever goes first, no request reaches a dead one.
    std::weak_ptr<ExtensionEventStream> weak = stream;
    TrelvaneCoreBrowserExtension::browserExtensionEventStream(core)->listen(
        [weak](BrowserExtensionEvent received) {
            auto event = std::make_shared<BrowserExtensionEvent>(std::move(received));
            auto alive = weak.lock();
            if (alive && alive->isFollowed()) {
                emit alive->received(event);
                return;
            }
            if (!alive) {
                failUnfollowed(*event);
                return;
            }
            // The requests kept before the first listener are handed over inside of(): whoever
            // asked for the stream connects right after, within this turn of the event loop.
            // When nobody does, nobody ever would complete the handle.
            QTimer::singleShot(0, [weak, event] {
                auto later = weak.lock();
                if (later && later->isFollowed()) {
                    emit later->received(event);
                } else {
                    failUnfollowed(*event);
                }
            });
        });
    return *stream;
}

namespace {

// The requests handled so far; a newer one interrupts an older unlock still on its way (its
// handle fails), so that only the latest request's vault ends up unlocked on the vault list.
std::uint64_t g_latestRequest = 0;

VaultListOrchestrator &registryOf(AppContext &app) {
    return TrelvaneCore::instance(app.core()).vaultList();
}

QString noVaultWithId(std::int64_t index) {
    return QStringLiteral("No vault with id ") + QString::number(index);
}

// Every page above the vault list goes, with the dialogs and sheets shown over them.
void returnToVaultList(AppContext &app, Screen *vaultList) {
    app.layers().closeAll();
    app.navigator().popUntil([vaultList](Screen *page) { return page == vaultList; });
}

QCoro::Task<void> handleUnlockRequest(AppContext &app, QPointer<Screen> vaultList,
                                      std::int64_t vaultIndex, RequestCompletionGuard &handle,
                                      std::uint64_t request) {
    const std::optional<VaultDescription> description = vaultDTOWithId(registryOf(app), vaultIndex);
    if (!description) {
        handle.fail(noVaultWithId(vaultIndex));
        co_return;
    }
    auto stillWanted = [&app, vaultList, request] {
        return request == g_latestRequest && app.navigator().shows(vaultList.data());
    };
    if (!stillWanted()) {
        co_return;
    }
    const bool isPro = std::holds_alternative<RedEvoraPublicDescription>(*description);
    returnToVaultList(app, vaultList.data());
    co_await registryOf(app).lockAll();
    if (!stillWanted()) {
        co_return;
    }
    // The prompts that follow must be seen even when the window waits in the tray.
    app.window().desktop().showWindow();
    // The route stack settles after the pops before anything is shown on it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!stillWanted()) {
        co_return;
    }
    UnlockOptions options;
    bool unlocked = false;
    if (isPro) {
        options.preventForgottenPassword = true;
        std::function<bool()> goOn = stillWanted;
        unlocked = co_await unlockRedEvoraThroughChallenges(app, vaultList.data(), vaultIndex,
                                                            options, std::move(goOn));
    } else {
        unlocked = co_await unlockPersoVault(app, vaultList.data(), vaultIndex, options);
    }
    if (!unlocked || !stillWanted()) {
        co_return;
    }
    handle.complete();
    app.setCurrentVault({isPro, vaultIndex});
    const VaultScreen::Options screen{false, false};
    app.navigator().push(new VaultScreen(app, screen));
}

QCoro::Task<void> handleLockRequest(AppContext &app, QPointer<Screen> vaultList,
                                    std::int64_t vaultIndex, RequestCompletionGuard &handle) {
    const std::optional<VaultDescription> description = vaultDTOWithId(registryOf(app), vaultIndex);
    if (!description) {
        handle.fail(noVaultWithId(vaultIndex));
    } else if (std::holds_alternative<RedEvoraPublicDescription>(*description)) {
        co_await TrelvaneCore::instance(app.core()).redEvora(vaultIndex)->lock();
        handle.complete();
    } else {
        TrelvaneCore::instance(app.core()).personalVault(vaultIndex)->lock();
        handle.complete();
    }
    // Even when the vault locked was not the one on screen: that one stays unlocked.
    if (app.navigator().shows(vaultList.data())) {
        returnToVaultList(app, vaultList.data());
    }
}

} // namespace

QCoro::Task<void> handleBrowserEvent(AppContext &app, QPointer<Screen> vaultList,
                                     BrowserExtensionEvent event) {
    // Failed on every way out but success: a step that raises, the vault list going away meanwhile
    // (at once, even while a step still runs), and this frame destroyed before it ends.
    RequestCompletionGuard handle(event.unlockCompleter, vaultList.data());
    const std::uint64_t request = ++g_latestRequest;
    if (!vaultList) {
        co_return;
    }
    switch (event.kind) {
    case BrowserExtensionEvent::Kind::unlockVaultRequest:
        co_await handleUnlockRequest(app, vaultList, event.vaultIndex, handle, request);
        break;
    case BrowserExtensionEvent::Kind::lockVaultRequest:
        co_await handleLockRequest(app, vaultList, event.vaultIndex, handle);
        break;
    }
}

} // namespace trelvane::app
