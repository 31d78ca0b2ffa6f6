/*
 * Keeps one shared vault's state as an event log plus a queue of local events, in memory and in an
 * encrypted file. Either create() or initFromFile() fills the content, and a replay of log and
 * queue then derives members, owners and this vault's own index; reading these before they are set
 * throws. New events only enter the queue, so the derived lists stay as they were until the next
 * replay. Each successful write keeps a copy of what it wrote, and the checks for unwritten
 * changes compare memory with that copy.
 */
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"

#include "api/local_persistors/local_storage.h"
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_synchro_log.h"
#include "features/perso_vault/utils/event_log_members.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "utils/core_context.h"
#include "utils/text_conversions.h"

#include <algorithm>

namespace trelvane {

PersoSharedVaultOrchestrator::PersoSharedVaultOrchestrator(CoreContext &context,
                                                           std::int64_t vaultIndex, QString localId,
                                                           QString serverId, QString secretKey,
                                                           QString syncID, QString syncAuthCode,
                                                           std::int64_t currentDeviceIndex)
    : m_context(context), m_vaultIndex(vaultIndex), m_localId(std::move(localId)),
      m_serverId(std::move(serverId)), m_secretKey(std::move(secretKey)),
      m_syncID(std::move(syncID)), m_syncAuthCode(std::move(syncAuthCode)),
      m_currentDeviceIndex(currentDeviceIndex) {}

std::shared_ptr<PersoSharedVaultOrchestrator>
PersoSharedVaultOrchestrator::create(CoreContext &context, std::int64_t vaultIndex, QString syncID,
                                     QString syncAuthCode, QString localId, QString serverId,
                                     QString secretKey, std::optional<QString> name, QString myName,
                                     std::int64_t currentDeviceIndex) {
    // syncID is copied here because the creator's addition event below still needs it.
    auto vault = std::make_shared<PersoSharedVaultOrchestrator>(
        context, vaultIndex, std::move(localId), std::move(serverId), std::move(secretKey), syncID,
        std::move(syncAuthCode), currentDeviceIndex);
    vault->m_content = RawPersoSharedVaultContent::virgin();
    if (!name) {
        vault->addEvent(TrelvaneEvent::sharedVaultSetUniqueElement({}));
    }
    vault->addEvent(
        TrelvaneEvent::sharedVaultEditName({.name = name.value_or(QStringLiteral("-"))}));
    // The first addition in the log makes this member the owner when it is replayed, and index 1
    // is the base for later invitations: the next member gets 2.
    vault->addEvent(TrelvaneEvent::sharedVaultAddRecipient(
        {.idx = 1, .serverId = std::move(syncID), .name = std::move(myName)}));
    // Finds the creator by its sync id and sets the own index to 1, without which
    // nextSharedElementID() would throw.
    vault->_refreshVaultRecipientList();
    vault->m_isInitialized = true;
    return vault;
}

RawPersoSharedVaultContent &PersoSharedVaultOrchestrator::rawContent() {
    if (!m_content) {
        throw UnsetFieldError("the shared vault's content was read before it was loaded");
    }
    return *m_content;
}

const RawPersoSharedVaultContent &PersoSharedVaultOrchestrator::rawContent() const {
    // The cast only reuses the check for unset content; the other overload changes nothing itself.
    return const_cast<PersoSharedVaultOrchestrator *>(this)->rawContent();
}

void PersoSharedVaultOrchestrator::collectSecretTexts(QList<QString> &into) const {
    into.append(m_secretKey);
    // Unlike in rawContent(), unset content is no error here: a controller that was never loaded
    // still hands over its key.
    if (m_content) {
        for (const auto &[index, event] : m_content->eventList) {
            event.collectSecretTexts(into);
        }
        for (const TrelvaneEvent &event : m_content->eventQueue) {
            event.collectSecretTexts(into);
        }
    }
}

const QList<PersoSharedVaultRecipient> &PersoSharedVaultOrchestrator::recipients() const {
    if (!m_recipients) {
        throw UnsetFieldError("the shared vault's recipients were read before they were loaded");
    }
    return *m_recipients;
}

std::int64_t PersoSharedVaultOrchestrator::myRecipientIndex() const {
    if (!m_myRecipientIndex) {
        throw UnsetFieldError("this vault's recipient index in the shared vault is not known");
    }
    return *m_myRecipientIndex;
}

QCoro::Task<void> PersoSharedVaultOrchestrator::initFromFile() {
    // Kept alive until the load ends, whoever drops the controller meanwhile.
    const auto self = shared_from_this();
    const auto persistor = LocalStorage::of(m_context).persoSharedVaults;
    const std::optional<QString> text = co_await persistor->read(m_vaultIndex, m_localId);
    m_isDamaged = false;
    // From here until a file has been read in full, its content counts as unknown, so
    // holdsUnwrittenChanges() answers true.
    m_written.reset();
    if (!text) {
        m_content = RawPersoSharedVaultContent::virgin();
        // Set to an empty list so that recipients() works. The own index is not set here, so on a
        // fresh controller no element id can be drawn until a replay finds this vault's addition.
        m_recipients = QList<PersoSharedVaultRecipient>();
        m_isInitialized = true;
        co_return;
    }
    QString damage;
    QStringList readProblems;
    try {
        const DecryptionResult opened =
            TrelvaneCryptographyV2::decryptWithSecretKey(*text, safeBase64Decode(m_secretKey));
        // A wrong key shows up as a result without authentication or value, not necessarily as an
        // exception; what decoding, parsing or the replay throws is caught below.
        if (!opened.authenticationSuccess() || !opened.value()) {
            damage = QStringLiteral("it does not open with the shared vault's key");
        } else {
            m_content = RawPersoSharedVaultContent::fromJsonString(
                opened.value()->toStdString(),
                [&](const QString &problem) { readProblems.append(problem); });
            m_recipients.reset();
            _refreshVaultRecipientList();
            // Reached only after both parsing and replay succeeded, so memory and file count as
            // equal from here.
            m_written = m_content;
        }
    } catch (...) {
        // C++ allows no co_await in a catch handler, so only the text is kept here and the report
        // follows at the end.
        damage = safeCauseText(std::current_exception());
    }
    if (!damage.isEmpty()) {
        // Left out of the vault's state until its next synchronisation fetches it whole.
        m_written.reset();
        // Replaces the content even if parsing succeeded, since a throw during the replay would
        // otherwise leave it without matching member lists.
        m_content = RawPersoSharedVaultContent::virgin();
        m_recipients = QList<PersoSharedVaultRecipient>();
        m_ownerIndexes.clear();
        m_isDamaged = true;
        readProblems.append(QStringLiteral("The file of shared vault %1 of vault %2 cannot be read "
                                           "(%3); it is left out until it is fetched again")
                                .arg(m_localId)
                                .arg(m_vaultIndex)
                                .arg(damage));
    }
    // Set before the reports are awaited, so that code running during those suspensions finds the
    // controller loaded, damaged or not.
    m_isInitialized = true;
    for (const QString &problem : readProblems) {
        co_await reportVaultProblem(m_context, problem);
    }
}

QCoro::Task<void> PersoSharedVaultOrchestrator::_persistSharedVault() {
    // Refuses at once, without queueing for a turn; the second check covers a detach during that
    // wait.
    if (m_isDetached) {
        throw VaultLockedException(traceHere());
    }
    const auto self = shared_from_this();
    const std::shared_ptr<AsyncMutex> order = m_persistOrder; // outlives the guard below
    const auto turn = co_await order->lock();
    // Taken now, not at the call: a change taken back after an earlier write failed never
    // reaches the file through a later one.
    if (m_isDetached) {
        throw VaultLockedException(traceHere());
    }
    // A copy, because memory can change while the write is suspended. An event queued meanwhile is
    // missing from this copy, so holdsUnwrittenChanges() still reports it afterwards.
    RawPersoSharedVaultContent written = rawContent();
    const QString sealed = TrelvaneCryptographyV2::encryptWithSecretKey(
        QString::fromStdString(written.toJsonString()), safeBase64Decode(m_secretKey));
    const auto persistor = LocalStorage::of(m_context).persoSharedVaults;
    co_await persistor->write(m_vaultIndex, m_localId, sealed);
    // Skipped when the write throws, so m_written goes on describing the last successful read or
    // write.
    m_written = std::move(written);
}

bool PersoSharedVaultOrchestrator::holdsUnwrittenChanges() const {
    return !m_written || !(*m_written == rawContent());
}

bool PersoSharedVaultOrchestrator::takeBackUnwritten(const QList<TrelvaneEvent> &added) {
    synchro_log::WrittenEvents written;
    if (m_written) {
        // These point into m_written and are used only during the synchronous call below, so they
        // must not be kept any longer.
        written = {&m_written->eventQueue, &m_written->eventList};
    }
    return synchro_log::takeBackUnwritten(rawContent().eventQueue, added, written);
}

QList<TrelvaneEvent> PersoSharedVaultOrchestrator::allSharedVaultEvents() const {
    const RawPersoSharedVaultContent &content = rawContent();
    return vault_json::logThenQueue(content.eventList, content.eventQueue);
}

void PersoSharedVaultOrchestrator::addEvent(TrelvaneEvent event) {
    // Takes no lock and does not refresh the members: callers on a shared controller hold the
    // operation lock, and those adding member events replay afterwards.
    rawContent().eventQueue.append(std::move(event));
}

QString PersoSharedVaultOrchestrator::nextSharedElementID() {
    // Read before the counter advances, so that an unknown own index throws without using up a
    // number.
    const std::int64_t recipient = myRecipientIndex();
    RawPersoSharedVaultContent &content = rawContent();
    ++content.lastElementIndex;
    // The device index keeps two devices of one member apart when their counters meet: recipient 1
    // at counter 5 gives "1_1_5" and "1_2_5".
    return QStringLiteral("%1_%2_%3")
        .arg(recipient)
        .arg(m_currentDeviceIndex)
        .arg(content.lastElementIndex);
}

std::int64_t PersoSharedVaultOrchestrator::_nextRecipientIndex() const {
    std::optional<std::int64_t> highest;
    auto look = [&](const TrelvaneEvent &event) {
        if (const auto *added = event.as<SharedVaultRecipientAdditionEvent>()) {
            // Removals are not looked at: after additions 1, 2 and 3 and the removal of 3, the
            // highest is still 3 and the result is 4.
            highest = std::max(highest.value_or(added->idx()), added->idx());
        }
    };
    const RawPersoSharedVaultContent &content = rawContent();
    for (const auto &[index, event] : content.eventList) {
        look(event);
    }
    for (const TrelvaneEvent &event : content.eventQueue) {
        look(event);
    }
    if (!highest) {
        throw StateError("No element");
    }
    return *highest + 1;
}

void PersoSharedVaultOrchestrator::_refreshVaultRecipientList() {
    QList<PersoSharedVaultRecipient> recipients;
    QSet<std::int64_t> owners;
    bool firstAdditionSeen = false;
    auto replay = [&](const TrelvaneEvent &event) {
        if (const auto *added = event.as<SharedVaultRecipientAdditionEvent>()) {
            recipients.append(PersoSharedVaultRecipient(
                {.index = added->idx(), .name = added->name(), .serverId = added->serverId()}));
            if (added->serverId() == m_syncID) {
                // A later addition with the same sync id wins, so a vault added as 2, removed and
                // added again as 4 ends with 4. A removal does not clear the index.
                m_myRecipientIndex = added->idx();
            }
            if (!firstAdditionSeen) {
                // The creator owns the shared vault.
                firstAdditionSeen = true;
                owners.insert(added->idx());
            }
        } else if (const auto *removed = event.as<SharedVaultRecipientRemovalEvent>()) {
            // The owner set is left alone, so a removed owner's index stays in it; this relies on
            // indexes not being given out again.
            recipients.removeIf([&](const PersoSharedVaultRecipient &recipient) {
                return recipient.index() == removed->idx();
            });
        } else if (const auto *given = event.as<GiveSharedVaultOwnershipEvent>()) {
            owners.insert(given->idx());
        } else if (const auto *taken = event.as<RemoveSharedVaultOwnershipEvent>()) {
            owners.remove(taken->idx());
        }
    };
    const RawPersoSharedVaultContent &content = rawContent();
    // The log has to come first: the first addition met decides the owner, and queued events build
    // on those in the log.
    for (const auto &[index, event] : content.eventList) {
        replay(event);
    }
    for (const TrelvaneEvent &event : content.eventQueue) {
        replay(event);
    }
    m_recipients = std::move(recipients);
    m_ownerIndexes = std::move(owners);
}

// Static, with the strings taken by value, so they live in the coroutine's frame and need no
// controller; the context is a reference and must outlive the call.
QCoro::Task<void> PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(
    CoreContext &context, std::int64_t vaultIndex, QString localId, QString syncID,
    QString syncAuthCode, std::int64_t deviceIndex, QString serverId) {
    try {
        const auto persistor = LocalStorage::of(context).persoSharedVaults;
        // The file's presence marks an acknowledgement still to be made, so a repeated call after
        // a success ends here.
        if (!co_await persistor->hasFile(vaultIndex, localId)) {
            co_return;
        }
        const auto api = TrelvaneApi::of(context);
        // Acknowledged before the file is deleted: in the reverse order, a failed request would
        // leave no file and the check above would prevent another attempt.
        co_await api->acknowledgeSharedVaultRevocation(syncID, syncAuthCode, deviceIndex, serverId);
        co_await persistor->remove(vaultIndex, localId);
    } catch (...) {
        // The file stays; the next device synchronisation acknowledges again.
    }
}

} // namespace trelvane
