/*
 * Stores the paired clients as one JSON array in the settings and changes that array only as a
 * whole. The public methods take `m_lock`, directly or through removeClients, and then call
 * readClients and writeClients, which rely on the caller holding it. Keys are in clear in the
 * returned objects and are protected one by one on the way to storage.
 */
#include "features/browser_extension_channel/authorized_socket_client.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/platform_data_protection.h"
#include "utils/core_context.h"

namespace trelvane {

// The object's own `secretKeyBase64` is not written, so the caller decides which form of the key
// reaches storage; writeClients passes the protected one.
Json AuthorizedSocketClient::toMap(const QString &storedKey) const {
    Json map = Json::object();
    map["authorizationId"] = json::text(authorizationId);
    map["secretKeyBase64"] = json::text(storedKey);
    map["name"] = json::text(name);
    map["creationDate"] = json::dateTime(creationDate);
    map["authorizerVaultIndex"] = authorizerVaultIndex;
    return map;
}

// The key in the result may still be protected: readClients is what unprotects it.
AuthorizedSocketClient AuthorizedSocketClient::fromMap(const Json &object) {
    json::requireObject(object, "authorized socket client");
    AuthorizedSocketClient client;
    client.authorizationId = json::requireText(object, "authorizationId");
    client.secretKeyBase64 = json::requireText(object, "secretKeyBase64");
    client.name = json::requireText(object, "name");
    client.creationDate = json::requireDateTime(object, "creationDate");
    client.authorizerVaultIndex = json::requireInt(object, "authorizerVaultIndex");
    return client;
}

// A registered DataProtection takes precedence. Otherwise one PlatformDataProtection is created,
// registered under its own type and found again by later calls, so a DataProtection registered
// afterwards still takes over at the next call.
DataProtection &AuthorizationSocketClientsPersistor::protection() {
    if (auto registered = m_context.registry().tryGet<DataProtection>()) {
        return *registered;
    }
    auto platform = m_context.registry().tryGet<PlatformDataProtection>();
    if (!platform) {
        platform = std::make_shared<PlatformDataProtection>(m_context);
        m_context.registry().registerSingleton<PlatformDataProtection>(platform);
    }
    return *platform;
}

QCoro::Task<QList<AuthorizedSocketClient>> AuthorizationSocketClientsPersistor::getClients() {
    auto guard = co_await m_lock.lock();
    co_return co_await readClients();
}

// Call with `m_lock` held.
QCoro::Task<QList<AuthorizedSocketClient>> AuthorizationSocketClientsPersistor::readClients() {
    auto settings = LocalStorage::of(m_context).settings;
    const std::optional<Json> stored = co_await settings->getJson(QString::fromLatin1(kSettingKey));
    QList<AuthorizedSocketClient> clients;
    if (!stored || stored->is_null()) {
        co_return clients;
    }
    // Raising, rather than answering an empty list, also stops addClient and removeClients before
    // they write, so the stored value is not replaced.
    if (!stored->is_array()) {
        throw JsonReadError(kSettingKey, "not a list");
    }
    DataProtection &protect = protection();
    for (const Json &entry : *stored) {
        AuthorizedSocketClient client = AuthorizedSocketClient::fromMap(entry);
        const QByteArray storedKey = client.secretKeyBase64.toUtf8();
        // A key stored in clear skips this step and becomes protected at the next change, since
        // writeClients protects every entry.
        if (protect.isProtected(storedKey)) {
            client.secretKeyBase64 = QString::fromUtf8(co_await protect.unprotect(storedKey));
        }
        clients.append(std::move(client));
    }
    co_return clients;
}

// Call with `m_lock` held. The setting is written once, after all keys are protected, so a failure
// while protecting leaves the stored list as it was.
QCoro::Task<void>
AuthorizationSocketClientsPersistor::writeClients(QList<AuthorizedSocketClient> clients) {
    DataProtection &protect = protection();
    Json list = Json::array();
    for (const AuthorizedSocketClient &client : clients) {
        const QByteArray sealed = co_await protect.protect(client.secretKeyBase64.toUtf8());
        list.push_back(client.toMap(QString::fromUtf8(sealed)));
    }
    co_await LocalStorage::of(m_context).settings->set(QString::fromLatin1(kSettingKey),
                                                       std::move(list));
}

// Ids are not compared: adding one that is already stored gives two entries, and removeClient
// later removes both.
QCoro::Task<void> AuthorizationSocketClientsPersistor::addClient(AuthorizedSocketClient client) {
    auto guard = co_await m_lock.lock();
    QList<AuthorizedSocketClient> clients = co_await readClients();
    clients.append(std::move(client));
    co_await writeClients(std::move(clients));
}

QCoro::Task<void> AuthorizationSocketClientsPersistor::removeClient(QString authorizationId) {
    std::function<bool(const AuthorizedSocketClient &)> sameId =
        [authorizationId](const AuthorizedSocketClient &client) {
            return client.authorizationId == authorizationId;
        };
    co_await removeClients(std::move(sameId));
}

QCoro::Task<bool> AuthorizationSocketClientsPersistor::removeClients(
    std::function<bool(const AuthorizedSocketClient &)> matches) {
    auto guard = co_await m_lock.lock();
    QList<AuthorizedSocketClient> clients = co_await readClients();
    const qsizetype removed = clients.removeIf(matches);
    if (removed == 0) {
        co_return false;
    }
    co_await writeClients(std::move(clients));
    co_return true;
}

} // namespace trelvane
