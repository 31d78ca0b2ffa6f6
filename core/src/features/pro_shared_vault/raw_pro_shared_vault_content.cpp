/*
 * Reads, changes and writes the content of one shared vault. JSON comes in through strict reads
 * followed by two repairs, and goes out merged into the object it came from. Events are checked
 * for their kind and then applied by a rule visitor; a replay on newer content also gives the id
 * map with which the waiting queue is rebased. Ids are cut to their part inside the shared vault
 * before they are looked up, so prefixed and bare ids meet the same record.
 */
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"

#include "features/pro_vault/model/raw_pro_vault_content_merger.h"
#include "model/element_id.h"
#include "utils/lenient_uri.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <string_view>

namespace trelvane {

namespace {

// Reading and writing address these names by index, so their order must match both functions. A
// new member needs an entry here, a read, a write and a place in the equality test.
constexpr std::array<std::string_view, 7> kMembers = {
    "lastElementID",  "folderList",      "internetAccountList", "connectorAccountList",
    "secureCodeList", "passwordHistory", "isOneElementVault"};

// The date of the history entries given to accounts that had none for their password.
DateTime backfillDate() {
    return *DateTime::local(2023, 7, 12);
}

// Every account whose current password has no history entry gets one, placed in front of the
// whole history (so several end up in reverse account order).
void backfillPasswordHistory(RawProSharedVaultContent &content) {
    // The key is the pair of id and password, so an entry for an account's former password does
    // not count for its current one.
    QSet<std::pair<QString, QString>> known;
    known.reserve(content.passwordHistory.size());
    for (const PasswordHistoryEntry &entry : content.passwordHistory) {
        known.insert({entry.elementID(), entry.password()});
    }
    QList<PasswordHistoryEntry> added;
    for (const InternetAccountDTO &account : content.internetAccountList) {
        if (known.contains({account.id(), account.password()})) {
            continue;
        }
        // Duplicate ids are not yet repaired here: two accounts with the same id and password must
        // share one entry.
        known.insert({account.id(), account.password()});
        added.append(PasswordHistoryEntry(
            {.elementID = account.id(), .password = account.password(), .date = backfillDate()}));
    }
    if (added.isEmpty()) {
        return;
    }
    // With accounts A, B and C all lacking an entry and a history of h, the result is C, B, A, h.
    std::reverse(added.begin(), added.end());
    added.append(content.passwordHistory);
    content.passwordHistory = std::move(added);
}

// The visitor that carries out one event on the content. The inherited call operators must be
// named again, because the template below would otherwise hide them and receive the kinds that
// have a rule.
class SharedVaultRules : public pro_content::ItemRules<RawProSharedVaultContent> {
  public:
    using ItemRules::ItemRules;
    using ItemRules::operator();

    // Every other kind was either refused by checkEvent or changes nothing.
    template <class E> void operator()(const E &) const {
        // A kind that is neither refused nor without effect stops the build here instead of being
        // dropped silently at run time.
        static_assert(pro_content::refusalOnSharedVault(E::eventKind) != nullptr ||
                          pro_content::changesNothing(E::eventKind),
                      "every kind a shared vault holds needs its rule");
    }
};

} // namespace

RawProSharedVaultContent RawProSharedVaultContent::fromJson(Json object) {
    json::requireObject(object, "RawProSharedVaultContent");
    RawProSharedVaultContent content;
    fields::read(object, kMembers[0], content.lastElementID);
    fields::read(object, kMembers[1], content.folderList);
    fields::read(object, kMembers[2], content.internetAccountList);
    fields::read(object, kMembers[3], content.connectorAccountList);
    fields::read(object, kMembers[4], content.secureCodeList);
    fields::read(object, kMembers[5], content.passwordHistory);
    content.isOneElementVault = json::optionalBool(object, kMembers[6]);

    // The object is moved away here, so every read has to come before this line.
    content.m_sourceMap = sourceMapOf(std::move(object), kMembers);

    // Backfilling works with the ids as they were read; after the repair, entries added for
    // renumbered accounts would carry the fresh ids. The repair draws from the counter, which must
    // therefore already be read.
    backfillPasswordHistory(content);
    pro_content::repairDuplicateIds(content);
    return content;
}

Json RawProSharedVaultContent::toJson() const {
    Json fresh = Json::object();
    fields::write(fresh, kMembers[0], lastElementID);
    fields::write(fresh, kMembers[1], folderList);
    fields::write(fresh, kMembers[2], internetAccountList);
    fields::write(fresh, kMembers[3], connectorAccountList);
    fields::write(fresh, kMembers[4], secureCodeList);
    fields::write(fresh, kMembers[5], passwordHistory);
    // A missing flag is written as an explicit null, not left out.
    fields::put(fresh, kMembers[6], isOneElementVault ? Json(*isOneElementVault) : Json(nullptr));
    // Content that was not read from JSON, such as that of empty(), has no object to merge into.
    if (!m_sourceMap) {
        return fresh;
    }
    return rawRedEvoraContentMergeMaps(*m_sourceMap, std::move(fresh));
}

RawProSharedVaultContent RawProSharedVaultContent::empty(bool isOneElementVault) {
    RawProSharedVaultContent content;
    content.isOneElementVault = isOneElementVault;
    return content;
}

QString RawProSharedVaultContent::nextElementID() {
    // The counter holds the last id given out: from 7 the next id is "8", and new content starts
    // with "1".
    ++lastElementID;
    return QString::number(lastElementID);
}

QList<TrelvaneEvent> RawProSharedVaultContent::rebaseEvents(const QList<TrelvaneEvent> &queue,
                                                            const IdMap &idMap) {
    // Ids are reduced just as in the replay, so they match the map's keys: with 8 mapped to 11,
    // "sv12/8" is looked up as "8" and becomes "11".
    return pro_content::rebase(queue, idMap, [](const QString &id) {
        return ElementIDX::elementIDInSharedVault(id).toString();
    });
}

void RawProSharedVaultContent::checkEvent(const TrelvaneEvent &event) {
    pro_content::check(event, &pro_content::refusalOnSharedVault);
}

QString RawProSharedVaultContent::resolveId(const QString &id, const IdMap &idMap) {
    const QString segment = ElementIDX::elementIDInSharedVault(id).toString();
    // An id outside the map keeps its bare segment: with an empty map "sv12/8" gives "8".
    return idMap.value(segment, segment);
}

void RawProSharedVaultContent::applyEvent(const TrelvaneEvent &event, const IdMap &idMap) {
    // The check must come first, since the visitor would let a refused kind pass without any
    // effect or error.
    checkEvent(event);
    event.when(SharedVaultRules(*this, idMap));
}

void RawProSharedVaultContent::applyEvents(const QList<TrelvaneEvent> &events, const IdMap &idMap) {
    pro_content::applyAll(*this, events, idMap);
}

IdMap RawProSharedVaultContent::replayEvents(const QList<TrelvaneEvent> &queue) {
    // Keyed by the creation's own id inside the shared vault, which is what resolution looks up,
    // so a creation queued under a prefixed id is followed too.
    return pro_content::replay(
        *this, &RawProSharedVaultContent::lastElementID, queue,
        [](const QString &id) { return ElementIDX::elementIDInSharedVault(id).toString(); });
}

SharedVaultContentDetails RawProSharedVaultContent::getContentDetailsForServerView() const {
    SharedVaultContentDetails details;
    details.accounts.reserve(connectorAccountList.size() + internetAccountList.size());
    for (const ConnectorAccountDTO &account : connectorAccountList) {
        // Details are filled field by field, so a field added to a record stays out of this
        // summary until it is named here.
        details.accounts.append(SharedAccountPublicDetails{
            account.id(), {urlWithouSensitiveData(account.url())}, account.name(), std::nullopt});
    }
    for (const InternetAccountDTO &account : internetAccountList) {
        QStringList urls;
        urls.reserve(account.urls().size());
        for (const QString &url : account.urls()) {
            urls.append(urlWithouSensitiveData(url));
        }
        details.accounts.append(
            SharedAccountPublicDetails{account.id(), urls, account.name(), account.login()});
    }
    details.codes.reserve(secureCodeList.size());
    for (const SecureCodeDTO &code : secureCodeList) {
        details.codes.append(SharedCodePublicDetails{code.id(), code.name()});
    }
    return details;
}

VaultStats RawProSharedVaultContent::getStats(const PasswordCounts &passwordCounts,
                                              const RatingFailureReport &report) const {
    // Connector accounts are not passed on, so they do not enter the statistics.
    return computeVaultStats(internetAccountList, secureCodeList.size(), passwordCounts, report);
}

bool operator==(const RawProSharedVaultContent &a, const RawProSharedVaultContent &b) {
    // Lists compare in order, and an absent flag differs from false although the display state
    // treats both alike.
    return a.lastElementID == b.lastElementID && a.folderList == b.folderList &&
           a.internetAccountList == b.internetAccountList &&
           a.connectorAccountList == b.connectorAccountList &&
           a.secureCodeList == b.secureCodeList && a.passwordHistory == b.passwordHistory &&
           a.isOneElementVault == b.isOneElementVault;
}

} // namespace trelvane
