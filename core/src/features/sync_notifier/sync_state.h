#pragma once
// The global synchronisation indicator: syncing, success, or failure with its error. Wrapped
// work (runWithSyncLoader) sets it and never raises.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace trelvane {

class SyncState {
  public:
    enum class Kind { success, syncing, failure };

    static SyncState success() { return SyncState(Kind::success, nullptr, {}); }
    static SyncState syncing() { return SyncState(Kind::syncing, nullptr, {}); }
    static SyncState failure(std::exception_ptr error, QString stackTrace) {
        return SyncState(Kind::failure, std::move(error), std::move(stackTrace));
    }

    Kind kind() const { return m_kind; }
    const std::exception_ptr &error() const { return m_error; }
    const QString &stackTrace() const { return m_stackTrace; }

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
               m_stackTrace == other.m_stackTrace;
    }
    QString toString() const;

  private:
    SyncState(Kind kind, std::exception_ptr error, QString stackTrace)
        : m_kind(kind), m_error(std::move(error)), m_stackTrace(std::move(stackTrace)) {}
    Kind m_kind;
    std::exception_ptr m_error;
    QString m_stackTrace;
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

// Runs `operation` inside the indicator: syncing, then success or failure. Never raises.
QCoro::Task<void> runWithSyncLoader(CoreContext &context,
                                    std::function<QCoro::Task<void>()> operation,
                                    QString stackTrace = {});

} // namespace trelvane
