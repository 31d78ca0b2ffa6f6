/*
 * Keeps a vault's key pair as JSON in one protected file and gives the same pair back until that
 * file is deleted. Reading goes from the file through unprotect to the parser, and writing runs
 * the same steps backwards; both choose their protection through protectionOf, so it must give a
 * matching one each time. File access runs on a worker, and the readable copies are wiped along
 * the way.
 */
#include "migrations/from_v5_to_v6/pending_sharing_key_pair.h"

#include "api/local_persistors/platform_data_protection.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"
#include "utils/trelvane_files.h"
#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace trelvane {

namespace {

// The settings' protection at rest: the context's registered one, else the platform's.
std::shared_ptr<DataProtection> protectionOf(CoreContext &context) {
    if (auto registered = context.registry().tryGet<DataProtection>()) {
        return registered;
    }
    return std::make_shared<PlatformDataProtection>(context);
}

} // namespace

// With id 3 the name is vault3.pendingSharingKeyPair.txt when enrolled and
// legacyVault3.pendingSharingKeyPair.txt otherwise, so equal numbers of the two kinds never share
// a file.
PendingSharingKeyPair::PendingSharingKeyPair(CoreContext &context, std::int64_t id, bool enrolled)
    : m_context(context),
      m_name((enrolled ? QStringLiteral("vault%1") : QStringLiteral("legacyVault%1")).arg(id) +
             QStringLiteral(".pendingSharingKeyPair.txt")) {}

QCoro::Task<QString> PendingSharingKeyPair::path() const {
    co_return co_await TrelvaneFiles::getV6File(m_context, m_name);
}

QCoro::Task<std::optional<Base64KeyPair>> PendingSharingKeyPair::kept() {
    const QString file = co_await path();
    auto read = [file] { return readWholeFileIfExists(file); };
    std::optional<QByteArray> stored = co_await runOnWorker(std::move(read));
    if (!stored) {
        co_return std::nullopt;
    }
    const std::shared_ptr<DataProtection> protection = protectionOf(m_context);
    QByteArray plain = co_await protection->unprotect(std::move(*stored));
    std::optional<Base64KeyPair> pair;
    // A parse failure is held back until the decrypted bytes have been wiped, then raised again,
    // so both outcomes pass through the wipe.
    std::exception_ptr failure;
    try {
        Json stored = json::parseDecrypted(std::string_view(plain.constData(), plain.size()));
        // Declared after the parsed object, so it is destroyed first and wipes the texts while
        // they still exist.
        legacy_secrets::TextsWipedOnExit storedWiped(stored);
        pair = Base64KeyPair::fromJson(stored);
    } catch (...) {
        failure = std::current_exception();
    }
    legacy_secrets::wipe(plain);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return pair;
}

QCoro::Task<Base64KeyPair> PendingSharingKeyPair::takeOrMake() {
    // C++ does not allow co_await inside a catch handler, so the failure is carried out of it and
    // reported below before a new pair is made.
    std::exception_ptr unreadable;
    try {
        if (std::optional<Base64KeyPair> pair = co_await kept()) {
            co_return std::move(*pair);
        }
    } catch (const std::exception &) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        co_await legacy_reporting::report(m_context, unreadable);
    }
    const Base64KeyPair pair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    Json fields = pair.toJson();
    std::string text = fields.dump();
    // The fields, the dumped text and the byte array are separate copies of the private key, so
    // each needs its own wipe.
    legacy_secrets::wipeTexts(fields);
    QByteArray plain(text.data(), static_cast<qsizetype>(text.size()));
    legacy_secrets::wipe(text);
    const std::shared_ptr<DataProtection> protection = protectionOf(m_context);
    const QByteArray stored = co_await protection->protect(plain);
    legacy_secrets::wipe(plain);
    const QString file = co_await path();
    auto write = [file, stored] { writeFileAtomically(file, stored); };
    co_await runOnWorker(std::move(write));
    co_return pair;
}

QCoro::Task<void> PendingSharingKeyPair::forget() {
    const QString file = co_await path();
    auto remove = [file] {
        if (QFileInfo::exists(file)) {
            deleteFile(file);
        }
    };
    co_await runOnWorker(std::move(remove));
}

} // namespace trelvane
