#pragma once
// The items of the current vault as every screen reads them: the lists of internet accounts
// (rated), secure codes, connector accounts and folders, and the look-ups by id. They follow what
// the current vault's controller publishes; a vault that is not unlocked gives empty lists.

#include "app/shell/app_context.h"
#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace trelvane {
class CoreContext;
class PersoVaultOrchestrator;
class PersoVaultState;
class RedEvoraOrchestrator;
class RedEvoraState;
} // namespace trelvane

namespace trelvane::app {

// Rates one account's password knowing how many other accounts use it.
using AccountRater =
    std::function<Strength(const InternetAccountState &account, int duplicateCount)>;
// Receives a problem nobody is shown (duplicate ids).
using ItemProblemReport = std::function<void(const QString &message)>;

// Strengths of the last computation, kept by everything the rating reads: an account whose
// password (or name, login, addresses, reuse count) is unchanged is never rated again.
class StrengthMemo {
  public:
    // Copies of `accounts` in order, each with its strength when its password is not empty.
    QList<InternetAccountState> rate(const QList<InternetAccountState> &accounts,
                                     const std::function<int(const QString &password)> &occurrences,
                                     const AccountRater &rater);
    // How many accounts the last call rated (the others kept their rating).
    qsizetype lastRatedCount() const { return m_lastRated; }

  private:
    // One account's rating and everything it read, under the account's id. Only the accounts of
    // the latest lists keep one: no stale password stays in memory.
    struct Rating {
        QString password;
        QString login;
        QString name;
        QStringList urls;
        int duplicateCount = 0;
        Strength strength = Strength::unknown;
        quint64 pass = 0;
    };
    QHash<QString, Rating> m_ratings;
    quint64 m_pass = 0;
    qsizetype m_lastRated = 0;
};

class ItemLists : public QObject {
    Q_OBJECT
  public:
    // Follows the application's current vault.
    explicit ItemLists(AppContext &app, QObject *parent = nullptr);
    ItemLists(CoreContext &core, CurrentVault vault, QObject *parent = nullptr);
    ~ItemLists() override;

    // Follows another vault; the lists are those of its published state at once.
    void setCurrentVault(CurrentVault vault);
    const CurrentVault &currentVault() const { return m_vault; }

    const QList<InternetAccountState> &internetAccounts() const { return m_internetAccounts; }
    const QList<SecureCodeState> &secureCodes() const { return m_secureCodes; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_connectorAccounts; }
    const QList<FolderState> &folders() const { return m_folders; }

    // The first item with that id; throws std::runtime_error naming the id when there is none.
    // Several items with the id are reported (never shown).
    InternetAccountState internetAccount(const QString &id) const;
    SecureCodeState secureCode(const QString &id) const;
    // The strength of one account's password now, its reuse counted by the vault's controller
    // (the account itself not counted); unknown when the vault is not reachable.
    Strength internetAccountStrength(const InternetAccountState &account) const;

    // The rating of passwords; the engine's by default.
    void setRater(AccountRater rater);
    // Where duplicate ids go; the error reporter by default.
    void setProblemReport(ItemProblemReport report);

  signals:
    // The lists were computed again.
    void changed();
    // Another vault is followed.
    void vaultChanged();

  private:
    void bind();
    void recompute();
    void recomputePerso(const PersoVaultState &value);
    void recomputePro(const RedEvoraState &value);
    // The lists of an unlocked state, or none for a locked one (null).
    template <typename Unlocked>
    void take(const Unlocked *state, const std::function<int(const QString &)> &occurrences);

    CoreContext &m_core;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    QMetaObject::Connection m_connection;
    AccountRater m_rater;
    ItemProblemReport m_report;
    StrengthMemo m_memo;
    QList<InternetAccountState> m_internetAccounts;
    QList<SecureCodeState> m_secureCodes;
    QList<ConnectorAccountState> m_connectorAccounts;
    QList<FolderState> m_folders;
};

// The look-ups themselves, over any list.
[[nodiscard]] InternetAccountState findInternetAccount(const QList<InternetAccountState> &list,
                                                       const QString &id,
                                                       const ItemProblemReport &report);
[[nodiscard]] SecureCodeState findSecureCode(const QList<SecureCodeState> &list, const QString &id,
                                             const ItemProblemReport &report);

} // namespace trelvane::app
