// Management of the organisation's shared vaults held by a professional vault: creation,
// recipients and their rights, renaming, leaving and deleting, and the sharing of one item alone
// through a one-element shared vault.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "model/element_id.h"
#include "utils/core_context.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace trelvane {

namespace {

// The name the server keeps for a one-element shared vault, which is never shown.
const QString kOneElementVaultName = QStringLiteral("-");

// Length of a 32-byte key in standard Base64: such a recipient key takes a sealed box.
constexpr qsizetype kSealedBoxKeyLength = 44;

// A copy of a shared vault's key, raw and as Base64 text, wiped however its scope is left.
struct KeyCopy {
    QByteArray bytes;
    QString text;
    // Either member may be empty: the creation of a shared vault fills both, while an invitation
    // fills only the text. The wiping also runs when an exception or an early return ends the
    // scope.
    ~KeyCopy() {
        if (!bytes.isEmpty()) {
            sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
        text.fill(u'\0');
    }
};

using SessionStep = std::function<QCoro::Task<void>(RedEvoraOrchestrator::Session)>;

// Runs `step` in the indicator with a session of the unlocked vault: a vault gone or locked by
// then is a recorded VaultLockedException.
QCoro::Task<void> inIndicatorWhileUnlocked(RedEvoraOrchestrator &vault, SessionStep step) {
    QPointer<RedEvoraOrchestrator> self(&vault);
    // The step gets its session only when the body runs, not when the method is called, so a lock
    // in between is noticed. The pointer is tested first because the vault object itself may be
    // gone by then.
    std::function<QCoro::Task<void>()> body = [self,
                                               step = std::move(step)]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        co_await step(self->unlockedSession());
    };
    co_await ProErrorRegimes::recordInIndicator(vault, std::move(body));
}

// For callers that cannot go on without a shared vault: an id that names none raises
// std::invalid_argument instead of giving an empty result.
std::int64_t sharedVaultOf(const QString &elementId) {
    const std::optional<std::int64_t> number = sharedVaultNumberOf(elementId);
    if (!number) {
        throw std::invalid_argument("the item's address does not name a shared vault");
    }
    return *number;
}

} // namespace

// --- creating ------------------------------------------------------------------------------------

QCoro::Task<std::int64_t> RedEvoraOrchestrator::createSharedFolder(std::optional<QString> name,
                                                                   bool withStateRebuild) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    // The step returns nothing, so the new id comes back through this shared value. It is still
    // unset if the step failed before the server created the shared vault, which the end of the
    // method tests.
    auto createdId = std::make_shared<std::optional<std::int64_t>>();
    SessionStep step = [name, withStateRebuild, createdId](Session session) -> QCoro::Task<void> {
        const QString vaultName = name.value_or(kOneElementVaultName);
        // A call without a name makes a one-element shared vault: the content is marked as such,
        // and the server gets the placeholder name. A call with a name makes an ordinary one.
        RawProSharedVaultContent content = RawProSharedVaultContent::empty(!name.has_value());

        // Each shared vault gets a fresh key. The content is encrypted with the raw key, and the
        // key's Base64 text is sealed with the public sharing key of this vault; proApi receives
        // only these two encrypted texts and the name.
        KeyCopy key{TrelvaneCryptographyV2::generateSecretKeyForEncryption(), {}};
        key.text = QString::fromLatin1(key.bytes.toBase64());
        const std::string json = content.toJson().dump();
        const QString encryptedData = TrelvaneCryptographyV2::encryptWithSecretKey(
            QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size())), key.bytes);
        const QString encryptedKey = TrelvaneCryptographyV2::encryptWithPublicKey(
            key.text, session.check()._rawRedEvoraContent().sharingKeyPair.publicKey());

        const CreatedProSharedVault created =
            co_await session.check().m_proApi->createProSharedVault(encryptedData, encryptedKey,
                                                                    vaultName);
        *createdId = created.sharedVaultId;
        RedEvoraOrchestrator &vault = session.check();
        // `content` is moved from here on, which is why its JSON was taken above. The orchestrator
        // starts with the server's update mark and the same key text that was sealed.
        const auto sharedVault = std::make_shared<ProSharedVaultOrchestrator>(
            vault.m_context, created.sharedVaultId, vaultName, true, created.lastUpdatedAt,
            key.text, std::move(content), encryptedKey);
        // The shared vault must be registered before the rebuild below, which otherwise would not
        // show it.
        vault.m_sharedVaultOrchestrators.insertOrAssign(sharedVault->id(), sharedVault);
        co_await RedEvoraOfflineCache::updateProSharedVaultOfflineCache(
            vault.m_context, vault.m_allowedOffline.value_or(false),
            sharedVault->getCachableSharedVaultData(), vault.vaultIndex());
        if (withStateRebuild) {
            session.check().rebuildFullState();
        }
    };
    co_await inIndicatorWhileUnlocked(*this, std::move(step));
    if (!createdId->has_value()) {
        // The indicator holds the cause; the caller has no shared vault to go on with.
        throw std::runtime_error("the new shared vault's id was never set");
    }
    co_return **createdId;
}

// --- recipients ----------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::inviteRecipientToSharedVault(std::int64_t sharedVaultId,
                                                                     QString email) {
    // Unlike the neighbouring operations, this one does not run in the indicator: its failures go
    // straight to the caller. It changes nothing in the local state, only the server's list of
    // recipients.
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    QPointer<RedEvoraOrchestrator> self(this);
    const ProSharedVaultRecipientWithPublicKey recipient =
        co_await m_proApi->getRecipientPublicKey(email);
    if (!self) {
        throw VaultLockedException(traceHere());
    }
    // Looked up after the public key has arrived, since the shared vault may have been closed
    // during that wait.
    const auto *found = self->m_sharedVaultOrchestrators.find(sharedVaultId);
    if (!found) {
        throw std::out_of_range("the shared vault is not open");
    }
    const KeyCopy key{{}, (*found)->secretKey()};
    QString encryptedKey;
    // The length of the key text tells the two generations apart: 32 bytes make 11 groups of 4
    // Base64 characters, thus 44. A text of any other length takes the RSA path.
    if (recipient.publicKey.size() == kSealedBoxKeyLength) {
        // Raises for a text that is not a 32-byte key: nothing is sealed for it.
        encryptedKey = TrelvaneCryptographyV2::encryptWithPublicKey(key.text, recipient.publicKey);
    } else {
        // A recipient still on the previous generation of keys; the host refuses keys too weak
        // to carry the shared vault's key.
        encryptedKey =
            co_await TrelvaneRSA::rsaEncrypt(self->m_context, key.text, recipient.publicKey);
    }
    if (!self) {
        throw VaultLockedException(traceHere());
    }
    co_await self->m_proApi->addRecipientToSharedVault(encryptedKey, recipient.id, sharedVaultId);
}

// Finds the user's own entry by comparing the vault's e-mail address with those the server lists;
// the comparison is exact, including case. The address is read before the wait, and nothing of
// this object is used after it, so no check of the vault is needed here.
QCoro::Task<ProSharedVaultRecipientWithEmail>
RedEvoraOrchestrator::_ownRecipient(std::int64_t sharedVaultId) {
    const QString email = m_description.email();
    const QList<ProSharedVaultRecipientWithEmail> recipients =
        co_await m_proApi->getRecipientsForSharedVaults(sharedVaultId);
    for (const ProSharedVaultRecipientWithEmail &recipient : recipients) {
        if (recipient.email == email) {
            co_return recipient;
        }
    }
    throw std::runtime_error("the user is not among the shared vault's recipients");
}

// A caller that already knows its recipient id passes it and saves the request for the list of
// recipients.
QCoro::Task<void>
RedEvoraOrchestrator::leaveSharedVault(std::int64_t sharedVaultId,
                                       std::optional<std::int64_t> ownRecipientId) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    SessionStep step = [sharedVaultId, ownRecipientId](Session session) -> QCoro::Task<void> {
        std::int64_t recipientId = 0;
        if (ownRecipientId) {
            recipientId = *ownRecipientId;
        } else {
            const ProSharedVaultRecipientWithEmail own =
                co_await session.check()._ownRecipient(sharedVaultId);
            recipientId = own.id;
        }
        co_await session.check().m_proApi->removeRecipientFromSharedVault(recipientId,
                                                                          sharedVaultId);
        // The shared vault is forgotten here only after the server has removed the recipient: a
        // refused request raises above and leaves it open and displayed.
        RedEvoraOrchestrator &vault = session.check();
        vault.m_sharedVaultOrchestrators.remove(sharedVaultId);
        vault.rebuildFullState();
    };
    co_await inIndicatorWhileUnlocked(*this, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::updateRecipientRightsOnSharedVault(
    std::int64_t recipientId, std::int64_t sharedVaultId, bool willBeManager) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    SessionStep step = [recipientId, sharedVaultId,
                        willBeManager](Session session) -> QCoro::Task<void> {
        co_await session.check().m_proApi->updateRecipientRightsOnSharedVault(
            recipientId, sharedVaultId, willBeManager);
        // The server does not say here whether the changed recipient is the user, so the own entry
        // is fetched and compared. If the user is recipient 12 and 12 loses the manager right, the
        // local flag is cleared at once; a change to another recipient, or a right that is
        // granted, leaves it alone.
        const ProSharedVaultRecipientWithEmail own =
            co_await session.check()._ownRecipient(sharedVaultId);
        if (own.id == recipientId && !willBeManager) {
            const auto *found = session.check().m_sharedVaultOrchestrators.find(sharedVaultId);
            // By this point the server has already applied the new rights, so this failure
            // concerns only the local flag.
            if (!found) {
                throw std::out_of_range("the shared vault is not open");
            }
            (*found)->setIsManager(false);
        }
    };
    co_await inIndicatorWhileUnlocked(*this, std::move(step));
}

// --- renaming and deleting -----------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::renameSharedVault(std::int64_t sharedVaultId,
                                                          QString newName) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    SessionStep step = [sharedVaultId, newName](Session session) -> QCoro::Task<void> {
        // The server goes first: when it refuses, the name here and in the offline copy stays the
        // old one.
        co_await session.check().m_proApi->renameSharedVaultData(newName, sharedVaultId);
        RedEvoraOrchestrator &vault = session.check();
        const auto *found = vault.m_sharedVaultOrchestrators.find(sharedVaultId);
        if (!found) {
            throw std::out_of_range("the shared vault is not open");
        }
        // A copy of the shared pointer, not the map's entry: the entry may disappear during the
        // offline write, and the shared vault must outlive that wait.
        const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = *found;
        // The name is set before the cachable data is taken for the offline copy, and before the
        // rebuild.
        sharedVault->setName(newName);
        co_await RedEvoraOfflineCache::updateProSharedVaultOfflineCache(
            vault.m_context, vault.m_allowedOffline.value_or(false),
            sharedVault->getCachableSharedVaultData(), vault.vaultIndex());
        session.check().rebuildFullState();
    };
    co_await inIndicatorWhileUnlocked(*this, std::move(step));
}

// Deletes on the server, then in memory, then offline; a refusal by the server leaves the other
// two untouched. A failure is recorded in the indicator, so a caller that depends on the deletion
// must look at whether the shared vault is still held, as the cleaning of duplicates does.
QCoro::Task<void> RedEvoraOrchestrator::deleteSharedVault(std::int64_t sharedVaultId,
                                                          bool withStateRebuild) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyOnly());
    SessionStep step = [sharedVaultId, withStateRebuild](Session session) -> QCoro::Task<void> {
        co_await session.check().m_proApi->deleteSharedVaultData(sharedVaultId);
        RedEvoraOrchestrator &vault = session.check();
        vault.m_sharedVaultOrchestrators.remove(sharedVaultId);
        co_await RedEvoraOfflineCache::removeProSharedVaultOfflineCache(
            vault.m_context, vault.m_allowedOffline.value_or(false), sharedVaultId,
            vault.vaultIndex());
        // A caller that passes false has to refresh the state itself, as _unshareSharedElement
        // does with its closing synchronisation.
        if (withStateRebuild) {
            session.check().rebuildFullState();
        }
    };
    co_await inIndicatorWhileUnlocked(*this, std::move(step));
}

// --- one item shared alone -----------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::_abandonSharedVault(std::int64_t sharedVaultId) {
    // The session is taken before anything is removed, so the check after the server call can tell
    // whether the vault was locked during that wait.
    const Session session = unlockedSession();
    // Forgotten here first: the copy in its queue must never reach the server, nor the item's
    // removal be released by some later upload.
    m_awaitedRemovals.removeIf([sharedVaultId](const AwaitedRemoval &removal) {
        return removal.copiedInto == sharedVaultId;
    });
    m_sharedVaultOrchestrators.remove(sharedVaultId);
    try {
        co_await m_proApi->deleteSharedVaultData(sharedVaultId);
    } catch (const std::exception &) {
        // Left on the server it holds nothing; the next load shows it empty.
        co_return;
    }
    // A lock meanwhile ends this quietly. The caller is about to raise the failure of the move,
    // and an exception from here would take its place.
    if (!session.isCurrent()) {
        co_return;
    }
    RedEvoraOrchestrator &vault = session.check();
    co_await RedEvoraOfflineCache::removeProSharedVaultOfflineCache(
        vault.m_context, vault.m_allowedOffline.value_or(false), sharedVaultId, vault.vaultIndex());
}

// Shares one item alone: creates a nameless shared vault, synchronises it, records its place in
// the tree, then moves the item to its root. If the move fails, the new shared vault is withdrawn
// unless the item's copy has already left for the server, and the failure is raised in either
// case.
QCoro::Task<void> RedEvoraOrchestrator::_setupSharedVaultWithUniqueElement(QString id,
                                                                           QString parentID,
                                                                           EventKind move) {
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, id, parentID, move]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        // The new shared vault is going to be shown in parentID, and a shared vault cannot lie
        // inside another one. This is tested before anything is created.
        if (ElementIDX::isShared(parentID)) {
            throw MoveSharedVaultInsideSharedVaultException();
        }
        // The steps make the up-front checks themselves; each raises its failure, so that the
        // sharing is never reported as done when a step did not happen.
        const std::int64_t sharedVaultId = co_await self->createSharedFolder(std::nullopt);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        // The session starts only now, after the creation, and covers the remaining steps; a lock
        // during any of them makes the next check raise.
        const Session session = self->unlockedSession();
        co_await self->_launchProSharedVaultSynchro(sharedVaultId);
        // The address of the new shared vault's root folder, which is the target of the move.
        const QString root = stateID(sharedVaultId, ElementIDX::rootId);
        // Records where the one-element vault is shown: where the item was.
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = QString::number(sharedVaultId), .elId = parentID});
        co_await session.check()._queueOwnEvent(std::move(placement));
        std::exception_ptr failure;
        // The exception is kept and handled after the block, because C++ does not allow co_await
        // inside a catch handler and the withdrawal below has to wait for the server.
        try {
            co_await session.check()._moveItemRaising(move, id, root, true, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            co_return;
        }
        if (session.isCurrent()) {
            RedEvoraOrchestrator &vault = session.check();
            // The original is removed only once its copy has been uploaded, so an awaited removal
            // naming this shared vault means that the copy is still on its way. With an entry
            // whose copiedInto is 9, shared vault 9 can be withdrawn; without one, it may hold the
            // item and has to stay.
            const bool copyOnServer =
                std::none_of(vault.m_awaitedRemovals.cbegin(), vault.m_awaitedRemovals.cend(),
                             [sharedVaultId](const AwaitedRemoval &removal) {
                                 return removal.copiedInto == sharedVaultId;
                             });
            const auto *open = vault.m_sharedVaultOrchestrators.find(sharedVaultId);
            if (open && !copyOnServer) {
                // The item never reached its new shared vault: it stays where it was, once.
                co_await vault._abandonSharedVault(sharedVaultId);
                // The withdrawal may have lasted through a lock, so the session is tested again;
                // the rebuild then takes the withdrawn shared vault out of the view.
                if (session.isCurrent()) {
                    session.check().rebuildFullState();
                }
            }
        }
        // Raised even after a successful withdrawal, so the indicator records that the item was
        // not shared.
        std::rethrow_exception(failure);
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

// The reverse path: moves the item out to parentID, pushes the vault, then deletes the shared
// vault that held it. The order protects the item, which at each moment must exist in at least one
// place on the server.
QCoro::Task<void> RedEvoraOrchestrator::_unshareSharedElement(QString id, QString parentID,
                                                              EventKind move) {
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, id, parentID, move]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        // Read from the id before the move, as this is the address that still names the shared
        // vault; an id from outside any shared vault raises before anything is changed.
        const std::int64_t sharedVaultId = sharedVaultOf(id);
        // The steps make the up-front checks themselves. A move that fails raises here: the
        // shared vault is then the item's only home and must stay.
        co_await self->_moveItemRaising(move, id, parentID, false, false);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const Session session = self->unlockedSession();
        // The item lives again in the vault itself only once this push succeeds: the shared
        // vault holding it is deleted only then, or a failed push would lose it from both.
        std::exception_ptr pushFailure;
        // Caught and kept for the same reason as in the sharing above, though here the aim is to
        // rebuild the view before the failure is passed on.
        try {
            co_await self->_launchRedEvoraSynchro();
        } catch (...) {
            pushFailure = std::current_exception();
        }
        // The shared vault is kept with its copy on the server. The rebuild shows the vault's
        // present content, and the rethrow keeps the deletion below from being reached.
        if (pushFailure) {
            if (session.isCurrent()) {
                session.check().rebuildFullState();
            }
            std::rethrow_exception(pushFailure);
        }
        // Called without a rebuild, since the full synchronisation follows directly. The
        // deletion's own failure goes to the indicator.
        co_await session.check().deleteSharedVault(sharedVaultId, false);
        co_await session.check().launchFullSynchro();
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

// This method and the two after it differ only in the event kind, which has to match the type of
// the item that `id` names; the shared path hands it on to the move.
QCoro::Task<void>
RedEvoraOrchestrator::setupSharedVaultWithUniqueInternetAccount(QString id, QString parentID) {
    co_await _setupSharedVaultWithUniqueElement(std::move(id), std::move(parentID),
                                                EventKind::moveInternetAccount);
}

QCoro::Task<void> RedEvoraOrchestrator::setupSharedVaultWithUniqueSecureCode(QString id,
                                                                             QString parentID) {
    co_await _setupSharedVaultWithUniqueElement(std::move(id), std::move(parentID),
                                                EventKind::moveSecureCode);
}

QCoro::Task<void>
RedEvoraOrchestrator::setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentID) {
    co_await _setupSharedVaultWithUniqueElement(std::move(id), std::move(parentID),
                                                EventKind::moveConnectorAccount);
}

// As with the sharing, the three methods from here on only choose the event kind. Here parentID is
// the folder that receives the item, and `id` is its address inside the shared vault.
QCoro::Task<void> RedEvoraOrchestrator::unshareSharedInternetAccount(QString id, QString parentID) {
    co_await _unshareSharedElement(std::move(id), std::move(parentID),
                                   EventKind::moveInternetAccount);
}

QCoro::Task<void> RedEvoraOrchestrator::unshareSharedSecureCode(QString id, QString parentID) {
    co_await _unshareSharedElement(std::move(id), std::move(parentID), EventKind::moveSecureCode);
}

QCoro::Task<void> RedEvoraOrchestrator::unshareSharedConnectorAccount(QString id,
                                                                      QString parentID) {
    co_await _unshareSharedElement(std::move(id), std::move(parentID),
                                   EventKind::moveConnectorAccount);
}

} // namespace trelvane
