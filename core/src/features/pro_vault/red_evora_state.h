#pragma once
// What a professional vault controller publishes: RedEvoraStateLocked, or a RedEvoraStateUnlocked
// holding the vault's own elements and those of its shared vaults (under "sv<id>/…"). A published
// state is never changed: every rebuild makes a new one.

#include "model/states/element_states.h"
#include "model/vault_content/element_records.h"

#include <QList>
#include <QSet>

#include <memory>

namespace trelvane {

class ProSharedVaultState;
class RawRedEvoraContent;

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

    // The state of `content` and of its shared vaults (in the controller's map order). Shared
    // vaults are placed by the content's sharedVaultParentMap: a regular one's root folder under
    // the mapped folder, a one-element one's element directly there ("0_0" when unmapped).
    [[nodiscard]] static RedEvoraStateUnlocked
    rebuild(const RawRedEvoraContent &content, const QList<ProSharedVaultState> &sharedVaults);

    const QList<CreditCardDTO> &creditCards() const { return m_f.creditCards; }
    const QList<IbanDTO> &ibans() const { return m_f.ibans; }
    const QList<FolderState> &folders() const { return m_f.folders; }
    const QList<SecureCodeState> &secureCodes() const { return m_f.secureCodes; }
    const QList<InternetAccountState> &internetAccounts() const { return m_f.internetAccounts; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_f.connectorAccounts; }

    // The elements of one list whose parent is `parentId`, in list order.
    QList<FolderState> listFoldersWithParentID(const QString &parentId) const;
    QList<ConnectorAccountState> listConnectorAccountsWithParentID(const QString &parentId) const;
    QList<InternetAccountState> listInternetAccountsWithParentID(const QString &parentId) const;
    QList<SecureCodeState> listCodesWithParentID(const QString &parentId) const;

    // Whether a code or an account lies in the folder or any folder below it. Folder parents
    // that form a cycle are walked once.
    bool doesFolderContainSecrets(const QString &folderId) const;
    // Whether a shared vault's root folder lies anywhere below the folder. `alreadyCheckedFolders`
    // collects the folders examined (a new set when none is given).
    bool hasSharedVaultChild(const QString &folderId,
                             QSet<QString> *alreadyCheckedFolders = nullptr) const;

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
