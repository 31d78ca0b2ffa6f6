#include "app/features/vault/auto_lock_delay.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/app_visibility.h"

#include <QPointer>

#include <limits>

namespace trelvane::app {
namespace {

int clampedSeconds(qint64 seconds) {
    return static_cast<int>(std::clamp<qint64>(seconds, 0, std::numeric_limits<int>::max()));
}

} // namespace

AutoLockDelay::AutoLockDelay(AppContext &app, QObject *parent)
    : AutoLockDelay(
          [&app](std::int64_t index) {
              return LockDelayPersistor::getAutolockDelayInSeconds(
                  *LocalStorage::of(app.core()).settings, static_cast<int>(index));
          },
          [&app](std::int64_t index, qint64 seconds) {
              return LockDelayPersistor::setAutolockDelayInSeconds(
                  *LocalStorage::of(app.core()).settings, static_cast<int>(index), seconds);
          },
          parent) {}

AutoLockDelay::AutoLockDelay(Reader reader, Writer writer, QObject *parent)
    : QObject(parent), m_reader(std::move(reader)), m_writer(std::move(writer)) {}

void AutoLockDelay::follow(const CurrentVault &vault) {
    if (m_following && vault.isPro == m_vault.isPro && vault.index == m_vault.index) {
        return;
    }
    m_following = true;
    m_vault = vault;
    const std::uint64_t generation = ++m_generation;
    publish(kDefaultSeconds);
    read(vault.index, generation);
}

QCoro::Task<void> AutoLockDelay::read(std::int64_t vaultIndex, std::uint64_t generation) {
    QPointer<AutoLockDelay> self = this;
    qint64 seconds = kDefaultSeconds;
    try {
        seconds = co_await m_reader(vaultIndex);
    } catch (...) {
        // An unreadable setting leaves the default in place.
        co_return;
    }
    // A late answer for a vault that is no longer current must not replace the new vault's
    // value.
    if (!self || generation != m_generation) {
        co_return;
    }
    publish(clampedSeconds(seconds));
}

void AutoLockDelay::setState(int seconds) {
    seconds = std::max(0, seconds);
    // A read still running would bring back the old value afterwards.
    ++m_generation;
    auto store = [](Writer writer, std::int64_t index, qint64 value) -> QCoro::Task<void> {
        try {
            co_await writer(index, value);
        } catch (...) {
            // The value still applies to this run; the settings file reports its own failures.
        }
    };
    store(m_writer, m_vault.index, seconds);
    publish(seconds);
}

void AutoLockDelay::publish(int seconds) {
    if (seconds == m_value) {
        return;
    }
    m_value = seconds;
    emit changed(seconds);
}

AutoLockDelay &autoLockDelayProvider(AppContext &app) {
    // Kept beside the visibility, which lives exactly as long as the application context.
    QObject &owner = app.visibility();
    auto *holder = owner.findChild<AutoLockDelay *>(QString(), Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new AutoLockDelay(app, &owner);
    }
    holder->follow(app.currentVault());
    return *holder;
}

} // namespace trelvane::app
