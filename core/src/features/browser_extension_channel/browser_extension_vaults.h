#pragma once
// What the browser-extension channel needs of the user's vaults: the registry's list with each
// vault's controller, and the vault operations that extensions may start. The registry provides
// it; tests provide their own.

#include "model/vault_description.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace trelvane {

class PersoVaultOrchestrator;
class RedEvoraOrchestrator;
class InternetAccountState;
class Uri;

// One vault of the registry's list with its controller (at most one of the two is set).
struct BrowserExtensionVault {
    std::shared_ptr<const VaultPublicDescription> description;
    PersoVaultOrchestrator *perso = nullptr;
    RedEvoraOrchestrator *pro = nullptr;
};

class BrowserExtensionVaults {
  public:
    virtual ~BrowserExtensionVaults() = default;

    // The registry's list in its order (personal vaults, then professional ones), each with its
    // controller; a description without controller comes with none (the auto-lock reset skips
    // it, the vault list answer fails on it).
    virtual QList<BrowserExtensionVault> vaults() = 0;
    // The controllers of an index; null when there is none.
    virtual PersoVaultOrchestrator *persoVault(std::int64_t index) = 0;
    virtual RedEvoraOrchestrator *redEvora(std::int64_t index) = 0;

    // The professional shared vaults the user manages, as decimal numbers, in the controller's
    // order.
    virtual QStringList ownedSharedVaultIds(RedEvoraOrchestrator &vault) = 0;

    // The vault operations of the saving requests, on an unlocked vault (professional or
    // personal, the same operations the screens use).
    struct AccountCreation {
        QString login;
        QString name;
        QString parentId;
        QString password;
        QStringList urls;
    };
    virtual QCoro::Task<bool> hasExistingSameAccount(BrowserExtensionVault vault, QString url,
                                                     std::optional<QString> login,
                                                     std::optional<QString> password) = 0;
    virtual QCoro::Task<void> createInternetAccount(BrowserExtensionVault vault,
                                                    AccountCreation account) = 0;
    virtual QCoro::Task<void> editInternetAccountLogin(BrowserExtensionVault vault,
                                                       QString accountId, QString login) = 0;
    virtual QCoro::Task<void> editInternetAccountPassword(BrowserExtensionVault vault,
                                                          QString accountId, QString password) = 0;
    virtual QCoro::Task<void> addInternetAccountUrl(BrowserExtensionVault vault, QString accountId,
                                                    QString url) = 0;
};

} // namespace trelvane
