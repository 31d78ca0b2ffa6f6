#pragma once
// The auto-lock delay of the current vault, in seconds: 1800 until the stored value of the
// current vault has been read. One holder for the whole run; it starts again whenever the
// current vault changes, and an answer that comes back for a vault that is no longer current is
// dropped.

#include "app/shell/app_context.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trelvane::app {

class AutoLockDelay : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDefaultSeconds = 1800;

    using Reader = std::function<QCoro::Task<qint64>(std::int64_t vaultIndex)>;
    using Writer = std::function<QCoro::Task<void>(std::int64_t vaultIndex, qint64 seconds)>;

    // Reads and writes the vault's setting in `app`'s storage.
    explicit AutoLockDelay(AppContext &app, QObject *parent = nullptr);
    // Reads and writes through the given functions (tests).
    AutoLockDelay(Reader reader, Writer writer, QObject *parent = nullptr);

    int value() const { return m_value; }

    // Starts again for `vault` when it is not the vault the holder follows: the value becomes
    // 1800 and the stored value is read.
    void follow(const CurrentVault &vault);
    // Stores `seconds` for the followed vault (not awaited) and publishes it.
    void setState(int seconds);

  signals:
    void changed(int seconds);

  private:
    QCoro::Task<void> read(std::int64_t vaultIndex, std::uint64_t generation);
    void publish(int seconds);

    Reader m_reader;
    Writer m_writer;
    bool m_following = false;
    CurrentVault m_vault;
    int m_value = kDefaultSeconds;
    // Counts the rebuilds; a read answers only for the rebuild that started it.
    std::uint64_t m_generation = 0;
};

// The application's holder, made at its first use, following the current vault.
AutoLockDelay &autoLockDelayProvider(AppContext &app);

} // namespace trelvane::app
