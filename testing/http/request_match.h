#pragma once
// Which requests of an operation a fault or a scripted answer is for. An empty match takes every
// request; each condition added narrows it to requests whose JSON body holds a member with
// exactly that value, so that concurrent synchronisations of different vaults, devices or users
// do not take each other's faults.
//
//   RequestMatch().vault(aliceSyncId).device(2)     // Alice's vault, device 2
//   RequestMatch().sharedVault(sharedId)             // one personal shared vault
//   RequestMatch().user("ann@example.org")           // one user of an organisation

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace trelvane::testing {

class RequestMatch {
  public:
    // The body holds `name` with this JSON value.
    [[nodiscard]] RequestMatch member(const std::string &name, nlohmann::ordered_json value) const;
    // A personal vault, under either name its sync id travels with ("vaultSyncId", "vaultId").
    [[nodiscard]] RequestMatch vault(const QString &syncId) const;
    // A device of a personal vault ("deviceIndex") or of an organisation ("deviceId").
    [[nodiscard]] RequestMatch device(qint64 deviceIndex) const;
    [[nodiscard]] RequestMatch device(const QString &deviceId) const;
    // A personal shared vault (text id) or an organisation's shared vault (integer id).
    [[nodiscard]] RequestMatch sharedVault(const QString &id) const;
    [[nodiscard]] RequestMatch sharedVault(qint64 id) const;
    // A user of an organisation ("userEmail").
    [[nodiscard]] RequestMatch user(const QString &email) const;

    [[nodiscard]] bool matchesEverything() const { return m_conditions.empty(); }
    [[nodiscard]] bool matches(const nlohmann::ordered_json &body) const;
    [[nodiscard]] bool matches(const QByteArray &body) const;

  private:
    struct Condition {
        std::vector<std::string> names; // any one of them
        nlohmann::ordered_json value;
    };
    [[nodiscard]] RequestMatch with(std::vector<std::string> names,
                                    nlohmann::ordered_json value) const;

    std::vector<Condition> m_conditions;
};

} // namespace trelvane::testing
