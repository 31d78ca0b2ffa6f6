// Applying events to the professional vault's content and to a shared vault's content: every
// kind through both reducers, idempotence, the replay id map and the refusals.
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace trelvane;

namespace {

Json parse(const char *text) {
    return Json::parse(text);
}

// One of every item, each in its own list.
constexpr const char *kProFixture = R"({
  "sharingKeyPair": {"public": "cHVi", "private": "cHJpdg=="},
  "lastElementIndex": 8,
  "devicePasswordBackupPublicKeyList": [{"deviceId": "d1", "publicKey": "a2V5"}],
  "creditCardList": [{"id": "8", "cardTitle": "Visa", "cardNumber": "4111", "nameOnCard": "Ann",
                      "expiryDate": "2027-01-31T00:00:00.000", "postalCode": "75001",
                      "cvv": "123"}],
  "ibanList": [{"id": "7", "ibanTitle": "Main", "ibanNumber": "FR76", "bic": "BNPA",
                "holderName": "Ann"}],
  "folderList": [{"id": "3", "name": "Work", "parentID": "0_0", "isSharedVault": false}],
  "secureCodeList": [{"id": "4", "parentID": "3", "name": "Door", "code": "1234", "note": null}],
  "internetAccountList": [{"id": "5", "parentID": "3", "name": "Mail",
                           "urls": ["https://mail.example"], "login": "ann", "password": "old",
                           "note": null, "totpV2": null}],
  "connectorAccountList": [{"id": "6", "parentID": "0_0", "name": "Bank",
                            "url": "https://partner.example", "login": "u", "password": "p",
                            "note": null, "accountData": [{"k": 1}]}],
  "passwordHistory": [{"elementID": "5", "password": "old",
                       "date": "2024-01-01T10:00:00.000"}],
  "sharedVaultParentMap": null
})";

constexpr const char *kSharedFixture = R"({
  "lastElementID": 8,
  "folderList": [{"id": "3", "name": "Work", "parentID": "0_0", "isSharedVault": false}],
  "internetAccountList": [{"id": "5", "parentID": "3", "name": "Mail",
                           "urls": ["https://mail.example"], "login": "ann", "password": "old",
                           "note": null, "totpV2": null}],
  "connectorAccountList": [{"id": "6", "parentID": "0_0", "name": "Bank",
                            "url": "https://partner.example", "login": "u", "password": "p",
                            "note": null, "accountData": [{"k": 1}]}],
  "secureCodeList": [{"id": "4", "parentID": "3", "name": "Door", "code": "1234", "note": null}],
  "passwordHistory": [{"elementID": "5", "password": "old",
                       "date": "2024-01-01T10:00:00.000"}],
  "isOneElementVault": false
})";

const DateTime kDate = *DateTime::local(2024, 2, 3, 4, 5, 6);
const char *const kDateText = "2024-02-03T04:05:06.000";

// What an event does to a content: a change of its JSON, or a refusal with its exact text.
struct Outcome {
    std::function<void(Json &)> change;
    const char *refusal = nullptr;
};
Outcome changes(std::function<void(Json &)> change) {
    return Outcome{std::move(change), nullptr};
}
Outcome refuses(const char *text) {
    return Outcome{{}, text};
}
const Outcome kNothing = changes([](Json &) {});

struct Row {
    TrelvaneEvent event;
    Outcome pro;
    Outcome shared;
};

Row both(TrelvaneEvent event, const Outcome &outcome) {
    return Row{std::move(event), outcome, outcome};
}

QString q(const char *text) {
    return QString::fromUtf8(text);
}

std::vector<Row> everyKind() {
    const auto set = [](const char *list, const char *field, Json value) {
        return changes([=](Json &c) { c[list][0][field] = value; });
    };
    const char *trusted = "No trusted contact on a pro vault";
    const char *trustedShared = "No trusted contact on a shared vault";
    const char *sharedEvent = "No shared vault event on a pro vault";
    const char *sharedEventShared = "No shared vault event on a shared vault";
    const char *perso = "No PERSO shared vault event on a PRO shared vault";
    const char *noIban = "No iban on a shared vault";
    const char *noCard = "No credit card on a shared vault";
    const auto contact = [](auto factory) { return factory({.contactRelationshipID = q("c1")}); };
    return {
        // --- secure codes
        both(TrelvaneEvent::createSecureCode({.elId = q("9"),
                                              .name = q("Safe"),
                                              .code = q("9999"),
                                              .parentID = q("3"),
                                              .note = q("n")}),
             changes([](Json &c) {
                 c["secureCodeList"].push_back(
                     parse(R"({"id":"9","parentID":"3","name":"Safe","code":"9999","note":"n"})"));
             })),
        both(TrelvaneEvent::deleteSecureCode({.elId = q("4")}),
             changes([](Json &c) { c["secureCodeList"] = Json::array(); })),
        both(TrelvaneEvent::editSecureCodeName({.elId = q("4"), .name = q("Gate"), .date = kDate}),
             set("secureCodeList", "name", "Gate")),
        both(TrelvaneEvent::editSecureCodeCode({.elId = q("4"), .code = q("0000"), .date = kDate}),
             set("secureCodeList", "code", "0000")),
        both(TrelvaneEvent::editSecureCodeNote({.elId = q("4"), .note = q("memo"), .date = kDate}),
             set("secureCodeList", "note", "memo")),
        both(TrelvaneEvent::moveSecureCode({.elId = q("4"), .parentID = q("0_0"), .date = kDate}),
             set("secureCodeList", "parentID", "0_0")),
        // --- internet accounts
        both(TrelvaneEvent::createInternetAccount({.elId = q("9"),
                                                   .name = q("Shop"),
                                                   .urls = {q("https://shop.example")},
                                                   .login = q("bob"),
                                                   .pwd = q("pw9"),
                                                   .note = std::nullopt,
                                                   .totp = std::nullopt,
                                                   .parentID = q("0_0"),
                                                   .date = kDate}),
             changes([](Json &c) {
                 c["internetAccountList"].push_back(
                     parse(R"({"id":"9","parentID":"0_0","name":"Shop",
                               "urls":["https://shop.example"],"login":"bob","password":"pw9",
                               "note":null,"totpV2":null})"));
                 c["passwordHistory"].push_back(
                     Json{{"elementID", "9"}, {"password", "pw9"}, {"date", kDateText}});
             })),
        both(TrelvaneEvent::deleteInternetAccount({.elId = q("5")}), changes([](Json &c) {
                 c["internetAccountList"] = Json::array();
                 c["passwordHistory"] = Json::array();
             })),
        both(TrelvaneEvent::editInternetAccountName(
                 {.elId = q("5"), .name = q("Webmail"), .date = kDate}),
             set("internetAccountList", "name", "Webmail")),
        both(TrelvaneEvent::editInternetAccountLogin(
                 {.elId = q("5"), .login = q("bob"), .date = kDate}),
             set("internetAccountList", "login", "bob")),
        both(TrelvaneEvent::editInternetAccountPassword(
                 {.elId = q("5"), .pwd = q("new"), .date = kDate}),
             changes([](Json &c) {
                 c["internetAccountList"][0]["password"] = "new";
                 c["passwordHistory"].push_back(
                     Json{{"elementID", "5"}, {"password", "new"}, {"date", kDateText}});
             })),
        both(TrelvaneEvent::editInternetAccountUrls(
                 {.elId = q("5"), .urls = {q("https://a.example"), q("b")}, .date = kDate}),
             set("internetAccountList", "urls", Json{"https://a.example", "b"})),
        both(TrelvaneEvent::editInternetAccountNote(
                 {.elId = q("5"), .note = q("memo"), .date = kDate}),
             set("internetAccountList", "note", "memo")),
        both(TrelvaneEvent::editInternetAccountTotp(
                 {.elId = q("5"),
                  .totp = TotpUrlDescriptor::fromSecret(q("JBSWY3DPEHPK3PXP")),
                  .date = kDate}),
             set("internetAccountList", "totpV2", Json{{"s", "JBSWY3DPEHPK3PXP"}})),
        both(TrelvaneEvent::moveInternetAccount(
                 {.elId = q("5"), .parentID = q("0_0"), .date = kDate}),
             set("internetAccountList", "parentID", "0_0")),
        // --- connector accounts
        both(TrelvaneEvent::createConnectorAccount({.elId = q("9"),
                                                    .name = q("Energy"),
                                                    .url = q("https://energy.example"),
                                                    .login = q("e"),
                                                    .pwd = q("x"),
                                                    .note = std::nullopt,
                                                    .parentID = q("3"),
                                                    .date = kDate,
                                                    .accountData = {parse(R"({"a":2})")}}),
             changes([](Json &c) {
                 c["connectorAccountList"].push_back(
                     parse(R"({"id":"9","parentID":"3","name":"Energy",
                               "url":"https://energy.example","login":"e","password":"x",
                               "note":null,"accountData":[{"a":2}]})"));
             })),
        both(TrelvaneEvent::deleteConnectorAccount({.elId = q("6")}),
             changes([](Json &c) { c["connectorAccountList"] = Json::array(); })),
        both(TrelvaneEvent::editConnectorAccountName(
                 {.elId = q("6"), .name = q("Savings"), .date = kDate}),
             set("connectorAccountList", "name", "Savings")),
        both(TrelvaneEvent::editConnectorAccountNote(
                 {.elId = q("6"), .note = q("memo"), .date = kDate}),
             set("connectorAccountList", "note", "memo")),
        both(TrelvaneEvent::editConnectorAccountData(
                 {.elId = q("6"), .accountData = {parse(R"({"k":2})")}, .date = kDate}),
             set("connectorAccountList", "accountData", parse(R"([{"k":2}])"))),
        both(TrelvaneEvent::moveConnectorAccount(
                 {.elId = q("6"), .parentID = q("3"), .date = kDate}),
             set("connectorAccountList", "parentID", "3")),
        // --- folders; deleting one leaves what it held where it was
        both(TrelvaneEvent::createFolder({.elId = q("9"), .name = q("Home"), .parentID = q("3")}),
             changes([](Json &c) {
                 c["folderList"].push_back(
                     parse(R"({"id":"9","name":"Home","parentID":"3","isSharedVault":false})"));
             })),
        both(TrelvaneEvent::deleteFolder({.elId = q("3")}),
             changes([](Json &c) { c["folderList"] = Json::array(); })),
        both(TrelvaneEvent::editFolder({.elId = q("3"), .name = q("Office"), .date = kDate}),
             set("folderList", "name", "Office")),
        both(TrelvaneEvent::moveFolder({.elId = q("3"), .parentID = q("2"), .date = kDate}),
             set("folderList", "parentID", "2")),
        // --- bank accounts and cards: the professional vault only
        Row{TrelvaneEvent::createIban({.elId = q("9"),
                                       .ibanTitle = q("Joint"),
                                       .ibanNumber = q("DE89"),
                                       .bic = q("COBA"),
                                       .holderName = q("Bob")}),
            changes([](Json &c) {
                c["ibanList"].push_back(parse(R"({"id":"9","ibanTitle":"Joint",
                    "ibanNumber":"DE89","bic":"COBA","holderName":"Bob"})"));
            }),
            refuses(noIban)},
        Row{TrelvaneEvent::deleteIban({.elId = q("7")}),
            changes([](Json &c) { c["ibanList"] = Json::array(); }), refuses(noIban)},
        Row{TrelvaneEvent::editIbanTitle({.elId = q("7"), .ibanTitle = q("T"), .date = kDate}),
            set("ibanList", "ibanTitle", "T"), refuses(noIban)},
        Row{TrelvaneEvent::editIbanNumber({.elId = q("7"), .ibanNumber = q("N"), .date = kDate}),
            set("ibanList", "ibanNumber", "N"), refuses(noIban)},
        Row{TrelvaneEvent::editIbanBic({.elId = q("7"), .bic = q("B"), .date = kDate}),
            set("ibanList", "bic", "B"), refuses(noIban)},
        Row{TrelvaneEvent::editIbanHolderName(
                {.elId = q("7"), .holderName = q("H"), .date = kDate}),
            set("ibanList", "holderName", "H"), refuses(noIban)},
        Row{TrelvaneEvent::createCreditCard({.elId = q("9"),
                                             .cardTitle = q("Amex"),
                                             .cardNumber = q("3782"),
                                             .nameOnCard = q("Bob"),
                                             .expiryDate = kDate,
                                             .postalCode = q("1000"),
                                             .cvv = std::nullopt}),
            changes([](Json &c) {
                Json card = parse(R"({"id":"9","cardTitle":"Amex","cardNumber":"3782",
                    "nameOnCard":"Bob","expiryDate":null,"postalCode":"1000","cvv":null})");
                card["expiryDate"] = kDateText;
                c["creditCardList"].push_back(card);
            }),
            refuses(noCard)},
        Row{TrelvaneEvent::deleteCreditCard({.elId = q("8")}),
            changes([](Json &c) { c["creditCardList"] = Json::array(); }), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardTitle(
                {.elId = q("8"), .cardTitle = q("T"), .date = kDate}),
            set("creditCardList", "cardTitle", "T"), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardNumber(
                {.elId = q("8"), .cardNumber = q("5555"), .date = kDate}),
            set("creditCardList", "cardNumber", "5555"), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardNameOnCard(
                {.elId = q("8"), .nameOnCard = q("Bob"), .date = kDate}),
            set("creditCardList", "nameOnCard", "Bob"), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardExpiryDate(
                {.elId = q("8"), .expiryDate = kDate, .date = kDate}),
            set("creditCardList", "expiryDate", kDateText), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardCvv({.elId = q("8"), .date = kDate, .cvv = std::nullopt}),
            set("creditCardList", "cvv", nullptr), refuses(noCard)},
        Row{TrelvaneEvent::editCreditCardPostalCode(
                {.elId = q("8"), .postalCode = q("2000"), .date = kDate}),
            set("creditCardList", "postalCode", "2000"), refuses(noCard)},
        // --- personal-vault kinds
        Row{TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = q("k")}),
            refuses("Cannot generate password backup key on a pro vault"),
            refuses("Cannot generate password backup key on a shared vault")},
        Row{TrelvaneEvent::addDevice(
                {.deviceIndex = 2, .name = q("PC"), .appVersion = q("6.0.0"), .date = kDate}),
            refuses("Cannot add a device on a pro vault"),
            refuses("Cannot add a device on a shared vault")},
        Row{TrelvaneEvent::updateMasterPassword(
                {.deviceIndex = 2, .masterPwd = q("pw"), .date = kDate}),
            refuses("Cannot update master password on a pro vault"),
            refuses("Cannot update master password on a shared vault")},
        Row{TrelvaneEvent::removeDevice({.index = 2}),
            refuses("Cannot remove a device on a pro vault"),
            refuses("Cannot remove a device on a shared vault")},
        Row{TrelvaneEvent::addTrustedContact(
                {.contactRelationshipID = q("c1"), .name = q("Bob"), .secretKey = q("k")}),
            refuses(trusted), refuses(trustedShared)},
        Row{TrelvaneEvent::editTrustedContactName(
                {.contactRelationshipID = q("c1"), .name = q("Bob")}),
            refuses(trusted), refuses(trustedShared)},
        Row{TrelvaneEvent::confirmTrustedContact(
                {.contactRelationshipID = q("c1"), .serverId = q("s")}),
            refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::dropTrustedContact), refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::myDataBackup), refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::cancelMyDataBackup), refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::contactDataBackup), refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::cancelContactDataBackup), refuses(trusted),
            refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::myPasswordBackup), refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::cancelMyPasswordBackup), refuses(trusted),
            refuses(trustedShared)},
        Row{TrelvaneEvent::contactPasswordBackup(
                {.contactRelationshipID = q("c1"), .passwordBackupKey = q("k")}),
            refuses(trusted), refuses(trustedShared)},
        Row{contact(&TrelvaneEvent::cancelContactPasswordBackup), refuses(trusted),
            refuses(trustedShared)},
        // --- shared-vault kinds
        Row{TrelvaneEvent::createSharedVault(
                {.elId = q("9"), .serverId = q("s"), .secretKey = q("k")}),
            refuses(sharedEvent), refuses(sharedEventShared)},
        both(TrelvaneEvent(SharedVaultUniqueElementSet()), kNothing),
        Row{TrelvaneEvent::sharedVaultEditName({.name = q("n")}), refuses(sharedEvent),
            refuses(sharedEventShared)},
        Row{TrelvaneEvent::sharedVaultAddRecipient(
                {.idx = 1, .serverId = q("s"), .name = q("Bob")}),
            refuses(sharedEvent), refuses(sharedEventShared)},
        Row{TrelvaneEvent::sharedVaultRemoveRecipient({.idx = 1}), refuses(sharedEvent),
            refuses(sharedEventShared)},
        Row{TrelvaneEvent::dropSharedVault({.elId = q("9")}), refuses(sharedEvent),
            refuses(sharedEventShared)},
        both(TrelvaneEvent::giveSharedVaultOwnership({.idx = 1}), refuses(perso)),
        both(TrelvaneEvent::removeSharedVaultOwnership({.idx = 1}), refuses(perso)),
        Row{TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = q("12"), .elId = q("3")}),
            changes([](Json &c) {
                c["sharedVaultParentMap"] = Json{{"12", "3"}};
            }),
            refuses("Cannot move a shared vault inside a shared vault")},
        both(TrelvaneEvent::fromJsonSafe(parse(R"({"T":"someLaterKind","elId":"5"})")), kNothing),
    };
}

template <class Content> Content read(const char *fixture) {
    return Content::fromJson(parse(fixture));
}

// Applies `row` to a fresh fixture as `outcome` says it should go; twice when it is accepted.
template <class Content>
void expectOutcome(const char *fixture, const TrelvaneEvent &event, const Outcome &outcome) {
    Content content = read<Content>(fixture);
    const Json before = content.toJson();
    if (outcome.refusal) {
        try {
            content.applyEvent(event);
            ADD_FAILURE() << "no error";
        } catch (const ForbiddenContentEventError &error) {
            EXPECT_STREQ(error.what(), outcome.refusal);
        }
        EXPECT_EQ(content.toJson(), before);
        return;
    }
    Json expected = before;
    outcome.change(expected);
    content.applyEvent(event);
    EXPECT_EQ(content.toJson(), expected);
    content.applyEvent(event);
    EXPECT_EQ(content.toJson(), expected) << "applied twice";
}

TEST(ProContentEvents, EveryKindThroughBothReducers) {
    std::set<EventKind> covered;
    for (const Row &row : everyKind()) {
        SCOPED_TRACE(row.event.toString().toStdString());
        covered.insert(row.event.kind());
        expectOutcome<RawRedEvoraContent>(kProFixture, row.event, row.pro);
        expectOutcome<RawProSharedVaultContent>(kSharedFixture, row.event, row.shared);
    }
    EXPECT_EQ(covered.size(), eventKindCount);
}

QList<TrelvaneEvent> acceptedEvents(bool pro) {
    QList<TrelvaneEvent> queue;
    for (const Row &row : everyKind()) {
        if (!(pro ? row.pro : row.shared).refusal) {
            queue.append(row.event);
        }
    }
    return queue;
}

TEST(ProContentEvents, AQueueAppliedTwiceEqualsOnce) {
    for (const bool reversed : {false, true}) {
        QList<TrelvaneEvent> proQueue = acceptedEvents(true);
        QList<TrelvaneEvent> sharedQueue = acceptedEvents(false);
        if (reversed) {
            std::reverse(proQueue.begin(), proQueue.end());
            std::reverse(sharedQueue.begin(), sharedQueue.end());
        }
        RawRedEvoraContent pro = read<RawRedEvoraContent>(kProFixture);
        pro.applyEvents(proQueue);
        const Json proOnce = pro.toJson();
        pro.applyEvents(proQueue);
        EXPECT_EQ(pro.toJson(), proOnce);

        RawProSharedVaultContent shared = read<RawProSharedVaultContent>(kSharedFixture);
        shared.applyEvents(sharedQueue);
        const Json sharedOnce = shared.toJson();
        shared.applyEvents(sharedQueue);
        EXPECT_EQ(shared.toJson(), sharedOnce);
    }
}

TEST(ProContentEvents, AQueueWithARefusedEventChangesNothing) {
    RawProSharedVaultContent shared = read<RawProSharedVaultContent>(kSharedFixture);
    const Json before = shared.toJson();
    const QList<TrelvaneEvent> queue = {
        TrelvaneEvent::editFolder({.elId = q("3"), .name = q("Office"), .date = kDate}),
        TrelvaneEvent::deleteIban({.elId = q("7")})};
    EXPECT_THROW(shared.applyEvents(queue), ForbiddenContentEventError);
    EXPECT_EQ(shared.toJson(), before);
}

TEST(ProContentEvents, EdgeCasesOfTheRules) {
    RawRedEvoraContent content = read<RawRedEvoraContent>(kProFixture);
    const Json fixture = content.toJson();

    // No such code; an existing folder id under another name.
    content.applyEvent(
        TrelvaneEvent::editSecureCodeName({.elId = q("99"), .name = q("x"), .date = kDate}));
    content.applyEvent(
        TrelvaneEvent::createFolder({.elId = q("3"), .name = q("Other"), .parentID = q("0_0")}));
    EXPECT_EQ(content.toJson(), fixture);

    // A password set on no account is still remembered; the same password on another date is
    // remembered again.
    const DateTime later = kDate.addMicroseconds(1'000'000);
    content.applyEvent(TrelvaneEvent::editInternetAccountPassword(
        {.elId = q("99"), .pwd = q("p"), .date = kDate}));
    content.applyEvent(
        TrelvaneEvent::editInternetAccountPassword({.elId = q("5"), .pwd = q("p"), .date = kDate}));
    content.applyEvent(
        TrelvaneEvent::editInternetAccountPassword({.elId = q("5"), .pwd = q("p"), .date = later}));
    ASSERT_EQ(content.internetAccountList.size(), 1);
    EXPECT_EQ(content.internetAccountList[0].password(), q("p"));
    QStringList history;
    for (const PasswordHistoryEntry &entry : content.passwordHistory) {
        history.append(entry.elementID() + u'=' + entry.password());
    }
    EXPECT_EQ(history, QStringList({q("5=old"), q("99=p"), q("5=p"), q("5=p")}));
    // The same instant given as UTC is another entry.
    content.applyEvent(TrelvaneEvent::editInternetAccountPassword(
        {.elId = q("5"), .pwd = q("p"), .date = kDate.toUtc()}));
    EXPECT_EQ(content.passwordHistory.size(), 5);

    // Deleting the account removes its entries wherever they stand; the others keep their order.
    content.applyEvent(TrelvaneEvent::deleteInternetAccount({.elId = q("5")}));
    ASSERT_EQ(content.passwordHistory.size(), 1);
    EXPECT_EQ(content.passwordHistory[0].elementID(), q("99"));

    // Two connector accounts under one id both take the new name.
    content.connectorAccountList.append(content.connectorAccountList[0]);
    content.applyEvent(
        TrelvaneEvent::editConnectorAccountName({.elId = q("6"), .name = q("B"), .date = kDate}));
    ASSERT_EQ(content.connectorAccountList.size(), 2);
    EXPECT_EQ(content.connectorAccountList[0].name(), q("B"));
    EXPECT_EQ(content.connectorAccountList[1].name(), q("B"));
}

TEST(ProContentEvents, IdMapResolvesEveryNamedElement) {
    RawRedEvoraContent content = read<RawRedEvoraContent>(kProFixture);
    content.internetAccountList.append(InternetAccountDTO({.id = q("9"), .parentID = q("0_0")}));
    const IdMap map = {{q("5"), q("21")}, {q("6"), q("22")}};
    content.applyEvent(
        TrelvaneEvent::createFolder({.elId = q("5"), .name = q("F"), .parentID = q("3")}), map);
    content.applyEvent(TrelvaneEvent::createSecureCode({.elId = q("6"),
                                                        .name = q("C"),
                                                        .code = q("1"),
                                                        .parentID = q("5"),
                                                        .note = std::nullopt}),
                       map);
    content.applyEvent(
        TrelvaneEvent::editSecureCodeName({.elId = q("6"), .name = q("C2"), .date = kDate}), map);
    content.applyEvent(
        TrelvaneEvent::moveInternetAccount({.elId = q("9"), .parentID = q("5"), .date = kDate}),
        map);

    ASSERT_EQ(content.folderList.size(), 2);
    EXPECT_EQ(content.folderList[1].id(), q("21"));
    EXPECT_EQ(content.folderList[1].parentID(), q("3"));
    ASSERT_EQ(content.secureCodeList.size(), 2);
    EXPECT_EQ(content.secureCodeList[1].id(), q("22"));
    EXPECT_EQ(content.secureCodeList[1].parentID(), q("21"));
    EXPECT_EQ(content.secureCodeList[1].name(), q("C2"));
    EXPECT_EQ(content.internetAccountList[1].parentID(), q("21"));
    // The account 5 is not the element the map names: ids read from items are never resolved.
    EXPECT_EQ(content.internetAccountList[0].parentID(), q("3"));

    // The folder of a shared vault's placement is resolved; the shared vault's id is not.
    content.applyEvent(
        TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = q("4"), .elId = q("4")}),
        {{q("4"), q("30")}});
    content.applyEvent(
        TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = q("12"), .elId = q("4")}),
        {{q("4"), q("30")}});
    content.applyEvent(
        TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = q("4"), .elId = q("0_0")}));
    ASSERT_TRUE(content.sharedVaultParentMap.has_value());
    EXPECT_EQ(content.sharedVaultParentMap->entries(),
              (QList<SharedVaultParentMap::Entry>{{q("4"), q("0_0")}, {q("12"), q("30")}}));
}

TEST(ProContentEvents, SharedIdsResolveToTheirLastSegment) {
    EXPECT_EQ(RawProSharedVaultContent::resolveId(q("sv12/5"), {}), q("5"));
    EXPECT_EQ(RawProSharedVaultContent::resolveId(q("5"), {}), q("5"));
    EXPECT_EQ(RawProSharedVaultContent::resolveId(q("sv12/0_0"), {}), q("0_0"));
    EXPECT_EQ(RawProSharedVaultContent::resolveId(q("sv12/5"), {{q("5"), q("21")}}), q("21"));
    EXPECT_EQ(RawRedEvoraContent::resolveId(q("sv12/5"), {{q("5"), q("21")}}), q("sv12/5"));

    RawProSharedVaultContent content = read<RawProSharedVaultContent>(kSharedFixture);
    content.applyEvent(TrelvaneEvent::moveInternetAccount(
        {.elId = q("sv12/5"), .parentID = q("sv12/0_0"), .date = kDate}));
    content.applyEvent(TrelvaneEvent::editInternetAccountName(
        {.elId = q("sv12/5"), .name = q("Renamed"), .date = kDate}));
    EXPECT_EQ(content.internetAccountList[0].parentID(), q("0_0"));
    EXPECT_EQ(content.internetAccountList[0].name(), q("Renamed"));
}

TEST(ProContentEvents, ReplayGivesTheQueueIdsAfterTheCounter) {
    // Server content at 12; the queue made folder 8 and account 9 inside it, renamed the account
    // and renamed an element the server already holds.
    RawProSharedVaultContent server = read<RawProSharedVaultContent>(kSharedFixture);
    server.lastElementID = 12;
    const QList<TrelvaneEvent> queue = {
        TrelvaneEvent::createFolder({.elId = q("8"), .name = q("New"), .parentID = q("0_0")}),
        TrelvaneEvent::createInternetAccount({.elId = q("sv12/9"),
                                              .name = q("A"),
                                              .urls = {},
                                              .login = q("l"),
                                              .pwd = q("p"),
                                              .note = std::nullopt,
                                              .totp = std::nullopt,
                                              .parentID = q("sv12/8"),
                                              .date = kDate}),
        TrelvaneEvent::editInternetAccountName({.elId = q("9"), .name = q("B"), .date = kDate}),
        TrelvaneEvent::editFolder({.elId = q("3"), .name = q("Office"), .date = kDate})};
    const IdMap map = server.replayEvents(queue);
    EXPECT_EQ(map, (IdMap{{q("8"), q("13")}, {q("9"), q("14")}}));
    EXPECT_EQ(server.lastElementID, 14);
    EXPECT_EQ(server.folderList.last().id(), q("13"));
    EXPECT_EQ(server.folderList.first().name(), q("Office"));
    EXPECT_EQ(server.internetAccountList.last().id(), q("14"));
    EXPECT_EQ(server.internetAccountList.last().parentID(), q("13"));
    EXPECT_EQ(server.internetAccountList.last().name(), q("B"));
    EXPECT_EQ(server.passwordHistory.last().elementID(), q("14"));

    RawRedEvoraContent pro = read<RawRedEvoraContent>(kProFixture);
    pro.lastElementIndex = 20;
    pro.replayEvents(
        {TrelvaneEvent::createFolder({.elId = q("9"), .name = q("F"), .parentID = q("0_0")}),
         TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = q("12"), .elId = q("9")})});
    EXPECT_EQ(pro.lastElementIndex, 21);
    EXPECT_EQ(pro.sharedVaultParentMap->value(q("12")), q("21"));

    // A refused event in the queue: nothing replayed, the counter unchanged.
    const Json before = server.toJson();
    EXPECT_THROW(server.replayEvents({TrelvaneEvent::createFolder(
                                          {.elId = q("15"), .name = q("F"), .parentID = q("0_0")}),
                                      TrelvaneEvent::deleteIban({.elId = q("7")})}),
                 ForbiddenContentEventError);
    EXPECT_EQ(server.toJson(), before);
}

} // namespace
