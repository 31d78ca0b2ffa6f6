#pragma once
// A paired browser extension and the stored list of them (the global setting
// "AUTHORIZED_SOCKET_CLIENTS"). Each extension's shared key is stored protected for the current
// user inside its entry; an entry that still carries the key in clear is read as it is.

#include "utils/async_mutex.h"
#include "utils/date_time.h"
#include "utils/strict_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trelvane {

class CoreContext;
class DataProtection;

class AuthorizedSocketClient {
  public:
    QString authorizationId;
    // Standard Base64 of the 64-byte key of every frame and push of this extension.
    QString secretKeyBase64;
    QString name;
    DateTime creationDate;
    std::int64_t authorizerVaultIndex = 0;

    // The stored form, members in order; `secretKeyBase64` given as it is to be written.
    Json toMap(const QString &storedKey) const;
    // All five members required with their types; the key taken as it is written.
    [[nodiscard]] static AuthorizedSocketClient fromMap(const Json &object);

    friend bool operator==(const AuthorizedSocketClient &,
                           const AuthorizedSocketClient &) = default;
};

class AuthorizationSocketClientsPersistor {
  public:
    static constexpr const char *kSettingKey = "AUTHORIZED_SOCKET_CLIENTS";

    explicit AuthorizationSocketClientsPersistor(CoreContext &context) : m_context(context) {}

    // The stored extensions in order; absent gives none. An unreadable entry raises.
    QCoro::Task<QList<AuthorizedSocketClient>> getClients();
    QCoro::Task<void> addClient(AuthorizedSocketClient client);
    // Removes every entry with that id.
    QCoro::Task<void> removeClient(QString authorizationId);
    // Removes the entries for which `matches` holds; answers whether any was removed (nothing is
    // written otherwise).
    QCoro::Task<bool> removeClients(std::function<bool(const AuthorizedSocketClient &)> matches);

  private:
    DataProtection &protection();
    QCoro::Task<QList<AuthorizedSocketClient>> readClients();
    QCoro::Task<void> writeClients(QList<AuthorizedSocketClient> clients);

    CoreContext &m_context;
    // Each change reads, edits and writes the list whole: changes must not interleave.
    AsyncMutex m_lock;
};

} // namespace trelvane
