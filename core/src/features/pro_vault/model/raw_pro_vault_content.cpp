/*
 * Reads, edits and writes the content of a professional vault, held as lists of items and one id
 * counter. fromJson fills the members from a JSON object and keeps a reduced copy of it; toJson
 * builds fresh JSON from the members and merges it into that copy. Edits arrive as events:
 * applyEvent checks the kind, then hands the event to ProVaultRules, which takes element ids
 * through an id map and changes the lists. Replaying and renumbering a queue both draw new ids
 * from lastElementIndex.
 */
#include "features/pro_vault/model/raw_pro_vault_content.h"

#include "features/pro_vault/model/raw_pro_vault_content_merger.h"

#include <array>
#include <string_view>

namespace trelvane {

namespace {

// The members this version writes, in the order it writes them.
constexpr std::array<std::string_view, 11> kMembers = {"sharingKeyPair",
                                                       "lastElementIndex",
                                                       "devicePasswordBackupPublicKeyList",
                                                       "creditCardList",
                                                       "ibanList",
                                                       "folderList",
                                                       "secureCodeList",
                                                       "internetAccountList",
                                                       "connectorAccountList",
                                                       "passwordHistory",
                                                       "sharedVaultParentMap"};

// Parse errors raised as Json exceptions are turned into JsonReadError with the member's name; an
// exception of another type passes through unchanged.
Base64KeyPair readKeyPair(const Json &object, std::string_view name) {
    const Json &value = json::requireObjectMember(object, name);
    try {
        return Base64KeyPair::fromJson(value);
    } catch (const Json::exception &error) {
        throw JsonReadError(std::string(name), error.what());
    }
}

// An absent member and a null one both give no map, while {} gives a present, empty one.
// parentMapJson keeps that difference when writing.
std::optional<SharedVaultParentMap> readParentMap(const Json &object, std::string_view name) {
    const Json *value = json::find(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        throw JsonReadError(std::string(name), "expected an object or null");
    }
    QList<SharedVaultParentMap::Entry> entries;
    entries.reserve(static_cast<qsizetype>(value->size()));
    for (const auto &member : value->get_ref<const Json::object_t &>()) {
        // Appended in steps: GCC 12 sees a false out-of-bounds copy in `string + "." + string`.
        std::string path(name);
        // For the key "12" the path becomes "sharedVaultParentMap.12", which gives the value
        // reader the full place of the entry.
        path += '.';
        path += member.first;
        entries.append({json::toQString(member.first), json::textValue(member.second, path)});
    }
    return SharedVaultParentMap(std::move(entries));
}

Json parentMapJson(const std::optional<SharedVaultParentMap> &map) {
    // Written as null, not left out, so the member appears in each write and overrides the null
    // placeholder kept by sourceMapOf.
    if (!map) {
        return nullptr;
    }
    Json out = Json::object();
    for (const auto &[key, folder] : map->entries()) {
        fields::put(out, json::fromQString(key), json::text(folder));
    }
    return out;
}

// Overload resolution picks the operator for an event's type when applyEvent visits it. The
// operators are const yet change the vault, because m_content refers to the caller's content.
// Declaring operators here would hide those of ItemRules, so the using declaration brings them
// back; without it their events would fall to the catch-all template below.
class ProVaultRules : public pro_content::ItemRules<RawRedEvoraContent> {
  public:
    using ItemRules::ItemRules;
    using ItemRules::operator();

    // The creation's own id is resolved too, so an item created under a map is stored under its
    // new id, and later events resolved through the same map name that id.
    void operator()(const IbanCreationEvent &e) const {
        pro_content::create(m_content.ibanList, IbanDTO::Fields{.id = resolve(e.elId()),
                                                                .ibanTitle = e.ibanTitle(),
                                                                .ibanNumber = e.ibanNumber(),
                                                                .bic = e.bic(),
                                                                .holderName = e.holderName()});
    }
    void operator()(const IbanDeletionEvent &e) const {
        pro_content::remove(m_content.ibanList, resolve(e.elId()));
    }
    void operator()(const CreditCardCreationEvent &e) const {
        pro_content::create(m_content.creditCardList,
                            CreditCardDTO::Fields{.id = resolve(e.elId()),
                                                  .cardTitle = e.cardTitle(),
                                                  .cardNumber = e.cardNumber(),
                                                  .nameOnCard = e.nameOnCard(),
                                                  .expiryDate = e.expiryDate(),
                                                  .postalCode = e.postalCode(),
                                                  .cvv = e.cvv()});
    }
    void operator()(const CreditCardDeletionEvent &e) const {
        pro_content::remove(m_content.creditCardList, resolve(e.elId()));
    }
    void operator()(const SharedVaultMoveToFolder &e) const {
        // Content read from a null or absent map holds no value here, and dereferencing the empty
        // optional below would be undefined behaviour.
        if (!m_content.sharedVaultParentMap) {
            m_content.sharedVaultParentMap.emplace();
        }
        // The shared vault's id is a server id, never remapped.
        m_content.sharedVaultParentMap->insert(e.sharedVaultId(), resolve(e.elId()));
    }

// The last argument must name both a field of the item and an accessor of the event:
// IbanBicEditionEvent with ibanList and bic expands to f.bic = e.bic().
#define TRELVANE_PRO_EDIT_RULE(Event, list, field)                                                 \
    void operator()(const Event &e) const {                                                        \
        pro_content::change(m_content.list, resolve(e.elId()),                                     \
                            [&e](auto &f) { f.field = e.field(); });                               \
    }
    TRELVANE_PRO_EDIT_RULE(IbanTitleEditionEvent, ibanList, ibanTitle)
    TRELVANE_PRO_EDIT_RULE(IbanNumberEditionEvent, ibanList, ibanNumber)
    TRELVANE_PRO_EDIT_RULE(IbanBicEditionEvent, ibanList, bic)
    TRELVANE_PRO_EDIT_RULE(IbanHolderNameEditionEvent, ibanList, holderName)
    TRELVANE_PRO_EDIT_RULE(CreditCardTitleEditionEvent, creditCardList, cardTitle)
    TRELVANE_PRO_EDIT_RULE(CreditCardNumberEditionEvent, creditCardList, cardNumber)
    TRELVANE_PRO_EDIT_RULE(CreditCardNameOnCardEditionEvent, creditCardList, nameOnCard)
    TRELVANE_PRO_EDIT_RULE(CreditCardExpiryDateEditionEvent, creditCardList, expiryDate)
    TRELVANE_PRO_EDIT_RULE(CreditCardCvvEditionEvent, creditCardList, cvv)
    TRELVANE_PRO_EDIT_RULE(CreditCardPostalCodeEditionEvent, creditCardList, postalCode)
#undef TRELVANE_PRO_EDIT_RULE

    // Every other kind was either refused by checkEvent or changes nothing.
    template <class E> void operator()(const E &) const {
        // Evaluated at compile time for each event type that reaches this template. An overload
        // for the exact type wins over it, so a new kind must be refused, be known to change
        // nothing, or get its own operator before the code builds.
        static_assert(pro_content::refusalOnProVault(E::eventKind) != nullptr ||
                          pro_content::changesNothing(E::eventKind),
                      "every kind a professional vault holds needs its rule");
    }
};

} // namespace

// Goes through insert so that m_entries and m_positions grow in step: the pairs a:1, b:2, a:3 end
// as a:3, b:2.
SharedVaultParentMap::SharedVaultParentMap(QList<Entry> entries) {
    m_entries.reserve(entries.size());
    m_positions.reserve(entries.size());
    // A repeated key (possible in JSON text) counts once, its last value in its first place.
    for (Entry &entry : entries) {
        insert(entry.first, entry.second);
    }
}

std::optional<QString> SharedVaultParentMap::value(const QString &sharedVaultId) const {
    const auto found = m_positions.constFind(sharedVaultId);
    if (found == m_positions.constEnd()) {
        return std::nullopt;
    }
    // The stored place stays valid because entries are never removed or reordered; insert only
    // overwrites or appends.
    return m_entries[*found].second;
}

void SharedVaultParentMap::insert(const QString &sharedVaultId, const QString &folderId) {
    const auto found = m_positions.constFind(sharedVaultId);
    if (found != m_positions.constEnd()) {
        m_entries[*found].second = folderId;
        return;
    }
    // The size is taken before the append, so it is the new entry's place: with two entries
    // present, the third is recorded at 2. Swapping the two lines would record 3.
    m_positions.insert(sharedVaultId, m_entries.size());
    m_entries.append({sharedVaultId, folderId});
}

// Members are picked by their index in kMembers, so the array, these reads and the writes in
// toJson must change together.
RawRedEvoraContent RawRedEvoraContent::fromJson(Json object) {
    json::requireObject(object, "RawRedEvoraContent");
    RawRedEvoraContent content;
    content.sharingKeyPair = readKeyPair(object, kMembers[0]);
    fields::read(object, kMembers[1], content.lastElementIndex);
    fields::read(object, kMembers[2], content.devicePasswordBackupPublicKeyList);
    fields::read(object, kMembers[3], content.creditCardList);
    fields::read(object, kMembers[4], content.ibanList);
    fields::read(object, kMembers[5], content.folderList);
    fields::read(object, kMembers[6], content.secureCodeList);
    fields::read(object, kMembers[7], content.internetAccountList);
    fields::read(object, kMembers[8], content.connectorAccountList);
    fields::read(object, kMembers[9], content.passwordHistory);
    content.sharedVaultParentMap = readParentMap(object, kMembers[10]);

    // Must follow the last read, since it moves the object away and blanks the members named in
    // kMembers.
    content.m_sourceMap = sourceMapOf(std::move(object), kMembers);

    // Needs the lists and lastElementIndex already filled, as repaired items draw their ids from
    // that counter.
    pro_content::repairDuplicateIds(content);
    return content;
}

// Each name in kMembers has to be written here: sourceMapOf has blanked those members, so one left
// out would be saved as null and its data lost.
Json RawRedEvoraContent::toJson() const {
    Json fresh = Json::object();
    fields::put(fresh, kMembers[0], sharingKeyPair.toJson());
    fields::write(fresh, kMembers[1], lastElementIndex);
    fields::write(fresh, kMembers[2], devicePasswordBackupPublicKeyList);
    fields::write(fresh, kMembers[3], creditCardList);
    fields::write(fresh, kMembers[4], ibanList);
    fields::write(fresh, kMembers[5], folderList);
    fields::write(fresh, kMembers[6], secureCodeList);
    fields::write(fresh, kMembers[7], internetAccountList);
    fields::write(fresh, kMembers[8], connectorAccountList);
    fields::write(fresh, kMembers[9], passwordHistory);
    fields::put(fresh, kMembers[10], parentMapJson(sharedVaultParentMap));
    // Content that was not read, such as that made by empty, has nothing to merge into, so its own
    // members are the whole object.
    if (!m_sourceMap) {
        return fresh;
    }
    return rawRedEvoraContentMergeMaps(*m_sourceMap, std::move(fresh));
}

RawRedEvoraContent RawRedEvoraContent::empty(const QString &deviceId, const QString &publicKey,
                                             Base64KeyPair sharingKeyPair) {
    RawRedEvoraContent content;
    content.sharingKeyPair = std::move(sharingKeyPair);
    content.devicePasswordBackupPublicKeyList.append(
        DevicePasswordBackupPublicKey(deviceId, publicKey));
    // Makes the first write give {} for this member, where an unset optional would give null.
    content.sharedVaultParentMap.emplace();
    return content;
}

// Increments before use, so the counter holds the last id given: at 7 it moves to 8 and returns
// "8".
QString RawRedEvoraContent::nextElementID() {
    ++lastElementIndex;
    return QString::number(lastElementIndex);
}

QList<TrelvaneEvent> RawRedEvoraContent::rebaseEvents(const QList<TrelvaneEvent> &queue,
                                                      const IdMap &idMap) {
    return pro_content::rebase(queue, idMap, [](const QString &id) { return id; });
}

// Builds the whole map first, then rewrites the events with it. With the counter at 5, a queue
// that creates "3", edits "3" and creates "4" maps 3 to 6 and 4 to 7; the edit then names "6" and
// the counter ends at 7.
QList<TrelvaneEvent> RawRedEvoraContent::renumberQueue(const QList<TrelvaneEvent> &queue) {
    IdMap idMap;
    for (const TrelvaneEvent &event : queue) {
        if (const auto creation = CreationEvent::of(event)) {
            idMap.insert(creation->elId(), nextElementID());
        }
    }
    return rebaseEvents(queue, idMap);
}

// Uses the same refusal function as the assertion in ProVaultRules, so a kind refused here needs
// no rule there.
void RawRedEvoraContent::checkEvent(const TrelvaneEvent &event) {
    pro_content::check(event, &pro_content::refusalOnProVault);
}

// With the default empty map, each id resolves to itself.
QString RawRedEvoraContent::resolveId(const QString &id, const IdMap &idMap) {
    return idMap.value(id, id);
}

void RawRedEvoraContent::applyEvent(const TrelvaneEvent &event, const IdMap &idMap) {
    // Must come before the visit: a refused kind without a rule would reach the catch-all operator
    // and be dropped silently instead of raising.
    checkEvent(event);
    event.when(ProVaultRules(*this, idMap));
}

void RawRedEvoraContent::applyEvents(const QList<TrelvaneEvent> &events, const IdMap &idMap) {
    pro_content::applyAll(*this, events, idMap);
}

IdMap RawRedEvoraContent::replayEvents(const QList<TrelvaneEvent> &queue) {
    // The pointer to member tells the shared replay which counter of this content to draw ids
    // from.
    return pro_content::replay(*this, &RawRedEvoraContent::lastElementIndex, queue,
                               [](const QString &id) { return id; });
}

// Placement maps compare in entry order, so the same pairs in another order count as different, as
// do an unset map and an empty one. A new member must be added here too.
bool operator==(const RawRedEvoraContent &a, const RawRedEvoraContent &b) {
    return a.sharingKeyPair == b.sharingKeyPair && a.lastElementIndex == b.lastElementIndex &&
           a.devicePasswordBackupPublicKeyList == b.devicePasswordBackupPublicKeyList &&
           a.creditCardList == b.creditCardList && a.ibanList == b.ibanList &&
           a.folderList == b.folderList && a.secureCodeList == b.secureCodeList &&
           a.internetAccountList == b.internetAccountList &&
           a.connectorAccountList == b.connectorAccountList &&
           a.passwordHistory == b.passwordHistory &&
           a.sharedVaultParentMap == b.sharedVaultParentMap;
}

} // namespace trelvane
