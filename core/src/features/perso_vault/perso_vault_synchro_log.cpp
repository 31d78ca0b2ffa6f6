#include "features/perso_vault/perso_vault_synchro_log.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "model/record_fields.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace trelvane::synchro_log {

namespace {

// Removes, in place, the queued events `drop` selects; the others keep their order. Each event is
// examined once, in queue order.
template <typename Predicate> void removeQueued(QList<TrelvaneEvent> &queue, Predicate drop) {
    QList<TrelvaneEvent> kept;
    kept.reserve(queue.size());
    for (const TrelvaneEvent &queued : std::as_const(queue)) {
        if (!drop(queued)) {
            kept.append(queued);
        }
    }
    if (kept.size() != queue.size()) {
        queue = std::move(kept);
    }
}

} // namespace

void dropEqualEvents(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server) {
    removeQueued(queue, [&](const TrelvaneEvent &queued) { return queued == server; });
}

void dropPersonalDuplicates(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server,
                            const DateTime &now) {
    dropEqualEvents(queue, server);
    if (const auto *added = server.as<DeviceAdditionEvent>()) {
        removeQueued(queue, [&](const TrelvaneEvent &queued) {
            const auto *local = queued.as<DeviceAdditionEvent>();
            return local && local->deviceIndex() == added->deviceIndex() &&
                   local->date() == added->date();
        });
    } else if (const auto *created = server.as<ConnectorAccountCreationEvent>()) {
        QList<TrelvaneEvent> carried;
        removeQueued(queue, [&](const TrelvaneEvent &queued) {
            const auto *local = queued.as<ConnectorAccountCreationEvent>();
            if (!local || local->url() != created->url() || local->login() != created->login() ||
                local->pwd() != created->pwd()) {
                return false;
            }
            if (local->name() != created->name()) {
                carried.append(TrelvaneEvent::editConnectorAccountName(
                    {.elId = created->elId(), .name = local->name(), .date = now}));
            }
            if (local->note() != created->note()) {
                carried.append(TrelvaneEvent::editConnectorAccountNote(
                    {.elId = created->elId(), .note = local->note(), .date = now}));
            }
            return true;
        });
        queue.append(carried);
    }
}

void resolveEditionConflicts(QList<TrelvaneEvent> &queue, const TrelvaneEvent &server) {
    // The edition kinds are exactly the element editions and moves that follow the rule.
    const std::optional<EditionEvent> edition = EditionEvent::of(server);
    if (!edition) {
        return;
    }
    removeQueued(queue, [&](const TrelvaneEvent &queued) {
        if (queued.kind() != server.kind()) {
            return false;
        }
        const std::optional<EditionEvent> local = EditionEvent::of(queued);
        return local && local->elId() == edition->elId() && local->date().isBefore(edition->date());
    });
}

std::int64_t lastIndex(const EventLog &log, const RefusedIndexes &refused) {
    const std::int64_t held = log.empty() ? -1 : log.rbegin()->first;
    return refused.empty() ? held : std::max(held, *refused.rbegin());
}

QList<std::int64_t> missingIndexes(const EventLog &log, const RefusedIndexes &refused) {
    QList<std::int64_t> missing;
    std::int64_t expected = 0;
    auto received = [&](std::int64_t index) {
        for (; expected < index; ++expected) {
            missing.append(expected);
        }
        expected = std::max(expected, index + 1);
    };
    // Both ascending: walked together, so the gaps come out in order.
    auto held = log.cbegin();
    auto counted = refused.cbegin();
    while (held != log.cend() || counted != refused.cend()) {
        if (counted == refused.cend() || (held != log.cend() && held->first < *counted)) {
            received((held++)->first);
        } else {
            received(*counted++);
        }
    }
    return missing;
}

namespace {

// The queue during a merge, indexed once so that each fetched event finds what it removes
// without going through the whole queue. Events are only ever removed (marked dead) or appended,
// so positions keep the queue's order; the queue is rebuilt once at the end.
class IndexedQueue {
  public:
    explicit IndexedQueue(QList<TrelvaneEvent> &queue) : m_queue(queue) {
        m_events.reserve(static_cast<std::size_t>(queue.size()));
        for (const TrelvaneEvent &event : std::as_const(queue)) {
            add(event);
        }
    }

    // Equality, then the personal rules when asked, then the conflict rule.
    void apply(const TrelvaneEvent &server, DuplicateRules rules, const DateTime &now) {
        dropEqual(server);
        if (rules == DuplicateRules::personal) {
            if (const auto *added = server.as<DeviceAdditionEvent>()) {
                dropAll(m_additions, AdditionKey{added->deviceIndex(), added->date()});
            } else if (const auto *created = server.as<ConnectorAccountCreationEvent>()) {
                carryOverConnectorAccounts(*created, now);
            }
        }
        resolveConflicts(server);
    }

    // Writes the survivors back, in order, when anything changed.
    void finish() {
        if (!m_changed) {
            return;
        }
        QList<TrelvaneEvent> kept;
        kept.reserve(static_cast<qsizetype>(m_events.size()));
        for (std::size_t at = 0; at < m_events.size(); ++at) {
            if (m_alive[at]) {
                kept.append(std::move(m_events[at]));
            }
        }
        m_queue = std::move(kept);
    }

  private:
    struct AdditionKey {
        std::int64_t deviceIndex;
        DateTime date; // the same instant and the same local/UTC flag
        bool operator==(const AdditionKey &) const = default;
    };
    struct ConnectorKey {
        QString url;
        QString login;
        QString pwd;
        bool operator==(const ConnectorKey &) const = default;
    };
    struct EditionKey {
        EventKind kind;
        QString elId;
        bool operator==(const EditionKey &) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const AdditionKey &k) const {
            return fields::combine(std::hash<std::int64_t>{}(k.deviceIndex), k.date.hash());
        }
        std::size_t operator()(const ConnectorKey &k) const {
            return fields::combine(fields::combine(qHash(k.url), qHash(k.login)), qHash(k.pwd));
        }
        std::size_t operator()(const EditionKey &k) const {
            return fields::combine(static_cast<std::size_t>(k.kind), qHash(k.elId));
        }
    };
    using Positions = std::vector<std::size_t>; // ascending

    void add(TrelvaneEvent event) {
        const std::size_t at = m_events.size();
        m_byHash[event.hash()].push_back(at);
        if (const auto *added = event.as<DeviceAdditionEvent>()) {
            m_additions[AdditionKey{added->deviceIndex(), added->date()}].push_back(at);
        } else if (const auto *created = event.as<ConnectorAccountCreationEvent>()) {
            m_connectors[ConnectorKey{created->url(), created->login(), created->pwd()}].push_back(
                at);
        } else if (const std::optional<EditionEvent> edition = EditionEvent::of(event)) {
            m_editions[EditionKey{event.kind(), edition->elId()}].emplace(
                edition->date().microsecondsSinceEpoch(), at);
        }
        m_events.push_back(std::move(event));
        m_alive.push_back(true);
    }

    void kill(std::size_t at) {
        m_alive[at] = false;
        m_changed = true;
    }

    void dropEqual(const TrelvaneEvent &server) {
        const auto bucket = m_byHash.find(server.hash());
        if (bucket == m_byHash.end()) {
            return;
        }
        // Survivors are events of the same hash that differ: they stay for later lookups.
        Positions kept;
        for (const std::size_t at : bucket->second) {
            if (!m_alive[at]) {
                continue;
            }
            if (m_events[at] == server) {
                kill(at);
            } else {
                kept.push_back(at);
            }
        }
        if (kept.empty()) {
            m_byHash.erase(bucket);
        } else {
            bucket->second = std::move(kept);
        }
    }

    template <class Map, class Key> void dropAll(Map &map, const Key &key) {
        const auto bucket = map.find(key);
        if (bucket == map.end()) {
            return;
        }
        for (const std::size_t at : bucket->second) {
            if (m_alive[at]) {
                kill(at);
            }
        }
        map.erase(bucket);
    }

    // The same account created here and on the server: the local creation goes, and the local
    // name and note live on as editions of the server's account, appended after the scan.
    void carryOverConnectorAccounts(const ConnectorAccountCreationEvent &created,
                                    const DateTime &now) {
        const auto bucket =
            m_connectors.find(ConnectorKey{created.url(), created.login(), created.pwd()});
        if (bucket == m_connectors.end()) {
            return;
        }
        QList<TrelvaneEvent> carried;
        for (const std::size_t at : bucket->second) {
            if (!m_alive[at]) {
                continue;
            }
            const auto *local = m_events[at].as<ConnectorAccountCreationEvent>();
            if (local->name() != created.name()) {
                carried.append(TrelvaneEvent::editConnectorAccountName(
                    {.elId = created.elId(), .name = local->name(), .date = now}));
            }
            if (local->note() != created.note()) {
                carried.append(TrelvaneEvent::editConnectorAccountNote(
                    {.elId = created.elId(), .note = local->note(), .date = now}));
            }
            kill(at);
        }
        m_connectors.erase(bucket);
        for (TrelvaneEvent &event : carried) {
            add(std::move(event));
            m_changed = true;
        }
    }

    // Queued editions of the same kind and element dated strictly before the server's go.
    void resolveConflicts(const TrelvaneEvent &server) {
        const std::optional<EditionEvent> edition = EditionEvent::of(server);
        if (!edition) {
            return;
        }
        const auto bucket = m_editions.find(EditionKey{server.kind(), edition->elId()});
        if (bucket == m_editions.end()) {
            return;
        }
        auto &byDate = bucket->second;
        const auto end = byDate.lower_bound(edition->date().microsecondsSinceEpoch());
        for (auto it = byDate.begin(); it != end; ++it) {
            if (m_alive[it->second]) {
                kill(it->second);
            }
        }
        byDate.erase(byDate.begin(), end);
        if (byDate.empty()) {
            m_editions.erase(bucket);
        }
    }

    QList<TrelvaneEvent> &m_queue;
    std::vector<TrelvaneEvent> m_events;
    std::vector<bool> m_alive;
    bool m_changed = false;
    std::unordered_map<std::size_t, Positions> m_byHash;
    std::unordered_map<AdditionKey, Positions, KeyHash> m_additions;
    std::unordered_map<ConnectorKey, Positions, KeyHash> m_connectors;
    // Microseconds since the epoch -> position.
    std::unordered_map<EditionKey, std::multimap<std::int64_t, std::size_t>, KeyHash> m_editions;
};

} // namespace

Upload mergeThenPrepareUpload(EventLog &log, QList<TrelvaneEvent> &queue,
                              const PersoVaultEventsResponse &fetched, const QByteArray &key,
                              DuplicateRules rules, const DateTime &now, RefusedIndexes &refused,
                              const ReadProblemSink &report) {
    // One guarded copy of the key for the whole run, made when first needed: a key that is not
    // one fails only where it is used.
    std::optional<HeldSecretKey> held;
    const auto heldKey = [&]() -> const HeldSecretKey & {
        if (!held) {
            held.emplace(key);
        }
        return *held;
    };
    if (!fetched.events().isEmpty()) {
        IndexedQueue indexed(queue);
        for (const ServerEventResponse &response : fetched.events()) {
            const DecryptionResult opened =
                TrelvaneCryptographyV2::decryptWithSecretKey(response.encryptedData(), heldKey());
            if (!opened.authenticationSuccess() || !opened.value()) {
                // Not ours to read; reported as missing once a higher index is held.
                continue;
            }
            const std::int64_t index = response.eventIndex();
            const std::string text = opened.value()->toStdString();
            const bool known = refused.contains(index);
            std::optional<TrelvaneEvent> event =
                EventListSerializer::eventFromText(index, text, known ? ReadProblemSink() : report);
            if (!event) {
                // Received, though it cannot be held: asking for it again would bring it back
                // from every device that has it, at every synchronisation.
                refused.insert(index);
                continue;
            }
            refused.erase(index);
            indexed.apply(*event, rules, now);
            log.insert_or_assign(index, std::move(*event));
        }
        indexed.finish();
    }

    auto seal = [&](const TrelvaneEvent &event) {
        return TrelvaneCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(EncryptedEvent::payloadOf(event)), heldKey());
    };
    Upload upload;
    upload.sent = queue;
    upload.items.reserve(queue.size());
    for (qsizetype j = 0; j < queue.size(); ++j) {
        upload.items.append(EncryptedEventQueueItem(j, seal(queue[j])));
    }
    for (const std::int64_t index : fetched.otherDevicesMissingEventIndices()) {
        const auto held = log.find(index);
        if (held != log.end()) {
            upload.resent.append(
                EncryptedEvent({.eventIndex = index, .encryptedData = seal(held->second)}));
        }
    }
    return upload;
}

void applyAnswer(EventLog &log, QList<TrelvaneEvent> &queue, const Upload &upload,
                 const std::map<std::int64_t, std::int64_t> &answer) {
    // The answer must account for each event sent, under the id it was sent with: anything else
    // would store events at indexes nobody vouched for, or lose one.
    bool exact = answer.size() == static_cast<std::size_t>(upload.sent.size());
    for (std::int64_t id = 0; exact && id < upload.sent.size(); ++id) {
        exact = answer.contains(id);
    }
    if (!exact) {
        throw IncompleteServerUpdateException(traceHere());
    }
    for (const auto &[tempId, index] : answer) {
        log.insert_or_assign(index, upload.sent[static_cast<qsizetype>(tempId)]);
    }
    // The sent events are the head of the queue as it was; later events were appended after them.
    const qsizetype sent = upload.sent.size();
    bool head = queue.size() >= sent;
    for (qsizetype j = 0; head && j < sent; ++j) {
        head = queue.at(j) == upload.sent.at(j);
    }
    if (head) {
        queue.remove(0, sent);
        return;
    }
    // The queue changed otherwise meanwhile: each sent event is looked for.
    for (const TrelvaneEvent &event : upload.sent) {
        const qsizetype at = queue.indexOf(event);
        if (at >= 0) {
            queue.removeAt(at);
        }
    }
}

bool takeBackUnwritten(QList<TrelvaneEvent> &queue, const QList<TrelvaneEvent> &added,
                       WrittenEvents written) {
    // How many of each event the file holds, and then how many of each are to leave the queue.
    std::unordered_map<TrelvaneEvent, qsizetype> inFile;
    if (written.queue) {
        for (const TrelvaneEvent &event : *written.queue) {
            ++inFile[event];
        }
    }
    if (written.log) {
        for (const auto &[index, event] : *written.log) {
            ++inFile[event];
        }
    }
    std::unordered_map<TrelvaneEvent, qsizetype> toTakeBack;
    for (const TrelvaneEvent &event : added) {
        const auto held = inFile.find(event);
        if (held != inFile.end() && held->second > 0) {
            --held->second;
        } else {
            ++toTakeBack[event];
        }
    }
    if (toTakeBack.empty()) {
        return true;
    }
    // The operation's events are the newest of their value: taken from the end.
    QList<TrelvaneEvent> kept;
    kept.reserve(queue.size());
    for (auto it = queue.crbegin(); it != queue.crend(); ++it) {
        const auto taken = toTakeBack.find(*it);
        if (taken != toTakeBack.end() && taken->second > 0) {
            --taken->second;
            continue;
        }
        kept.append(*it);
    }
    std::reverse(kept.begin(), kept.end());
    queue = std::move(kept);
    return false;
}

} // namespace trelvane::synchro_log
