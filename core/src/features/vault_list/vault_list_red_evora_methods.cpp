// RedEvoraListMethods: professional vaults enrolled, challenged, revoked and deleted through the
// registry.
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "utils/app_version.h"

#include <QUuid>

#include <exception>

namespace trelvane {

// Keeps the registry's professional vaults through their life: enrolment, challenges, unlocking,
// change of address, revocation and deletion. Changes to the list share one path: a new raw list
// is set, persisted, and the state recomputed, while m_redEvoras holds the live controller of each
// index. Both unlocks hand their own loading step to unlockWith, which owns the password, the lock
// count and the clean-up after a failure. Challenge errors from the server are turned into changes
// of the local data by challengesOf. Enrolment runs under m_additions, since it reads the next
// index long before the entry using it is added.
QCoro::Task<void>
VaultListOrchestrator::_addRedEvora(std::shared_ptr<RedEvoraOrchestrator> controller) {
    const RedEvoraPublicDescription description = controller->description();
    auto fields = _rawVaultList().fields();
    fields.redEvoraList.append(description);
    // Adding index 4 makes the next one 5. Deletion leaves this field alone, so a removed vault's
    // index, under which keys are stored, is not handed to a later vault.
    fields.nextVaultIndex = description.index() + 1;
    setRaw(RawVaultList(std::move(fields)));
    m_redEvoras.insertOrAssign(description.index(), std::move(controller));
    co_await _persist();
    recomputeState();
}

// Enrols the device for an account the server has yet to confirm. The order matters: refuse
// duplicates, create keys, ask the server, store the keys, then list the vault. The returned index
// is what resendEmail and createRedEvoraData take to continue.
QCoro::Task<std::pair<DeviceAccessRequestResult, std::int64_t>>
VaultListOrchestrator::initNonValidatedRedEvora(QString email, QString serverUrl,
                                                RedEvoraConfig config) {
    // Held until the coroutine ends. Two enrolments running side by side could otherwise both pass
    // the duplicate check or read the same next index.
    auto oneAtATime = co_await m_additions.lock();
    std::optional<QString> deviceId;
    for (const auto &existing : _rawVaultList().redEvoraList()) {
        if (existing.serverUrl().toLower() == serverUrl.toLower() &&
            existing.email().toLower() == email.toLower()) {
            throw AlreadyRegisteredEmailException();
        }
    }
    // Accounts on one server share a device id: a second account there takes the id of the first
    // entry found, while the first account on another server gets a new UUID.
    for (const auto &existing : _rawVaultList().redEvoraList()) {
        if (existing.serverUrl() == serverUrl) {
            deviceId = existing.deviceId();
            break;
        }
    }
    if (!deviceId) {
        deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    const Base64KeyPair passwordBackupKeys = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    const Base64KeyPair authenticationKeys = TrelvaneCryptographyV2::generateSigningKeyPair();

    const DeviceMetadata device = co_await readDeviceMetadata(m_context);
    const QString version = co_await getAppVersion();
    const std::int64_t index = co_await getNextVaultIndex();

    auto metadata = std::make_shared<const RedEvoraDeviceMetadata>(
        RedEvoraDeviceMetadata::Fields{.deviceName = device.deviceName,
                                       .osNameAndVersion = device.osNameAndVersion,
                                       .appVersion = version,
                                       .installType = device.installType});
    auto controller = std::make_shared<RedEvoraOrchestrator>(
        m_context, RedEvoraPublicDescription({.index = index,
                                              .deviceId = *deviceId,
                                              .email = email,
                                              .config = config,
                                              .serverUrl = serverUrl,
                                              .deviceMetadata = std::move(metadata)}));
    // Asked before anything is stored: if the request throws, neither the key pairs nor a list
    // entry are left behind. Only the public half of the authentication pair is passed.
    const DeviceAccessRequestResult result = co_await controller->proApi().requestDeviceAccess(
        device.deviceName, authenticationKeys.publicKey(), device.deviceType, device.installType,
        device.osNameAndVersion);

    // Named before co_await: g++ 12 mishandles a braced temporary inside a co_await expression.
    StoredKeyPair authentication{authenticationKeys.publicKey(), authenticationKeys.privateKey()};
    StoredKeyPair passwordBackup{passwordBackupKeys.publicKey(), passwordBackupKeys.privateKey()};
    auto &storage = LocalStorage::of(m_context);
    // Both pairs are stored before the vault is listed. A listed vault without its authentication
    // pair would be taken for revoked by challengesOf, and deleted.
    co_await storage.deviceAuthenticationKeyPairs->set(static_cast<int>(index),
                                                       std::move(authentication));
    co_await storage.devicePasswordBackupKeyPairs->set(static_cast<int>(index),
                                                       std::move(passwordBackup));
    co_await _addRedEvora(std::move(controller));
    co_return std::make_pair(result, index);
}

// Repeats the access request with the stored public key instead of a new pair, so the key the
// server receives still matches the private key kept on this device.
QCoro::Task<void> VaultListOrchestrator::resendEmail(std::int64_t index) {
    const auto controller = redEvoraController(index);
    const DeviceMetadata device = co_await readDeviceMetadata(m_context);
    const auto keys = co_await LocalStorage::of(m_context).deviceAuthenticationKeyPairs->get(
        static_cast<int>(index));
    if (!keys) {
        // Without its key the device can no longer prove itself: it counts as revoked.
        throw ProDeviceRevokedException();
    }
    co_await controller->proApi().requestDeviceAccess(device.deviceName, keys->publicKey,
                                                      device.deviceType, device.installType,
                                                      device.osNameAndVersion);
}

QCoro::Task<void> VaultListOrchestrator::createRedEvoraData(std::int64_t index,
                                                            QString masterPassword,
                                                            DeviceChallenge challenge) {
    // The shared pointer keeps the controller alive across the wait, even if _updateEmail replaces
    // it in m_redEvoras meanwhile.
    const auto controller = redEvoraController(index);
    co_await controller->setupVirginData(std::move(challenge), std::move(masterPassword));
}

// Unlocks through the server: unlockWith sets the password, then this step logs in and loads the
// data. With doNotKeepVaultUnlocked the step gives none after the login, which makes unlockWith
// undo the password change and return an empty list.
QCoro::Task<QList<std::exception_ptr>>
VaultListOrchestrator::unlockRedEvoraWithPassword(std::int64_t index, QString masterPassword,
                                                  bool doNotKeepVaultUnlocked) {
    // The captures of a coroutine lambda live in the lambda object, not in its frame, so the
    // object must outlast the run. Moving it into unlockWith's parameter ensures that.
    UnlockStep load =
        [doNotKeepVaultUnlocked](
            RedEvoraOrchestrator &controller,
            std::uint64_t locks) -> QCoro::Task<std::optional<QList<std::exception_ptr>>> {
        co_await controller.proApi().fullReauth();
        // A lock during the login wins: nothing is loaded.
        controller.requireNoLockSince(locks);
        if (doNotKeepVaultUnlocked) {
            // The password is proved; the vault stays as it was.
            co_return std::nullopt;
        }
        co_return co_await controller.initVaultData(true);
    };
    co_return co_await unlockWith(
        index, QStringLiteral("unlockRedEvoraWithPassword for pro vault with index: %1").arg(index),
        std::move(masterPassword), std::move(load));
}

// Unlocks from the offline copy, with no login step. An empty cache is an error here, raised
// inside the step so that unlockWith still puts the password back and reports it.
QCoro::Task<QList<std::exception_ptr>>
VaultListOrchestrator::unlockRedEvoraWithPasswordOffline(std::int64_t index,
                                                         QString masterPassword) {
    CoreContext &context = m_context;
    UnlockStep load = [&context, index](RedEvoraOrchestrator &controller, std::uint64_t locks)
        -> QCoro::Task<std::optional<QList<std::exception_ptr>>> {
        auto cache = co_await RedEvoraOfflineCache::readOfflineCache(context, index);
        if (!cache) {
            throw UnhandledException(QStringLiteral(
                "unlockRedEvoraWithPasswordOffline was called while the cache was empty"));
        }
        // A lock while the copy was read wins: nothing is loaded.
        controller.requireNoLockSince(locks);
        co_return co_await controller.initVaultDataOffline(std::move(*cache));
    };
    co_return co_await unlockWith(
        index,
        QStringLiteral("unlockRedEvoraWithPasswordOffline for pro vault with index: %1").arg(index),
        std::move(masterPassword), std::move(load));
}

// Runs an unlock around the given step. A list from the step means the vault was loaded, and it is
// returned even when it holds errors. None, or an exception, leads to forgetFailedLogin; an
// exception is then reported and thrown again.
QCoro::Task<QList<std::exception_ptr>> VaultListOrchestrator::unlockWith(std::int64_t index,
                                                                         QString breadcrumb,
                                                                         QString masterPassword,
                                                                         UnlockStep load) {
    // The vault shows locked until the unlock ends; counting its locks from before the first
    // wait lets a lock made at any point of the unlock win over it.
    std::shared_ptr<RedEvoraOrchestrator> controller;
    if (const auto *found = m_redEvoras.find(index)) {
        controller = *found;
    }
    std::uint64_t locks = controller ? controller->lockCount() : 0;
    co_await addLog(std::move(breadcrumb));
    std::optional<QString> formerPassword;
    std::exception_ptr failure;
    try {
        // Done inside the try so that a failure to obtain the controller is reported like the
        // others. The count starts here, as there was no controller to count from earlier.
        if (!controller) {
            controller = redEvoraController(index);
            locks = controller->lockCount();
        }
        controller->requireNoLockSince(locks);
        // Read before the new password overwrites it: a wrong password tried on an open vault must
        // not cost that vault its working one.
        formerPassword = controller->proApi().masterPassword();
        controller->proApi().setMasterPassword(masterPassword);
        auto errors = co_await load(*controller, locks);
        if (errors) {
            co_return std::move(*errors);
        }
    } catch (...) {
        // C++ forbids co_await inside a handler, so the exception is kept and the clean-up, which
        // waits, runs after it.
        failure = std::current_exception();
    }
    // A count of 3 at the start and 4 here means one lock came in between. The comparison is made
    // before the clean-up, whose own waits could let in further locks.
    const bool lockedMeanwhile = controller && controller->lockCount() != locks;
    if (failure && lockedMeanwhile) {
        // Whatever step the lock broke (a login left without password, say), the lock is why
        // this unlock ended.
        failure = std::make_exception_ptr(VaultLockedException(traceHere()));
    }
    if (controller) {
        co_await forgetFailedLogin(controller, std::move(formerPassword), lockedMeanwhile);
    }
    if (!failure) {
        co_return QList<std::exception_ptr>{};
    }
    co_await report(failure);
    std::rethrow_exception(failure);
}

// Undoes the password set by unlockWith, by what the vault holds now. With content, the former
// password returns unless a lock intervened; with a session but no content, the controller
// disconnects; with neither, the password is cleared. It also runs after a successful check that
// was not to keep the vault unlocked.
QCoro::Task<void>
VaultListOrchestrator::forgetFailedLogin(std::shared_ptr<RedEvoraOrchestrator> controller,
                                         std::optional<QString> formerPassword,
                                         bool lockedMeanwhile) {
    if (controller->hasContent()) {
        // Content loaded after a lock belongs to a later unlock, with its own password.
        if (!lockedMeanwhile) {
            controller->proApi().setMasterPassword(formerPassword);
        }
    } else if (controller->proApi().deviceSession()) {
        co_await controller->proApi().disconnect();
    } else {
        controller->proApi().setMasterPassword(std::nullopt);
    }
}

QCoro::Task<std::optional<AuthenticationChallenges>>
VaultListOrchestrator::getRedEvoraChallenges(std::int64_t index) {
    co_return co_await challengesOf(index, true);
}

// Asks for the challenges and reacts to four known refusals. A new address or a needed migration
// can lead to a second request whose answer is returned; a revocation removes local data and still
// throws. Other errors pass through unchanged.
QCoro::Task<std::optional<AuthenticationChallenges>>
VaultListOrchestrator::challengesOf(std::int64_t index, bool mayFollowNewAddress) {
    co_await addLog(
        QStringLiteral("getRedEvoraChallenges for pro vault with index: %1").arg(index));
    std::exception_ptr failure;
    try {
        const auto keys = co_await LocalStorage::of(m_context).deviceAuthenticationKeyPairs->get(
            static_cast<int>(index));
        // A missing key joins the path of a revoked device, so the vault is deleted locally
        // without the server being asked.
        if (!keys) {
            throw ProDeviceRevokedException();
        }
        const auto controller = redEvoraController(index);
        co_return co_await controller->proApi().getAuthenticationChallenges(false);
    } catch (...) {
        failure = std::current_exception();
    }

    std::optional<QString> newEmail;
    bool revokedByAdmin = false;
    bool needsMigration = false;
    bool deviceRevoked = false;
    // Thrown again only to sort it by type. The handlers just set flags, because the reactions
    // below need co_await.
    try {
        std::rethrow_exception(failure);
    } catch (const NewEmailAddressException &error) {
        newEmail = error.newEmailAddress();
    } catch (const RevokedByAdminException &) {
        revokedByAdmin = true;
    } catch (const NeedsMigrationException &) {
        needsMigration = true;
    } catch (const ProDeviceRevokedException &) {
        deviceRevoked = true;
    } catch (...) {
    }

    if (newEmail) {
        // Followed once, and only to an address other than the current one: a server that keeps
        // announcing addresses cannot make the registry loop.
        const auto controller = redEvoraController(index);
        if (mayFollowNewAddress && *newEmail != controller->description().email()) {
            co_await _updateEmail(index, *newEmail);
            // With the flag now false, a second announcement falls through to the final rethrow.
            // For example, a move from address A to B is followed, but a further one from B to C
            // in the same call is not.
            co_return co_await challengesOf(index, false);
        }
    } else if (revokedByAdmin) {
        // Under the offline copy's lock, so that a change of it under way cannot write it back.
        co_await RedEvoraOfflineCache::removeOfflineCache(m_context, index);
    } else if (needsMigration) {
        const auto controller = redEvoraController(index);
        // This second request is outside the try, so its own failure reaches the caller without
        // being sorted again.
        co_return co_await controller->proApi().getAuthenticationChallenges(true);
    } else if (deviceRevoked) {
        co_await deleteRedEvoraWithoutRevocation(index);
    }
    // Reached by each branch that did not return, so the caller learns of a revocation even after
    // the local data is gone.
    std::rethrow_exception(failure);
}

// Changes the address in the persisted list first, then in the live controller. The controller is
// replaced by one built from the changed description alone, so callers must fetch it again by
// index rather than keep the old pointer.
QCoro::Task<void> VaultListOrchestrator::_updateEmail(std::int64_t index, QString newEmail) {
    setRaw(withRedEvora(index, [&](const RedEvoraPublicDescription &description) {
        return description.copyWith({.email = newEmail});
    }));
    co_await _persist();
    if (const auto *old = m_redEvoras.find(index)) {
        const RedEvoraPublicDescription description =
            (*old)->description().copyWith({.email = newEmail});
        m_redEvoras.insertOrAssign(index,
                                   std::make_shared<RedEvoraOrchestrator>(m_context, description));
    }
    recomputeState();
}

// The server comes first: if the revocation throws, the local vault and its keys stay, and the
// call can be repeated. selfRevocation picks the request that needs no full authentication.
QCoro::Task<void> VaultListOrchestrator::revokeAndDeleteRedEvora(std::int64_t index,
                                                                 bool selfRevocation) {
    const auto controller = redEvoraController(index);
    const QString deviceId = controller->description().deviceId();
    if (selfRevocation) {
        co_await controller->proApi().selfRevokeDeviceWhithoutFullAuthentication(deviceId);
    } else {
        co_await controller->proApi().revokeAnyDeviceWhithFullAuthentication(deviceId);
    }
    co_await deleteRedEvoraWithoutRevocation(index);
}

// Removes the vault from this device without telling the server. Without a live controller the
// local data step is skipped, but the list entry still goes; an index that is not listed leaves
// the list as it was.
QCoro::Task<void> VaultListOrchestrator::deleteRedEvoraWithoutRevocation(std::int64_t index) {
    if (const auto *controller = m_redEvoras.find(index)) {
        co_await deleteLocalVaultData(*controller);
    }
    auto fields = _rawVaultList().fields();
    fields.redEvoraList.removeIf(
        [index](const RedEvoraPublicDescription &d) { return d.index() == index; });
    setRaw(RawVaultList(std::move(fields)));
    co_await _persist();
    recomputeState();
}

// Replaces the whole device metadata of one listed vault, so the caller must give all four values,
// including those that did not change.
QCoro::Task<void> VaultListOrchestrator::updateLocalMetadata(std::int64_t index, QString appVersion,
                                                             QString deviceName,
                                                             QString osNameAndVersion,
                                                             InstallType installType) {
    auto metadata = std::make_shared<const RedEvoraDeviceMetadata>(
        RedEvoraDeviceMetadata::Fields{.deviceName = deviceName,
                                       .osNameAndVersion = osNameAndVersion,
                                       .appVersion = appVersion,
                                       .installType = installType});
    setRaw(withRedEvora(index, [&](const RedEvoraPublicDescription &description) {
        return description.copyWith({.deviceMetadata = metadata});
    }));
    co_await _persist();
    recomputeState();
}

// A failure is reported but not thrown again: the caller sees a normal end either way and cannot
// tell success from it.
QCoro::Task<void> VaultListOrchestrator::remigrateRedEvora(std::int64_t index) {
    std::exception_ptr failure;
    try {
        const std::shared_ptr<RedEvoraOrchestrator> controller = redEvoraController(index);
        co_await controller->remigrate();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await report(failure);
    }
}

} // namespace trelvane
