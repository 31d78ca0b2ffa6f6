#pragma once
// The personal vault engine's in-memory view of one trusted contact, rebuilt from the vault's
// events and never stored as such.

#include <QString>

#include <optional>

namespace trelvane {

struct TrustedContactCache {
    QString contactRelationshipID;
    QString name;
    QString secretKey;                    // the relationship's key, standard Base64
    std::optional<QString> serverVaultID; // the contact's vault sync id, once confirmed
    bool hasMyDataBackup = false;
    bool hasMyMasterPasswordBackup = false;

    bool operator==(const TrustedContactCache &) const = default;
};

} // namespace trelvane
