#pragma once
// Who can open a shared vault. A professional shared vault's recipients live on the
// organisation's server and are asked once per shared vault, then kept until they are invalidated
// (after a change of members or rights, Retry, or when the vault screen opens again); a personal
// shared vault's recipients are in the vault's own state. The credential list shows their number
// on the accesses button of every shared folder and shared item.

#include "api/pro_records.h"
#include "app/features/devices/device_records.h"
#include "app/shell/app_context.h"
#include "model/element_id.h" // sharedVaultNumberOf: the shared vault of an element id

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace trelvane::app {

using ProRecipients = QList<ProSharedVaultRecipientWithEmail>;

// The recipient lists of the professional shared vaults, one per (vault index, shared vault
// number), kept for the whole run. A newer request always wins over an older one still running.
class ProSharedVaultRecipientLists : public QObject {
    Q_OBJECT
  public:
    using Fetch = std::function<QCoro::Task<ProRecipients>(std::int64_t vaultIndex,
                                                           std::int64_t sharedVault)>;

    // The one of `core`, asking the professional vaults' controllers.
    static ProSharedVaultRecipientLists &of(CoreContext &core);

    explicit ProSharedVaultRecipientLists(Fetch fetch, QObject *parent = nullptr);
    // Tests and the gallery put their own requests in place.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    // The list as it stands; the first read starts the request.
    AsyncValue<ProRecipients> value(std::int64_t vaultIndex, std::int64_t sharedVault);
    // Why the last request failed, while the value is an error.
    std::exception_ptr error(std::int64_t vaultIndex, std::int64_t sharedVault) const;
    // Asks the server again now. A list already there stays shown until the answer replaces it;
    // after a failure (Retry) the value is loading again.
    void invalidate(std::int64_t vaultIndex, std::int64_t sharedVault);
    // Forgets every list of a vault: the next reads ask the server again.
    void forgetVault(std::int64_t vaultIndex);
    // The list once it is there; none when it failed.
    QCoro::Task<std::optional<ProRecipients>> awaitValue(std::int64_t vaultIndex,
                                                         std::int64_t sharedVault);

  signals:
    // A list arrived, failed, or is loading again.
    void changed(std::int64_t vaultIndex, std::int64_t sharedVault);

  private:
    struct Key {
        std::int64_t vaultIndex;
        std::int64_t sharedVault;
        friend bool operator==(const Key &, const Key &) = default;
        friend std::size_t qHash(const Key &key, std::size_t seed = 0) {
            return ::qHash(qMakePair(key.vaultIndex, key.sharedVault), seed);
        }
    };
    struct Entry {
        AsyncValue<ProRecipients> value;
        std::exception_ptr error;
        std::uint64_t request = 0;
    };
    void start(const Key &key);
    QCoro::Task<void> fetch(Key key, std::uint64_t request);

    Fetch m_fetch;
    std::uint64_t m_lastRequest = 0;
    QHash<Key, Entry> m_entries;
};

// The organisation's addresses that may be given access, for the text typed in the recipient
// search. Only queries of kMinimumQueryLength characters or more go to the server; a shorter one
// gives an empty list at once. Only the answer for the latest query is kept: one arriving for an
// older query (or after a Retry of the same one) is dropped. Each addition screen holds its own,
// so every opening starts with an empty query.
class RecipientCandidates : public QObject {
    Q_OBJECT
  public:
    using Search = std::function<QCoro::Task<QStringList>(QString query)>;
    static constexpr qsizetype kMinimumQueryLength = 3;

    // Asks the current professional vault's controller.
    explicit RecipientCandidates(AppContext &app, QObject *parent = nullptr);
    // Tests and the gallery put their own search in place.
    void setSearch(Search search) { m_search = std::move(search); }

    // The query as the screen last set it ("" at first).
    const QString &query() const { return m_query; }
    // Replaces the query whole and searches again; the same query again changes nothing.
    void setQuery(QString query);
    // Searches the current query again (Retry).
    void refresh();

    // The addresses in the server's order; loading while the search runs.
    const AsyncValue<QStringList> &value() const { return m_value; }
    // Why the search failed, while the value is an error.
    std::exception_ptr error() const { return m_error; }

  signals:
    void queryChanged(const QString &query);
    // The value changed: loading, an answer or a failure.
    void changed();

  private:
    void start();
    QCoro::Task<void> run(QString query, std::uint64_t generation);

    Search m_search;
    QString m_query;
    AsyncValue<QStringList> m_value{AsyncValue<QStringList>::State::data, QStringList()};
    std::exception_ptr m_error;
    std::uint64_t m_generation = 0;
};

// How many recipients the shared vault holding `elementId` has, the user included:
// - professional vault: the length of its recipient list, 1 while it loads or after it failed;
// - personal vault: 0 while the vault is locked, else its recipients in the vault's state, or 1
//   when the state does not hold that shared vault.
[[nodiscard]] int sharedVaultRecipientAmount(AppContext &app, const QString &elementId);

} // namespace trelvane::app
