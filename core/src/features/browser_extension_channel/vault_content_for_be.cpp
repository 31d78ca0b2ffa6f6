/*
 * Turns the current state of the vaults into the JSON list for browser extensions, and caches the
 * password ratings that list needs. computeVaultListContentForBE goes through the vaults; for an
 * unlocked one, the elements are indexed by parent id and copied into a tree of ItemForBe that
 * grows down from the root. Order is settled last: toMap sorts each level as it writes it, so the
 * lists built before keep the vault's own order. Ratings come through the AccountRater passed down
 * all the way, which PasswordStrengthMemo can supply from the table it keeps between calls.
 */
#include "features/browser_extension_channel/vault_content_for_be.h"

#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"

#include <QSet>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace trelvane {

namespace {

// Only '0' to '9' count: QChar::isDigit would also accept digits of other scripts, whose zeros
// compareDigitRuns does not strip.
bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The digit run of `text` that holds position `at`.
QStringView digitRunAt(QStringView text, qsizetype at) {
    qsizetype begin = at;
    // Going back matters when two texts first differ inside a run: "a100" and "a15" differ at
    // index 2, where the tails "00" and "5" would put 100 before 15, while the whole runs "100"
    // and "15" do not.
    while (begin > 0 && isAsciiDigit(text[begin - 1])) {
        --begin;
    }
    qsizetype end = at;
    while (end < text.size() && isAsciiDigit(text[end])) {
        ++end;
    }
    return text.mid(begin, end - begin);
}

// Runs of any length compare by value: without leading zeros, the longer is larger, else the
// first differing digit decides.
int compareDigitRuns(QStringView a, QStringView b) {
    const qsizetype aZeros =
        std::find_if(a.begin(), a.end(), [](QChar c) { return c != u'0'; }) - a.begin();
    const qsizetype bZeros =
        std::find_if(b.begin(), b.end(), [](QChar c) { return c != u'0'; }) - b.begin();
    const QStringView aValue = a.mid(aZeros);
    const QStringView bValue = b.mid(bZeros);
    // Nothing is converted to a number, so no run can overflow: "0012" against "9" becomes "12"
    // against "9", two digits against one, and gives 1. A run of zeros alone becomes empty and is
    // smaller than any other value.
    if (aValue.size() != bValue.size()) {
        return aValue.size() < bValue.size() ? -1 : 1;
    }
    // At equal length, the text order of digits is their numeric order.
    const int byDigits = aValue.compare(bValue);
    if (byDigits != 0) {
        return byDigits < 0 ? -1 : 1;
    }
    // Same value, so the count of zeros decides: "7" comes before "07", and 0 is left for
    // identical runs.
    return aZeros == bZeros ? 0 : (aZeros < bZeros ? -1 : 1);
}

int compareKind(ItemForBe::Kind a, ItemForBe::Kind b) {
    if (a == b) {
        return 0;
    }
    return a == ItemForBe::Kind::account ? -1 : 1;
}

// Accounts first, then names (already lower-cased) in natural order.
int compareSortKeys(ItemForBe::Kind kindA, QStringView lowerA, ItemForBe::Kind kindB,
                    QStringView lowerB) {
    const int byKind = compareKind(kindA, kindB);
    return byKind != 0 ? byKind : naturalCompare(lowerA, lowerB);
}

// Sorts as _sortItemForBe does, each name lower-cased once rather than at every comparison.
Json childrenToMap(QList<ItemForBe> &children) {
    std::vector<QString> lowered;
    lowered.reserve(static_cast<std::size_t>(children.size()));
    for (const ItemForBe &child : children) {
        lowered.push_back(child.name.toLower());
    }
    std::vector<qsizetype> order(static_cast<std::size_t>(children.size()));
    for (qsizetype i = 0; i < children.size(); ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    // Indices are sorted instead of items, so no subtree moves and children keeps its order.
    // std::sort is not stable: siblings of the same kind whose lower-cased names are equal may
    // come out either way round.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return compareSortKeys(children[a].kind, lowered[static_cast<std::size_t>(a)],
                               children[b].kind, lowered[static_cast<std::size_t>(b)]) < 0;
    });
    Json list = Json::array();
    for (qsizetype index : order) {
        // For a folder, toMap calls back into this function, which is how the deeper levels get
        // sorted.
        list.push_back(children[index].toMap());
    }
    return list;
}

// The elements of one vault by parent id, in list order.
struct ChildrenIndex {
    // The pointers lead into the lists given to computeFoldersAndAccountsForBE, so the index must
    // not outlive those lists, nor may they change while it is in use.
    QHash<QString, QList<const FolderState *>> folders;
    QHash<QString, QList<const InternetAccountState *>> accounts;
};

// A folder's subtree. Each folder id is filled once for the whole tree: a folder whose id was
// filled before (an ancestor's in a cycle, or a repeated id anywhere) gets no children. So every
// element is attached at most once and the tree never outgrows the vault, whatever ids a shared
// vault's members plant.
void addChildren(ItemForBe &folder, const ChildrenIndex &index, QSet<QString> &filledIds,
                 const AccountRater &rate) {
    // A nested folder with the root's id would otherwise pull the whole root level in again
    // beneath itself.
    if (folder.id == ElementIDX::rootId || filledIds.contains(folder.id)) {
        return;
    }
    // Marked before the descent, which is what stops a cycle: if A holds B and B holds another
    // folder with A's id, that inner folder is listed under B but finds its id taken and stays
    // empty.
    filledIds.insert(folder.id);
    const auto folders = index.folders.value(folder.id);
    const auto accounts = index.accounts.value(folder.id);
    for (const FolderState *child : folders) {
        folder.children.append(ItemForBe::folderFromState(*child));
    }
    for (const InternetAccountState *child : accounts) {
        folder.children.append(ItemForBe::accountFromState(*child, rate));
    }
    // The descent starts only once this list is complete, since an append during it could
    // invalidate the reference a deeper call is filling.
    for (ItemForBe &child : folder.children) {
        if (child.kind == ItemForBe::Kind::folder) {
            addChildren(child, index, filledIds, rate);
        }
    }
}

// Serves both vault kinds, whose states offer the same two lists. A null state means locked and
// leaves children as they were, which is empty for a fresh entry.
template <typename State>
void fillFromState(const State *unlocked, bool &isLocked, QList<ItemForBe> &children,
                   const AccountRater &rate) {
    isLocked = unlocked == nullptr;
    if (unlocked) {
        children =
            computeFoldersAndAccountsForBE(unlocked->internetAccounts(), unlocked->folders(), rate);
    }
}

} // namespace

QString strengthName(Strength strength) {
    switch (strength) {
    case Strength::weak:
        return QStringLiteral("weak");
    case Strength::medium:
        return QStringLiteral("medium");
    case Strength::strong:
        return QStringLiteral("strong");
    // Leaves the switch, so a value outside the enumerators ends as "unknown" too.
    case Strength::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

int naturalCompare(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QChar x = a[i];
        const QChar y = b[i];
        // Only the first differing unit matters. Up to there the texts are equal, so a digit run
        // around it starts at the same place in both.
        if (x == y) {
            continue;
        }
        const bool xDigit = isAsciiDigit(x);
        const bool yDigit = isAsciiDigit(y);
        if (xDigit && yDigit) {
            // "a12" and "a9" differ at index 1; the runs "12" and "9" give 1, where comparing '1'
            // with '9' would give -1.
            const int byValue = compareDigitRuns(digitRunAt(a, i), digitRunAt(b, i));
            if (byValue != 0) {
                return byValue;
            }
        } else if (xDigit != yDigit && i > 0 && isAsciiDigit(a[i - 1])) {
            // The digit continues a run that the other text has already ended.
            return xDigit ? 1 : -1;
        }
        // Plain unit order, for two non-digits or for a digit that would start a run against a
        // non-digit: in "a1" and "ab", '1' is below 'b'.
        return x.unicode() < y.unicode() ? -1 : 1;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // One text is the beginning of the other, and the shorter goes first: "a1" before "a12".
    return a.size() < b.size() ? -1 : 1;
}

// Lower-cases both names on every call. A result of 0 means the same kind and the same lower-cased
// name, not the same item.
int _sortItemForBe(const ItemForBe &a, const ItemForBe &b) {
    return compareSortKeys(a.kind, a.name.toLower(), b.kind, b.name.toLower());
}

// children stays empty here; addChildren fills it, unless the id was filled before.
ItemForBe ItemForBe::folderFromState(const FolderState &folder) {
    ItemForBe item;
    item.kind = Kind::folder;
    item.id = folder.id();
    item.name = folder.name();
    item.isShared = folder.isSharedVault();
    return item;
}

// The password is read here, but only what is derived from it enters the item. rate must hold a
// target, since calling an empty std::function throws, and it is called for accounts without a
// password too.
ItemForBe ItemForBe::accountFromState(const InternetAccountState &account,
                                      const AccountRater &rate) {
    ItemForBe item;
    item.kind = Kind::account;
    item.id = account.id();
    item.name = account.name();
    item.login = account.login();
    item.redirectUrls = account.urls();
    item.hasPassword = !account.password().isEmpty();
    // Counts UTF-16 units, so a character outside the Basic Multilingual Plane adds 2.
    item.pwdLength = account.password().size();
    item.passwordShield = rate(account);
    return item;
}

Json ItemForBe::toMap() {
    Json map = Json::object();
    if (kind == Kind::folder) {
        map["type"] = "folder";
        map["id"] = json::text(id);
        map["name"] = json::text(name);
        map["isShared"] = isShared;
        map["children"] = childrenToMap(children);
        return map;
    }
    map["type"] = "account";
    map["id"] = json::text(id);
    map["name"] = json::text(name);
    map["login"] = json::text(login);
    map["redirectUrls"] = json::textList(redirectUrls);
    map["hasPassword"] = hasPassword;
    map["pwdLength"] = static_cast<std::int64_t>(pwdLength);
    map["passwordShield"] = json::text(strengthName(passwordShield));
    return map;
}

// With the index built first, a folder finds its children by lookup instead of a scan of the
// vault. The result has folders before accounts; the sort in childrenToMap turns that round.
QList<ItemForBe> computeFoldersAndAccountsForBE(const QList<InternetAccountState> &internetAccounts,
                                                const QList<FolderState> &folders,
                                                const AccountRater &rate) {
    ChildrenIndex index;
    for (const FolderState &folder : folders) {
        index.folders[folder.parentID()].append(&folder);
    }
    for (const InternetAccountState &account : internetAccounts) {
        index.accounts[account.parentID()].append(&account);
    }
    const QString root = ElementIDX::rootId.toString();
    QList<ItemForBe> result;
    // One set serves all root folders, so an id that turns up under two of them is filled only
    // under the first.
    QSet<QString> filledIds;
    for (const FolderState *folder : index.folders.value(root)) {
        if (folder->id() == root) {
            continue; // the root itself is never sent
        }
        ItemForBe item = ItemForBe::folderFromState(*folder);
        addChildren(item, index, filledIds, rate);
        result.append(std::move(item));
    }
    for (const InternetAccountState *account : index.accounts.value(root)) {
        result.append(ItemForBe::accountFromState(*account, rate));
    }
    return result;
}

// A locked vault still sends every key, with children as an empty array; isLocked is what tells it
// from an unlocked vault that is empty.
Json PersoVaultForBE::toMap() {
    Json map = Json::object();
    map["id"] = id;
    map["name"] = json::text(name);
    map["isLocked"] = isLocked;
    map["children"] = childrenToMap(children);
    map["ownedSharedVaultIds"] = json::textList(ownedSharedVaultIds);
    return map;
}

Json RedEvoraForBE::toMap() {
    Json map = Json::object();
    map["id"] = id;
    map["bankName"] = json::text(bankName);
    map["userEmail"] = json::text(userEmail);
    map["isLocked"] = isLocked;
    map["children"] = childrenToMap(children);
    map["ownedSharedVaultIds"] = json::textList(ownedSharedVaultIds);
    return map;
}

// The dynamic type of the description picks both the output list and the controller to read. An
// exception abandons the whole answer rather than leaving one vault out.
Json computeVaultListContentForBE(BrowserExtensionVaults &vaults, const AccountRater &rate) {
    Json persoVaults = Json::array();
    Json redEvoras = Json::array();
    for (const BrowserExtensionVault &vault : vaults.vaults()) {
        if (const auto *pro =
                dynamic_cast<const RedEvoraPublicDescription *>(vault.description.get())) {
            if (!vault.pro) {
                throw std::logic_error("professional vault without controller");
            }
            RedEvoraForBE entry;
            entry.id = pro->index();
            entry.bankName = pro->config().bankName();
            entry.userEmail = pro->email();
            fillFromState(vault.pro->value().unlocked(), entry.isLocked, entry.children, rate);
            // Owned shared vaults are asked for only when the state was unlocked; otherwise the
            // list stays empty.
            if (!entry.isLocked) {
                entry.ownedSharedVaultIds = vaults.ownedSharedVaultIds(*vault.pro);
            }
            redEvoras.push_back(entry.toMap());
        } else if (const auto *perso =
                       dynamic_cast<const PersoVaultPublicDescription *>(vault.description.get())) {
            if (!vault.perso) {
                throw std::logic_error("personal vault without controller");
            }
            PersoVaultForBE entry;
            entry.id = perso->index();
            entry.name = perso->name();
            fillFromState(vault.perso->value().unlocked(), entry.isLocked, entry.children, rate);
            if (!entry.isLocked) {
                entry.ownedSharedVaultIds = vault.perso->getOwnedSharedVaultIds();
            }
            persoVaults.push_back(entry.toMap());
        } else {
            // A null description ends here as well, since dynamic_cast of a null pointer yields
            // null.
            throw std::logic_error("vault description of an unknown kind");
        }
    }
    Json answer = Json::object();
    answer["persoVaults"] = std::move(persoVaults);
    answer["redEvoras"] = std::move(redEvoras);
    return answer;
}

// The hash key is random for each memo, so digests cannot be matched between memos constructed
// separately. The context is held by reference and a function from rater() holds the memo's
// address, so the context must outlive the memo, and the memo that function.
PasswordStrengthMemo::PasswordStrengthMemo(CoreContext &context)
    : m_context(context), m_hashKey(crypto_generichash_KEYBYTES, Qt::Uninitialized) {
    randombytes_buf(m_hashKey.data(), static_cast<std::size_t>(m_hashKey.size()));
}

QByteArray PasswordStrengthMemo::keyOf(const InternetAccountState &account) const {
    crypto_generichash_state state;
    // The output length of 32 must be the same here, in the digest buffer and in
    // crypto_generichash_final.
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char *>(m_hashKey.constData()),
                            static_cast<std::size_t>(m_hashKey.size()), 32);
    // Each part is preceded by its length, so that no two different inputs hash alike.
    const auto add = [&state](const QString &part) {
        const QByteArray bytes = part.toUtf8();
        // Login "ab" with name "c" and login "a" with name "bc" would both feed "abc"; with
        // lengths they feed 2, "ab", 1, "c" and 1, "a", 2, "bc".
        const quint64 length = static_cast<quint64>(bytes.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(&length),
                                  sizeof(length));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<std::size_t>(bytes.size()));
    };
    add(account.password());
    add(account.login());
    add(account.name());
    // The addresses vary in number and come last, after three fixed parts. Their order counts, so
    // the same addresses rearranged are rated afresh.
    for (const QString &url : account.urls()) {
        add(url);
    }
    QByteArray digest(32, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()), 32);
    return digest;
}

// Accounts with equal inputs share one entry. After an edit the digest differs, so the old rating
// is no longer found but stays in the table until it is cleared.
Strength PasswordStrengthMemo::rate(const InternetAccountState &account) {
    QByteArray key = keyOf(account);
    if (auto found = m_ratings.constFind(key); found != m_ratings.cend()) {
        return *found;
    }
    const Strength strength = getAccountStatePasswordStrength(m_context, account);
    // Clearing before the insert keeps the table within kMaxEntries: a new rating that finds
    // 100000 entries drops them all and is then the only one.
    if (m_ratings.size() >= kMaxEntries) {
        m_ratings.clear();
    }
    m_ratings.insert(std::move(key), strength);
    return strength;
}

} // namespace trelvane
