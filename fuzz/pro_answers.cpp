// Answers of an organisation server, read by the client's own operations over a transport that
// answers what the input says. The first byte picks the operation (see kProOperations), then come
// the answers (fuzz/server_answers.h). The client holds no master password: a re-authentication
// stops before any password derivation.

#include "fuzz/server_answers.h"

#include "api/pro_address.h"
#include "api/trelvane_pro_api.h"
#include "cryptography/crypto_errors.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <memory>

using namespace trelvane;

namespace {

// Runs one TrelvaneProApi operation against server answers cut from the input. The Client struct
// holds what an operation needs: the context with its registered services, the answer script, the
// signing keys and the api built on them. Each transport it makes shares that one script, so
// requests consume a single sequence of answers whichever transport carries them. The entry point
// fills the struct in that order, awaits the operation selected by the first byte, and accepts
// five exception types as refusals.
class SilentReporter : public ErrorReporter {
  public:
    // The exception is dropped and a fixed text returned, so an error that the client reports
    // sends nothing anywhere and does not end the run. Only an error that it throws can do that.
    QCoro::Task<QString> reportException(QString, std::exception_ptr) override {
        co_return QStringLiteral("debug_log");
    }
    QCoro::Task<void> addLog(QString) override { co_return; }
};

// A fixed identity, so that runs differ by their input. The metadata is default-constructed but
// present, which keeps the pointer from being null.
RedEvoraPublicDescription description() {
    RedEvoraPublicDescription::Fields fields;
    fields.index = 3;
    fields.deviceId = QStringLiteral("device-1");
    fields.email = QStringLiteral("ann@example.org");
    fields.config = RedEvoraConfig(RedEvoraConfig::Fields{QStringLiteral("Acme")});
    fields.serverUrl = QStringLiteral("https://org.example.com");
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    return RedEvoraPublicDescription(std::move(fields));
}

// Only the number of accounts is set; the other fields keep the defaults of Fields.
VaultStats stats() {
    VaultStats::Fields fields;
    fields.nbAccounts = 4;
    return VaultStats(fields);
}

// The api is declared last and so destroyed first, while the context, script and keys it was built
// on still exist. Keep it last when adding members.
struct Client {
    CoreContext context;
    std::shared_ptr<fuzz::AnswerScript> script;
    // Holds empty texts until the entry point assigns the generated pair, which it does before any
    // operation can ask for a key.
    Base64KeyPair keys{QString(), QString()};
    std::unique_ptr<TrelvaneProApi> api;

    TrelvaneProApi::Transport transport() {
        // The closure captures the shared pointer by value and so keeps the script alive on its
        // own. It is deliberately not a coroutine itself: a coroutine lambda reads its captures
        // from the closure object, which may be gone when the coroutine resumes. Calling the
        // static coroutine copies the pointer into that coroutine's frame instead.
        return [answers = script](QUrl, Json) -> QCoro::Task<TrelvaneApiResponse> {
            return answer(answers);
        };
    }
    static QCoro::Task<TrelvaneApiResponse> answer(std::shared_ptr<fuzz::AnswerScript> answers) {
        co_return answers->next();
    }
    // Takes the keys by value for the same lifetime reason. The result always holds a pair, so the
    // case of a device without a key does not arise here.
    static QCoro::Task<std::optional<Base64KeyPair>> readKeys(Base64KeyPair keys) {
        co_return std::optional<Base64KeyPair>(std::move(keys));
    }
};

using ProOperation = QCoro::Task<void> (*)(Client &);
// As the first byte is counted from 'A' modulo the 33 entries, 'A' asks for challenges with false,
// 'B' with true, 'a' (97 - 65 = 32) reaches resolveProConfig at the end, and 'b' (33) wraps round
// to the first entry. Reordering the table changes what stored inputs run.
const ProOperation kProOperations[] = {
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getAuthenticationChallenges(false); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getAuthenticationChallenges(true); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->authenticate("signed", "proof"); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->disconnect(); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->fullReauth(); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->requestDeviceAccess("laptop", "pk", "desktop", InstallType::msi, "Debian");
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->checkDevice("123456"); },
    [](Client &c) -> QCoro::Task<void> {
        // Names a device other than the client's own, which description() sets to "device-1"; the
        // self-revocation in the next entry names that one.
        co_await c.api->revokeAnyDeviceWhithFullAuthentication("device-2");
    },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->selfRevokeDeviceWhithoutFullAuthentication("device-1");
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getAuthorizedDevices(); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->renameDevice("device-2", "Office"); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->updateDeviceMetadata("laptop", "desktop", InstallType::store, "Debian");
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getVaultData(); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->updateVaultData("t1", "formatP003-x", stats());
    },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->addRedEvoraData("signed", "formatP003-x", "sharing-pk");
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getV5VaultDataObject(); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->createProSharedVault("formatK002-x", "sealed", "Team");
    },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->updateSharedVaultData(SharedVaultContentDetails{}, "t1", "formatK002-x", 12,
                                              stats());
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getSharedVaultData(12); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->renameSharedVaultData("New", 12); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->deleteSharedVaultData(12); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getRecipientsForSharedVaults(12); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->addRecipientToSharedVault("s", 7, 12); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->getRecipientPublicKey("bob@example.org");
    },
    [](Client &c) -> QCoro::Task<void> {
        // Two searches on one api, so the second meets whatever state and script position the
        // first left behind. If the first throws, the second does not run.
        co_await c.api->getMatchingEmailAddressesForSharing("bo");
        co_await c.api->getMatchingEmailAddressesForSharing("bob");
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->removeRecipientFromSharedVault(7, 12); },
    [](Client &c) -> QCoro::Task<void> {
        co_await c.api->updateRecipientRightsOnSharedVault(7, 12, true);
    },
    [](Client &c) -> QCoro::Task<void> {
        QList<ProPasswordBackup> backups{ProPasswordBackup{"sealed", "device-1"}};
        co_await c.api->backupPassword(std::move(backups));
    },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->requestPasswordReset(); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getPasswordBackup("RESET-1"); },
    [](Client &c) -> QCoro::Task<void> { co_await c.api->getUrlList(); },
    [](Client &c) -> QCoro::Task<void> {
        // This entry and the next call static functions and leave c.api unused. The new transport
        // still shares c.script, so the answers come from the input here too.
        co_await TrelvaneProApi::getProConfig(c.context, "https://org.example.com", c.transport());
    },
    [](Client &c) -> QCoro::Task<void> {
        co_await TrelvaneProApi::resolveProConfig(c.context, "https://org.example.com",
                                                  c.transport());
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    // Made once per process and reused for later inputs, which spares each of them the key
    // generation. The initialisation is awaited before the pair is generated, and the application
    // object must already exist for that await.
    static const Base64KeyPair keys = [] {
        trelvane::testing::await(TrelvaneCryptographyV2::init());
        return TrelvaneCryptographyV2::generateSigningKeyPair();
    }();
    const auto [choice, rest] = fuzz::select(fuzz::bytesOf(data, size), std::size(kProOperations));
    Client client;
    client.keys = keys;
    client.script = std::make_shared<fuzz::AnswerScript>(fuzz::answersOf(rest));
    // Both registrations precede the construction of the api, so a lookup made while it is built
    // or during an operation finds them.
    client.context.registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
    client.context.registry().registerSingleton<ErrorReporter>(std::make_shared<SilentReporter>());
    // Captures client by reference, which is valid because client owns the api holding this reader
    // and so outlives it. The index argument is ignored: the same pair is returned for any device.
    TrelvaneProApi::DeviceSigningKeyReader reader = [&client](std::int64_t) {
        return Client::readKeys(client.keys);
    };
    client.api = std::make_unique<TrelvaneProApi>(client.context, description(), std::move(reader),
                                                  client.transport());
    try {
        // The operation also receives client by reference, so it has to finish before this
        // function returns; await sees to that.
        trelvane::testing::await(kProOperations[choice](client));
    } catch (const TrelvaneCoreException &) {
    } catch (const ProClientError &) {
    } catch (const ServerAddressError &) {
    } catch (const FormatError &) {
    } catch (const UnimplementedFormatError &) {
        // An unknown "dataFormat" in a challenge answer is refused this way, as documented.
    }
    return 0;
}
