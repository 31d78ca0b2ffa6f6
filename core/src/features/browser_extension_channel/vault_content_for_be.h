#pragma once
// The answer of "getVaultListContent": every vault of the registry and, for each unlocked one, the
// tree of its folders and internet accounts. Passwords never appear in it: an account only says
// whether it has one, how long it is and how strong it is.

#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"
#include "utils/strict_json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace trelvane {

class CoreContext;
class BrowserExtensionVaults;

// Rates one account's password for extensions (never lowered for reuse).
using AccountRater = std::function<Strength(const InternetAccountState &account)>;

// "weak", "medium", "strong" or "unknown".
QString strengthName(Strength strength);

// Natural order of two texts, UTF-16 unit by unit, digit runs by value (fewer leading zeros
// first among equal values); negative, zero or positive.
int naturalCompare(QStringView a, QStringView b);

// One tree entry: a folder or an internet account.
struct ItemForBe {
    enum class Kind { folder, account };
    Kind kind = Kind::folder;
    QString id;
    QString name;
    // folder
    bool isShared = false;
    QList<ItemForBe> children;
    // account
    QString login;
    QStringList redirectUrls;
    bool hasPassword = false;
    qsizetype pwdLength = 0;
    Strength passwordShield = Strength::unknown;

    static ItemForBe folderFromState(const FolderState &folder);
    static ItemForBe accountFromState(const InternetAccountState &account,
                                      const AccountRater &rate);
    // The wire form, children (at every level) in sorted order.
    Json toMap();
};

// Accounts before folders, then lower-cased names in natural order.
int _sortItemForBe(const ItemForBe &a, const ItemForBe &b);

// The root level of one unlocked vault: folders whose parent is the root, each with its subtree,
// then accounts at the root. An element whose parent is neither the root nor a folder reachable
// from it is left out with everything below it. Each folder id is filled once, at its first
// occurrence in depth-first order: repeated ids and parent cycles end the descent, and every
// element is sent at most once.
QList<ItemForBe> computeFoldersAndAccountsForBE(const QList<InternetAccountState> &internetAccounts,
                                                const QList<FolderState> &folders,
                                                const AccountRater &rate);

struct PersoVaultForBE {
    std::int64_t id = 0;
    QString name;
    bool isLocked = true;
    QList<ItemForBe> children;
    QStringList ownedSharedVaultIds;
    Json toMap();
};

struct RedEvoraForBE {
    std::int64_t id = 0;
    QString bankName;
    QString userEmail;
    bool isLocked = true;
    QList<ItemForBe> children;
    QStringList ownedSharedVaultIds;
    Json toMap();
};

// {"persoVaults": [...], "redEvoras": [...]} from the vaults' current states, in registry order.
// A vault of the list without controller raises.
Json computeVaultListContentForBE(BrowserExtensionVaults &vaults, const AccountRater &rate);

// Strength ratings remembered by what they depend on (password, login, name, addresses), so that
// a refresh of a large vault rates only what changed. Entries are keyed by a keyed hash of those
// inputs, never by the password itself; the memo forgets everything when it grows too large.
class PasswordStrengthMemo {
  public:
    static constexpr qsizetype kMaxEntries = 100000;

    explicit PasswordStrengthMemo(CoreContext &context);
    Strength rate(const InternetAccountState &account);
    AccountRater rater() {
        return [this](const InternetAccountState &account) { return rate(account); };
    }
    qsizetype size() const { return m_ratings.size(); }

  private:
    QByteArray keyOf(const InternetAccountState &account) const;

    CoreContext &m_context;
    QByteArray m_hashKey;
    QHash<QByteArray, Strength> m_ratings;
};

} // namespace trelvane
