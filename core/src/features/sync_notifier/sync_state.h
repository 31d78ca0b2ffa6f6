#pragma once
// The global synchronisation indicator: syncing, success, or failure with its error. Wrapped
// work (runWithSyncLoader) sets it and raises nothing but a failed local write.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace trelvane {

// The vault an operation recorded in the indicator belongs to, so that a reaction to its failure
// (a revoked device) reaches that vault and no other.
struct SyncVault {
    bool isPro = false;
    std::int64_t index = -1;
    bool operator==(const SyncVault &) const = default;
};

class SyncState {
  public:
    enum class Kind { success, syncing, failure };

    static SyncState success() { return SyncState(Kind::success, nullptr, {}); }
    static SyncState syncing() { return SyncState(Kind::syncing, nullptr, {}); }
    // Every failure made is a new one: two failures never compare equal, even with the same error.
    static SyncState failure(std::exception_ptr error, QString stackTrace,
                             std::optional<SyncVault> vault = std::nullopt) {
        SyncState state(Kind::failure, std::move(error), std::move(stackTrace));
        state.m_vault = vault;
        state.m_serial = nextFailureSerial();
        return state;
    }

    Kind kind() const { return m_kind; }
    const std::exception_ptr &error() const { return m_error; }
    const QString &stackTrace() const { return m_stackTrace; }
    // The vault whose operation failed, when it was told.
    const std::optional<SyncVault> &vault() const { return m_vault; }
    // Tells failures apart: 0 for success and syncing, unique for each failure.
    std::uint64_t serial() const { return m_serial; }

    template <typename R>
    R when(const std::function<R()> &onSuccess, const std::function<R()> &onSyncing,
           const std::function<R(const std::exception_ptr &, const QString &)> &onFailure) const {
        switch (m_kind) {
        case Kind::success:
            return onSuccess();
        case Kind::syncing:
            return onSyncing();
        case Kind::failure:
            break;
        }
        return onFailure(m_error, m_stackTrace);
    }
    // Partial dispatch: a missing callback gives no result.
    template <typename R>
    std::optional<R> maybeWhen(
        const std::function<R()> &onSuccess = {}, const std::function<R()> &onSyncing = {},
        const std::function<R(const std::exception_ptr &, const QString &)> &onFailure = {}) const {
        if (m_kind == Kind::success && onSuccess) {
            return onSuccess();
        }
        if (m_kind == Kind::syncing && onSyncing) {
            return onSyncing();
        }
        if (m_kind == Kind::failure && onFailure) {
            return onFailure(m_error, m_stackTrace);
        }
        return std::nullopt;
    }

    bool operator==(const SyncState &other) const {
        return m_kind == other.m_kind && m_error == other.m_error &&
               m_stackTrace == other.m_stackTrace && m_vault == other.m_vault &&
               m_serial == other.m_serial;
    }
    QString toString() const;

  private:
    SyncState(Kind kind, std::exception_ptr error, QString stackTrace)
        : m_kind(kind), m_error(std::move(error)), m_stackTrace(std::move(stackTrace)) {}
    static std::uint64_t nextFailureSerial();
    Kind m_kind;
    std::exception_ptr m_error;
    QString m_stackTrace;
    std::optional<SyncVault> m_vault;
    std::uint64_t m_serial = 0;
};

// The observable holder; one per CoreContext. Starts as syncing. Setting an equal value notifies
// nobody.
class SynchronizationState : public QObject {
    Q_OBJECT
  public:
    explicit SynchronizationState(QObject *parent = nullptr) : QObject(parent) {}
    const SyncState &value() const { return m_value; }
    void setValue(const SyncState &value);

  signals:
    void changed(const trelvane::SyncState &value);

  private:
    SyncState m_value = SyncState::syncing();
};

class CoreContext;
// The context's indicator, created on first use.
SynchronizationState &synchronizationState(CoreContext &context);

// Whether the indicator passes `failure` on to the caller: a LocalWriteException, which means
// the operation's change could not be written to this device, but not a LocalCopyBehindException.
bool failureReachesCaller(const std::exception_ptr &failure);

// The failure to raise once the operation's change is kept (in this device's file, or by the
// organisation's server): a LocalWriteException becomes a LocalCopyBehindException, which the
// indicator records without raising; any other failure is returned unchanged.
std::exception_ptr keptChangeFailure(const std::exception_ptr &failure);

// Runs `operation` inside the indicator: syncing, then success or failure (naming `vault` when
// given). Raises only what failureReachesCaller lets through, once the indicator has recorded it:
// an operation is never reported done when its change is not written.
QCoro::Task<void> runWithSyncLoader(CoreContext &context,
                                    std::function<QCoro::Task<void>()> operation,
                                    QString stackTrace = {},
                                    std::optional<SyncVault> vault = std::nullopt);

} // namespace trelvane
