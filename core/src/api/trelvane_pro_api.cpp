// The frame of the organisation server client: addresses, the two request frames, the
// re-authentication after a 401 and the device-challenge signature.

#include "api/trelvane_pro_api.h"

#include "api/local_persistors/local_storage.h"
#include "api/pro_address.h"
#include "api/pro_answer_reading.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"

#include <sodium.h>

namespace trelvane {

using namespace pro;

namespace {

// The smallest derivation this client lets a server ask for: libsodium's interactive limits
// of the algorithm the server names.
struct DerivationFloor {
    // Compared with the challenge's cpuCost.
    std::int64_t ops;
    // In bytes, as libsodium counts its memory limits; compared with the challenge's memoryCost.
    std::int64_t memory;
};

// The weakest derivation a challenge may ask for: the interactive limits, or the library's minimum
// for a test's engine, whose own texts use them.
DerivationFloor derivationFloor(const QString &derivationAlgorithm,
                                PasswordDerivationLimits limits) {
    // In both branches, any name other than "argon2i13" gets the argon2id floor, an unknown name
    // included. The name itself is not validated here.
    if (limits == PasswordDerivationLimits::minimumForTests) {
        return derivationAlgorithm == QLatin1String("argon2i13")
                   ? DerivationFloor{static_cast<std::int64_t>(
                                         crypto_pwhash_argon2i_opslimit_min()),
                                     static_cast<std::int64_t>(
                                         crypto_pwhash_argon2i_memlimit_min())}
                   : DerivationFloor{
                         static_cast<std::int64_t>(crypto_pwhash_argon2id_opslimit_min()),
                         static_cast<std::int64_t>(crypto_pwhash_argon2id_memlimit_min())};
    }
    // The two algorithms need separate floors because their interactive limits differ: argon2i
    // asks for more operations and less memory than argon2id, so neither pair could stand in for
    // the other.
    if (derivationAlgorithm == QLatin1String("argon2i13")) {
        return {static_cast<std::int64_t>(crypto_pwhash_argon2i_opslimit_interactive()),
                static_cast<std::int64_t>(crypto_pwhash_argon2i_memlimit_interactive())};
    }
    return {static_cast<std::int64_t>(crypto_pwhash_argon2id_opslimit_interactive()),
            static_cast<std::int64_t>(crypto_pwhash_argon2id_memlimit_interactive())};
}

// An entry without a raiser, as for "empty_data", lets the answer through.
// getAuthenticationChallenges then recognises that code itself and returns a DeviceChallenge, so
// giving the entry a raiser would cut off the device-only login.
constexpr Operation kGetAuthenticationChallenges{
    .path = "get-authentication-challenges",
    .checks = {onStatus(400, Verdict::reasonPhrase), onStatus(404, Verdict::notFound)},
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"revoked_by_admin", &raise<RevokedByAdminException>},
              {"other_authorization_status", &raise<PendingAuthorizationException>},
              {"pending_admin_authorization", &raise<PendingAdminAuthorizationException>},
              {"empty_data"}, // the device alone proves itself: a result
              {"needs_migration", &raise<NeedsMigrationException>}},
    .otherCodes = OtherCodes::reasonPhrase,
    .errorMember = ErrorMember::text,
};
// "blocked" and "expired" use raisers of their own instead of the plain raise template, as their
// exceptions are not built from a type alone.
constexpr Operation kAuthenticate{
    .path = "authenticate",
    .checks = {onStatus(400, Verdict::reasonPhrase)},
    .codes = {{"blocked", &raiseAuthBlocked},
              {"expired", &raiseCarryingCode},
              {"bad_password", &raise<WrongMasterPasswordException>},
              {"bad_device_challenge_response", &raise<BadDeviceChallengeResponse>}},
    .errorMember = ErrorMember::text,
};
// Its answer is not read.
constexpr Operation kDisconnect{.path = "disconnect"};
// A redirect status counts as not found and is not followed as a server move. Moves are announced
// by newUrl inside a readable answer, which resolveProConfig follows. This operation is posted by
// getProConfig directly, without send or call.
constexpr Operation kBankConfig{
    .path = "bank-config",
    .checks = {onStatus(301, Verdict::notFound), onStatus(404, Verdict::notFound),
               onStatus(400, Verdict::serverInternalError)},
};

// The vault's device signing key pair as the vault registry stored it at enrolment.
QCoro::Task<std::optional<Base64KeyPair>> readStoredSigningKeys(CoreContext &context,
                                                                std::int64_t vaultIndex) {
    // The store is keyed by int, so the vault index is narrowed here and has to fit in one.
    const std::optional<StoredKeyPair> stored =
        co_await LocalStorage::of(context).deviceAuthenticationKeyPairs->get(
            static_cast<int>(vaultIndex));
    // A vault without stored keys is not an error at this level; deviceSigningKeyPair turns the
    // empty result into a ProClientError.
    if (!stored) {
        co_return std::nullopt;
    }
    co_return Base64KeyPair(stored->publicKey, stored->privateKey);
}

} // namespace

// An empty transport is allowed: postRequest then falls back to ProxiedRequest. The application
// version is read once here, so a later change in the registry does not reach the bodies that
// loginBody builds.
TrelvaneProApi::TrelvaneProApi(CoreContext &context, RedEvoraPublicDescription description,
                               DeviceSigningKeyReader deviceSigningKeys, Transport transport)
    : m_context(context), m_description(std::move(description)),
      m_deviceSigningKeys(std::move(deviceSigningKeys)), m_transport(std::move(transport)),
      m_appVersion(context.registry().value(QStringLiteral("APP_VERSION")).toString()) {
    if (!m_deviceSigningKeys) {
        // The lambda captures the context by reference, so the context must outlive this object.
        // It is not a coroutine itself: the task it returns holds its own reference to the context
        // and does not depend on the lambda's captures.
        m_deviceSigningKeys = [&context](std::int64_t vaultIndex) {
            return readStoredSigningKeys(context, vaultIndex);
        };
    }
}

// Distinguishes no password (nullopt) from an empty one (an empty QString) by the flag, since the
// stored bytes are empty in both cases. The returned QString is an ordinary copy outside the
// protected memory, so keep it only as long as needed.
std::optional<QString> TrelvaneProApi::masterPassword() const {
    if (!m_hasMasterPassword) {
        return std::nullopt;
    }
    if (m_masterPassword.empty()) {
        return QString();
    }
    // The bytes are kept inaccessible between uses. They are opened for reading, copied and closed
    // again in this order; the copy has to be finished before access is withdrawn.
    m_masterPassword.protectReadOnly();
    QString password = QString::fromUtf8(reinterpret_cast<const char *>(m_masterPassword.data()),
                                         static_cast<qsizetype>(m_masterPassword.size()));
    m_masterPassword.protectNoAccess();
    return password;
}

// nullopt forgets the password, while an empty string is stored as a real, empty password with the
// flag set.
void TrelvaneProApi::setMasterPassword(const std::optional<QString> &password) {
    if (!password) {
        forgetMasterPassword();
        return;
    }
    QByteArray utf8 = password->toUtf8();
    m_masterPassword = SecureBytes::fromByteArray(utf8);
    // The temporary UTF-8 copy is wiped once the protected bytes have been made from it. The
    // caller's QString is not touched.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    m_masterPassword.protectNoAccess();
    m_hasMasterPassword = true;
}

// Bytes and flag are cleared together. With the flag left true, masterPassword would report an
// empty password instead of none, and getPasswordChallengeResponse would go on to answer with it.
void TrelvaneProApi::forgetMasterPassword() {
    m_masterPassword = SecureBytes();
    m_hasMasterPassword = false;
}

// Only the address changes; the device session and the master password stay. _post reads the
// address at each request, so the next one already goes to the new server.
void TrelvaneProApi::setNewServerUrl(const QString &serverUrl) {
    RedEvoraPublicDescription::Changes changes;
    changes.serverUrl = serverUrl;
    m_description = m_description.copyWith(changes);
}

// --- frame -----------------------------------------------------------------------------------

QCoro::Task<TrelvaneApiResponse> TrelvaneProApi::postRequest(CoreContext &context,
                                                             QString serverUrl, QString path,
                                                             Json body, Transport transport) {
    const QUrl address = proApiAddress(serverUrl, path);
    // A supplied transport replaces the proxied request altogether. No member of the object is
    // used in this function, which lets getProConfig call it with nothing but a context and an
    // address.
    if (transport) {
        co_return co_await transport(address, std::move(body));
    }
    co_return co_await ProxiedRequest::postForJSON(context, address, std::move(body));
}

QCoro::Task<TrelvaneApiResponse> TrelvaneProApi::_post(QString path, Json body) {
    return postRequest(m_context, m_description.serverUrl(), std::move(path), std::move(body),
                       m_transport);
}

// A snapshot of the login at the time of the call. A body built before a re-authentication still
// carries the old session, which is why _postWithReauth overwrites that member before sending
// again.
Json TrelvaneProApi::loginBody() const {
    Json body = Json::object();
    body["userEmail"] = json::text(m_description.email());
    body["deviceId"] = json::text(m_description.deviceId());
    body["deviceSession"] = json::optionalText(m_deviceSession);
    body["appVersion"] = json::text(m_appVersion);
    return body;
}

// Without a registered reporter the message is dropped, so logging is never a condition for a
// request to go out.
QCoro::Task<void> TrelvaneProApi::addLog(QString message) {
    if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->addLog(std::move(message));
    }
}

// Sends once, and after a 401 logs in again and sends a second time. There is no loop: the second
// answer is returned whatever its status, so a server that keeps refusing cannot cause endless
// logins. If the login itself throws, the request is not repeated.
QCoro::Task<TrelvaneApiResponse> TrelvaneProApi::_postWithReauth(QString path, Json body) {
    co_await addLog(QStringLiteral("Pro POST request: ") + m_description.serverUrl() +
                    QStringLiteral("/api2/") + path + QStringLiteral(" for user ") +
                    m_description.email());
    // Path and body are copied here, not moved, because the retry below needs them again.
    TrelvaneApiResponse response = co_await _post(path, body);
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    if (response.statusCode == 401) {
        // The new session is not returned: fullReauth ends in authenticate, which stores it in
        // m_deviceSession, where the next statement reads it.
        co_await fullReauth();
        // The refused login would only be accepted by the server's grace; send the new one.
        body["deviceSession"] = json::optionalText(m_deviceSession);
        response = co_await _post(path, std::move(body));
    }
    co_return response;
}

QCoro::Task<TrelvaneApiResponse> TrelvaneProApi::send(const Operation &operation, Json members) {
    QString path = QString::fromLatin1(operation.path);
    // The plain frame sends the members as given, without login members and without the retry
    // after a 401. The requests fullReauth makes depend on this: in the login frame, a 401 to one
    // of them would start fullReauth again from inside itself.
    if (operation.frame == Frame::plain) {
        co_return co_await _post(std::move(path), std::move(members));
    }
    Json body = loginBody();
    // The operation's members are written over the login members, so one with the same name, such
    // as "deviceId", would win.
    for (auto member = members.begin(); member != members.end(); ++member) {
        body[member.key()] = std::move(*member);
    }
    co_return co_await _postWithReauth(std::move(path), std::move(body));
}

// Sends the operation and, as long as the answer carries a device challenge, signs it and sends
// again. A caller that already holds a signature passes it in signedChallenge and so may avoid the
// first refusal. Every round but the first carries a signature made from the latest challenge.
QCoro::Task<TrelvaneProApi::Answer> TrelvaneProApi::call(const Operation &operation, Json members,
                                                         std::optional<QString> signedChallenge) {
    for (int round = 0;; ++round) {
        // Only an operation that answers challenges may need its members again.
        Json request = operation.answersDeviceChallenges ? members : std::move(members);
        // Set on this round's own copy of the request, so an earlier signature is replaced and not
        // kept beside the new one.
        if (signedChallenge) {
            request["deviceChallengeResponse"] = json::text(*signedChallenge);
        }
        TrelvaneApiResponse response = co_await send(operation, std::move(request));
        Examined examined = examine(response, operation);
        // Only now is the response moved into the result, after examine has read it.
        if (!examined.deviceChallenge) {
            co_return Answer{std::move(response), std::move(examined.object)};
        }
        // Tested after the answer and before signing, so the limit counts repeats, not requests.
        // With a limit of 2, rounds 0, 1 and 2 are sent, two challenges are signed, and a third
        // challenge raises the exception.
        if (round == kMaxChallengeRounds) {
            throw OtherAPIException(kTooManyChallenges);
        }
        signedChallenge = co_await signDeviceChallenge(*examined.deviceChallenge);
    }
}

QCoro::Task<Base64KeyPair> TrelvaneProApi::deviceSigningKeyPair() {
    std::optional<Base64KeyPair> keyPair;
    if (m_deviceSigningKeys) {
        keyPair = co_await m_deviceSigningKeys(m_description.index());
    }
    // A missing reader and a reader that finds no pair end in the same error, so callers always
    // receive a usable pair or an exception.
    if (!keyPair) {
        throw ProClientError(QStringLiteral("No device authentication key pair for vault ") +
                             QString::number(m_description.index()));
    }
    co_return *keyPair;
}

// The key pair is read anew for each signature and not kept in the object, so the private key
// lives only as long as this coroutine.
QCoro::Task<QString> TrelvaneProApi::signDeviceChallenge(QString deviceChallenge) {
    const Base64KeyPair keyPair = co_await deviceSigningKeyPair();
    co_return TrelvaneCryptographyV2::signWithPrivateKey(deviceChallenge, keyPair.privateKey());
}

// Asks for new challenges and signs the device part, accepting only the answer in which the device
// alone proves itself. It is the counterpart of fullReauth, which accepts only the answer that
// also asks for the password.
QCoro::Task<QString> TrelvaneProApi::signWithFreshChallenges() {
    const AuthenticationChallenges challenges = co_await getAuthenticationChallenges(false);
    // get_if returns a pointer into challenges, or null when another alternative is held, so
    // challenges has to stay alive until the pointer's last use.
    const auto *deviceOnly = std::get_if<DeviceChallenge>(&challenges);
    if (deviceOnly == nullptr) {
        throw ProClientError(QStringLiteral("Expected a DeviceChallenge"));
    }
    co_return co_await signDeviceChallenge(deviceOnly->deviceChallenge);
}

QCoro::Task<QString>
TrelvaneProApi::getPasswordChallengeResponse(DeviceAndPasswordChallenge challenge) {
    // This test makes the dereference of masterPassword() below valid. Nothing is awaited between
    // the two, so the password cannot be forgotten by another coroutine of the same thread in the
    // meantime.
    if (!m_hasMasterPassword) {
        throw ProClientError(QStringLiteral("No master password to answer the challenge"));
    }
    const DerivationFloor floor =
        derivationFloor(challenge.derivationAlgorithm, derivationLimitsOf(m_context));
    // Both costs must reach the floor, and equal is enough. With libsodium's interactive argon2id
    // limits of 2 operations and 64 MiB, a challenge of 2 operations and 32 MiB is refused for its
    // memory alone. The test comes before the password is read, so a refused challenge gets no
    // response derived from it.
    if (challenge.cpuCost < floor.ops || challenge.memoryCost < floor.memory) {
        throw WeakPasswordDerivationError(
            QStringLiteral("The server asked for a password derivation below the interactive "
                           "limits (operations ") +
            QString::number(challenge.cpuCost) + QStringLiteral(", memory ") +
            QString::number(challenge.memoryCost) + u')');
    }
    PasswordChallengeParameters parameters;
    // A plain copy of the password, moved with the other parameters into the computation below.
    parameters.password = *masterPassword();
    parameters.passwordChallenge = challenge.passwordChallenge;
    parameters.passwordDerivationSalt = challenge.passwordDerivationSalt;
    parameters.cpuCost = challenge.cpuCost;
    parameters.memoryCost = challenge.memoryCost;
    parameters.derivationAlgorithm = challenge.derivationAlgorithm;
    parameters.format = challenge.dataFormat;
    co_return co_await TrelvaneCryptographyV2::computePasswordChallengeResponse(
        std::move(parameters));
}

// Obtains challenges, answers both and trades the answers for a new session. The challenges must
// come from one request, since authenticate sends the two responses together. The result is the
// change of m_deviceSession.
QCoro::Task<void> TrelvaneProApi::fullReauth() {
    const AuthenticationChallenges challenges = co_await getAuthenticationChallenges(false);
    const auto *full = std::get_if<DeviceAndPasswordChallenge>(&challenges);
    if (full == nullptr) {
        throw ProClientError(QStringLiteral("Should not reauthenticate with a DeviceChallenge"));
    }
    // The password is answered first: if it is missing or the derivation too weak, the exception
    // leaves before the device key is read.
    const QString passwordResponse = co_await getPasswordChallengeResponse(*full);
    const QString signedChallenge = co_await signDeviceChallenge(full->deviceChallenge);
    co_await authenticate(signedChallenge, passwordResponse);
}

// --- TrelvaneProApiAuthentication --------------------------------------------------------------

QCoro::Task<AuthenticationChallenges>
TrelvaneProApi::getAuthenticationChallenges(bool isMigration) {
    // Identifies the device by address and id without a session, so this works before the first
    // login and after a session was refused.
    Json members{{"userEmail", json::text(m_description.email())},
                 {"deviceId", json::text(m_description.deviceId())},
                 {"isMigration", isMigration}};
    const Answer answer = co_await call(kGetAuthenticationChallenges, std::move(members));
    const Json &object = *answer.object;
    // Tested first because this answer needs only a device challenge. Further down, the lack of a
    // password challenge would be treated as an error.
    if (errorIs(object, "empty_data")) {
        co_return DeviceChallenge{json::requireText(object, "deviceChallenge")};
    }
    // Also tested before the challenges are required, since an answer announcing a new address may
    // come without them.
    if (has(object, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(object, "newEmailAddress"));
    }
    if (!has(object, "deviceChallenge") || !has(object, "passwordChallenge") ||
        !has(object, "passwordDerivationSalt")) {
        // An answer missing one of the three members is neither kind of challenge, so the
        // exception is made from the response itself.
        throw withReasonPhrase(answer.response);
    }
    const QString deviceChallenge = json::requireText(object, "deviceChallenge");
    const QString passwordChallenge = json::requireText(object, "passwordChallenge");
    const QString salt = json::requireText(object, "passwordDerivationSalt");
    // The migration variant carries just the three texts. Returning here keeps the derivation
    // members below from being required of an answer that does not use them.
    if (isMigration) {
        if (passwordChallenge == QLatin1String("NONE")) {
            throw V4DataException();
        }
        co_return DeviceAndPasswordChallengeV5{deviceChallenge, passwordChallenge, salt};
    }
    DeviceAndPasswordChallenge challenge;
    challenge.deviceChallenge = deviceChallenge;
    challenge.passwordChallenge = passwordChallenge;
    challenge.passwordDerivationSalt = salt;
    // An answer that names no format is read as the deprecated one, while the derivation members
    // below have no default and must be present.
    const auto dataFormat = json::optionalText(object, "dataFormat");
    challenge.dataFormat = dataFormat ? XPasswordEncryptedDataFormat::fromString(*dataFormat)
                                      : PasswordEncryptedDataFormat::deprecatedP002;
    challenge.derivationAlgorithm = json::requireText(object, "derivationAlgorithm");
    // The costs are taken as the server states them. They are compared with the floor only in
    // getPasswordChallengeResponse, so code that uses this challenge another way has to do that
    // comparison itself.
    challenge.cpuCost = json::requireInt(object, "cpuCost");
    challenge.memoryCost = json::requireInt(object, "memoryCost");
    challenge.hasPasswordBackup = json::requireBool(object, "hasPasswordBackup");
    co_return challenge;
}

// On success the new session replaces the old one. When an exception leaves this method,
// m_deviceSession still holds its former value, as it is assigned last.
QCoro::Task<void> TrelvaneProApi::authenticate(QString signedDeviceChallenge,
                                               QString passwordChallengeResponse) {
    Json members{{"deviceId", json::text(m_description.deviceId())},
                 {"userEmail", json::text(m_description.email())},
                 {"passwordChallengeResponse", json::text(passwordChallengeResponse)},
                 {"deviceChallengeResponse", json::text(signedDeviceChallenge)}};
    const Answer answer = co_await call(kAuthenticate, std::move(members));
    if (!has(*answer.object, "deviceSession")) {
        throw withReasonPhrase(answer.response);
    }
    m_deviceSession = json::requireText(*answer.object, "deviceSession");
}

QCoro::Task<void> TrelvaneProApi::disconnect() {
    // Built before the reset below, since the request has to carry the session that is about to be
    // forgotten.
    Json members{{"deviceSession", json::optionalText(m_deviceSession)}};
    // Forgotten before the server is told: nothing can use them while it answers, and a login
    // made meanwhile (the vault unlocked again) is not undone when the answer comes.
    m_deviceSession.reset();
    m_searchSession.reset();
    forgetMasterPassword();
    try {
        // send is used without examine, so an error status in the answer raises nothing here; what
        // the request itself throws is caught below.
        co_await send(kDisconnect, std::move(members));
    } catch (...) {
        // Logging out locally must not depend on the server.
    }
}

// --- TrelvaneProApiBank (configuration) ---------------------------------------------------------

QCoro::Task<ProConfigResponse> TrelvaneProApi::getProConfig(CoreContext &context, QString address,
                                                            Transport transport) {
    // Needs no login and sends an empty object, so it can be asked of a server before there is any
    // client object for it.
    QString path = QString::fromLatin1(kBankConfig.path);
    const TrelvaneApiResponse response = co_await postRequest(
        context, std::move(address), std::move(path), Json::object(), std::move(transport));
    // The examined answer is a temporary that lives to the end of this statement, so the
    // configuration has to be built within it.
    ProConfigResponse config = ProConfigResponse::fromJson(*examine(response, kBankConfig).object);
    if (config.newUrl && !config.newUrl->trimmed().isEmpty()) {
        const QUrl moved(urlWithCleanEnd(*config.newUrl), QUrl::StrictMode);
        // A new address on plain http is kept only if it is a loopback one.
        if (!isHttpsOrLoopback(moved)) {
            // A server reached over plain http could be anyone: never move the vault there.
            if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
                co_await reporter->addLog(
                    QStringLiteral("Organisation server address change refused (not https): ") +
                    *config.newUrl);
            }
            // With the address cleared, resolveProConfig sees no move and stays with the server
            // that answered. The rest of the configuration is still used.
            config.newUrl.reset();
        }
    }
    co_return config;
}

QCoro::Task<ResolvedProConfig>
TrelvaneProApi::resolveProConfig(CoreContext &context, QString address, Transport transport) {
    // At each test in the loop, serverUrl and config belong together: config is the answer of that
    // very server. The caller can therefore store the two as a pair.
    ResolvedProConfig resolved;
    resolved.serverUrl = address;
    resolved.config = co_await getProConfig(context, address, transport);
    for (int moves = 0;; ++moves) {
        const std::optional<QString> &newUrl = resolved.config.newUrl;
        // A server that names itself as the new address ends the search like one that names none.
        // Two servers pointing at each other are not recognised here; the limit below stops them.
        if (!newUrl || newUrl->trimmed().isEmpty() ||
            sameServerAddress(*newUrl, resolved.serverUrl)) {
            co_return resolved;
        }
        // Counts the moves already made. With a limit of 3, three moves are followed and a fourth
        // raises the exception.
        if (moves == kMaxServerMoves) {
            throw ServerAddressError(QStringLiteral("Too many organisation server moves"));
        }
        // newUrl refers into resolved.config, so the address is copied out before the next
        // statement replaces that configuration.
        resolved.serverUrl = *newUrl;
        resolved.config = co_await getProConfig(context, resolved.serverUrl, transport);
    }
}

} // namespace trelvane
