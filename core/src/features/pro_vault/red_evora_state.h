#pragma once
// What a professional vault controller publishes: RedEvoraStateLocked, or a RedEvoraStateUnlocked
// holding the vault's own elements and those of its shared vaults (under "sv<id>/…"). A published
// state is never changed: every rebuild makes a new one.

#include "model/states/element_states.h"
#include "model/vault_content/element_records.h"

#include <QList>

#include <memory>

namespace trelvane {

class RedEvoraStateUnlocked {
  public:
    struct Fields {
        QList<CreditCardDTO> creditCards;
        QList<IbanDTO> ibans;
        QList<FolderState> folders;
        QList<SecureCodeState> secureCodes;
        QList<InternetAccountState> internetAccounts;
        QList<ConnectorAccountState> connectorAccounts;
    };
    explicit RedEvoraStateUnlocked(Fields fields) : m_f(std::move(fields)) {}

    const QList<CreditCardDTO> &creditCards() const { return m_f.creditCards; }
    const QList<IbanDTO> &ibans() const { return m_f.ibans; }
    const QList<FolderState> &folders() const { return m_f.folders; }
    const QList<SecureCodeState> &secureCodes() const { return m_f.secureCodes; }
    const QList<InternetAccountState> &internetAccounts() const { return m_f.internetAccounts; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_f.connectorAccounts; }

  private:
    Fields m_f;
};

class RedEvoraStateLocked {};

// The published value: locked, or an unlocked state shared read-only.
class RedEvoraState {
  public:
    RedEvoraState() = default;
    RedEvoraState(RedEvoraStateLocked) {}
    RedEvoraState(std::shared_ptr<const RedEvoraStateUnlocked> unlocked)
        : m_unlocked(std::move(unlocked)) {}

    bool isLocked() const { return m_unlocked == nullptr; }
    // Null while locked.
    const RedEvoraStateUnlocked *unlocked() const { return m_unlocked.get(); }
    const std::shared_ptr<const RedEvoraStateUnlocked> &unlockedState() const { return m_unlocked; }

  private:
    std::shared_ptr<const RedEvoraStateUnlocked> m_unlocked;
};

} // namespace trelvane
