#pragma once
// A public-key pair as two Base64 texts. The same record holds encryption pairs (X25519) and
// signing pairs (Ed25519); the caller knows which.

#include <QString>
#include <nlohmann/json.hpp>

namespace trelvane {

class Base64KeyPair {
  public:
    Base64KeyPair(QString publicKey, QString privateKey)
        : m_publicKey(std::move(publicKey)), m_privateKey(std::move(privateKey)) {}

    const QString &publicKey() const { return m_publicKey; }
    const QString &privateKey() const { return m_privateKey; }

    // {"public": …, "private": …}, in that order.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Both members must be texts; anything else raises nlohmann's type_error.
    [[nodiscard]] static Base64KeyPair fromJson(const nlohmann::ordered_json &json);

    bool operator==(const Base64KeyPair &) const = default;

  private:
    QString m_publicKey;
    QString m_privateKey;
};

} // namespace trelvane
