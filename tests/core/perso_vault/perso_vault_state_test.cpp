/*
 * Folds lists of vault events into states and compares the results with expected lines, with a
 * plain model or with a second fold. The describe functions turn a state or its problems into
 * text, so one comparison covers contents and order at once and a failure is readable. A table of
 * short histories sets out the rules, a seeded random history checks the fold against simple
 * lists, and the last test keeps one PersoVaultFold through many changes while folding the same
 * events from nothing beside it. There the steps depend on their order, since each starts from the
 * log and queues the one before left.
 */
#include "features/perso_vault/perso_vault_state.h"
#include "perso_vault_test_support.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>

namespace trelvane::perso_vault_test {

namespace {

// An absent text shows as "-" and an empty one as nothing, so clearing a value and setting it to
// empty give different lines.
QString opt(const OptionalText &text) {
    return text ? *text : QStringLiteral("-");
}

// The state as lines, field by field in state order.
QStringList describe(const PersoVaultStateUnlocked &s) {
    // The groups come in a fixed order and the entries in the order of the state's lists, so an
    // entry that is replaced and moved last shows as a difference even if its fields are the same.
    QStringList out;
    for (const auto &c : s.creditCards()) {
        // Given together, the strings fill their places in one pass, so a value with a percent
        // sign in it is not taken for a further place.
        out << QStringLiteral("K %1 %2 %3 %4 %5 %6")
                   .arg(c.id(), c.cardTitle(), c.cardNumber(), c.nameOnCard(), c.postalCode(),
                        opt(c.cvv()));
    }
    for (const auto &i : s.ibans()) {
        out << QStringLiteral("I %1 %2 %3 %4 %5")
                   .arg(i.id(), i.ibanTitle(), i.ibanNumber(), i.bic(), i.holderName());
    }
    for (const auto &d : s.devices()) {
        // The index is a number and needs an arg call of its own. It goes first because digits
        // cannot bring in a new place for the strings that follow.
        out << QStringLiteral("D %1 %2 %3").arg(d.index()).arg(d.name(), d.appVersion());
    }
    for (const auto &f : s.folders()) {
        // The closing " S" marks the root folder of a shared vault, as in "F 1_3/0_0 Family 1_7
        // S".
        out << QStringLiteral("F %1 %2 %3%4")
                   .arg(f.id(), f.name(), f.parentID(), f.isSharedVault() ? " S" : "");
    }
    for (const auto &c : s.secureCodes()) {
        // The closing " 1" marks an element of a one-element shared vault; the accounts below use
        // it too.
        out << QStringLiteral("C %1 %2 %3 %4 %5%6")
                   .arg(c.id(), c.name(), c.parentID(), c.code(), opt(c.note()),
                        c.isOneElementSharedVault() ? " 1" : "");
    }
    for (const auto &a : s.internetAccounts()) {
        // The urls stand in brackets joined by commas without trimming, which keeps a leading
        // space visible. A totp shows only whether there is one.
        out << QStringLiteral("A %1 %2 %3 [%4] %5 %6 %7 %8%9")
                   .arg(a.id(), a.name(), a.parentID(), a.urls().join(','), a.login(), a.password(),
                        opt(a.note()), a.totp() ? "totp" : "-",
                        a.isOneElementSharedVault() ? " 1" : "");
    }
    for (const auto &a : s.connectorAccounts()) {
        // The number of data entries takes a separate call, after the strings: each later arg
        // fills the lowest place still open, first %5 and then %6.
        out << QStringLiteral("X %1 %2 %3 %4 %5%6")
                   .arg(a.id(), a.name(), a.parentID(), opt(a.note()))
                   .arg(a.accountData().size())
                   .arg(a.isOneElementSharedVault() ? " 1" : "");
    }
    for (const auto &t : s.trustedContacts()) {
        // Each flag has its own position and letter, with "-" where it is off: "p----" is an
        // invitation still pending without any backup, "-dDmM" a confirmed contact with all four
        // backups.
        out << QStringLiteral("T %1 %2 %3 %4%5%6%7%8")
                   .arg(t.id, t.name, opt(t.serverVaultID), t.invitationPending ? "p" : "-",
                        t.hasMyDataBackup ? "d" : "-", t.iHaveHisDataBackup ? "D" : "-",
                        t.hasMyMasterPasswordBackup ? "m" : "-",
                        t.iHaveHisMasterPasswordBackup ? "M" : "-");
    }
    // Recipients appear as index:name:server id inside the brackets, so a vault without any ends
    // in "[]".
    for (const auto &[id, vault] : s.sharedVaults()) {
        QStringList recipients;
        for (const auto &r : vault.recipients()) {
            recipients << QStringLiteral("%1:%2:%3").arg(r.index()).arg(r.name(), r.serverId());
        }
        out << QStringLiteral("V %1 %2 [%3]").arg(id, vault.name(), recipients.join(','));
    }
    // The folder recorded for a shared vault is listed apart from the vault, because the record
    // can exist for an id that is unknown or dropped.
    for (const auto &[id, folderId] : s.sharedVaultFolder()) {
        out << QStringLiteral("P %1 %2").arg(id, folderId);
    }
    return out;
}

QStringList describe(const std::vector<FoldProblem> &problems) {
    QStringList out;
    for (const auto &p : problems) {
        // Gives lines such as "removeDevice@1_3:3 Cannot remove device on a shared vault". For a
        // personal event nothing stands between @ and the colon, and a problem without error text
        // ends in a space, which the expected lines must repeat.
        out << QStringLiteral("%1@%2:%3 %4")
                   .arg(QString(eventKindName(p.kind)), p.sharedVaultLocalId)
                   .arg(p.place.index)
                   .arg(p.error);
    }
    return out;
}

// One row of the table: the personal events, the shared vaults with their ids and events, the
// lines of the state and those of the problems. A row that names no problems expects none.
struct Case {
    const char *name;
    QList<TrelvaneEvent> personal;
    QList<std::pair<QString, QList<TrelvaneEvent>>> shared;
    QStringList expected;
    QStringList problems = {};
};

using E = TrelvaneEvent;

} // namespace

// Creating an id twice has a different effect by kind. A secure code or an internet account is
// replaced and goes last: A, B, then A2 under A's id gives B, A2. Folders, connector accounts and
// devices stay twice; an edit or a removal then reaches both. A shared vault created again keeps
// its place.
TEST(PersoVaultStateTest, EveryKindFoldsAsTheTableSays) {
    const DateTime d = at(1);
    // In a shared vault ids and parents take the vault's id in front: account 1_1_1 under 1_1_0 in
    // vault 1_3 becomes 1_3/1_1_1 under 1_3/1_1_0. The root 1_3/0_0 follows the vault's own
    // folders; it is named by the name event, or "..." without one, and stands in the recorded
    // folder or under 0_0. Once the unique-element event has come no root is shown, and an element
    // created at 0_0 from then on goes to the recorded folder itself.
    const QList<Case> cases = {
        {"nothing", {}, {}, {}},
        {"secure codes: create, edit, move; a note edit without note clears it",
         {code("1_0", "Door"), E::editSecureCodeName({.elId = "1_0", .name = "Gate", .date = d}),
          E::editSecureCodeCode({.elId = "1_0", .code = "9", .date = d}),
          E::editSecureCodeNote({.elId = "1_0", .note = std::nullopt, .date = d}),
          E::moveSecureCode({.elId = "1_0", .parentID = "1_5", .date = d}), code("1_1", "Other"),
          E::deleteSecureCode({.elId = "1_1"})},
         {},
         {"C 1_0 Gate 1_5 9 -"}},
        {"re-creating a code replaces it and moves it last",
         {code("1_0", "A"), code("1_1", "B"), code("1_0", "A2")},
         {},
         {"C 1_1 B 0_0 1234 n", "C 1_0 A2 0_0 1234 n"}},
        {"internet accounts: the https:// placeholder is dropped, variants kept",
         {account("1_0", "Mail", "0_0",
                  {"https://", "https://mail.example", "HTTPS://", " https://"}),
          E::editInternetAccountName({.elId = "1_0", .name = "Post", .date = d}),
          E::editInternetAccountLogin({.elId = "1_0", .login = "me", .date = d}),
          E::editInternetAccountPassword({.elId = "1_0", .pwd = "new", .date = d}),
          E::editInternetAccountNote({.elId = "1_0", .note = std::nullopt, .date = d}),
          E::editInternetAccountTotp({.elId = "1_0",
                                      .totp = TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"),
                                      .date = d}),
          E::moveInternetAccount({.elId = "1_0", .parentID = "1_9", .date = d})},
         {},
         {"A 1_0 Post 1_9 [https://mail.example,HTTPS://, https://] me new - totp"}},
        {"account urls edit filters, totp edit without value clears, deletion",
         {account("1_0", "A"), account("1_1", "B"),
          E::editInternetAccountUrls({.elId = "1_0", .urls = {"https://", "https://x"}, .date = d}),
          E::editInternetAccountTotp({.elId = "1_0", .totp = std::nullopt, .date = d}),
          E::deleteInternetAccount({.elId = "1_1"})},
         {},
         {"A 1_0 A 0_0 [https://x] login pw note -"}},
        {"re-creating an account replaces it and moves it last",
         {account("1_0", "A"), account("1_1", "B"), account("1_0", "A2")},
         {},
         {"A 1_1 B 0_0 [https://site.example] login pw note -",
          "A 1_0 A2 0_0 [https://site.example] login pw note -"}},
        {"connector accounts: an absent note keeps the old one; a duplicate id leaves two",
         {connector("1_0", "P"), connector("1_0", "P"),
          E::editConnectorAccountNote({.elId = "1_0", .note = std::nullopt, .date = d}),
          E::editConnectorAccountName({.elId = "1_0", .name = "Q", .date = d}),
          E::editConnectorAccountData(
              {.elId = "1_0", .accountData = {Json::parse(R"({"k":1})")}, .date = d}),
          E::moveConnectorAccount({.elId = "1_0", .parentID = "1_4", .date = d})},
         {},
         {"X 1_0 Q 1_4 old 1", "X 1_0 Q 1_4 old 1"}},
        {"connector note edit with a note; deletion removes every match",
         {connector("1_0", "P"), connector("1_1", "R"), connector("1_1", "R"),
          E::editConnectorAccountNote({.elId = "1_0", .note = QStringLiteral("new"), .date = d}),
          E::deleteConnectorAccount({.elId = "1_1"})},
         {},
         {"X 1_0 P 0_0 new 0"}},
        {"folders: a duplicate id leaves two, an edition changes both, deleting keeps children",
         {folder("1_0", "A"), folder("1_0", "A'"), folder("1_1", "Child", "1_2"),
          folder("1_2", "B"), E::editFolder({.elId = "1_0", .name = "Z", .date = d}),
          E::moveFolder({.elId = "1_0", .parentID = "1_2", .date = d}),
          E::deleteFolder({.elId = "1_2"})},
         {},
         {"F 1_0 Z 1_2", "F 1_0 Z 1_2", "F 1_1 Child 1_2"}},
        {"ibans",
         {E::createIban({.elId = "1_0",
                         .ibanTitle = "Bank",
                         .ibanNumber = "FR76",
                         .bic = "B",
                         .holderName = "Me"}),
          E::editIbanTitle({.elId = "1_0", .ibanTitle = "T", .date = d}),
          E::editIbanNumber({.elId = "1_0", .ibanNumber = "N", .date = d}),
          E::editIbanBic({.elId = "1_0", .bic = "C", .date = d}),
          E::editIbanHolderName({.elId = "1_0", .holderName = "H", .date = d}),
          E::createIban(
              {.elId = "1_1", .ibanTitle = "x", .ibanNumber = "x", .bic = "x", .holderName = "x"}),
          E::deleteIban({.elId = "1_1"}), E::editIbanBic({.elId = "9_9", .bic = "?", .date = d})},
         {},
         {"I 1_0 T N C H"}},
        {"credit cards: the cvv edit without value clears it",
         {E::createCreditCard({.elId = "1_0",
                               .cardTitle = "Visa",
                               .cardNumber = "4111",
                               .nameOnCard = "A",
                               .expiryDate = d,
                               .postalCode = "75",
                               .cvv = QStringLiteral("123")}),
          E::editCreditCardTitle({.elId = "1_0", .cardTitle = "V", .date = d}),
          E::editCreditCardNumber({.elId = "1_0", .cardNumber = "5", .date = d}),
          E::editCreditCardNameOnCard({.elId = "1_0", .nameOnCard = "B", .date = d}),
          E::editCreditCardExpiryDate({.elId = "1_0", .expiryDate = at(2), .date = d}),
          E::editCreditCardPostalCode({.elId = "1_0", .postalCode = "13", .date = d}),
          E::editCreditCardCvv({.elId = "1_0", .date = d, .cvv = std::nullopt}),
          E::createCreditCard({.elId = "1_1",
                               .cardTitle = "x",
                               .cardNumber = "x",
                               .nameOnCard = "x",
                               .expiryDate = d,
                               .postalCode = "x",
                               .cvv = std::nullopt}),
          E::deleteCreditCard({.elId = "1_1"})},
         {},
         {"K 1_0 V 5 B 13 -"}},
        {"devices: a repeated index leaves two, removal takes every match; keys and passwords "
         "change nothing",
         {E::generatePasswordBackupKey({.passwordBackupKey = "a2V5"}),
          E::addDevice({.deviceIndex = 1, .name = "PC", .appVersion = "6.0", .date = d}),
          E::addDevice({.deviceIndex = 2, .name = "Laptop", .appVersion = "6.1", .date = d}),
          E::addDevice({.deviceIndex = 2, .name = "Again", .appVersion = "6.1", .date = d}),
          E::updateMasterPassword({.deviceIndex = 1, .masterPwd = "x", .date = d}),
          E::addDevice({.deviceIndex = 3, .name = "Phone", .appVersion = "6.2", .date = d}),
          E::removeDevice({.index = 2})},
         {},
         {"D 1 PC 6.0", "D 3 Phone 6.2"}},
        {"trusted contacts and their backup flags",
         {E::addTrustedContact({.contactRelationshipID = "r1", .name = "Ann", .secretKey = "k"}),
          E::addTrustedContact({.contactRelationshipID = "r2", .name = "Bob", .secretKey = "k"}),
          E::addTrustedContact({.contactRelationshipID = "r3", .name = "Cy", .secretKey = "k"}),
          E::editTrustedContactName({.contactRelationshipID = "r1", .name = "Anne"}),
          E::confirmTrustedContact({.contactRelationshipID = "r1", .serverId = "vault-a"}),
          E::myDataBackup({.contactRelationshipID = "r1"}),
          E::contactDataBackup({.contactRelationshipID = "r1"}),
          E::myPasswordBackup({.contactRelationshipID = "r1"}),
          E::contactPasswordBackup({.contactRelationshipID = "r1", .passwordBackupKey = "k"}),
          E::myDataBackup({.contactRelationshipID = "r2"}),
          E::contactDataBackup({.contactRelationshipID = "r2"}),
          E::myPasswordBackup({.contactRelationshipID = "r2"}),
          E::contactPasswordBackup({.contactRelationshipID = "r2", .passwordBackupKey = "k"}),
          E::cancelMyDataBackup({.contactRelationshipID = "r2"}),
          E::cancelContactDataBackup({.contactRelationshipID = "r2"}),
          E::cancelMyPasswordBackup({.contactRelationshipID = "r2"}),
          E::cancelContactPasswordBackup({.contactRelationshipID = "r2"}),
          E::myDataBackup({.contactRelationshipID = "r3"}),
          E::dropTrustedContact({.contactRelationshipID = "r3"})},
         {},
         {"T r1 Anne vault-a -dDmM", "T r2 Bob - p----"}},
        {"shared vault entries: re-creation keeps the place, drop keeps the folder record, a "
         "folder may be recorded for an unknown id",
         {sharedVault("1_0"), sharedVault("1_1"), sharedVault("1_0"),
          E::moveSharedVaultIntoFolder({.sharedVaultId = "1_1", .elId = "1_7"}),
          E::moveSharedVaultIntoFolder({.sharedVaultId = "1_1", .elId = "1_8"}),
          E::moveSharedVaultIntoFolder({.sharedVaultId = "9_9", .elId = "1_7"}),
          E::dropSharedVault({.elId = "1_1"}), E::sharedVaultSetUniqueElement({}),
          E::giveSharedVaultOwnership({.idx = 1}), E::removeSharedVaultOwnership({.idx = 1}),
          TrelvaneEvent::fromJsonSafe(Json::parse(R"({"x":1,"T":"laterKind"})"))},
         {},
         {"V 1_0  []", "P 1_1 1_8", "P 9_9 1_7"}},
        {"shared-vault member events in the personal log are refused and skipped",
         {folder("1_0", "A"), E::sharedVaultEditName({.name = "N"}),
          E::sharedVaultAddRecipient({.idx = 1, .serverId = "s", .name = "n"}),
          E::sharedVaultRemoveRecipient({.idx = 1}), folder("1_1", "B")},
         {},
         {"F 1_0 A 0_0", "F 1_1 B 0_0"},
         {"sharedVaultEditName@:1 Cannot add a shared vault event to a regular vault",
          "sharedVaultAddRecipient@:2 Cannot add a shared vault event to a regular vault",
          "sharedVaultRemoveRecipient@:3 Cannot add a shared vault event to a regular vault"}},
        {"edits, moves and deletions of unknown ids change nothing",
         {E::editFolder({.elId = "x", .name = "n", .date = d}),
          E::moveInternetAccount({.elId = "x", .parentID = "y", .date = d}),
          E::deleteSecureCode({.elId = "x"}), E::removeDevice({.index = 7}),
          E::confirmTrustedContact({.contactRelationshipID = "x", .serverId = "s"})},
         {},
         {}},
        {"a shared vault: prefixed ids, its root folder named and placed, members",
         {sharedVault("1_3"), folder("1_7", "Home"),
          E::moveSharedVaultIntoFolder({.sharedVaultId = "1_3", .elId = "1_7"})},
         {{"1_3",
           {E::sharedVaultEditName({.name = "Family"}),
            E::sharedVaultAddRecipient({.idx = 1, .serverId = "sync-a", .name = "Ann"}),
            E::sharedVaultAddRecipient({.idx = 2, .serverId = "sync-b", .name = "Bob"}),
            E::sharedVaultAddRecipient({.idx = 2, .serverId = "sync-b", .name = "Bob"}),
            E::sharedVaultRemoveRecipient({.idx = 2}), E::sharedVaultRemoveRecipient({.idx = 9}),
            folder("1_1_0", "Sub"), account("1_1_1", "Bank", "1_1_0"), code("1_1_2", "Pin"),
            connector("1_1_3", "Partner"),
            E::moveSecureCode({.elId = "1_1_2", .parentID = "1_1_0", .date = d}),
            E::editFolder({.elId = "1_1_0", .name = "Sub2", .date = d}),
            E::giveSharedVaultOwnership({.idx = 2})}}},
         {"F 1_7 Home 0_0", "F 1_3/1_1_0 Sub2 1_3/0_0", "F 1_3/0_0 Family 1_7 S",
          "C 1_3/1_1_2 Pin 1_3/1_1_0 1234 n",
          "A 1_3/1_1_1 Bank 1_3/1_1_0 [https://site.example] login pw note -",
          "X 1_3/1_1_3 Partner 1_3/0_0 old 0", "V 1_3 Family [1:Ann:sync-a]", "P 1_3 1_7"}},
        {"a shared vault without name event nor folder: \"...\" under the root",
         {sharedVault("1_3")},
         {{"1_3", {E::sharedVaultAddRecipient({.idx = 1, .serverId = "s", .name = "n"})}}},
         {"F 1_3/0_0 ... 0_0 S", "V 1_3 ... [1:n:s]"}},
        {"a one-element shared vault: no root folder, the element in the holding folder; an "
         "element made before the flag keeps its prefixed parent",
         {sharedVault("1_3"),
          E::moveSharedVaultIntoFolder({.sharedVaultId = "1_3", .elId = "1_7"})},
         {{"1_3",
           {code("1_1_0", "Before", "0_0"), E::sharedVaultSetUniqueElement({}),
            E::sharedVaultEditName({.name = "-"}), account("1_1_1", "Only", "0_0"),
            connector("1_1_2", "P", "0_0")}},
          {"1_4",
           {E::sharedVaultSetUniqueElement({}), account("1_1_1", "Moved"),
            E::moveInternetAccount({.elId = "1_1_1", .parentID = "1_1_9", .date = d})}}},
         {"C 1_3/1_1_0 Before 1_3/0_0 1234 n",
          "A 1_3/1_1_1 Only 1_7 [https://site.example] login pw note - 1",
          "A 1_4/1_1_1 Moved 1_4/1_1_9 [https://site.example] login pw note - 1",
          "X 1_3/1_1_2 P 1_7 old 0 1", "V 1_3 - []", "P 1_3 1_7"}},
        {"a shared vault unknown to the personal events still shows its elements and root; an "
         "empty one shows nothing",
         {},
         {{"2_0", {folder("1_1_0", "F")}}, {"2_1", {}}},
         {"F 2_0/1_1_0 F 2_0/0_0", "F 2_0/0_0 ... 0_0 S"}},
        {"kinds a shared vault may not hold are refused and skipped, the rest applied",
         {sharedVault("1_3")},
         {{"1_3",
           {E::createCreditCard({.elId = "c",
                                 .cardTitle = "x",
                                 .cardNumber = "x",
                                 .nameOnCard = "x",
                                 .expiryDate = d,
                                 .postalCode = "x",
                                 .cvv = std::nullopt}),
            E::editIbanBic({.elId = "i", .bic = "x", .date = d}),
            E::addDevice({.deviceIndex = 9, .name = "x", .appVersion = "x", .date = d}),
            E::removeDevice({.index = 9}),
            E::addTrustedContact({.contactRelationshipID = "r", .name = "x", .secretKey = "k"}),
            E::myDataBackup({.contactRelationshipID = "r"}),
            E::generatePasswordBackupKey({.passwordBackupKey = "k"}),
            E::updateMasterPassword({.deviceIndex = 1, .masterPwd = "x", .date = d}),
            sharedVault("x"), E::dropSharedVault({.elId = "x"}),
            E::moveSharedVaultIntoFolder({.sharedVaultId = "1_3", .elId = "x"}),
            E::sharedVaultEditName({.name = "Still"}), folder("1_1_0", "Kept")}}},
         {"F 1_3/1_1_0 Kept 1_3/0_0", "F 1_3/0_0 Still 0_0 S", "V 1_3 Still []"},
         {"createCreditCard@1_3:0 Credit card cannot be shared",
          "editIbanBic@1_3:1 Iban cannot be shared",
          "addDevice@1_3:2 Cannot add device on a shared vault",
          "removeDevice@1_3:3 Cannot remove device on a shared vault",
          "addTrustedContact@1_3:4 No trusted contacts on a shared vault", "myDataBackup@1_3:5 ",
          "generatePasswordBackupKey@1_3:6 ", "updateMasterPassword@1_3:7 ",
          "createSharedVault@1_3:8 Cannot create a shared vault in a shared vault",
          "dropSharedVault@1_3:9 Cannot drop a shared vault in a shared vault",
          "moveSharedVaultIntoFolder@1_3:10 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so refusals from one row do not count in the next.
        std::vector<FoldProblem> problems;
        // Refused events are gathered here instead of thrown, which lets the events after them be
        // folded.
        const auto state = PersoVaultStateUnlocked::initWithEvents(c.personal, c.shared, &problems);
        EXPECT_EQ(describe(*state), c.expected);
        // Checked for every row, so an event refused by surprise fails a row even when the state
        // happens to be right.
        EXPECT_EQ(describe(problems), c.problems);
    }
}

TEST(PersoVaultStateTest, ProblemTextsNameKindAndPlaceNeverContent) {
    std::vector<FoldProblem> problems;
    PersoVaultStateBuilder builder;
    // Opening the shared vault is what makes the event a refused one: in the personal log
    // updateMasterPassword passes without a problem.
    builder.beginSharedVault("1_3");
    // The place is given by the caller and not counted by the builder, so position 4 is reported
    // although this is the first event applied.
    builder.apply(TrelvaneEvent::updateMasterPassword(
                      {.deviceIndex = 1, .masterPwd = "TopSecret!", .date = at(0)}),
                  EventPlace{EventPlace::In::queue, 4});
    builder.endSharedVault();
    ASSERT_EQ(builder.problems().size(), 1u);
    const QString text = builder.problems()[0].toString();
    // The table shows this kind refused with an empty error text; the full message puts "not
    // implemented" in its stead.
    EXPECT_EQ(text,
              "Event refused and skipped: \"updateMasterPassword\" at position 4 of the queue "
              "of shared vault 1_3: not implemented");
    // The event carries a password, and the message must be fit for a report that leaves the
    // vault.
    EXPECT_FALSE(text.contains("TopSecret"));
}

// The fold in place must give what applying each event to copies of the lists gives: checked
// against that plain form on a random history of creations, re-creations, edits, moves and
// deletions with colliding ids.
TEST(PersoVaultStateTest, SameResultsAsCopyingTheListsOnARandomHistory) {
    // What the plain model keeps of a folder or an account: just the fields that the creations,
    // edits and moves below can change.
    struct Item {
        QString id, name, parent;
    };
    QList<Item> folders, accounts;
    QList<TrelvaneEvent> events;
    // A fixed seed, so the history is the same on every run and a failure can be met again.
    QRandomGenerator random(42);
    // With 3,000 events on 40 ids, each id is the target of about 75 on average. Repeated
    // creations, edits after a deletion and events on ids that do not exist therefore all come up
    // often.
    for (int i = 0; i < 3000; ++i) {
        const QString id = QStringLiteral("1_%1").arg(random.bounded(40));
        // May be equal to `id` or name a folder that does not exist. The fold stores a parent as
        // given, so the model does not check it either.
        const QString other = QStringLiteral("1_%1").arg(random.bounded(40));
        // The step number makes each name unique, so an edit that lands on the wrong entry or in
        // the wrong order shows.
        const QString name = QStringLiteral("n%1").arg(i);
        // Changes every entry with the id and does nothing when there is none, which is also what
        // edits of duplicated or unknown ids must do in the fold.
        auto edit = [](QList<Item> &list, const QString &id, auto change) {
            for (Item &item : list) {
                if (item.id == id) {
                    change(item);
                }
            }
        };
        // Takes out all the entries with the id and keeps the order of the others.
        auto erase = [](QList<Item> &list, const QString &id) {
            list.removeIf([&](const Item &item) { return item.id == id; });
        };
        // Values 0 to 6 have a case of their own and 7 falls to the default, so the eight
        // operations are equally likely.
        switch (random.bounded(8)) {
        case 0:
            events << folder(id, name, other);
            // Nothing is erased first, so a folder id created again stands in the list twice.
            folders << Item{id, name, other};
            break;
        case 1:
            events << TrelvaneEvent::editFolder({.elId = id, .name = name, .date = at(0)});
            edit(folders, id, [&](Item &f) { f.name = name; });
            break;
        case 2:
            // The children of a folder are not touched: they name their parent by id and so follow
            // it without a change of their own.
            events << TrelvaneEvent::moveFolder({.elId = id, .parentID = other, .date = at(0)});
            edit(folders, id, [&](Item &f) { f.parent = other; });
            break;
        case 3:
            events << TrelvaneEvent::deleteFolder({.elId = id});
            // The folder goes and its children stay, with a parent id that no longer leads
            // anywhere.
            erase(folders, id);
            break;
        case 4:
            events << account(id, name, other);
            // Unlike a folder, an account of the same id is taken out before the new one is added
            // at the end. Without this line the model would hold duplicates that the fold does
            // not.
            erase(accounts, id);
            accounts << Item{id, name, other};
            break;
        case 5:
            events << TrelvaneEvent::editInternetAccountName(
                {.elId = id, .name = name, .date = at(0)});
            edit(accounts, id, [&](Item &a) { a.name = name; });
            break;
        case 6:
            events << TrelvaneEvent::moveInternetAccount(
                {.elId = id, .parentID = other, .date = at(0)});
            edit(accounts, id, [&](Item &a) { a.parent = other; });
            break;
        default:
            events << TrelvaneEvent::deleteInternetAccount({.elId = id});
            erase(accounts, id);
            break;
        }
    }
    // The whole history is folded in one go and compared at the end; an early mistake is seen only
    // if later events leave it in place.
    const auto state = PersoVaultStateUnlocked::initWithEvents(events, {});
    // The sizes are asserted before the loop because it reads both lists by the same index and
    // would run past the end of a shorter one.
    ASSERT_EQ(state->folders().size(), folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // Compared position by position, so the order of the entries counts as well as their
        // fields.
        EXPECT_EQ(state->folders()[i].id(), folders[i].id);
        EXPECT_EQ(state->folders()[i].name(), folders[i].name);
        EXPECT_EQ(state->folders()[i].parentID(), folders[i].parent);
    }
    ASSERT_EQ(state->internetAccounts().size(), accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(state->internetAccounts()[i].id(), accounts[i].id);
        EXPECT_EQ(state->internetAccounts()[i].name(), accounts[i].name);
        EXPECT_EQ(state->internetAccounts()[i].parentID(), accounts[i].parent);
    }
}

TEST(PersoVaultStateTest, ParentQueriesAndTheSharedFolderTest) {
    // A small tree with the awkward shapes in it: a chain from 1_0 to 1_1 to 1_2 with a shared
    // vault at its end, two folders that are each other's parent, one that is its own parent, and
    // one whose parent is deleted afterwards.
    const auto state = PersoVaultStateUnlocked::initWithEvents(
        {folder("1_0", "Top"), folder("1_1", "Mid", "1_0"), folder("1_2", "Leaf", "1_1"),
         folder("1_3", "Empty"), folder("1_4", "CycleA", "1_5"), folder("1_5", "CycleB", "1_4"),
         folder("1_6", "Self", "1_6"), folder("1_8", "Gone"), folder("1_9", "Orphan", "1_8"),
         TrelvaneEvent::deleteFolder({.elId = "1_8"}), code("1_10", "Code", "1_0"),
         account("1_11", "Acc", "1_0"), connector("1_12", "Con", "1_0"), sharedVault("1_20"),
         TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = "1_20", .elId = "1_2"})},
        {{"1_20", {folder("1_1_0", "Inner")}}});
    // Written for any list whose items have an id(), since folders, codes and both kinds of
    // accounts pass through it.
    auto ids = [](const auto &list) {
        QStringList out;
        for (const auto &item : list) {
            out << item.id();
        }
        return out;
    };
    // The query goes by the parent id the entries carry and does not need the folder itself: 1_8
    // is deleted, yet its child 1_9 is still found.
    EXPECT_EQ(ids(state->listFoldersWithParentID("1_8")), QStringList{"1_9"});
    // The shared vault appears in the folder it was moved to as its root folder, under the
    // prefixed id. Its inner folder 1_1_0 is a child of that root and so not in this list.
    EXPECT_EQ(ids(state->listFoldersWithParentID("1_2")), QStringList{"1_20/0_0"});
    EXPECT_EQ(ids(state->listCodesWithParentID("1_0")), QStringList{"1_10"});
    EXPECT_EQ(ids(state->listInternetAccountsWithParentID("1_0")), QStringList{"1_11"});
    EXPECT_EQ(ids(state->listConnectorAccountsWithParentID("1_0")), QStringList{"1_12"});
    // An id that is no entry's parent gives an empty list and not a failure.
    EXPECT_TRUE(ids(state->listCodesWithParentID("0_")).isEmpty());

    EXPECT_TRUE(state->hasSharedVaultChild("1_0")); // the grandchild shows a shared vault
    // Here the root folder of the shared vault is a direct child, so no descent is needed.
    EXPECT_TRUE(state->hasSharedVaultChild("1_2"));
    EXPECT_FALSE(state->hasSharedVaultChild("1_3"));
    EXPECT_FALSE(state->hasSharedVaultChild("1_4")); // the cycle ends the descent
    EXPECT_FALSE(state->hasSharedVaultChild("1_6")); // a folder that is its own parent is skipped
    // The set given by the caller is filled with the folders visited. From 1_4 the search goes to
    // 1_5, whose child is 1_4 again; being in the set already, it ends the search with both ids
    // recorded.
    QSet<QString> checked;
    EXPECT_FALSE(state->hasSharedVaultChild("1_4", &checked));
    EXPECT_EQ(checked, (QSet<QString>{"1_4", "1_5"}));
}

// The fold a vault keeps between changes must give, after every change, the state a full fold of
// the same events gives: changes queued one by one, a synchronisation moving the queue into the
// log, events from other devices arriving before the queue or below the log's last index, the
// queue's head dropped, the last log entry replaced, shared vaults changing around the personal
// events, an id that looks like a shared vault's, and many events at once; then a random history
// of all of these.
TEST(PersoVaultStateTest, KeptFoldEqualsAFullFoldAfterEveryChange) {
    // Log and queue are kept apart as a vault keeps them: the log by server index, where entries
    // can arrive in between or be replaced, and the queue by position behind it.
    EventLog log;
    QList<TrelvaneEvent> queue;
    EventLog sharedLog;
    QList<TrelvaneEvent> sharedQueue;
    // One object for the whole test. What it kept from the previous call is the thing under test,
    // so making a new one for a step would turn the comparison into two full folds.
    PersoVaultFold fold;
    // The index that one step leaves free and the following one fills.
    std::int64_t gap = 0;

    // One more than the highest index, or 0 for an empty log. It is worked out at each call, so it
    // follows the entries just added.
    const auto next = [&] { return log.empty() ? std::int64_t(0) : log.rbegin()->first + 1; };
    // The server takes the queue after `fetched`, stored from `from` on (the next index by
    // default).
    const auto sync = [&](QList<TrelvaneEvent> fetched, std::int64_t from = -1) {
        // A negative `from` stands for the end of the log as it is now, before the fetched events
        // go in.
        std::int64_t index = from < 0 ? next() : from;
        for (const TrelvaneEvent &event : fetched) {
            log.insert_or_assign(index++, event);
        }
        // The queue goes behind the fetched events and behind all else in the log, whichever is
        // later. With a log ending at 20 and one event fetched at 22, the queue starts at 23.
        index = std::max(index, next());
        for (const TrelvaneEvent &event : queue) {
            log.insert_or_assign(index++, event);
        }
        // The events now stand in the log in the same order, so with nothing fetched the state
        // must stay as it was although every queued event has changed its place.
        queue.clear();
    };
    const auto rename = [](const QString &id, const QString &name) {
        // These edits bear one and the same date, so the date cannot settle which of two holds;
        // their order has to.
        return TrelvaneEvent::editInternetAccountName({.elId = id, .name = name, .date = at(1)});
    };
    const auto move = [](const QString &id, const QString &parent) {
        return TrelvaneEvent::moveInternetAccount({.elId = id, .parentID = parent, .date = at(1)});
    };
    const auto remove = [](const QString &id) {
        return TrelvaneEvent::deleteInternetAccount({.elId = id});
    };
    const auto renameFolder = [](const QString &id, const QString &name) {
        return TrelvaneEvent::editFolder({.elId = id, .name = name, .date = at(1)});
    };
    const auto check = [&](const char *step) {
        // Flattens the log by index and then the queue, the order in which a vault reads its
        // events.
        QList<TrelvaneEvent> all;
        for (const auto &[index, event] : log) {
            all << event;
        }
        all << queue;
        QList<TrelvaneEvent> shared;
        for (const auto &[index, event] : sharedLog) {
            shared << event;
        }
        shared << sharedQueue;
        // The reference: a fold from nothing, with no memory of the earlier steps.
        const auto full = PersoVaultStateUnlocked::initWithEvents(all, {{"1_20", shared}});
        // Each check is also a call that the kept fold remembers, so leaving one out changes what
        // the next has to catch up with. The log and the queue of the shared vault are passed by
        // pointer and outlive the calls.
        const auto kept = fold.fold(log, queue, {{"1_20", &sharedLog, &sharedQueue}});
        EXPECT_EQ(describe(*kept), describe(*full)) << step;
    };

    // The change works on the log, the queues and `gap` by reference and takes no argument.
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"a log",
         [&] {
             for (const TrelvaneEvent &event :
                  {folder("1_0", "Top"), folder("1_1", "Mid", "1_0"), account("1_2", "A", "1_0"),
                   account("1_3", "B", "1_1"), code("1_4", "C", "1_1"), connector("1_5", "X"),
                   sharedVault("1_20"),
                   TrelvaneEvent::moveSharedVaultIntoFolder(
                       {.sharedVaultId = "1_20", .elId = "1_1"}),
                   TrelvaneEvent::createIban({.elId = "1_6",
                   .ibanTitle = "T",
                   .ibanNumber = "N",
                   .bic = "B",
                   .holderName = "H"}),
                   TrelvaneEvent::addDevice(
                       {.deviceIndex = 1, .name = "D", .appVersion = "1", .date = at(0)})}) {
                 // Asked anew for each event, next() gives the ten events the indices 0 to 9.
                 log.emplace(next(), event);
             }
             sharedLog.emplace(0, TrelvaneEvent::sharedVaultEditName({.name = "Team"}));
             // The ids inside the shared vault repeat the personal 1_0 and 1_1 on purpose: only
             // the prefix 1_20/ keeps the two apart.
             sharedLog.emplace(1, folder("1_0", "Inner"));
             sharedLog.emplace(2, account("1_1", "Shared", "1_0"));
         }},
        {"a creation queued", [&] { queue << account("1_7", "New", "1_0"); }},
        {"edits, a move and a folder renamed",
         [&] {
             // The edits reach entries that the log made, so folding the queue alters more than
             // what the queue itself created.
             queue << rename("1_2", "A2") << move("1_3", "1_0") << renameFolder("1_1", "Mid2");
         }},
        {"an id created twice, then deleted",
         [&] {
             // The second creation of 1_8 drops the first, with a folder in between: the queue
             // holds three events, the state one account and one folder.
             queue << account("1_8", "Twice") << folder("1_9", "F") << account("1_8", "Again");
         }},
        {"a deletion before other entries", [&] { queue << remove("1_2"); }},
        {"the queue synchronised", [&] { sync({}); }},
        {"a creation after the synchronisation", [&] { queue << account("1_10", "After"); }},
        {"other devices' events before the queue",
         [&] {
             // The three events get indices before the queue, which still holds the creation of
             // 1_10. The rename to "Theirs" thus comes before the account exists and changes
             // nothing, so it keeps the name "After". A fold that added them in order of arrival
             // would show "Theirs".
             sync({rename("1_10", "Theirs"), remove("1_7"), account("1_11", "Remote")});
         }},
        {"other devices' events after a gap",
         [&] {
             // The fetched event goes one index further than the end, which leaves `gap` free in
             // the log.
             gap = next();
             sync({rename("1_11", "Late")}, gap + 1);
         }},
        {"the missing event arriving below the last index, a conflicting edit queued",
         [&] {
             queue << rename("1_11", "Mine");
             // By place the renames of 1_11 are "Gap", "Late", then "Mine" from the queue, so
             // "Mine" holds. "Gap" arrived last, and simply adding it to the kept state would let
             // it win.
             log.emplace(gap, rename("1_11", "Gap"));
         }},
        {"the queue's head dropped",
         [&] {
             queue << rename("1_3", "Q1") << rename("1_3", "Q2");
             // Makes the kept fold take in the whole queue first. Without this check it would
             // never have seen the event that is then removed, and there would be nothing to undo.
             check("queued");
             // The head is the rename to "Mine" left by the step before, so 1_11 has to fall back
             // to "Late" while 1_3 stays at "Q2".
             queue.removeFirst();
         }},
        {"the last log entry replaced", [&] { log.rbegin()->second = rename("1_3", "Replaced"); }},
        {"shared vault changes",
         [&] {
             // Both sides change in one step. Personal events are folded before shared ones, so
             // the personal 1_12, though new, has to stand before the shared vault's accounts.
             sharedQueue << account("1_2", "SharedNew", "1_0") << remove("1_1");
             queue << account("1_12", "PersonalAfterShared");
         }},
        {"the shared vault moved to another folder",
         [&] {
             // The shared vault's own events stay the same, yet its root folder gets another
             // parent: a part kept for it cannot depend on those events alone.
             queue << TrelvaneEvent::moveSharedVaultIntoFolder(
                 {.sharedVaultId = "1_20", .elId = "1_0"});
         }},
    };
    for (const Step &step : steps) {
        step.change();
        // Checked after each step, while the fold still remembers the state just before it.
        check(step.name);
    }

    // Many events at once, then a random history of queued changes and synchronisations.
    for (int i = 0; i < 100; ++i) {
        // The ids run from 1_100 to 1_199. The random history uses the first 30 of them, so its
        // events mostly find an account to work on.
        queue << account(QStringLiteral("1_%1").arg(100 + i), "Bulk", "1_0");
    }
    // The hundred creations reach the kept fold in a single call, unlike the small changes so far.
    check("many events at once");
    // Seeded, so that the step number in a failure leads to the same history again.
    QRandomGenerator random(7);
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("1_%1").arg(100 + random.bounded(30));
        const QString name = QStringLiteral("r%1").arg(i);
        // Nine choices, the default being the value 8. Synchronisations and removals from the
        // queue's head come between the edits, so the queue keeps growing and shrinking.
        switch (random.bounded(9)) {
        case 0:
            // Often an id that exists already, which drops the old account and puts the new one
            // last.
            queue << account(id, name, random.bounded(2) ? "1_0" : "1_1");
            break;
        case 1:
            queue << rename(id, name);
            break;
        case 2:
            queue << move(id, random.bounded(2) ? "1_0" : "0_0");
            break;
        case 3:
            queue << remove(id);
            break;
        case 4:
            // The folders 1_0 and 1_1 come from the log's first entries, so a queued rename
            // changes something made long before.
            queue << renameFolder(random.bounded(2) ? "1_0" : "1_1", name);
            break;
        case 5:
            sync({});
            break;
        case 6:
            // Both events go into the log ahead of what is queued, so a queued rename of the same
            // account still has the last word and a queued creation brings a removed one back.
            sync({rename(id, name), remove(QStringLiteral("1_%1").arg(100 + random.bounded(30)))});
            break;
        case 7:
            // The shared queue only grows here. Its five ids soon repeat, so accounts of the
            // shared vault are replaced while the personal events change around them.
            sharedQueue << account(QStringLiteral("1_%1").arg(random.bounded(5)), name, "1_0");
            break;
        default:
            // Right after a synchronisation the queue is empty, and removeFirst needs an element.
            if (!queue.isEmpty()) {
                queue.removeFirst();
            }
            break;
        }
        // The text made for the label lasts until the call has returned, which is as long as
        // `check` uses the pointer.
        check(qPrintable(QStringLiteral("random step %1").arg(i)));
    }
    // Last: from then on the shared vaults are folded with the personal events again.
    queue << account("1_20/1_2", "Lookalike") << account("1_13", "Plain");
    // The personal 1_20/1_2 has the very id that account 1_2 of the shared vault gets by its
    // prefix. The shared creation is folded later and replaces it, so the two parts are no longer
    // independent of each other and cannot simply be set side by side.
    check("a personal id that looks like a shared vault's");
}

} // namespace trelvane::perso_vault_test
