#pragma once
// The item operations of the current vault's controller, the same calls for a personal and a
// professional vault. The controller is looked up again at every call: a screen never keeps one
// across an await.

#include "app/shell/app_context.h"
#include "model/password_history_entry.h"
#include "model/record_fields.h"
#include "model/states/element_states.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace trelvane {
class WebsiteConfig;
}

namespace trelvane::app {

class VaultItemOps {
  public:
    VaultItemOps(CoreContext &core, CurrentVault vault) : m_core(core), m_vault(vault) {}
    // The application's current vault.
    static VaultItemOps current(AppContext &app) { return {app.core(), app.currentVault()}; }

    const CurrentVault &vault() const { return m_vault; }

    // Creations: one creation event, synchronised and rebuilt by the controller.
    QCoro::Task<void> createInternetAccount(QString login, QString name, OptionalText note,
                                            QString parentID, QString password, OptionalTotp totp,
                                            QStringList urls) const;
    QCoro::Task<void> createSecureCode(QString code, QString name, OptionalText note,
                                       QString parentID) const;
    // Always at the vault's root.
    QCoro::Task<void> createConnectorAccount(JsonObjectList accountData, QString login,
                                             QString name, QString password, QString url) const;

    // Field edits: each queues one edition event; nothing is synchronised unless `withSync`.
    QCoro::Task<void> editInternetAccountName(QString id, QString name) const;
    QCoro::Task<void> editInternetAccountLogin(QString id, QString login) const;
    QCoro::Task<void> editInternetAccountPassword(QString id, QString password,
                                                  bool withSync = false) const;
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls) const;
    QCoro::Task<void> editInternetAccountNote(QString id, OptionalText note) const;
    QCoro::Task<void> editInternetAccountTotp(QString id, OptionalTotp totp) const;
    QCoro::Task<void> editSecureCodeName(QString id, QString name) const;
    QCoro::Task<void> editSecureCodeCode(QString id, QString code) const;
    QCoro::Task<void> editSecureCodeNote(QString id, OptionalText note) const;
    QCoro::Task<void> editConnectorAccountName(QString id, QString name) const;
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData) const;
    QCoro::Task<void> editConnectorAccountNote(QString id, OptionalText note) const;

    // Moves into folder `destination` (of this vault or of a shared vault it holds).
    QCoro::Task<void> moveInternetAccount(QString id, QString destination, bool withSync) const;
    QCoro::Task<void> moveSecureCode(QString id, QString destination, bool withSync) const;
    QCoro::Task<void> moveConnectorAccount(QString id, QString destination, bool withSync) const;

    QCoro::Task<void> deleteInternetAccount(QString id, bool withSync) const;
    QCoro::Task<void> deleteSecureCode(QString id, bool withSync) const;
    // The partner is asked first; its refusal is the synchronisation indicator's to show.
    QCoro::Task<void> deleteConnectorAccount(ConnectorAccountState account, bool withSync) const;

    // `id`: any id inside a shared vault of one item, placed into folder `destination`.
    QCoro::Task<void> moveSharedVaultIntoFolder(QString id, QString destination,
                                                bool withSync) const;
    // Folders, each synchronised and rebuilt by the controller; a shared vault's top folder is
    // renamed through the shared vault itself. Moves and deletions take the whole subtree.
    QCoro::Task<void> editFolderName(QString id, QString name) const;
    QCoro::Task<void> moveFolder(QString id, QString destination) const;
    QCoro::Task<void> deleteFolder(QString id) const;
    // The folder becomes a new shared vault in its place; `myName` (the name recipients see) is
    // for a personal vault only.
    QCoro::Task<void> makeFolderShared(QString id, QString name, QString myName,
                                       QString parentID) const;
    // Shares one item alone, in a new shared vault shown in `parentID`. `myName`: the name the
    // recipients see, for a personal vault only (a professional one shows the user's account).
    QCoro::Task<void> setupSharedVaultWithUniqueInternetAccount(QString id, QString parentID,
                                                                QString myName) const;
    QCoro::Task<void> setupSharedVaultWithUniqueSecureCode(QString id, QString parentID,
                                                           QString myName) const;
    QCoro::Task<void> setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentID,
                                                                 QString myName) const;

    // Writes what the field edits and moves without synchronisation queued to this device: the
    // vault file of a personal vault (LocalWriteException when it cannot be written; the changes
    // stay queued). A professional vault keeps them queued for its next push, as ever.
    QCoro::Task<void> saveEdits() const;

    // Raises the refusal a change of the vault would meet now (a read-only view, a locked vault,
    // a vault gone), so that work outside the vault is not started for nothing.
    void checkWritable() const;

    // The vault's full synchronisation; its failures are the synchronisation indicator's to show.
    QCoro::Task<void> fullSynchro() const;
    // The same, started without waiting for it.
    void startFullSynchro() const;
    // The synchronisation of this vault alone, then its state rebuilt.
    QCoro::Task<void> vaultSynchro() const;

    // The account's earlier passwords with their dates, empty ones left out; throws when the
    // vault is gone.
    [[nodiscard]] QList<PasswordHistoryEntry> passwordEditionHistory(const QString &id) const;

    // The organisation's suggested web sites (professional vaults only).
    QCoro::Task<QList<WebsiteConfig>> professionalUrlList() const;

  private:
    CoreContext &m_core;
    CurrentVault m_vault;
};

// Closes every screen above the vault screen (every layer first).
void returnToVaultScreen(AppContext &app);

// Waits for every edit already started, even after one failed (those that succeeded stay queued),
// then raises the first failure.
QCoro::Task<void> awaitAllEdits(std::vector<QCoro::Task<void>> edits);

// Waits for `edits` (already started), then saves what they queued (saveEdits), also after an
// edit failed; raises the edits' failure, else the save's: a screen reports its edits done only
// once they are written.
QCoro::Task<void> thenSaveEdits(VaultItemOps ops, QCoro::Task<void> edits);

} // namespace trelvane::app
