/*
 * Answers the desktop's lock notice by locking every vault and popping the navigator to its root,
 * if the current vault's stored preference asks for it. The listener's locked signal starts
 * onHostCall as a detached task, which awaits onSessionLocked; a failure while reading the
 * preference or locking goes to the error reporter, when one is registered.
 */
#include "app/desktop/platform_session_lock.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/desktop_lock_listener.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <cstdio>

namespace trelvane::app {

PlatformSessionLock::PlatformSessionLock(CoreContext &core, QObject *parent,
                                         std::function<void()> lockAllVaults)
    : QObject(parent), m_core(core), m_lockAllVaults(std::move(lockAllVaults)) {
    if (!m_lockAllVaults) {
        // Captures the core and not this, so the copy that onSessionLocked makes stays usable
        // after the handler is destroyed.
        m_lockAllVaults = [&core] { TrelvaneCore::instance(core).lockAllVaults(); };
    }
}

QCoro::Task<void> PlatformSessionLock::onHostCall(QString method) {
    if (method == QStringLiteral("platformSessionLock")) {
        co_await onSessionLocked();
    }
}

QCoro::Task<void> PlatformSessionLock::onSessionLocked() {
    // Copies: the handler may go away while the preference is read.
    CoreContext &core = m_core;
    const auto lockAllVaults = m_lockAllVaults;
    // One plain line, for the desktop's journal; it names nothing of the vaults.
    std::fputs("desktop session locked\n", stderr);
    // Holds the exception until after the handler, since co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        // Only the current vault's preference decides, for every vault.
        const auto index = static_cast<int>(globalAppRef().currentVault().index);
        auto settings = LocalStorage::of(core).settings;
        const bool shouldLock =
            co_await LockWithSessionPersistor::getShouldAutolockWithSession(*settings, index);
        if (shouldLock) {
            lockAllVaults();
            // Looked up again because the interface may have gone during the read; the vaults are
            // locked by then either way.
            if (auto *app = tryGlobalAppRef()) {
                app->navigator().popToRoot();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An exception from the reporter is swallowed, so reporting cannot make the task itself
        // fail.
        try {
            if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
                co_await reporter->reportException(traceHere(), failure);
            }
        } catch (...) {
        }
    }
}

DesktopLockListener *addPlatformSessionLockListener(CoreContext &core, QObject *owner) {
    auto *handler = new PlatformSessionLock(core, owner);
    auto *listener = new DesktopLockListener(owner);
    // Connected before listen, so no early signal is missed. With handler as the context object,
    // the connection ends when the handler does.
    QObject::connect(listener, &DesktopLockListener::locked, handler, [&core, handler] {
        runDetached(core, handler->onHostCall(QStringLiteral("platformSessionLock")));
    });
    listener->listen();
    return listener;
}

} // namespace trelvane::app
