// Creations and field edits of the items and folders of a personal vault, in the vault itself or
// in one of its shared vaults.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_synchro_log.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "utils/text_conversions.h"

namespace trelvane {

// --- routing and queueing ------------------------------------------------------------------

void PersoVaultOrchestrator::_checkLock() const {
    // Both are needed: an unlocked state to show and the raw content that events are queued into.
    if (m_value.isLocked() || !m_rawContent) {
        throw VaultLockedException(traceHere());
    }
}

// Returns a shared pointer of its own, so a caller that waits keeps the shared vault's controller
// alive even if the map drops it meanwhile.
std::shared_ptr<PersoSharedVaultOrchestrator>
PersoVaultOrchestrator::_sharedVaultOrThrow(const QString &localId) const {
    const auto *shared = m_sharedVaultOrchestrators.find(localId);
    if (!shared) {
        throw StateError("No shared vault " + localId.toStdString() + " in this vault");
    }
    return *shared;
}

// The id is drawn and its event queued under one hold of the operation lock, with no wait between
// them, so another operation taking that lock cannot come between the two.
QCoro::Task<QString>
PersoVaultOrchestrator::_queueNewPersonalElement(std::function<TrelvaneEvent(QString)> build) {
    const OperationGuard guard = co_await acquireOperationLock();
    PersoVaultOrchestrator &vault = guard.session().check();
    QString id = vault._nextElementID();
    vault._queueEvent(build(id));
    co_return id;
}

// Queues and nothing more. The guard ends with this coroutine, so the lock is free again when a
// caller goes on to launch a synchronisation, as _sendRouted and revokeDevice do.
QCoro::Task<void> PersoVaultOrchestrator::_queuePersonalEvent(TrelvaneEvent event) {
    const OperationGuard guard = co_await acquireOperationLock();
    guard.session().check()._queueEvent(std::move(event));
}

// The shared-vault counterpart of _queueNewPersonalElement and _synchroniseNewElements together:
// the shared vault picks the id, the event is queued there, and on request the shared vault is
// synchronised. Without synchronisation the id comes back while the event is still waiting in the
// queue.
QCoro::Task<QString> PersoVaultOrchestrator::_sendNewSharedElement(
    QString localId, std::function<TrelvaneEvent(QString)> build, bool synchronise) {
    const Session session = unlockedSession();
    const auto shared = _sharedVaultOrThrow(localId);
    // The builder is handed away to queueNewElement, but the event it makes is needed again if the
    // write fails. The wrapper leaves a copy in this list, which both sides hold.
    auto queued = std::make_shared<QList<TrelvaneEvent>>();
    auto recorded = [build = std::move(build), queued](QString id) {
        TrelvaneEvent created = build(std::move(id));
        queued->append(created);
        return created;
    };
    QString id = co_await shared->queueNewElement(std::move(recorded));
    // The vault may have been locked during the wait, so the session is checked before going on.
    session.check();
    if (!synchronise) {
        co_return id;
    }
    std::optional<LocalWriteException> notWritten;
    try {
        co_await shared->synchronizeSharedVault();
    } catch (const LocalCopyBehindException &) {
        // Passed on as it is, ahead of the handler for LocalWriteException, so no take-back is
        // tried for it.
        throw;
    } catch (const LocalWriteException &failure) {
        // Kept for after the try block, where the result of the take-back decides which exception
        // leaves.
        notWritten = failure;
    }
    if (notWritten) {
        // As for the personal vault: a new element whose write failed is taken back.
        if (shared->takeBackUnwritten(*queued)) {
            throw LocalCopyBehindException(*notWritten);
        }
        throw LocalWriteException(*notWritten);
    }
    session.check();
    co_return id;
}

// Sends one event to the place its element lives in. The builder gets the id as that place knows
// it: the inner id for an element of a shared vault, the id unchanged for a personal one. The
// caller therefore builds its event from the argument, not from the id it started with.
QCoro::Task<void> PersoVaultOrchestrator::_sendRouted(QString id,
                                                      std::function<TrelvaneEvent(QString)> build,
                                                      bool synchronise) {
    const Session session = unlockedSession();
    if (ElementIDX::isShared(id)) {
        TrelvaneEvent event = build(inSharedVault(id));
        co_await _applySharedEvent(ElementIDX::parentSharedVaultID(id), std::move(event),
                                   synchronise);
        co_return;
    }
    TrelvaneEvent event = build(id);
    co_await _queuePersonalEvent(std::move(event));
    // Comes after _queuePersonalEvent has finished, so the event is already in the queue this run
    // works from.
    if (synchronise) {
        co_await session.check()._launchDeviceSynchro();
    }
}

// The common end of the field edits. With withSync false the event is sent on its way without a
// synchronisation, and the state is not rebuilt here; a caller that needs either must see to it.
QCoro::Task<void> PersoVaultOrchestrator::_edit(QString id,
                                                std::function<TrelvaneEvent(QString)> build,
                                                bool withSync) {
    const Session session = unlockedSession();
    co_await _sendRouted(std::move(id), std::move(build), withSync);
    // Reached when the send and its synchronisation went through; if they throw, this rebuild is
    // skipped.
    if (withSync) {
        session.check()._rebuildFullState();
    }
}

// Compares against what was last written locally: the queue and the event list of m_written. When
// nothing has been written yet, `written` keeps its default value. The live queue is handed over
// as the one to take the events from.
bool PersoVaultOrchestrator::_takeBackUnwritten(const QList<TrelvaneEvent> &added) {
    synchro_log::WrittenEvents written;
    if (m_written) {
        written = {&m_written->content->eventQueue, &m_written->content->eventList};
    }
    return synchro_log::takeBackUnwritten(content().eventQueue, added, written);
}

// Expects the events of `added` to be queued already. Session and list are taken by value, so they
// stay valid in this coroutine across the wait, whatever the caller does with its own.
QCoro::Task<void> PersoVaultOrchestrator::_synchroniseNewElements(Session session,
                                                                  QList<TrelvaneEvent> added) {
    std::optional<LocalWriteException> notWritten;
    try {
        co_await session.check()._launchDeviceSynchro();
    } catch (const LocalCopyBehindException &) {
        // Leaves untouched; the take-back below is for a plain write failure.
        throw;
    } catch (const LocalWriteException &failure) {
        notWritten = failure;
    }
    if (!notWritten) {
        co_return;
    }
    // No wait since the write failed: no other write has taken the content meanwhile.
    if (session.isCurrent() && session.check()._takeBackUnwritten(added)) {
        throw LocalCopyBehindException(*notWritten);
    }
    throw LocalWriteException(*notWritten);
}

// --- creations -----------------------------------------------------------------------------

QCoro::Task<void>
PersoVaultOrchestrator::_createIn(QString parentID,
                                  std::function<TrelvaneEvent(QString, QString)> build) {
    // Checked before the loader starts, so a locked vault fails at once without showing any
    // synchronisation.
    _checkLock();
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. `work`
    // and the `send` lambdas are therefore named locals that live until their co_await ends; a
    // temporary that died earlier would leave the captures dangling.
    auto work = [this, parentID, build]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        if (ElementIDX::isShared(parentID)) {
            const QString localId = ElementIDX::parentSharedVaultID(parentID);
            _sharedVaultOrThrow(localId); // none: nothing queued, no rebuild
            // Events of a shared vault name their parent by its inner id, so the prefix of the
            // shared vault is taken off before the builder sees it.
            const QString parent = inSharedVault(parentID);
            auto event = [build, parent](QString id) { return build(std::move(id), parent); };
            auto send = [this, localId, event]() -> QCoro::Task<void> {
                co_await _sendNewSharedElement(localId, event, true);
            };
            co_await _withRebuild(session, true, send);
            co_return;
        }
        // Filled by `event` while the element is being queued and read by `send` afterwards; the
        // shared pointer lets both lambdas, and their copies, see one list.
        auto queued = std::make_shared<QList<TrelvaneEvent>>();
        auto event = [build, parentID, queued](QString id) {
            TrelvaneEvent created = build(std::move(id), parentID);
            queued->append(created);
            return created;
        };
        auto send = [session, event, queued]() -> QCoro::Task<void> {
            // The order matters: the list is empty until the element has been queued, and the
            // second call copies it to know what to take back if the write fails.
            co_await session.check()._queueNewPersonalElement(event);
            co_await session.check()._synchroniseNewElements(session, *queued);
        };
        co_await _withRebuild(session, true, send);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// Lends the two-argument path of _createIn to items without a choice of folder, so cards, IBANs
// and connector accounts get the same loader, synchronisation and take-back as the rest.
QCoro::Task<void>
PersoVaultOrchestrator::_createPersonal(std::function<TrelvaneEvent(QString)> build) {
    // No parent id holds "/": the personal path.
    auto withoutParent = [build](QString id, QString) { return build(std::move(id)); };
    co_await _createIn(QString(), withoutParent);
}

QCoro::Task<void> PersoVaultOrchestrator::createFolder(QString name, QString parentID) {
    // Runs later, once the id has been drawn, hence the copies of the fields in the capture. The
    // parent comes from the argument because _createIn may have turned it into an inner id.
    auto build = [name](QString id, QString parent) {
        return TrelvaneEvent::createFolder({.elId = id, .name = name, .parentID = parent});
    };
    co_await _createIn(std::move(parentID), build);
}

QCoro::Task<void> PersoVaultOrchestrator::createInternetAccount(QString login, QString name,
                                                                OptionalText note, QString parentID,
                                                                QString password, OptionalTotp totp,
                                                                QStringList urls) {
    // The date is read when the builder runs, after the operation lock is obtained, and not when
    // the person asked for the creation; a wait for the lock thus falls before it.
    auto build = [=](QString id, QString parent) {
        return TrelvaneEvent::createInternetAccount({.elId = id,
                                                     .name = name,
                                                     .urls = urls,
                                                     .login = login,
                                                     .pwd = password,
                                                     .note = note,
                                                     .totp = totp,
                                                     .parentID = parent,
                                                     .date = DateTime::now()});
    };
    co_await _createIn(std::move(parentID), build);
}

QCoro::Task<void> PersoVaultOrchestrator::createSecureCode(QString code, QString name,
                                                           OptionalText note, QString parentID) {
    // Unlike an internet account, a secure code carries no date in its creation event.
    auto build = [=](QString id, QString parent) {
        return TrelvaneEvent::createSecureCode(
            {.elId = id, .name = name, .code = code, .parentID = parent, .note = note});
    };
    co_await _createIn(std::move(parentID), build);
}

QCoro::Task<void> PersoVaultOrchestrator::createConnectorAccount(JsonObjectList accountData,
                                                                 QString login, QString name,
                                                                 QString password, QString url) {
    // The event names "0_0" as its parent by itself, since _createPersonal discards the parent
    // argument. The note starts out unset and can be given later with editConnectorAccountNote.
    auto build = [=](QString id) {
        return TrelvaneEvent::createConnectorAccount({.elId = id,
                                                      .name = name,
                                                      .url = url,
                                                      .login = login,
                                                      .pwd = password,
                                                      .note = std::nullopt,
                                                      .parentID = QStringLiteral("0_0"),
                                                      .date = DateTime::now(),
                                                      .accountData = accountData});
    };
    co_await _createPersonal(build);
}

QCoro::Task<void> PersoVaultOrchestrator::createCreditCard(QString cardNumber, QString cardTitle,
                                                           OptionalText cvv, DateTime expiryDate,
                                                           QString nameOnCard, QString postalCode) {
    // Converted once, before the builder captures it, so the event holds the result and not the
    // text as typed.
    const QString digits = removeNonNumericCharacters(cardNumber);
    auto build = [=](QString id) {
        return TrelvaneEvent::createCreditCard({.elId = id,
                                                .cardTitle = cardTitle,
                                                .cardNumber = digits,
                                                .nameOnCard = nameOnCard,
                                                .expiryDate = expiryDate,
                                                .postalCode = postalCode,
                                                .cvv = cvv});
    };
    co_await _createPersonal(build);
}

QCoro::Task<void> PersoVaultOrchestrator::createIban(QString bic, QString holderName,
                                                     QString ibanNumber, QString ibanTitle) {
    // The IBAN and BIC go into the event as given; no conversion like that of the card number
    // takes place.
    auto build = [=](QString id) {
        return TrelvaneEvent::createIban({.elId = id,
                                          .ibanTitle = ibanTitle,
                                          .ibanNumber = ibanNumber,
                                          .bic = bic,
                                          .holderName = holderName});
    };
    co_await _createPersonal(build);
}

// --- field edits ---------------------------------------------------------------------------

// The edit of one field: the event kind and its member for the new value.
#define TRELVANE_FIELD_EDIT(Operation, Kind, Type, Member)                                         \
    QCoro::Task<void> PersoVaultOrchestrator::Operation(QString id, Type value) {                  \
        auto build = [value](QString elId) {                                                       \
            return TrelvaneEvent::Kind({.elId = elId, .Member = value, .date = DateTime::now()});  \
        };                                                                                         \
        co_await _edit(std::move(id), build, false);                                               \
    }

// The same edit with the choice left to the caller: withSync true makes _edit synchronise and then
// rebuild the state, false leaves the event queued.
#define TRELVANE_FIELD_EDIT_WITH_SYNC(Operation, Kind, Type, Member)                               \
    QCoro::Task<void> PersoVaultOrchestrator::Operation(QString id, Type value, bool withSync) {   \
        auto build = [value](QString elId) {                                                       \
            return TrelvaneEvent::Kind({.elId = elId, .Member = value, .date = DateTime::now()});  \
        };                                                                                         \
        co_await _edit(std::move(id), build, withSync);                                            \
    }

// Cards live in the personal vault alone and check the lock first.
#define TRELVANE_CARD_EDIT(Operation, Kind, Type, Member)                                          \
    QCoro::Task<void> PersoVaultOrchestrator::Operation(QString id, Type value) {                  \
        _checkLock();                                                                              \
        TrelvaneEvent event =                                                                      \
            TrelvaneEvent::Kind({.elId = id, .Member = value, .date = DateTime::now()});           \
        co_await _queuePersonalEvent(std::move(event));                                            \
    }

// IBANs live in the personal vault alone.
#define TRELVANE_IBAN_EDIT(Operation, Kind, Member)                                                \
    QCoro::Task<void> PersoVaultOrchestrator::Operation(QString id, QString value) {               \
        TrelvaneEvent event =                                                                      \
            TrelvaneEvent::Kind({.elId = id, .Member = value, .date = DateTime::now()});           \
        co_await _queuePersonalEvent(std::move(event));                                            \
    }

// Each line below defines one method. This one becomes editInternetAccountName(QString id, QString
// value), which builds an event with .name = value and awaits _edit with false. The macros write
// the value between .elId and .date, and C++ wants designated initialisers in the order the fields
// are declared, so a kind that declares them otherwise cannot use these macros.
TRELVANE_FIELD_EDIT(editInternetAccountName, editInternetAccountName, QString, name)
TRELVANE_FIELD_EDIT_WITH_SYNC(editInternetAccountLogin, editInternetAccountLogin, QString, login)
TRELVANE_FIELD_EDIT_WITH_SYNC(editInternetAccountPassword, editInternetAccountPassword, QString,
                              pwd)
TRELVANE_FIELD_EDIT(editInternetAccountNote, editInternetAccountNote, OptionalText, note)
TRELVANE_FIELD_EDIT(editInternetAccountTotp, editInternetAccountTotp, OptionalTotp, totp)
TRELVANE_FIELD_EDIT(editSecureCodeName, editSecureCodeName, QString, name)
TRELVANE_FIELD_EDIT(editSecureCodeCode, editSecureCodeCode, QString, code)
TRELVANE_FIELD_EDIT(editSecureCodeNote, editSecureCodeNote, OptionalText, note)
TRELVANE_FIELD_EDIT(editConnectorAccountName, editConnectorAccountName, QString, name)
TRELVANE_FIELD_EDIT(editConnectorAccountNote, editConnectorAccountNote, OptionalText, note)
TRELVANE_FIELD_EDIT(editConnectorAccountData, editConnectorAccountData, JsonObjectList, accountData)
TRELVANE_CARD_EDIT(editCreditCardTitle, editCreditCardTitle, QString, cardTitle)
TRELVANE_CARD_EDIT(editCreditCardNumber, editCreditCardNumber, QString, cardNumber)
TRELVANE_CARD_EDIT(editCreditCardNameOnCard, editCreditCardNameOnCard, QString, nameOnCard)
TRELVANE_CARD_EDIT(editCreditCardExpiryDate, editCreditCardExpiryDate, DateTime, expiryDate)
TRELVANE_CARD_EDIT(editCreditCardPostalCode, editCreditCardPostalCode, QString, postalCode)
TRELVANE_IBAN_EDIT(editIbanTitle, editIbanTitle, ibanTitle)
TRELVANE_IBAN_EDIT(editIbanNumber, editIbanNumber, ibanNumber)
TRELVANE_IBAN_EDIT(editIbanHolderName, editIbanHolderName, holderName)
TRELVANE_IBAN_EDIT(editIbanBic, editIbanBic, bic)

#undef TRELVANE_FIELD_EDIT
#undef TRELVANE_FIELD_EDIT_WITH_SYNC
#undef TRELVANE_CARD_EDIT
#undef TRELVANE_IBAN_EDIT

QCoro::Task<void> PersoVaultOrchestrator::editCreditCardCVV(QString id, OptionalText cvv) {
    // Written out because .cvv is declared after .date, the reverse of what the card macro writes.
    // Otherwise it behaves like the other card edits: lock check, queueing, no synchronisation.
    _checkLock();
    TrelvaneEvent event =
        TrelvaneEvent::editCreditCardCvv({.elId = id, .date = DateTime::now(), .cvv = cvv});
    co_await _queuePersonalEvent(std::move(event));
}

QCoro::Task<void> PersoVaultOrchestrator::editInternetAccountUrls(QString id, QStringList urls,
                                                                  bool withSync) {
    urls.removeAll(QStringLiteral("https://"));
    auto build = [urls](QString elId) {
        return TrelvaneEvent::editInternetAccountUrls(
            {.elId = elId, .urls = urls, .date = DateTime::now()});
    };
    co_await _edit(std::move(id), build, withSync);
}

QCoro::Task<void> PersoVaultOrchestrator::editFolderName(QString id, QString name) {
    // Refuses a locked vault before the loader appears, as _createIn does.
    _checkLock();
    auto work = [this, id, name]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // Needs both ids: elId is the inner one and does not tell which vault it comes from, so
        // the captured full id does. The personal vault's own root thus goes through the plain
        // folder edit, even though its elId equals rootId.
        auto rename = [id, name](QString elId) {
            // The root folder of a shared vault stands for the shared vault itself.
            if (ElementIDX::isShared(id) && elId == ElementIDX::rootId) {
                return TrelvaneEvent::sharedVaultEditName({.name = name});
            }
            return TrelvaneEvent::editFolder({.elId = elId, .name = name, .date = DateTime::now()});
        };
        // Not a coroutine itself: it returns the task of _sendRouted, which holds its own copies
        // of the id and the builder.
        auto send = [session, id, rename]() {
            return session.check()._sendRouted(id, rename, true);
        };
        co_await _withRebuild(session, true, send);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

QCoro::Task<void> PersoVaultOrchestrator::addInternetAccountUrl(QString accountId, QString url) {
    // Nothing to add or no open vault: ends quietly, without an error and without the loader.
    if (url.isEmpty() || m_value.isLocked() || !m_rawContent) {
        co_return;
    }
    auto work = [this, accountId, url]() -> QCoro::Task<void> {
        // Looked up again because the vault may have been locked since the test above; from here
        // on that is an error. The plain pointer is not used past the next co_await, and the
        // addresses are copied out of it.
        const PersoVaultStateUnlocked *state = m_value.unlocked();
        if (!state) {
            throw VaultLockedException(traceHere());
        }
        // Optional, to tell an unknown account, which raises StateError, from a known one that has
        // no address yet.
        std::optional<QStringList> urls;
        for (const InternetAccountState &account : state->internetAccounts()) {
            if (account.id() == accountId) {
                urls = account.urls();
                break;
            }
        }
        if (!urls) {
            throw StateError("No element");
        }
        // The edit event replaces the whole list, so the present addresses are sent along with the
        // new one. No search for duplicates is made: an address already there is listed twice.
        urls->append(url);
        co_await editInternetAccountUrls(accountId, *urls, true);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

} // namespace trelvane
