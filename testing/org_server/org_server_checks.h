#pragma once
// Pure checks of what a client sends to the organisation server stand-in: member layouts,
// encrypted-text shapes, statistics and summaries, and device signatures. The stand-in never
// decrypts anything; it only checks that texts have the shape the real server relies on.

#include "testing/encrypted_text_shapes.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace trelvane::testing {

using OrgJson = nlohmann::ordered_json;

enum class OrgMemberType { Text, TextOrNull, Integer, Boolean, Array, Object };

struct OrgMemberSpec {
    const char *name;
    OrgMemberType type;
};

// Checks that `body` holds exactly `members` in this order, then optionally `trailing`.
// Returns the first fault found, or nothing when the layout is right.
[[nodiscard]] std::optional<QString>
checkMemberLayout(const OrgJson &body, const std::vector<OrgMemberSpec> &members,
                  const std::optional<OrgMemberSpec> &trailing);

// Base64 of a sealed box of a 44-character Base64 key text (44 + 48 bytes).
[[nodiscard]] bool isSealedKeyText(const QString &text);

// The ten counters of an upload, all integers, in their fixed order.
[[nodiscard]] std::optional<QString> checkVaultStats(const OrgJson &stats);

// The public summary of a shared vault: ids, reduced addresses, names and logins only.
[[nodiscard]] std::optional<QString> checkContentDetails(const OrgJson &details);

// Opens a combined-mode Ed25519 signature (signature followed by the message) with `publicKey`;
// gives the signed message, or nothing when the text is not Base64 or the signature is wrong.
[[nodiscard]] std::optional<QByteArray> openSignedMessage(const QString &signedBase64,
                                                          const QByteArray &publicKey);

// Compares two Base64 proofs in constant time (over their decoded bytes).
[[nodiscard]] bool proofsEqual(const QString &expected, const QString &given);

} // namespace trelvane::testing
