// Recovery of version-5 changes into a migrated professional vault, against the organisation
// stand-in: what the vault lacks is created and pushed, equal elements are left alone, a second
// run adds nothing, and failures are reported, never raised.
#include "../pro_vault_controller/pro_controller_test_support.h"

#include "linux/legacy_cipher.h"
#include "migrations/from_v5_to_v6/red_evora_remigrate.h"
#include "utils/lenient_uri.h"

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgJson;
using testing::OrgServerFault;
using testing::OrgServerV5Data;

// Each entry drives one outcome against the vault seeded in the first test. Category 7 finds the
// folder "Work", category 8 has to be created. s1 finds its twin, s2 differs by its code, a1 and
// a3 match, a2 differs by its address, a4 has neither address nor twin, and a5 has to land in the
// folder made for category 8.
const char *const kLegacyContent = R"({
  "categories": [{"id": "7", "value": "Work"}, {"id": "8", "value": "New"}],
  "singleCodes": [
    {"id": "s1", "value": {"displayedName": "Door", "code": "1234"}},
    {"id": "s2", "value": {"displayedName": "Safe", "code": "9999", "categoryId": "7"}}
  ],
  "accounts": [
    {"id": "a1", "value": {"displayedName": "Bank", "login": "ann", "password": "pw"}},
    {"id": "a2", "value": {"displayedName": "Shop", "login": "ann", "password": "pw"}},
    {"id": "a3", "value": {"displayedName": "Mail", "url": "mail.example", "login": "ann",
                           "password": "pw"}},
    {"id": "a4", "value": {"isPartnerAccount": true, "displayedName": "NoUrl", "login": "x"}},
    {"id": "a5", "value": {"isPartnerAccount": true, "displayedName": "P",
                           "url": "https://partner.example", "login": "p", "password": "q",
                           "categoryId": "8"}}
  ]
})";

class RemigrateTest : public OrganisationSuite {
  protected:
    void setV5Data(const std::optional<QString> &encrypted) {
        OrgServerV5Data data;
        data.encryptedData = encrypted ? OrgJson(encrypted->toStdString()) : OrgJson();
        data.sharedItems = OrgJson::array();
        server().setUserV5Data(m_email, data);
    }
    // The legacy account takes the same email and password as the current one. The content
    // encrypted with kPassword therefore opens with the password the vault was unlocked with.
    void addLegacyAccount() {
        testing::OrgLegacyAccount account;
        account.email = m_email;
        account.deviceId = q("device-1");
        account.password = kPassword;
        server().legacy().setAccount(account);
    }
    // Enrolling has to come before unlocking. The check is an EXPECT because googletest allows
    // ASSERT only in functions that return void.
    std::unique_ptr<Device> unlockedDevice() {
        auto d = device();
        d->enrol(kPassword);
        EXPECT_TRUE(d->unlock(kPassword).isEmpty());
        return d;
    }
    // The count covers the whole test and is not reset between runs, so callers compare it with
    // the run number or with a value taken beforehand.
    qsizetype markRequests() const {
        return server().requestsFor(q("v5/mark-all-migrated-shared-items")).size();
    }
};

TEST_F(RemigrateTest, AddsOnlyMissingElementsAndASecondRunAddsNothing) {
    auto d = unlockedDevice();
    addLegacyAccount();
    setV5Data(
        host::LegacyCipher::encryptWithPassword(QString::fromUtf8(kLegacyContent), kPassword));
    // Filled inside the lambda below and used after it: the code created for category 7 must name
    // this folder as its parent.
    QString workId;
    d->queue([&](RawRedEvoraContent &c) {
        const QString top = c.nextElementID();
        workId = c.nextElementID();
        auto code = [&](const char *name, const char *value) {
            return TrelvaneEvent::createSecureCode({.elId = c.nextElementID(),
                                                    .name = q(name),
                                                    .code = q(value),
                                                    .parentID = q("0_0"),
                                                    .note = std::nullopt});
        };
        auto account = [&](const char *name, QStringList urls) {
            return TrelvaneEvent::createInternetAccount({.elId = c.nextElementID(),
                                                         .name = q(name),
                                                         .urls = std::move(urls),
                                                         .login = q("ann"),
                                                         .pwd = q("pw"),
                                                         .note = std::nullopt,
                                                         .totp = std::nullopt,
                                                         .parentID = q("0_0"),
                                                         .date = kDate});
        };
        // A braced list is evaluated from left to right, so the element ids drawn by the two
        // lambdas follow the order of the entries. The lists expected further down rely on the
        // same order.
        return QList<TrelvaneEvent>{
            createFolder(top, q("Top"), q("0_0")),
            // A legacy category matches a folder anywhere in the tree.
            createFolder(workId, q("Work"), top),
            // The twin under the prefixed name counts; the legacy name with another code not.
            code("[remigration] Door", "1234"),
            code("Safe", "0000"),
            account("Bank", {}),
            // A vault account with an address never matches a legacy one without.
            account("Shop", {q("https://shop.example")}),
            account("Mail", {parseUnsafeUri(q("mail.example")).toString()}),
        };
    });
    // The seeded elements are synchronised first, so the empty queue checked in the loop says that
    // what the remigration itself queued has gone out.
    await(d->vault->_launchRedEvoraSynchro());

    // Both runs face the same expectations. The first creates the folder "New", the code "Safe",
    // the account "Shop" and the partner account; the second has to recognise them, three of them
    // by their prefixed names, or the lists would grow.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        await(d->vault->remigrate());
        EXPECT_EQ(d->reporter->reports, QStringList());
        EXPECT_TRUE(d->vault->eventQueue().isEmpty()); // pushed
        // Exactly one request per run, including the second run, which creates nothing.
        EXPECT_EQ(markRequests(), run);

        // Read back from the server, not from the device, so an element that was created locally
        // but not pushed would be missed here.
        const RawRedEvoraContent content = serverContent();
        QString newId;
        QStringList folders;
        for (const FolderDTO &folder : content.folderList) {
            folders << folder.name();
            if (folder.name() == q("New")) {
                EXPECT_EQ(folder.parentID(), q("0_0"));
                newId = folder.id();
            }
        }
        // Folders are created at the root under their plain name, without the prefix that codes
        // and accounts receive.
        EXPECT_EQ(folders, (QStringList{q("Top"), q("Work"), q("New")}));

        QStringList codes;
        for (const SecureCodeDTO &code : content.secureCodeList) {
            codes << code.name() + u'/' + code.code() + u'/' + code.parentID();
        }
        // s1 adds nothing because "[remigration] Door" holds the same code 1234. s2 has code 9999
        // where the vault has 0000, so it is added beside the old "Safe", and its category 7
        // becomes the id of the nested "Work" folder.
        EXPECT_EQ(codes, (QStringList{q("[remigration] Door/1234/0_0"), q("Safe/0000/0_0"),
                                      q("[remigration] Safe/9999/") + workId}));

        QStringList accounts;
        for (const InternetAccountDTO &account : content.internetAccountList) {
            accounts << account.name() + u'/' + account.urls().join(u',');
        }
        // "Bank" matches with no address on either side. "Mail" matches because the legacy text
        // mail.example and the stored address go through the same parsing. "Shop" is added with an
        // empty address list, since only the vault's account has one.
        EXPECT_EQ(accounts, (QStringList{q("Bank/"), q("Shop/https://shop.example"),
                                         q("Mail/") + parseUnsafeUri(q("mail.example")).toString(),
                                         q("[remigration] Shop/")}));

        // The partner account without address and without twin creates nothing.
        ASSERT_EQ(content.connectorAccountList.size(), 1);
        const ConnectorAccountDTO &partner = content.connectorAccountList.first();
        EXPECT_EQ(partner.name(), q("[remigration] P"));
        EXPECT_EQ(partner.url(), parseUnsafeUri(q("https://partner.example")).toString());
        EXPECT_EQ(partner.login(), q("p"));
        EXPECT_EQ(partner.password(), q("q"));
        // The folder for category 8 is made in the same run, so it must exist before the account
        // that refers to it.
        EXPECT_EQ(partner.parentID(), newId);
    }
}

// One device goes through all the cases in turn. Each case must leave the vault as it found it, or
// the counts of the following ones would be off.
TEST_F(RemigrateTest, FailuresAreReportedAndNeverRaised) {
    auto d = unlockedDevice();
    addLegacyAccount();
    const QString good =
        host::LegacyCipher::encryptWithPassword(QString::fromUtf8(kLegacyContent), kPassword);
    // `encrypted` is what the server stores and `fault`, when set, replaces the answer to the data
    // request. `reported` says whether at least one report is expected, not how many.
    struct Case {
        const char *name;
        std::optional<QString> encrypted;
        std::optional<OrgServerFault> fault;
        bool reported;
    };
    const Case cases[] = {
        // No version-5 data: nothing happens, and no further request.
        {"absent data", std::nullopt, std::nullopt, false},
        {"wrong password", host::LegacyCipher::encryptWithPassword(q("{}"), q("other")),
         std::nullopt, false},
        {"server error", good, OrgServerFault::error(500, q("boom")), true},
        // An answer that cannot be read stops the remigration before anything is queued.
        {"unreadable answer", good, OrgServerFault::json(200, OrgJson{{"encryptedData", 42}}),
         true},
        // Reported with the place the reading stopped, never the text around it.
        {"decrypted text not JSON",
         host::LegacyCipher::encryptWithPassword(q(R"({"password":"s3cret)"), kPassword),
         std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d->reporter->reports.clear();
        setV5Data(c.encrypted);
        if (c.fault) {
            server().script(q("get-v5-vault-data"), *c.fault);
        }
        // Taken before each run, because the request count goes on growing through the test and
        // only the difference tells whether this case reached the marking step.
        const qsizetype marks = markRequests();
        const qsizetype codes = d->vault->_rawRedEvoraContent().secureCodeList.size();
        // Awaited without any guard: an exception leaving the task would end the test as a
        // failure, which is how "never raised" is checked.
        await(redEvoraRemigrate(*d->vault));
        // The client itself may also report a server error.
        EXPECT_EQ(d->reporter->count() > 0, c.reported);
        EXPECT_FALSE(d->reporter->reports.join(u'\n').contains(u"s3cret"))
            << d->reporter->reports.join(u'\n').toStdString();
        EXPECT_EQ(markRequests(), marks);
        EXPECT_TRUE(d->vault->eventQueue().isEmpty());
        EXPECT_EQ(d->vault->_rawRedEvoraContent().secureCodeList.size(), codes);
    }

    // A failure after the creations were queued keeps them: the next push carries them.
    d->reporter->reports.clear();
    // This vault was seeded with nothing, so both legacy codes, "Door" and "Safe", lack a twin and
    // are created before the marking request fails. A total of exactly 2 also confirms that the
    // earlier cases added no code.
    setV5Data(good);
    server().script(q("v5/mark-all-migrated-shared-items"), OrgServerFault::error(500, q("boom")));
    await(redEvoraRemigrate(*d->vault));
    EXPECT_GE(d->reporter->count(), 1);
    EXPECT_EQ(serverContent().secureCodeList.size(), 2);
}

TEST_F(RemigrateTest, ALockedVaultIsReportedWithoutAnyRequest) {
    auto d = device();
    // Cleared after the device is built, so that requests made while setting it up do not count
    // against the remigration.
    server().clearRequestLog();
    await(d->vault->remigrate());
    EXPECT_EQ(d->reporter->count(), 1);
    EXPECT_TRUE(server().requestLog().isEmpty());
}

} // namespace
} // namespace trelvane::pro_controller_test
