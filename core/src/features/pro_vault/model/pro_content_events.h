#pragma once
// Applying vault events to professional contents (the vault's own and its shared vaults'). A
// professional vault keeps no event log: each event changes the decrypted content in place, and
// applying an event a second time changes nothing, so a queue can be applied again after a
// failed upload. Every element id an event names goes through an id map, empty except while a
// queue is replayed on newer server data, where it gives the queue's new elements fresh ids.
//
// The rules shared by both contents live here as templates over the content type; each content
// adds the kinds only it holds and says which kinds it refuses.

#include "model/password_history_entry.h"
#include "model/trelvane_event.h"
#include "model/vault_content/duplicate_id_repair.h"
#include "model/vault_content/element_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace trelvane {

// From element ids as queued creation events carry them to the ids these elements take.
using IdMap = QHash<QString, QString>;

// An event of a kind that the content may not hold. A plain error, not an engine error: the
// engine never queues such events, so meeting one is a fault, told by its fixed text.
class ForbiddenContentEventError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace pro_content {

// The fixed texts of the errors that a kind raises on the professional vault's own content and
// on a shared vault's content; nullptr where the content accepts the kind.
struct Refusal {
    const char *onProVault = nullptr;
    const char *onSharedVault = nullptr;
};

constexpr Refusal refusalOf(EventKind kind) {
    switch (kind) {
    case EventKind::createIban:
    case EventKind::deleteIban:
    case EventKind::editIbanTitle:
    case EventKind::editIbanNumber:
    case EventKind::editIbanBic:
    case EventKind::editIbanHolderName:
        return {nullptr, "No iban on a shared vault"};
    case EventKind::createCreditCard:
    case EventKind::deleteCreditCard:
    case EventKind::editCreditCardTitle:
    case EventKind::editCreditCardNumber:
    case EventKind::editCreditCardNameOnCard:
    case EventKind::editCreditCardExpiryDate:
    case EventKind::editCreditCardCvv:
    case EventKind::editCreditCardPostalCode:
        return {nullptr, "No credit card on a shared vault"};
    case EventKind::generatePasswordBackupKey:
        return {"Cannot generate password backup key on a pro vault",
                "Cannot generate password backup key on a shared vault"};
    case EventKind::addDevice:
        return {"Cannot add a device on a pro vault", "Cannot add a device on a shared vault"};
    case EventKind::updateMasterPassword:
        return {"Cannot update master password on a pro vault",
                "Cannot update master password on a shared vault"};
    case EventKind::removeDevice:
        return {"Cannot remove a device on a pro vault",
                "Cannot remove a device on a shared vault"};
    case EventKind::addTrustedContact:
    case EventKind::editTrustedContactName:
    case EventKind::confirmTrustedContact:
    case EventKind::dropTrustedContact:
    case EventKind::myDataBackup:
    case EventKind::cancelMyDataBackup:
    case EventKind::contactDataBackup:
    case EventKind::cancelContactDataBackup:
    case EventKind::myPasswordBackup:
    case EventKind::cancelMyPasswordBackup:
    case EventKind::contactPasswordBackup:
    case EventKind::cancelContactPasswordBackup:
        return {"No trusted contact on a pro vault", "No trusted contact on a shared vault"};
    case EventKind::createSharedVault:
    case EventKind::sharedVaultEditName:
    case EventKind::sharedVaultAddRecipient:
    case EventKind::sharedVaultRemoveRecipient:
    case EventKind::dropSharedVault:
        return {"No shared vault event on a pro vault", "No shared vault event on a shared vault"};
    case EventKind::giveSharedVaultOwnership:
    case EventKind::removeSharedVaultOwnership:
        return {"No PERSO shared vault event on a PRO shared vault",
                "No PERSO shared vault event on a PRO shared vault"};
    case EventKind::moveSharedVaultIntoFolder:
        return {nullptr, "Cannot move a shared vault inside a shared vault"};
    default:
        return {};
    }
}

constexpr const char *refusalOnProVault(EventKind kind) {
    return refusalOf(kind).onProVault;
}
constexpr const char *refusalOnSharedVault(EventKind kind) {
    return refusalOf(kind).onSharedVault;
}

// Kinds that change no professional content.
constexpr bool changesNothing(EventKind kind) {
    return kind == EventKind::unknownEvent || kind == EventKind::sharedVaultSetUniqueElement;
}

// Raises the refusal of `event` given by `refusal`, if any, before anything is changed.
inline void check(const TrelvaneEvent &event, const char *(*refusal)(EventKind)) {
    if (const char *text = refusal(event.kind())) {
        throw ForbiddenContentEventError(text);
    }
}

template <class Record> bool holds(const QList<Record> &list, const QString &id) {
    return std::any_of(list.cbegin(), list.cend(),
                       [&id](const Record &record) { return record.id() == id; });
}

// Create: nothing at all when an item already has the id.
template <class Record> bool create(QList<Record> &list, typename Record::Fields fields) {
    if (holds(list, fields.id)) {
        return false;
    }
    list.append(Record(std::move(fields)));
    return true;
}

// Delete: every item with the id; the others keep their order.
template <class Record> void remove(QList<Record> &list, const QString &id) {
    list.removeIf([&id](const Record &record) { return record.id() == id; });
}

// Move and edit: every item with the id gets the change; nothing else moves.
template <class Record, class Change>
void change(QList<Record> &list, const QString &id, const Change &apply) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id() == id) {
            typename Record::Fields fields = list.at(i).fields();
            apply(fields);
            list[i] = Record(std::move(fields));
        }
    }
}

// The rules of the kinds both contents hold: secure codes, internet accounts, connector
// accounts and folders. `Content::resolveId(id, map)` is the content's own id resolution.
template <class Content> class ItemRules {
  public:
    ItemRules(Content &content, const IdMap &idMap) : m_content(content), m_idMap(idMap) {}

    QString resolve(const QString &id) const { return Content::resolveId(id, m_idMap); }

    // --- secure codes
    void operator()(const SecureCodeCreationEvent &e) const {
        create(m_content.secureCodeList, SecureCodeDTO::Fields{.id = resolve(e.elId()),
                                                               .parentID = resolve(e.parentID()),
                                                               .name = e.name(),
                                                               .code = e.code(),
                                                               .note = e.note()});
    }
    void operator()(const SecureCodeDeletionEvent &e) const {
        remove(m_content.secureCodeList, resolve(e.elId()));
    }
    // --- internet accounts
    void operator()(const InternetAccountCreationEvent &e) const {
        const QString id = resolve(e.elId());
        if (create(m_content.internetAccountList,
                   InternetAccountDTO::Fields{.id = id,
                                              .parentID = resolve(e.parentID()),
                                              .name = e.name(),
                                              .urls = e.urls(),
                                              .login = e.login(),
                                              .password = e.pwd(),
                                              .note = e.note(),
                                              .totpV2 = e.totp()})) {
            m_content.passwordHistory.append(
                PasswordHistoryEntry({.elementID = id, .password = e.pwd(), .date = e.date()}));
        }
    }
    void operator()(const InternetAccountDeletionEvent &e) const {
        const QString id = resolve(e.elId());
        remove(m_content.internetAccountList, id);
        m_content.passwordHistory.removeIf(
            [&id](const PasswordHistoryEntry &entry) { return entry.elementID() == id; });
    }
    void operator()(const InternetAccountPasswordEditionEvent &e) const {
        const QString id = resolve(e.elId());
        change(m_content.internetAccountList, id, [&e](auto &f) { f.password = e.pwd(); });
        PasswordHistoryEntry entry({.elementID = id, .password = e.pwd(), .date = e.date()});
        if (!m_content.passwordHistory.contains(entry)) {
            m_content.passwordHistory.append(std::move(entry));
        }
    }
    // --- connector accounts
    void operator()(const ConnectorAccountCreationEvent &e) const {
        create(m_content.connectorAccountList,
               ConnectorAccountDTO::Fields{.id = resolve(e.elId()),
                                           .parentID = resolve(e.parentID()),
                                           .name = e.name(),
                                           .url = e.url(),
                                           .login = e.login(),
                                           .password = e.pwd(),
                                           .note = e.note(),
                                           .accountData = e.accountData()});
    }
    void operator()(const ConnectorAccountDeletionEvent &e) const {
        remove(m_content.connectorAccountList, resolve(e.elId()));
    }
    // --- folders
    void operator()(const FolderCreationEvent &e) const {
        create(m_content.folderList, FolderDTO::Fields{.id = resolve(e.elId()),
                                                       .name = e.name(),
                                                       .parentID = resolve(e.parentID()),
                                                       .isSharedVault = false});
    }
    void operator()(const FolderDeletionEvent &e) const {
        remove(m_content.folderList, resolve(e.elId()));
    }

// One field of every item with the event's element id takes the event's value.
#define TRELVANE_EDIT_RULE(Event, list, field, value)                                              \
    void operator()(const Event &e) const {                                                        \
        change(m_content.list, resolve(e.elId()), [&e](auto &f) { f.field = e.value(); });         \
    }
// Every item with the event's element id moves under the event's (resolved) parent.
#define TRELVANE_MOVE_RULE(Event, list)                                                            \
    void operator()(const Event &e) const {                                                        \
        const QString parentID = resolve(e.parentID());                                            \
        change(m_content.list, resolve(e.elId()),                                                  \
               [&parentID](auto &f) { f.parentID = parentID; });                                   \
    }

    TRELVANE_EDIT_RULE(SecureCodeNameEditionEvent, secureCodeList, name, name)
    TRELVANE_EDIT_RULE(SecureCodeCodeEditionEvent, secureCodeList, code, code)
    TRELVANE_EDIT_RULE(SecureCodeNoteEditionEvent, secureCodeList, note, note)
    TRELVANE_MOVE_RULE(SecureCodeMoveEvent, secureCodeList)
    TRELVANE_EDIT_RULE(InternetAccountNameEditionEvent, internetAccountList, name, name)
    TRELVANE_EDIT_RULE(InternetAccountLoginEditionEvent, internetAccountList, login, login)
    TRELVANE_EDIT_RULE(InternetAccountUrlsEditionEvent, internetAccountList, urls, urls)
    TRELVANE_EDIT_RULE(InternetAccountNoteEditionEvent, internetAccountList, note, note)
    TRELVANE_EDIT_RULE(InternetAccountTotpEditionEvent, internetAccountList, totpV2, totp)
    TRELVANE_MOVE_RULE(InternetAccountMoveEvent, internetAccountList)
    TRELVANE_EDIT_RULE(ConnectorAccountNameEditionEvent, connectorAccountList, name, name)
    TRELVANE_EDIT_RULE(ConnectorAccountNoteEditionEvent, connectorAccountList, note, note)
    TRELVANE_EDIT_RULE(ConnectorAccountDataEditionEvent, connectorAccountList, accountData,
                       accountData)
    TRELVANE_MOVE_RULE(ConnectorAccountMoveEvent, connectorAccountList)
    TRELVANE_EDIT_RULE(FolderEditionEvent, folderList, name, name)
    TRELVANE_MOVE_RULE(FolderMoveEvent, folderList)

  protected:
    Content &m_content;
    const IdMap &m_idMap;
};

// The repair of ids that two items share, as both contents do when read: codes first, so that
// they take the lower fresh ids, then accounts, each fresh id drawn from the content's counter.
template <class Content> void repairDuplicateIds(Content &content) {
    const auto nextId = [&content] { return content.nextElementID(); };
    content.secureCodeList = fixSameIdInSecureCodeList(content.secureCodeList, nextId);
    content.internetAccountList =
        fixSameIdInInternetAccountList(content.internetAccountList, nextId);
}

// Applies `events` in order to a copy of `content` and keeps the copy only when every event
// applied: a refused event leaves the content exactly as it was.
template <class Content>
void applyAll(Content &content, const QList<TrelvaneEvent> &events, const IdMap &idMap) {
    Content copy = content;
    for (const TrelvaneEvent &event : events) {
        copy.applyEvent(event, idMap);
    }
    content = std::move(copy);
}

// Replays a queue on newer server data whose counter is `content.*counter` = L: the k-th
// creation of the queue (from 0) takes the id L + k + 1, recorded in the id map under
// `keyOf(its element id)` before it applies, so later events that name that element follow it;
// the counter ends at L + k. All or nothing, like applyAll. Gives the id map.
template <class Content, class KeyOf>
IdMap replay(Content &content, std::int64_t Content::*counter, const QList<TrelvaneEvent> &queue,
             const KeyOf &keyOf) {
    Content copy = content;
    const std::int64_t base = copy.*counter;
    std::int64_t created = 0;
    IdMap idMap;
    for (const TrelvaneEvent &event : queue) {
        if (const auto creation = CreationEvent::of(event)) {
            ++created;
            idMap.insert(keyOf(creation->elId()), QString::number(base + created));
        }
        copy.applyEvent(event, idMap);
    }
    copy.*counter = base + created;
    content = std::move(copy);
    return idMap;
}

// The queue as it reads after a replay that gave its creations the ids of `idMap`: every element
// id the events name (`keyOf` gives the key the map knows it under) takes its new id, so that
// applying the queue again to the replayed content changes nothing and a later replay starts
// from ids that content holds. Ids the map does not know are kept as they are.
template <class KeyOf>
QList<TrelvaneEvent> rebase(const QList<TrelvaneEvent> &queue, const IdMap &idMap,
                            const KeyOf &keyOf) {
    const auto remap = [&](const QString &id) {
        const auto found = idMap.constFind(keyOf(id));
        return found == idMap.constEnd() ? id : *found;
    };
    QList<TrelvaneEvent> rebased;
    rebased.reserve(queue.size());
    for (const TrelvaneEvent &event : queue) {
        rebased.append(event.when([&remap](const auto &e) -> TrelvaneEvent {
            using E = std::decay_t<decltype(e)>;
            typename E::Fields fields = e.fields();
            if constexpr (requires { fields.elId; }) {
                fields.elId = remap(fields.elId);
            }
            if constexpr (requires { fields.parentID; }) {
                fields.parentID = remap(fields.parentID);
            }
            return TrelvaneEvent(E(std::move(fields)));
        }));
    }
    return rebased;
}

} // namespace pro_content
} // namespace trelvane

#undef TRELVANE_EDIT_RULE
#undef TRELVANE_MOVE_RULE
