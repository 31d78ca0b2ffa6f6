#include "features/perso_vault/perso_vault_synchro_log.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"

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

std::int64_t lastIndex(const EventLog &log) {
    return log.empty() ? -1 : log.rbegin()->first;
}

QList<std::int64_t> missingIndexes(const EventLog &log) {
    QList<std::int64_t> missing;
    std::int64_t expected = 0;
    for (const auto &[index, event] : log) {
        for (; expected < index; ++expected) {
            missing.append(expected);
        }
        expected = index + 1;
    }
    return missing;
}

Upload mergeThenPrepareUpload(EventLog &log, QList<TrelvaneEvent> &queue,
                              const PersoVaultEventsResponse &fetched, const QByteArray &key,
                              const std::function<void(const TrelvaneEvent &)> &dropDuplicates) {
    for (const ServerEventResponse &response : fetched.events()) {
        const DecryptionResult opened =
            TrelvaneCryptographyV2::decryptWithSecretKey(response.encryptedData(), key);
        if (!opened.authenticationSuccess() || !opened.value()) {
            // Not ours to read; reported as missing once a higher index is held.
            continue;
        }
        const std::string text = opened.value()->toStdString();
        std::optional<TrelvaneEvent> event =
            EventListSerializer::eventFromText(response.eventIndex(), text, {});
        if (!event) {
            continue;
        }
        dropDuplicates(*event);
        resolveEditionConflicts(queue, *event);
        log.insert_or_assign(response.eventIndex(), std::move(*event));
    }

    auto seal = [&](const TrelvaneEvent &event) {
        return TrelvaneCryptographyV2::encryptWithSecretKey(
            QString::fromStdString(EncryptedEvent::payloadOf(event)), key);
    };
    Upload upload;
    upload.sent = queue;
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
    for (const TrelvaneEvent &sent : upload.sent) {
        const qsizetype at = queue.indexOf(sent);
        if (at >= 0) {
            queue.removeAt(at);
        }
    }
}

} // namespace trelvane::synchro_log
