// Its own header by folder: the text scanner then finds the class for the context of its texts.
#include "clipboard_copy.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"
#include "linux/system_clipboard.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QPointer>

namespace trelvane::app {

namespace {

QCoro::Task<bool> readSecureClipboard(CoreContext &core, std::int64_t vaultIndex) {
    co_return co_await SecureClipboardPrefPersistor::isSecureClipboardActivated(
        *LocalStorage::of(core).settings, static_cast<int>(vaultIndex));
}

QCoro::Task<void> writeSecureClipboard(CoreContext &core, std::int64_t vaultIndex, bool value) {
    co_await SecureClipboardPrefPersistor::toggleSecureClipboard(
        *LocalStorage::of(core).settings, static_cast<int>(vaultIndex), value);
}

// The decision and the copy, as one operation of the overlay: a failure to read the preference
// is a failed copy, never a copy made with a guessed decision.
QCoro::Task<void> copyWithDecision(CoreContext &core, std::int64_t vaultIndex, QString value,
                                   bool sensitive) {
    const bool autoClear = co_await readSecureClipboard(core, vaultIndex);
    // The engine leaves the ordinary clipboard to its host; the desktop one serves unless
    // another (a test's) is in place.
    if (!sensitive && !core.registry().isRegistered<PlainClipboard>()) {
        host::SystemClipboard::registerWith(core);
    }
    co_await TrelvaneCoreSecureClipboard::setClipboard(core, std::move(value), sensitive,
                                                       autoClear);
}

QCoro::Task<void> rethrowCopyFailure(std::exception_ptr failure) {
    std::rethrow_exception(failure);
    co_return;
}

// A write nobody waits for: its failure goes to the error reporter when the application runs.
QCoro::Task<void> writePreferenceQuietly(QCoro::Task<void> write) {
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (auto *app = tryGlobalAppRef()) {
            runDetached(app->core(), rethrowCopyFailure(failure));
        }
    }
}

} // namespace

QCoro::Task<void> copyToClipboard(std::optional<QString> value, QString label, bool sensitive) {
    if (!value) {
        co_return;
    }
    auto *app = tryGlobalAppRef();
    if (!app) {
        co_return;
    }
    CoreContext &core = app->core();
    const std::int64_t vaultIndex = app->currentVault().index;
    const auto outcome =
        co_await runWithLoading(copyWithDecision(core, vaultIndex, std::move(*value), sensitive));
    // The window may have gone while the copy ran: no toast then.
    if (!tryGlobalAppRef()) {
        co_return;
    }
    if (outcome.isSuccess()) {
        TrelvaneNotifications::info(label + ClipboardCopy::tr(" copied to clipboard"));
    } else {
        TrelvaneNotifications::error(
            ClipboardCopy::tr("Could not copy content to clipboard.") + QStringLiteral(": ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

SecureClipboardSetting SecureClipboardSetting::of(CoreContext &core) {
    CoreContext *context = &core;
    return {[context](std::int64_t index) { return readSecureClipboard(*context, index); },
            [context](std::int64_t index, bool value) {
                return writeSecureClipboard(*context, index, value);
            }};
}

ShouldUseSecureClipboard::ShouldUseSecureClipboard(QObject *parent)
    : ShouldUseSecureClipboard(globalAppRef().currentVault().index,
                               SecureClipboardSetting::of(globalAppRef().core()), parent) {}

ShouldUseSecureClipboard::ShouldUseSecureClipboard(std::int64_t vaultIndex,
                                                   SecureClipboardSetting setting, QObject *parent)
    : QObject(parent), m_vaultIndex(vaultIndex), m_setting(std::move(setting)) {
    load();
}

QCoro::Task<void> ShouldUseSecureClipboard::load() {
    QPointer<ShouldUseSecureClipboard> self(this);
    const std::int64_t index = m_vaultIndex;
    auto read = m_setting.read;
    bool stored = true;
    try {
        stored = co_await read(index);
    } catch (...) {
        // Unreadable: the preference stays on, the safer side.
        co_return;
    }
    if (self) {
        self->setValue(stored);
    }
}

void ShouldUseSecureClipboard::setValue(bool value) {
    writePreferenceQuietly(m_setting.write(m_vaultIndex, value));
    if (value != m_value) {
        m_value = value;
        emit changed(value);
    }
}

} // namespace trelvane::app
