#pragma once
// The items of the current vault as every screen reads them: the lists of internet accounts
// (rated), secure codes, connector accounts and folders, and the look-ups by id. They follow what
// the current vault's controller publishes; a vault that is not unlocked gives empty lists.

#include "app/features/credentials/folder_tree.h"
#include "app/shell/app_context.h"
#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace trelvane {
class CoreContext;
class PersoVaultOrchestrator;
class PersoVaultState;
class RedEvoraOrchestrator;
class RedEvoraState;
} // namespace trelvane

namespace trelvane::app {

// What the last computation of the lists changed. Unless `whole`, the folders are the same and
// only the items of `removed` (as they were) and `added` (as they are now) changed: an item
// edited is in both, an item whose strength alone changed too.
struct ItemListsChange {
    bool whole = true;
    QList<CredentialElement> removed;
    QList<CredentialElement> added;
};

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
    // Beyond `budget` new ratings, the accounts that need one are copied without a strength and
    // listed by unrated(): ratePending() rates them later. Accounts already waiting from an
    // earlier call keep waiting and take nothing from the budget: a new state of a large vault
    // then rates what changed in it, not another slice of the backlog. A first call with no
    // budget gives `accounts` themselves and leaves every one waiting, at the cost of one pass.
    QList<InternetAccountState> rate(const QList<InternetAccountState> &accounts,
                                     const std::function<int(const QString &password)> &occurrences,
                                     const AccountRater &rater,
                                     qsizetype budget = std::numeric_limits<qsizetype>::max());
    // Whether nothing is rated nor waiting with an entry (no lists taken yet).
    bool isEmpty() const { return m_ratings.isEmpty(); }
    // How many accounts the last call rated (the others kept their rating).
    qsizetype lastRatedCount() const { return m_lastRated; }
    // Positions, in the last list rate() gave, of the accounts left without their rating.
    const QList<qsizetype> &unrated() const { return m_unrated; }
    // Rates up to `count` of the accounts left unrated, `rated` being the list rate() gave; the
    // next rate() then finds them rated. Returns whether some remain.
    bool ratePending(const QList<InternetAccountState> &rated, qsizetype count,
                     const std::function<int(const QString &password)> &occurrences,
                     const AccountRater &rater);
    // One account's strength, rated again only when something the rating reads changed; an
    // account waiting for its rating gets it now.
    Strength rateOne(const InternetAccountState &account, int duplicateCount,
                     const AccountRater &rater);
    // Forgets the rating of an account deleted since the last lists.
    void forget(const QString &id) { m_ratings.remove(id); }
    // The list rate() gave had `removed` accounts from position `at` replaced by `added` others
    // (rated by rateOne): the accounts still waiting keep their place in it.
    void replaceUnrated(qsizetype at, qsizetype removed, qsizetype added);

  private:
    // One account's rating and everything it read, under the account's id. Only the accounts of
    // the latest lists keep one: no stale password stays in memory.
    struct Rating {
        // The account as rated: what the rating read is its password, login, name and addresses.
        // Shared with the vault's state, so a rating costs a handle, not a copy of four fields.
        std::optional<InternetAccountState> account;
        int duplicateCount = 0;
        Strength strength = Strength::unknown;
        quint64 pass = 0;
        bool rated = false;
        // Left without its rating by an earlier call: ratePending() gives it one.
        bool waiting = false;
    };
    // Whether `rating` holds the rating of the account as it is now.
    static bool holds(const Rating &rating, const InternetAccountState &account,
                      int duplicateCount);
    void store(Rating &rating, const InternetAccountState &account, int duplicateCount,
               const AccountRater &rater);

    QHash<QString, Rating> m_ratings;
    quint64 m_pass = 0;
    qsizetype m_lastRated = 0;
    QList<qsizetype> m_unrated;
    qsizetype m_nextUnrated = 0;
    // The first lists rated nothing: the accounts waiting since then have no entry yet.
    bool m_backlogWithoutEntries = false;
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

    // Accounts of a large batch wait a few turns of the event loop for their strength (none
    // meanwhile); changed() follows once every one is rated.
    const QList<InternetAccountState> &internetAccounts() const { return m_internetAccounts; }
    const QList<SecureCodeState> &secureCodes() const { return m_secureCodes; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_connectorAccounts; }
    const QList<FolderState> &folders() const { return m_folders; }
    // What the last changed() brought.
    const ItemListsChange &lastChange() const { return m_lastChange; }

    // The first item with that id; throws std::runtime_error naming the id when there is none.
    // Several items with the id are reported (never shown). An account is given rated.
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
    // Takes a state that changed a few items of the lists held: only those items are copied
    // and rated (and the accounts sharing a password with them). False, and nothing changed,
    // when the change is too large to follow item by item.
    template <typename Unlocked> bool takeChanges(const Unlocked &state);
    // Rates some of the accounts the last lists left unrated; the lists are taken again once
    // every one is rated.
    void rateSome();

    CoreContext &m_core;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    QMetaObject::Connection m_connection;
    AccountRater m_rater;
    ItemProblemReport m_report;
    StrengthMemo m_memo;
    // Where the accounts left unrated are rated, a slice at each turn of the event loop.
    QTimer *m_ratingTimer = nullptr;
    std::function<int(const QString &)> m_occurrences;
    QList<InternetAccountState> m_internetAccounts;
    QList<SecureCodeState> m_secureCodes;
    QList<ConnectorAccountState> m_connectorAccounts;
    QList<FolderState> m_folders;
    // The lists hold an unlocked state's items (of the vault followed, rated by this rater).
    bool m_holdsState = false;
    ItemListsChange m_lastChange;
};

// The look-ups themselves, over any list.
[[nodiscard]] InternetAccountState findInternetAccount(const QList<InternetAccountState> &list,
                                                       const QString &id,
                                                       const ItemProblemReport &report);
[[nodiscard]] SecureCodeState findSecureCode(const QList<SecureCodeState> &list, const QString &id,
                                             const ItemProblemReport &report);

} // namespace trelvane::app
