/*
 * Keeps named secret items either in the desktop's Secret Service or in one private file per item,
 * and finds them again later. A write goes to the service when one answers and leaves an empty
 * marker file behind; otherwise it fills the item's own file and removes the marker. A read tries
 * the file, then the service, then the marker, which turns a missing answer into an error.
 * Blocking service calls run on a worker, which shares its data with the waiting coroutine through
 * shared pointers.
 */
#include "linux/host_key_store.h"

#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt's "signals" keyword clashes with a member name in the GLib headers.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace trelvane::host {

namespace {

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");
// Markers already on disk are found by this suffix, so changing it would make their items look
// never stored whenever the service is away.
const QString kMarkerSuffix = QStringLiteral(".in-secret-service");

// Items are found by the single "item" attribute. As no flag turns name matching off, libsecret
// matches the schema name too: changing either one would leave stored items unreachable.
const SecretSchema *itemSchema() {
    static const SecretSchema schema = {
        "app.trelvane.HostKey",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// A session bus exists (without autolaunching one) and a Secret Service is on it or activatable.
bool secretServiceAnswers() {
    // With no bus address in the environment, the default socket is looked for:
    // XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/bus. Both checks come before
    // sessionBus(), which could otherwise try to launch a bus.
    const bool busAddressKnown =
        !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
         QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
    if (!busAddressKnown) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    if (bus.interface()->isServiceRegistered(kSecretsService)) {
        return true;
    }
    // A service that is not running yet but that the bus can start on demand counts as present.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretsService);
}

// Takes ownership of the error: the message is copied into the QString before the GError is freed,
// so the caller must not touch the pointer again. Null is accepted, which store() needs when it
// fails without an error set.
QString takeError(GError *error) {
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) {
        g_error_free(error);
    }
    return text;
}

class LibsecretService : public SecretServiceAccess {
  public:
    // Has three outcomes: the default Lookup when no service answers, answered without a value
    // when the service has no such item, and answered with the value. HostKeyStore::read() treats
    // the first two differently, so they must stay distinct.
    Lookup lookUp(const QString &itemKey) override {
        if (!secretServiceAnswers()) {
            return {};
        }
        GError *error = nullptr;
        const QByteArray name = itemKey.toUtf8();
        // Null means either "no such item" or a failure, so the error has to be tested before the
        // pointer. The attribute list is variadic and needs its closing nullptr.
        gchar *secret = secret_password_lookup_sync(itemSchema(), nullptr, &error, "item",
                                                    name.constData(), nullptr);
        if (error) {
            secret_password_free(secret);
            throw HostKeyStoreError(QStringLiteral("The Secret Service could not be read: %1")
                                        .arg(takeError(error))
                                        .toStdString());
        }
        Lookup lookup;
        lookup.answered = true;
        if (secret) {
            lookup.value.emplace(std::string(secret));
            secret_password_free(secret); // wipes it
        }
        return lookup;
    }

    // False means that no service answered and lets write() fall back to a file; a refusal throws
    // instead, so it never leads to that fallback.
    bool store(const QString &itemKey, const SecretText &value) override {
        if (!secretServiceAnswers()) {
            return false;
        }
        GError *error = nullptr;
        const QByteArray name = itemKey.toUtf8();
        const QByteArray label = QStringLiteral("Trelvane %1").arg(itemKey).toUtf8();
        const gboolean stored = secret_password_store_sync(
            itemSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.str().c_str(),
            nullptr, &error, "item", name.constData(), nullptr);
        if (!stored || error) {
            throw HostKeyStoreError(QStringLiteral("The Secret Service refused the item: %1")
                                        .arg(takeError(error))
                                        .toStdString());
        }
        return true;
    }
};

// The error number is a parameter because cleanup such as close() may overwrite errno before the
// message is built.
[[noreturn]] void failOnFile(const char *what, const QString &path, int error) {
    throw HostKeyStoreError(
        QStringLiteral("%1 %2: %3")
            .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

// The whole file read straight into a secret text (no buffered copies left behind); nothing
// when the file does not exist.
std::optional<SecretText> readSecretFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        failOnFile("Cannot read", path, errno);
    }
    // The size fixes the buffer up front, so the string does not grow and leave partial copies of
    // the secret in freed memory.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        failOnFile("Cannot read", path, error);
    }
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    // read() may return less than asked, so the loop goes on until the buffer is full. A signal
    // just repeats the call, and end of file stops early if the file shrank after fstat(). An
    // empty file skips the loop and yields an empty secret, not "nothing".
    while (filled < content.size()) {
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            // Part of the secret may already be in the buffer when a later read fails.
            wipeString(content);
            failOnFile("Cannot read", path, error);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(filled); // shrinking keeps the buffer, so nothing is left elsewhere
    return SecretText(std::move(content));
}

} // namespace

// The second initializer reads m_options, not the moved-from parameter, so m_options must stay
// declared first in the class.
HostKeyStore::HostKeyStore(HostKeyStoreOptions options)
    : m_options(std::move(options)),
      m_secretService(m_options.secretService ? m_options.secretService : sessionSecretService()) {}

// The key is used directly as a file name in the fallback folder, so this check comes before any
// path is built. Both read() and write() pass through here before they touch the disk or the
// service.
QString HostKeyStore::itemFile(const QString &itemKey) const {
    if (!isPlainFileName(itemKey)) {
        throw HostKeyStoreError("Invalid item key");
    }
    return QDir(m_options.fallbackFolder).filePath(itemKey);
}

// An item "k" has its value in "k" and its marker in "k.in-secret-service", side by side in the
// same folder.
QString HostKeyStore::markerFile(const QString &itemKey) const {
    return itemFile(itemKey) + kMarkerSuffix;
}

// The key is taken by value because the coroutine can outlive the caller's argument across the
// co_await.
QCoro::Task<std::optional<SecretText>> HostKeyStore::read(QString itemKey) {
    const QString file = itemFile(itemKey);
    const QString marker = markerFile(itemKey);
    // A file wins over the service, which is why write() deletes it once the service has taken a
    // newer value.
    if (std::optional<SecretText> content = readSecretFile(file)) {
        co_return std::move(content);
    }
    if (m_options.useSecretService) {
        // The session bus and libsecret block: keep them off the event loop. The value comes back
        // through the shared lookup, not through the worker's result, which would keep copies.
        // Named, not written inside the co_await: GCC 12 destroys such a closure twice.
        auto found = std::make_shared<SecretServiceAccess::Lookup>();
        // The closure owns the service, the key and the result and does not use "this", so the
        // worker's data stays valid whatever happens to the store meanwhile.
        auto lookUp = [service = m_secretService, itemKey, found]() {
            *found = service->lookUp(itemKey);
        };
        co_await runOnWorker(std::move(lookUp));
        if (found->answered) {
            if (found->value) {
                co_return std::move(found->value);
            }
            if (QFileInfo::exists(marker)) {
                throw HostKeyStoreError(
                    "The Secret Service no longer holds this item (keyring reset or unlock "
                    "refused)");
            }
            co_return std::nullopt;
        }
    }
    // Reached when no service answered or when its use is switched off; with a marker present,
    // both cases are errors.
    if (QFileInfo::exists(marker)) {
        throw HostKeyStoreError("The Secret Service that holds this item does not answer");
    }
    co_return std::nullopt;
}

QCoro::Task<void> HostKeyStore::write(QString itemKey, SecretText value) {
    const QString file = itemFile(itemKey);
    const QString marker = markerFile(itemKey);
    // Needed on both paths, since the marker lives in the same folder as the item files.
    createPrivateFolder(m_options.fallbackFolder);
    // Shared with the worker, wiped when the last of the two lets go.
    auto secret = std::make_shared<SecretText>(std::move(value));
    bool inSecretService = false;
    if (m_options.useSecretService) {
        auto store = [service = m_secretService, itemKey, secret]() {
            return service->store(itemKey, *secret);
        };
        // An exception from the service leaves through here, before any file or marker has been
        // changed.
        inSecretService = co_await runOnWorker(std::move(store));
    }
    if (inSecretService) {
        writeFileAtomically(marker, QByteArray());
        if (QFileInfo::exists(file)) {
            deleteFile(file);
        }
        co_return;
    }
    // The value is written before the marker goes. If the deletion fails, read() still finds the
    // file first and the marker does no harm.
    writeFileAtomically(file, secret->bytesView());
    if (QFileInfo::exists(marker)) {
        deleteFile(marker);
    }
}

// One instance serves all callers; the language makes its first creation safe across threads.
std::shared_ptr<SecretServiceAccess> sessionSecretService() {
    static const auto service = std::make_shared<LibsecretService>();
    return service;
}

} // namespace trelvane::host
