#pragma once
// Element ids: "0_0" for a root folder, "<device>_<n>" in a personal vault,
// "<recipient>_<device>_<n>" in a personal shared vault, "<n>" in a professional vault, and
// "<prefix>/<id>" for an element of a shared vault seen from its vault (prefix: the shared
// vault's local id, or "sv<server id>" for a professional one). Ids are map keys only.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace trelvane {

class ElementIDX {
  public:
    static constexpr QStringView rootId = u"0_0";

    // The id names an element inside a shared vault.
    static bool isShared(QStringView id) { return id.contains(u'/'); }
    // The part before the first "/" (the whole id without one), its first "sv" removed.
    static QString parentSharedVaultID(QStringView id);
    // The part after the last "/" (the whole id without one).
    static QStringView elementIDInSharedVault(QStringView id);
};

// elementIDInSharedVault as a text of its own.
inline QString inSharedVault(QStringView id) {
    return ElementIDX::elementIDInSharedVault(id).toString();
}

// The number of the professional shared vault holding `id`; none for an element of the vault
// itself or a prefix that is not a number.
std::optional<std::int64_t> sharedVaultNumberOf(QStringView id);

// The composed id of an element of professional shared vault `n`: "sv<n>/<id>".
QString stateID(std::int64_t sharedVaultNumber, QStringView elementId);

} // namespace trelvane
