#include "linux/host_key_store.h"

#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

// Qt's "signals" keyword clashes with a member name in the GLib headers.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace trelvane::host {

namespace {

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");
const QString kMarkerSuffix = QStringLiteral(".in-secret-service");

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
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretsService);
}

QString takeError(GError *error) {
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) {
        g_error_free(error);
    }
    return text;
}

struct Lookup {
    bool available = false;
    std::optional<QString> value;
};

Lookup lookUpInSecretService(const QString &itemKey) {
    if (!secretServiceAnswers()) {
        return {};
    }
    GError *error = nullptr;
    const QByteArray name = itemKey.toUtf8();
    gchar *secret = secret_password_lookup_sync(itemSchema(), nullptr, &error, "item",
                                                name.constData(), nullptr);
    if (error) {
        throw HostKeyStoreError(QStringLiteral("The Secret Service could not be read: %1")
                                    .arg(takeError(error))
                                    .toStdString());
    }
    Lookup lookup{true, std::nullopt};
    if (secret) {
        lookup.value = QString::fromUtf8(secret);
        secret_password_free(secret);
    }
    return lookup;
}

bool storeInSecretService(const QString &itemKey, const QString &value) {
    if (!secretServiceAnswers()) {
        return false;
    }
    GError *error = nullptr;
    const QByteArray name = itemKey.toUtf8();
    const QByteArray label = QStringLiteral("Trelvane %1").arg(itemKey).toUtf8();
    QByteArray secret = value.toUtf8();
    const gboolean stored = secret_password_store_sync(
        itemSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
        &error, "item", name.constData(), nullptr);
    secret.fill('\0');
    if (!stored || error) {
        throw HostKeyStoreError(QStringLiteral("The Secret Service refused the item: %1")
                                    .arg(takeError(error))
                                    .toStdString());
    }
    return true;
}

} // namespace

HostKeyStore::HostKeyStore(HostKeyStoreOptions options) : m_options(std::move(options)) {}

QString HostKeyStore::itemFile(const QString &itemKey) const {
    if (!isPlainFileName(itemKey)) {
        throw HostKeyStoreError("Invalid item key");
    }
    return QDir(m_options.fallbackFolder).filePath(itemKey);
}

QString HostKeyStore::markerFile(const QString &itemKey) const {
    return itemFile(itemKey) + kMarkerSuffix;
}

QCoro::Task<std::optional<QString>> HostKeyStore::read(QString itemKey) {
    const QString file = itemFile(itemKey);
    const QString marker = markerFile(itemKey);
    if (std::optional<QByteArray> content = readWholeFileIfExists(file)) {
        co_return QString::fromUtf8(*content);
    }
    if (m_options.useSecretService) {
        // The session bus and libsecret block: keep them off the event loop.
        const Lookup lookup =
            co_await runOnWorker([itemKey]() { return lookUpInSecretService(itemKey); });
        if (lookup.available) {
            co_return lookup.value;
        }
    }
    if (QFileInfo::exists(marker)) {
        throw HostKeyStoreError("The Secret Service that holds this item does not answer");
    }
    co_return std::nullopt;
}

QCoro::Task<void> HostKeyStore::write(QString itemKey, QString value) {
    const QString file = itemFile(itemKey);
    const QString marker = markerFile(itemKey);
    createPrivateFolder(m_options.fallbackFolder);
    bool inSecretService = false;
    if (m_options.useSecretService) {
        inSecretService = co_await runOnWorker(
            [itemKey, value]() { return storeInSecretService(itemKey, value); });
    }
    if (inSecretService) {
        writeFileAtomically(marker, QByteArray());
        if (QFileInfo::exists(file)) {
            deleteFile(file);
        }
        co_return;
    }
    QByteArray content = value.toUtf8();
    writeFileAtomically(file, content);
    content.fill('\0');
    if (QFileInfo::exists(marker)) {
        deleteFile(marker);
    }
}

} // namespace trelvane::host
