#pragma once
// The steps a personal vault and a personal shared vault share when they exchange their event log
// with the personal-sync server: merging the fetched events into the log (dropping what they make
// redundant or outdated in the queue), building the upload, applying its answer and computing
// what to report. None of them waits, so none interleaves with another operation.

#include "api/perso_sync_records.h"
#include "model/event_list_serializer.h"
#include "model/trelvane_event.h"
#include "utils/date_time.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <map>
#include <set>

namespace trelvane::synchro_log {

// Removes every queued event equal to `server`, keeping the others in order.
void dropEqualEvents(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server);

// Equality, then the personal vault's own rules: a device addition of the same device and date
// is the same addition; a connector account created with the same address, login and password is
// the same account, and the local name and note are carried over to it as editions dated `now`.
void dropPersonalDuplicates(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server,
                            const DateTime &now);

// For a server edition or move of an element, drops the queued ones of the same kind and element
// dated strictly before it: the newer change wins. Other kinds change nothing.
void resolveEditionConflicts(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server);

// Indexes of fetched events that were received but cannot be held (nested deeper than an event
// may be): they count as received, so that no device is asked to send them again. Kept in memory
// for the content they were fetched into.
using RefusedIndexes = std::set<std::int64_t>;

// The highest index of the log or of `refused`, or -1 when both are empty.
std::int64_t lastIndex(const EventLog &log, const RefusedIndexes &refused = {});
// Every index from 0 to the highest (as lastIndex) that neither the log nor `refused` holds,
// ascending.
QList<std::int64_t> missingIndexes(const EventLog &log, const RefusedIndexes &refused = {});

// The rules a fetched event applies to the queue before it is stored: equality alone (shared
// vaults), or with the personal vault's device-addition and connector-account rules; then the
// conflict rule of editions in both.
enum class DuplicateRules { equalOnly, personal };

struct Upload {
    QList<EncryptedEventQueueItem> items; // temporary id = position in `sent`
    QList<TrelvaneEvent> sent;            // the queue as it was encrypted
    QList<EncryptedEvent> resent;         // held events other devices lack

    bool isEmpty() const { return items.isEmpty() && resent.isEmpty(); }
};

// Merges a fetch, then builds the upload, without waiting in between (the queue cannot change).
// Each fetched event, in the order received, is decrypted, read and stored at its index after
// the duplicate `rules` (carried editions dated `now`) and the conflict rule have cleaned the
// queue, exactly as applying the single rules above event after event would, in time linear in
// the fetch and the queue. One that does not authenticate under `key` is skipped. One nested too
// deep joins `refused`, reported through `report` the first time only. A text of the wrong format
// or a decrypted text that is not a JSON object raises. The upload holds the whole queue and the
// requested indexes the log holds (in the server's order).
Upload mergeThenPrepareUpload(EventLog &log, QList<TrelvaneEvent> &queue,
                              const PersoVaultEventsResponse &fetched, const QByteArray &key,
                              DuplicateRules rules, const DateTime &now, RefusedIndexes &refused,
                              const ReadProblemSink &report);

// Checks that the answer names exactly the temporary ids sent (IncompleteServerUpdateException
// otherwise, nothing changed), then stores each sent event at its index and removes exactly the
// sent events from the queue; events queued meanwhile stay, in order.
void applyAnswer(EventLog &log, QList<TrelvaneEvent> &queue, const Upload &upload,
                 const std::map<std::int64_t, std::int64_t> &answer);

// After a write of the file failed: takes out of `queue` those of `added` (events an operation
// just queued) that the file does not hold, in `written` (its queue and log, or nothing when the
// file's content is not known). True when the file held them all. Linear in the sizes.
struct WrittenEvents {
    const QList<TrelvaneEvent> *queue = nullptr;
    const EventLog *log = nullptr;
};
bool takeBackUnwritten(QList<TrelvaneEvent> &queue, const QList<TrelvaneEvent> &added,
                       WrittenEvents written);

} // namespace trelvane::synchro_log
