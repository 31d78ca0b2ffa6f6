#pragma once
// The steps of a legacy professional login that every legacy vault object takes the same way:
// the legacy keychain items, the login challenges with the server's answers about the device and
// its address, the password and device proofs, the legacy biometric item and the password backup.
// The objects keep their own state; these functions change only what they are given.

#include "api/pro_records.h"
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"
#include "platform_interface/platform_results.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class VaultListV5;

namespace legacy_login {

// "user", the legacy id in decimal, then `suffix` (".devicePrivateKey", ".BIOMETRICS", …).
[[nodiscard]] QString itemName(std::int64_t legacyId, const char *suffix);

// The legacy device authentication key; UnhandledException with RedEvoraV5::kDeviceKeyMissing
// when it cannot be read or the item has no value (no request could ever be signed).
[[nodiscard]] QCoro::Task<QString> readDeviceAuthenticationKey(CoreContext &context,
                                                               std::int64_t legacyId);

// The backup key, or UnhandledException with RedEvoraV5::kBackupKeyMissing.
const QString &requireBackupKey(const std::optional<QString> &backupKey);

// What the challenge steps change of a legacy vault object.
struct LoginTarget {
    CoreContext &context;
    VaultListV5 &vaultListV5;
    RedEvoraPublicDescriptionV5 &description;
    std::unique_ptr<RedEvoraApiV5> &api; // made before the first request
    // False for a vault enrolled in this version, whose id is its vault index and names no
    // entry of the legacy list: its answers then change nothing in that list.
    bool hasLegacyEntry = true;
};

// Asks the given client for its challenges.
using ChallengeRequest =
    std::function<QCoro::Task<std::optional<AuthenticationChallenges>>(RedEvoraApiV5 &client)>;
// Told the name of each device answer met ("ProDeviceRevokedException", …) before it is handled.
using AnswerLog = std::function<QCoro::Task<void>(QString exceptionName)>;

// The challenges, or none when the server holds no data. A revoked device loses its legacy vault
// (a failure of that clean-up is reported, not raised) before ProDeviceRevokedException is
// raised again; a changed address is written to the legacy list (both only for a target with a
// legacy entry), taken by the description and the client, and the request made again, at most
// RedEvoraV5::kMaxEmailChanges times per call and never for the address already held. Every other
// failure passes unchanged.
[[nodiscard]] QCoro::Task<std::optional<AuthenticationChallenges>>
askChallenges(LoginTarget target, ChallengeRequest request, AnswerLog answerLog = {});

// The password proof for the challenges: the current derivation for current-format challenges
// (V4DataException for the "NONE" proof of data older than version 5), the host's legacy
// computation for legacy ones; none for a challenge kind without a password proof. A device
// challenge alone is a plain error.
[[nodiscard]] QCoro::Task<std::optional<QString>>
passwordChallengeResponse(CoreContext &context, AuthenticationChallenges challenges,
                          QString password);

// Signs the challenges' device challenge with the legacy key and logs the client in. Plain error,
// with nothing sent, when there is no password proof or no device challenge to sign. The legacy
// key signs even current-format challenges: it is the key the server knows.
[[nodiscard]] QCoro::Task<void> authenticateWithLegacyKey(CoreContext &context,
                                                          RedEvoraApiV5 &client,
                                                          AuthenticationChallenges challenges,
                                                          std::optional<QString> passwordResponse,
                                                          QString deviceKey);

// Whether the legacy ".BIOMETRICS" file holds exactly "true"; false when missing or unreadable.
[[nodiscard]] QCoro::Task<bool> biometryWasUsed(CoreContext &context, std::int64_t legacyId);

// The master password behind the legacy biometric item ".PASSWORD", read through the host's
// biometric prompt; none when the read succeeds without a value. Every other status raises its
// biometric exception (nothing is removed from the keychain).
[[nodiscard]] QCoro::Task<std::optional<QString>>
readBiometricPassword(CoreContext &context, std::int64_t legacyId, QString biometricPrompt,
                      QString biometricPromptCancel);
// The exception of a biometric read that released no password.
[[noreturn]] void raiseForBiometricStatus(const BiometryGetResult &result);

// The former master password: the server's backup for the reset code, opened with the backup
// key (UnhandledException with RedEvoraV5::kBackupKeyMissing, before any request, without one).
[[nodiscard]] QCoro::Task<QString> recoverPasswordFromBackup(CoreContext &context,
                                                             RedEvoraApiV5 &client,
                                                             QString resetToken, QString deviceKey,
                                                             std::optional<QString> backupKey);

} // namespace legacy_login
} // namespace trelvane
