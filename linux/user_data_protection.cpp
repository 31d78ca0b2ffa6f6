/*
 * Seals text content with a per-user secret key and opens it again. Both directions get the key
 * from one coroutine that reads the host key store, and only sealing may create a key when there
 * is none. A marker in front of the sealed text tells protected content from plain.
 */
#include "linux/user_data_protection.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "linux/linux_host.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane::host {

namespace {
const QByteArray kMarker = "TRELVANE-PROTECTED-1:";
const QString kKeyItem = QStringLiteral("TRELVANE_DATA_PROTECTION_KEY");
} // namespace

UserDataProtection::UserDataProtection(HostKeyStoreOptions options) : m_store(std::move(options)) {}

std::shared_ptr<UserDataProtection> UserDataProtection::registerWith(CoreContext &context) {
    auto protection =
        std::make_shared<UserDataProtection>(LinuxHostOptions::forContext(context).keyStore);
    context.registry().registerSingleton<DataProtection>(protection);
    return protection;
}

QCoro::Task<QByteArray> UserDataProtection::key(bool create) {
    // Settings may be read before the engine's start has loaded the library; loading is idempotent.
    co_await TrelvaneCryptographyV2::init();
    // Held across the read and the write, since another caller can run at each await. A second key
    // would replace the first, and content already sealed with the first would no longer open.
    auto guard = co_await m_keyLock.lock();
    const auto stored = co_await m_store.read(kKeyItem);
    if (stored) {
        co_return QByteArray::fromBase64(stored->toLatin1());
    }
    // Opening must not make a key, because a new one could not open content sealed earlier.
    if (!create) {
        throw std::runtime_error("no data protection key for this user");
    }
    const QByteArray fresh = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    // If the write raises, the key is not returned, so nothing gets sealed with a key that was not
    // stored.
    co_await m_store.write(kKeyItem, QString::fromLatin1(fresh.toBase64()));
    co_return fresh;
}

bool UserDataProtection::isProtected(const QByteArray &stored) const {
    return stored.startsWith(kMarker);
}

QCoro::Task<QByteArray> UserDataProtection::protect(QByteArray plain) {
    const QByteArray secret = co_await key(true);
    // The content must be UTF-8 text: invalid bytes are replaced in this conversion and would not
    // come back.
    const QString sealed =
        TrelvaneCryptographyV2::encryptWithSecretKey(QString::fromUtf8(plain), secret);
    co_return kMarker + sealed.toLatin1();
}

QCoro::Task<QByteArray> UserDataProtection::unprotect(QByteArray stored) {
    if (!isProtected(stored)) {
        throw std::invalid_argument("not a protected content");
    }
    const QByteArray secret = co_await key(false);
    const auto opened = TrelvaneCryptographyV2::decryptWithSecretKey(
        QString::fromLatin1(stored.mid(kMarker.size())), secret);
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw std::runtime_error("the protected content does not open with this user's key");
    }
    co_return opened.value()->toUtf8();
}

} // namespace trelvane::host
