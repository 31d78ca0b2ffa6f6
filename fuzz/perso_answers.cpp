// Answers of the personal-sync server, read by the client's own operations over a transport that
// answers what the input says. The first byte picks the operation (see kOperations), then come the
// answers (fuzz/server_answers.h).

#include "fuzz/server_answers.h"

#include "api/trelvane_api.h"
#include "api/trelvane_api_transport.h"
#include "cryptography/crypto_errors.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"

#include <memory>
#include <stdexcept>

using namespace trelvane;

namespace {

// Runs one TrelvaneApi operation against server answers cut from the input. The first byte selects
// an entry of the operation table, and the remaining bytes become an AnswerScript that the
// transport owns and advances with each request. The operation is awaited to its end and its
// result dropped: what counts is that it either completes or fails with one of the two accepted
// exception types. The arguments are fixed, so the input alone decides what the client has to
// read.
class ScriptedTransport : public TrelvaneApiTransport {
  public:
    explicit ScriptedTransport(fuzz::AnswerScript script) : m_script(std::move(script)) {}
    // Both ways of posting draw on the same script, so the answers follow the order of the
    // requests whichever call sends them. The address and body are ignored: an answer never
    // depends on what was asked.
    QCoro::Task<TrelvaneApiResponse> post(QUrl, Json) override { co_return m_script.next(); }
    QCoro::Task<TrelvaneApiResponse> silentPost(QUrl, Json) override { co_return m_script.next(); }

  private:
    fuzz::AnswerScript m_script;
};

// Builds a fresh list for each call, so an operation can move it away without affecting a later
// run.
QList<EncryptedEventQueueItem> queue() {
    return {EncryptedEventQueueItem(0, QStringLiteral("q0")),
            EncryptedEventQueueItem(1, QStringLiteral("q1"))};
}
QList<EncryptedEvent> missing() {
    return {EncryptedEvent({.eventIndex = 7, .encryptedData = QStringLiteral("e7")})};
}

using Operation = QCoro::Task<void> (*)(TrelvaneApi &);
// Arguments: vault "V", auth code "A", device 2, shared vault "SV", relationship "R".
const Operation kOperations[] = {
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getVaultSyncID("A"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        // Position decides the selecting byte: this second entry is reached by 'B'. With 36
        // entries, 'a' (97 - 65 = 32) reaches sendPhysicalTransferEncryptedData and 'e' (36) wraps
        // round to the first. Moving an entry changes what stored inputs exercise.
        co_await api.getPersoVaultEvents("V", "A", 14, 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getAllPersoVaultEvents("V", "A"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        // The lists live in the coroutine's own frame, which lasts until the awaited call is done.
        // The lambdas capture nothing, as they must to convert to the plain function pointers of
        // the table.
        auto items = queue();
        auto events = missing();
        co_await api.updatePersoVaultEvents("V", "A", 2, std::move(items), std::move(events));
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        QList<std::int64_t> missingIds{3, 4}; // named: g++ 12 faults on a braced list here
        co_await api.updateDeviceSyncStatus("V", "A", 2, 14, std::move(missingIds));
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.listDeviceSyncStatuses("V", "A", 2); },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.revokeDevice(2, 3, "A", "V"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.createSharedVault("V", "A", 2); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.getSharedVaultEvents("V", "A", 5, 2, "SV");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        auto items = queue();
        auto events = missing();
        co_await api.updateSharedVaultEvents("V", "A", 2, "SV", std::move(items),
                                             std::move(events));
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        // A named list again, for the reason given at updateDeviceSyncStatus.
        QList<std::int64_t> missingIds{1};
        co_await api.updateSharedVaultDeviceSyncStatus("V", "A", "SV", 2, 5, std::move(missingIds));
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.acknowledgeSharedVaultRevocation("V", "A", 2, "SV");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.removeRecipientFromSharedVault("V", "A", 2, "SV", "W");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        auto events = missing();
        co_await api.inviteContactToSharedVault("V", "A", 2, "SV", "R", std::move(events));
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.createTrustedContactRelationship("V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        // The relationship comes before the vault here, but last in generateContactInvitation and
        // fourth in sendMessageToTrustedContact. All of these are passed as string literals, so
        // check the order against the declaration when adding an entry: the compiler may not
        // notice a swap.
        co_await api.cleanupContactRelationship("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.revokeContactRelationship("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.generateContactInvitation("V", "A", 2, "data", "code", "R");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.getContactInvitationData("V", "A", 2, "I", "code");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getContactVaultId("R", "V", "A", 2); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.sendMessageToTrustedContact("V", "A", 2, "R", "message");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.getContactMessages("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.cleanUpContactMessages("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.entrustContactWithDataBackups("R", "V", "A", 2, "backups");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.getContactDataBackups("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.stopTrustingContactWithDataBackups("R", "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.fetchAppVersionInformations(); },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getEmergencyMessage(); },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.checkIsPro("https://org.example"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.checkIsPartner("https://partner.example");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.v5MigratePersoVault("V", "old"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.v5MigrateTrustedContactRelationship("V", "old", "code");
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        // Sending uses the devicePairing type and fetching, in the next entry, dataRecovery, so
        // the two entries cover both values between them. Only sending passes a vault, an auth
        // code and a device.
        co_await api.sendPhysicalTransferEncryptedData(
            "data", "code", PhysicalDataTransferType::devicePairing, "V", "A", 2);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> {
        co_await api.getPhysicalTransferEncryptedData("S", "code",
                                                      PhysicalDataTransferType::dataRecovery);
    },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.getPhysicalTransferStatus("S", "c"); },
    [](TrelvaneApi &api) -> QCoro::Task<void> { co_await api.cancelPhysicalTransfer("S", "c"); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Must come before the await below, since awaiting needs an application object. Later inputs
    // in the same process find the existing one.
    fuzz::ensureApplication();
    const auto [choice, rest] = fuzz::select(fuzz::bytesOf(data, size), std::size(kOperations));
    // The script is never empty: even with no bytes left, answersOf gives one answer, status 200
    // with an empty body, so taking the first answer is valid. For "BA{}", a NUL and "Gx", 'B'
    // picks getPersoVaultEvents, the first request gets 200 with body {}, and the second and all
    // later ones get 401 with body x.
    auto transport = std::make_shared<ScriptedTransport>(fuzz::AnswerScript(fuzz::answersOf(rest)));
    TrelvaneApi api(transport, AppFlavor::prod, QStringLiteral("7.1.0"),
                    QUrl(QStringLiteral("https://sync.example.org")));
    try {
        // The operation holds api by reference. Waiting here until it finishes keeps api and the
        // transport alive for as long as the coroutine uses them.
        trelvane::testing::await(kOperations[choice](api));
    } catch (const TrelvaneCoreException &) {
    } catch (const FormatError &) {
    }
    return 0;
}
