// Creations and field edits of a professional vault's elements: each becomes one event queued
// on the vault that holds the element, the vault itself or one of the organisation's shared
// vaults. Nothing here touches a content directly; the push applies the queue.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane {

namespace {

// Reads the number of the shared vault out of a shared element's address. The text must be a whole
// base-10 number that fits 64 bits: empty text, letters or an overflow clear `ok` and throw, so a
// malformed address cannot be taken for vault 0, the value toLongLong returns on failure.
std::int64_t sharedVaultNumber(const QString &elementId) {
    bool ok = false;
    const std::int64_t id = ElementIDX::parentSharedVaultID(elementId).toLongLong(&ok, 10);
    if (!ok) {
        throw std::invalid_argument("a shared element's address does not name a shared vault");
    }
    return id;
}

// The element's address as its own shared vault knows it, without the part that names that vault.
// Events queued on a shared vault must carry this form, while the orchestrator's callers pass the
// full address.
QString localId(const QString &elementId) {
    return ElementIDX::elementIDInSharedVault(elementId).toString();
}

// Runs `step`, rebuilds the state whether it failed or not (a refused event stays queued and
// shows) while the vault still holds the same content, then raises the step's failure.
QCoro::Task<void> rebuildAfter(RedEvoraOrchestrator::Session session,
                               std::function<QCoro::Task<void>()> step) {
    // `step` is taken by value and so lives in this coroutine's frame. A lambda coroutine reads
    // its captures from the lambda object, not from its own frame, so that object has to outlast
    // the await below.
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    // The step may have suspended for a long time, and the vault may have been locked or reopened
    // meanwhile. Then the rebuild is skipped, but the step's failure is still raised.
    if (session.isCurrent()) {
        session.check().rebuildFullState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// After a push that returned: the organisation's server holds the edit, and an offline copy this
// device could not write is the indicator's to show, not the edit's failure (doing the edit again
// would only make it twice).
void recordCopyBehind(CoreContext &context, std::int64_t vaultIndex, std::exception_ptr behind) {
    // Takes the context and the index rather than the orchestrator, because callers reach this
    // after an await during which the orchestrator may have been destroyed. Nothing is thrown, so
    // the calling edit carries on to its rebuild.
    synchronizationState(context).setValue(SyncState::failure(
        std::move(behind), traceHere(), SyncVault{.isPro = true, .index = vaultIndex}));
}

} // namespace

// --- routing -------------------------------------------------------------------------------

std::shared_ptr<ProSharedVaultOrchestrator>
RedEvoraOrchestrator::_sharedVaultHolding(const QString &elementId) const {
    // Two different failures can leave here: std::invalid_argument when the address holds no
    // number, std::out_of_range when the number is valid but no such shared vault is open. The
    // caller gets its own shared_ptr, independent of the map entry.
    const auto *found = m_sharedVaultOrchestrators.find(sharedVaultNumber(elementId));
    if (!found) {
        throw std::out_of_range("the element's shared vault is not open");
    }
    return *found;
}

// Common path of creations and edits that land in a shared vault: find its orchestrator, queue
// what `build` returns, then push if `sync` is set. With `sync` false the events are only queued,
// and the method returns normally even if this vault has gone in the meantime.
QCoro::Task<void> RedEvoraOrchestrator::_queueOnSharedVault(
    std::int64_t sharedVaultId, ProSharedVaultOrchestrator::EventBuilder build, bool sync) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    const auto *found = m_sharedVaultOrchestrators.find(sharedVaultId);
    if (!found) {
        throw std::out_of_range("the shared vault is not open");
    }
    // A copy, not a reference into the map: the entry may be removed while queueEvents is
    // suspended, and the copy keeps the shared vault's orchestrator alive until this coroutine
    // ends.
    const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = *found;
    QPointer<RedEvoraOrchestrator> self(this);
    co_await sharedVault->queueEvents(std::move(build));
    if (sync) {
        // By now queueEvents has returned, so this exception means that the push was not started,
        // not that queueing was refused.
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        co_await self->_launchProSharedVaultSynchro(sharedVaultId);
    }
}

// Queues an event that is already complete. The builder ignores the content because an edit knows
// its element's id; only a creation needs the content, to draw a new id. `event` must already
// carry the local address, as nothing translates it here.
QCoro::Task<void> RedEvoraOrchestrator::_applyAndSyncEventForSharedVault(std::int64_t sharedVaultId,
                                                                         TrelvaneEvent event,
                                                                         bool sync) {
    ProSharedVaultOrchestrator::EventBuilder build = [event](RawProSharedVaultContent &) {
        return QList<TrelvaneEvent>{event};
    };
    co_await _queueOnSharedVault(sharedVaultId, std::move(build), sync);
}

// Counterpart of _applyAndSyncEventForSharedVault for the vault's own queue. It neither checks the
// preconditions nor pushes: each caller refuses a read-only view first and decides itself whether
// to synchronise.
QCoro::Task<void> RedEvoraOrchestrator::_queueOwnEvent(TrelvaneEvent event) {
    EventBuilder build = [event](RawRedEvoraContent &) { return QList<TrelvaneEvent>{event}; };
    co_await queueEvents(std::move(build));
}

// --- creations -----------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::_createIn(QString parentID, CreationBuilder build) {
    // Checked outside the indicator, so a refusal is raised to the caller. Failures inside `body`
    // are recorded in the indicator instead, so a creation whose push fails still returns normally
    // to its caller.
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, parentID,
                                               build = std::move(build)]() -> QCoro::Task<void> {
        // Tested again because `body` is started by the indicator's helper and not by this line of
        // control; the vault may have gone before it runs.
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const Session session = self->unlockedSession();
        std::function<QCoro::Task<void>()> step = [self, session, parentID,
                                                   build]() -> QCoro::Task<void> {
            // The parent's address decides the route. For a shared parent, both the new id and the
            // parent are expressed in the shared vault's own numbering; otherwise the id comes
            // from this vault's content and `parentID` is passed on unchanged. `self` needs no new
            // test, since nothing has suspended since `body` tested it.
            if (ElementIDX::isShared(parentID)) {
                // The id is drawn from the shared vault's counter under its lock.
                const std::int64_t sharedVaultId = self->_sharedVaultHolding(parentID)->id();
                ProSharedVaultOrchestrator::EventBuilder queued =
                    [build, parent = localId(parentID)](RawProSharedVaultContent &content) {
                        return QList<TrelvaneEvent>{build(content.nextElementID(), parent)};
                    };
                // Creations have no option to stay local: this branch passes true for `sync`, and
                // the other one launches the synchronisation itself.
                co_await self->_queueOnSharedVault(sharedVaultId, std::move(queued), true);
            } else {
                EventBuilder queued = [build, parentID](RawRedEvoraContent &content) {
                    return QList<TrelvaneEvent>{build(content.nextElementID(), parentID)};
                };
                co_await self->queueEvents(std::move(queued));
                // The push goes through the session rather than `self`, which ties it to the
                // content that was open when the creation began; queueEvents may have suspended in
                // between.
                co_await session.check()._launchRedEvoraSynchro();
            }
        };
        // Unlike _edit, creations do not single out LocalCopyBehindException: it is rethrown after
        // the rebuild like any other failure and reaches the indicator through recordInIndicator.
        co_await rebuildAfter(session, std::move(step));
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

QCoro::Task<void> RedEvoraOrchestrator::createFolder(QString name, QString parentID) {
    // The name is captured now, but the id and the parent are filled in later by _createIn, which
    // must first find the vault concerned and draw an id from its content.
    CreationBuilder build = [name](QString id, QString parent) {
        return TrelvaneEvent::createFolder({.elId = id, .name = name, .parentID = parent});
    };
    co_await _createIn(std::move(parentID), std::move(build));
}

QCoro::Task<void> RedEvoraOrchestrator::createInternetAccount(QString login, QString name,
                                                              OptionalText note, QString parentID,
                                                              QString password, OptionalTotp totp,
                                                              QStringList urls) {
    // Captured by value because the builder runs from queueEvents, when references to the
    // parameters should not be relied on. The date is therefore the moment the event is built, not
    // the moment of the call.
    CreationBuilder build = [=](QString id, QString parent) {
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
    co_await _createIn(std::move(parentID), std::move(build));
}

QCoro::Task<void> RedEvoraOrchestrator::createSecureCode(QString code, QString name,
                                                         OptionalText note, QString parentID) {
    CreationBuilder build = [=](QString id, QString parent) {
        return TrelvaneEvent::createSecureCode(
            {.elId = id, .name = name, .code = code, .parentID = parent, .note = note});
    };
    co_await _createIn(std::move(parentID), std::move(build));
}

// The three kinds below never reach a shared vault: the root "0_0" is the vault's own.
QCoro::Task<void> RedEvoraOrchestrator::createConnectorAccount(JsonObjectList accountData,
                                                               QString login, QString name,
                                                               QString password, QString url) {
    CreationBuilder build = [=](QString id, QString parent) {
        return TrelvaneEvent::createConnectorAccount({.elId = id,
                                                      .name = name,
                                                      .url = url,
                                                      .login = login,
                                                      .pwd = password,
                                                      .note = std::nullopt,
                                                      .parentID = parent,
                                                      .date = DateTime::now(),
                                                      .accountData = accountData});
    };
    // The root goes through the same routing as any parent; being unshared, it selects the vault's
    // own queue, and the builder receives it back as `parent`.
    co_await _createIn(ElementIDX::rootId.toString(), std::move(build));
}

QCoro::Task<void> RedEvoraOrchestrator::createCreditCard(QString cardNumber, QString cardTitle,
                                                         OptionalText cvv, DateTime expiryDate,
                                                         QString nameOnCard, QString postalCode) {
    // The number is kept as typed, separators included.
    CreationBuilder build = [=](QString id, QString) {
        // The event has no parent member, so the builder leaves its second argument unnamed. The
        // root passed to _createIn serves only to choose the queue.
        return TrelvaneEvent::createCreditCard({.elId = id,
                                                .cardTitle = cardTitle,
                                                .cardNumber = cardNumber,
                                                .nameOnCard = nameOnCard,
                                                .expiryDate = expiryDate,
                                                .postalCode = postalCode,
                                                .cvv = cvv});
    };
    co_await _createIn(ElementIDX::rootId.toString(), std::move(build));
}

QCoro::Task<void> RedEvoraOrchestrator::createIban(QString bic, QString holderName,
                                                   QString ibanNumber, QString ibanTitle) {
    // As for cards, the parent is ignored and the root below only selects the vault's own queue.
    CreationBuilder build = [=](QString id, QString) {
        return TrelvaneEvent::createIban({.elId = id,
                                          .ibanTitle = ibanTitle,
                                          .ibanNumber = ibanNumber,
                                          .bic = bic,
                                          .holderName = holderName});
    };
    co_await _createIn(ElementIDX::rootId.toString(), std::move(build));
}

// --- field edits ---------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::_edit(QString id, EditionBuilder build, bool withSync) {
    // Shared path of the field edits. The id chooses the queue, and `build` makes the event for
    // the address that queue understands. With `withSync` false the event is queued and this
    // method neither pushes nor rebuilds the state; with true it does both. Only the read-only
    // view is refused here, and that refusal is raised to the caller.
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    QPointer<RedEvoraOrchestrator> self(this);
    if (ElementIDX::isShared(id)) {
        const std::int64_t sharedVaultId = _sharedVaultHolding(id)->id();
        // Read before the await, since the orchestrator may be gone when the push returns and
        // recordCopyBehind still needs both.
        CoreContext &context = this->context();
        const std::int64_t index = vaultIndex();
        std::exception_ptr behind;
        try {
            // `build` runs here, before anything is queued, so the event is dated at the edit. If
            // the shared vault holds the element under a local id, that local id is what the event
            // names, not `id`.
            co_await _applyAndSyncEventForSharedVault(sharedVaultId, build(localId(id)), withSync);
        } catch (const LocalCopyBehindException &) {
            // Only this exception is absorbed. Any other failure leaves _edit at once, without the
            // rebuild below, and reaches the caller.
            behind = std::current_exception();
        }
        if (behind) {
            recordCopyBehind(context, index, behind);
        }
    } else {
        co_await _queueOwnEvent(build(id));
        if (withSync) {
            // A push needs the orchestrator, which may have gone while the event was being queued.
            // Without `withSync` nothing more is needed from it, so the test is made only here.
            if (!self) {
                throw VaultLockedException(traceHere());
            }
            CoreContext &context = self->context();
            const std::int64_t index = self->vaultIndex();
            std::exception_ptr behind;
            try {
                co_await self->_launchRedEvoraSynchro();
            } catch (const LocalCopyBehindException &) {
                behind = std::current_exception();
            }
            if (behind) {
                recordCopyBehind(context, index, behind);
            }
        }
    }
    // Reached also when the local copy fell behind, because the edit itself went through. The push
    // has suspended, hence another test of `self` before the rebuild.
    if (withSync) {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        self->rebuildFullState();
    }
}

// The edit of one field routed by address: the event kind and its member for the new value.
#define TRELVANE_PRO_FIELD_EDIT(Operation, Type, Member)                                           \
    QCoro::Task<void> RedEvoraOrchestrator::Operation(QString id, Type value) {                    \
        EditionBuilder build = [value](QString elId) {                                             \
            return TrelvaneEvent::Operation(                                                       \
                {.elId = elId, .Member = value, .date = DateTime::now()});                         \
        };                                                                                         \
        co_await _edit(std::move(id), std::move(build), false);                                    \
    }

// Same as the macro above, with the choice of pushing left to the caller. `Operation` names both
// the method and the event factory: editInternetAccountLogin with member `login` defines a method
// that calls TrelvaneEvent::editInternetAccountLogin with `.login = value`.
#define TRELVANE_PRO_FIELD_EDIT_WITH_SYNC(Operation, Type, Member)                                 \
    QCoro::Task<void> RedEvoraOrchestrator::Operation(QString id, Type value, bool withSync) {     \
        EditionBuilder build = [value](QString elId) {                                             \
            return TrelvaneEvent::Operation(                                                       \
                {.elId = elId, .Member = value, .date = DateTime::now()});                         \
        };                                                                                         \
        co_await _edit(std::move(id), std::move(build), withSync);                                 \
    }

// Cards live in the vault itself alone and refuse a locked vault up front.
#define TRELVANE_PRO_CARD_EDIT(Operation, Kind, Type, Member)                                      \
    QCoro::Task<void> RedEvoraOrchestrator::Operation(QString id, Type value) {                    \
        ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());                      \
        TrelvaneEvent event =                                                                      \
            TrelvaneEvent::Kind({.elId = id, .Member = value, .date = DateTime::now()});           \
        co_await _queueOwnEvent(std::move(event));                                                 \
    }

// IBANs live in the vault itself alone.
#define TRELVANE_PRO_IBAN_EDIT(Operation, Member)                                                  \
    QCoro::Task<void> RedEvoraOrchestrator::Operation(QString id, QString value) {                 \
        ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());                            \
        TrelvaneEvent event =                                                                      \
            TrelvaneEvent::Operation({.elId = id, .Member = value, .date = DateTime::now()});      \
        co_await _queueOwnEvent(std::move(event));                                                 \
    }

// The last argument must be the exact member of the event's argument struct, which can differ from
// the method's name: editInternetAccountPassword fills `pwd`. Designated initialisers follow
// declaration order, so a macro fits only events that declare the id, then the value, then the
// date.
TRELVANE_PRO_FIELD_EDIT(editInternetAccountName, QString, name)
TRELVANE_PRO_FIELD_EDIT_WITH_SYNC(editInternetAccountLogin, QString, login)
TRELVANE_PRO_FIELD_EDIT_WITH_SYNC(editInternetAccountPassword, QString, pwd)
TRELVANE_PRO_FIELD_EDIT_WITH_SYNC(editInternetAccountUrls, QStringList, urls)
TRELVANE_PRO_FIELD_EDIT(editInternetAccountNote, OptionalText, note)
TRELVANE_PRO_FIELD_EDIT(editInternetAccountTotp, OptionalTotp, totp)
TRELVANE_PRO_FIELD_EDIT(editSecureCodeName, QString, name)
TRELVANE_PRO_FIELD_EDIT(editSecureCodeCode, QString, code)
TRELVANE_PRO_FIELD_EDIT(editSecureCodeNote, OptionalText, note)
TRELVANE_PRO_FIELD_EDIT(editConnectorAccountName, QString, name)
TRELVANE_PRO_FIELD_EDIT(editConnectorAccountNote, OptionalText, note)
TRELVANE_PRO_FIELD_EDIT(editConnectorAccountData, JsonObjectList, accountData)
TRELVANE_PRO_CARD_EDIT(editCreditCardTitle, editCreditCardTitle, QString, cardTitle)
TRELVANE_PRO_CARD_EDIT(editCreditCardNumber, editCreditCardNumber, QString, cardNumber)
TRELVANE_PRO_CARD_EDIT(editCreditCardNameOnCard, editCreditCardNameOnCard, QString, nameOnCard)
TRELVANE_PRO_CARD_EDIT(editCreditCardExpiryDate, editCreditCardExpiryDate, DateTime, expiryDate)
TRELVANE_PRO_CARD_EDIT(editCreditCardPostalCode, editCreditCardPostalCode, QString, postalCode)
TRELVANE_PRO_IBAN_EDIT(editIbanTitle, ibanTitle)
TRELVANE_PRO_IBAN_EDIT(editIbanNumber, ibanNumber)
TRELVANE_PRO_IBAN_EDIT(editIbanHolderName, holderName)
TRELVANE_PRO_IBAN_EDIT(editIbanBic, bic)

#undef TRELVANE_PRO_FIELD_EDIT
#undef TRELVANE_PRO_FIELD_EDIT_WITH_SYNC
#undef TRELVANE_PRO_CARD_EDIT
#undef TRELVANE_PRO_IBAN_EDIT

QCoro::Task<void> RedEvoraOrchestrator::editCreditCardCVV(QString id, OptionalText cvv) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    // Written out because this event declares its date before `cvv`; the macros put the value
    // before the date, an order that standard C++ rejects. An empty optional is passed on as it
    // is.
    TrelvaneEvent event =
        TrelvaneEvent::editCreditCardCvv({.elId = id, .date = DateTime::now(), .cvv = cvv});
    co_await _queueOwnEvent(std::move(event));
}

// --- folder names and addresses --------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::editFolderName(QString id, QString name, bool withSync) {
    // Renames a folder by one of three routes, chosen from its address, and rebuilds the state
    // afterwards whatever `withSync` says. The refusals are raised to the caller; failures of the
    // routes go to the indicator.
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, id, name, withSync]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const Session session = self->unlockedSession();
        std::function<QCoro::Task<void>()> step = [self, session, id, name,
                                                   withSync]() -> QCoro::Task<void> {
            // This test has to come before the plain shared one, because a shared vault's root
            // satisfies both. An address whose local part is "0_0" renames the shared vault
            // itself, and `withSync` plays no part; any other local id becomes a folder event.
            if (ElementIDX::isShared(id) && localId(id) == ElementIDX::rootId) {
                // A shared vault's root shows its name, which lives on the server only.
                co_await self->renameSharedVault(sharedVaultNumber(id), name);
            } else if (ElementIDX::isShared(id)) {
                const std::int64_t sharedVaultId = self->_sharedVaultHolding(id)->id();
                TrelvaneEvent event = TrelvaneEvent::editFolder(
                    {.elId = localId(id), .name = name, .date = DateTime::now()});
                co_await self->_applyAndSyncEventForSharedVault(sharedVaultId, std::move(event),
                                                                withSync);
            } else {
                TrelvaneEvent event =
                    TrelvaneEvent::editFolder({.elId = id, .name = name, .date = DateTime::now()});
                co_await self->_queueOwnEvent(std::move(event));
                // Without `withSync` the event waits in the queue, and the rebuild in rebuildAfter
                // still follows.
                if (withSync) {
                    co_await session.check()._launchRedEvoraSynchro();
                }
            }
        };
        co_await rebuildAfter(session, std::move(step));
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

// Adds one address by sending the account's whole list again: an account with two entries produces
// an event with three. An empty address or a locked vault ends the call quietly, with no exception
// and nothing shown in the indicator.
QCoro::Task<void> RedEvoraOrchestrator::addInternetAccountUrl(QString id, QString url) {
    if (url.isEmpty() || !m_value.unlocked()) {
        co_return;
    }
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, id, url]() -> QCoro::Task<void> {
        // The state is fetched again rather than carried over from the test above, since the vault
        // may have been locked or destroyed before `body` runs. Here that is a failure for the
        // indicator, no longer a quiet return.
        const RedEvoraStateUnlocked *unlocked = self ? self->m_value.unlocked() : nullptr;
        if (!unlocked) {
            throw VaultLockedException(traceHere());
        }
        // Optional so that an unknown id, which throws, stays distinct from an account whose list
        // is empty, which simply receives its first entry. The list is copied because the state
        // itself must change only through events.
        std::optional<QStringList> urls;
        for (const InternetAccountState &account : unlocked->internetAccounts()) {
            if (account.id() == id) {
                urls = account.urls();
                break;
            }
        }
        if (!urls) {
            throw std::out_of_range("no internet account has this id");
        }
        // Appended even when present: the list is the user's, as typed.
        urls->append(url);
        // Passing true makes _edit push and rebuild, so no rebuildAfter is needed here. A
        // read-only view is refused only inside this call, so that refusal is recorded by the
        // indicator rather than raised.
        co_await self->editInternetAccountUrls(id, std::move(*urls), true);
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

} // namespace trelvane
