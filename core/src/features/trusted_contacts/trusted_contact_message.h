#pragma once
// The messages two trusted contacts exchange through the personal-sync server: an invitation
// into a shared vault, and the news that a data backup or a master-password backup was entrusted
// or withdrawn. Each is a JSON object whose member "T" names its kind; on the wire it travels
// encrypted with the relationship's secret key.

#include "utils/strict_json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <variant>

namespace trelvane {

// A JSON value whose discriminating member names no known kind.
class JsonUnionTypeError : public JsonReadError {
  public:
    JsonUnionTypeError(std::string member, std::string message, std::string typeName)
        : JsonReadError(std::move(member), std::move(message)), m_typeName(std::move(typeName)) {}
    // The type that was being read ("TrustedContactMessage").
    const std::string &typeName() const { return m_typeName; }

  private:
    std::string m_typeName;
};

struct SharedVaultMessage {
    QString serverSharedVaultID;
    QString sharedVaultSecret; // the shared vault's secret key, standard Base64
    bool operator==(const SharedVaultMessage &) const = default;
};
struct DataBackupMessage {
    bool operator==(const DataBackupMessage &) const = default;
};
struct DropDataBackupMessage {
    bool operator==(const DropDataBackupMessage &) const = default;
};
struct MasterPasswordBackupMessage {
    QString passwordBackupKey; // standard Base64
    bool operator==(const MasterPasswordBackupMessage &) const = default;
};
struct DropMasterPasswordBackupMessage {
    bool operator==(const DropMasterPasswordBackupMessage &) const = default;
};

class TrustedContactMessage {
  public:
    using Kind = std::variant<SharedVaultMessage, DataBackupMessage, DropDataBackupMessage,
                              MasterPasswordBackupMessage, DropMasterPasswordBackupMessage>;

    TrustedContactMessage(Kind kind) : m_kind(std::move(kind)) {}
    TrustedContactMessage(SharedVaultMessage m) : m_kind(std::move(m)) {}
    TrustedContactMessage(DataBackupMessage m) : m_kind(m) {}
    TrustedContactMessage(DropDataBackupMessage m) : m_kind(m) {}
    TrustedContactMessage(MasterPasswordBackupMessage m) : m_kind(std::move(m)) {}
    TrustedContactMessage(DropMasterPasswordBackupMessage m) : m_kind(m) {}

    const Kind &kind() const { return m_kind; }
    template <class T> const T *as() const { return std::get_if<T>(&m_kind); }
    // The value of "T": "sharedVault", "dataBackup", "dropDataBackup", "masterPasswordBackup" or
    // "dropMasterPasswordBackup".
    QString kindName() const;

    // The kind named by "T"; its own members are required texts. A "T" that names no kind
    // (missing included) raises JsonUnionTypeError: Invalid union type "<T>"!
    [[nodiscard]] static TrustedContactMessage fromJson(const Json &object);
    // The kind's members, then "T".
    [[nodiscard]] Json toJson() const;

    // The message's JSON text encrypted with the relationship's 32-byte secret key ("formatK002"):
    // the "encryptedMessage" sent to the contact.
    [[nodiscard]] QString encrypt(const QByteArray &contactSecretKey) const;

    // Calls the handler of the message's kind with its fields.
    template <class FShared, class FData, class FDropData, class FPassword, class FDropPassword>
    decltype(auto) when(FShared &&sharedVault, FData &&dataBackup, FDropData &&dropDataBackup,
                        FPassword &&masterPasswordBackup,
                        FDropPassword &&dropMasterPasswordBackup) const {
        switch (m_kind.index()) {
        case 0: {
            const auto &m = std::get<SharedVaultMessage>(m_kind);
            return sharedVault(m.serverSharedVaultID, m.sharedVaultSecret);
        }
        case 1:
            return dataBackup();
        case 2:
            return dropDataBackup();
        case 3:
            return masterPasswordBackup(
                std::get<MasterPasswordBackupMessage>(m_kind).passwordBackupKey);
        default:
            return dropMasterPasswordBackup();
        }
    }

    // "TrustedContactMessage.dataBackup()"; never shows key material.
    QString toString() const;
    bool operator==(const TrustedContactMessage &) const = default;
    std::size_t hash() const;

  private:
    Kind m_kind;
};

} // namespace trelvane

template <> struct std::hash<trelvane::TrustedContactMessage> {
    std::size_t operator()(const trelvane::TrustedContactMessage &value) const noexcept {
        return value.hash();
    }
};
