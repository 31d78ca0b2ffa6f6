/*
 * Checks the vault item records and the element id helpers. Records are built from JSON text
 * through fromJson or directly from designated initialisers, then compared as dumped text, as
 * values, by hash or by toString. The round-trip helper covers the whole path of reading, writing
 * and reading again, while the strict reading test feeds broken input and looks at the member
 * named in the error. The TOTP descriptor is also built from otpauth links. The tests share no
 * state, so their order does not matter.
 */
#include "model/element_id.h"
#include "model/vault_content/element_records.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace trelvane;

namespace {

// Callers that assemble their text in a std::string pass c_str() of a temporary. It lives until
// the end of the full expression, so it outlasts the parse.
Json parse(const char *text) {
    return Json::parse(text);
}

// Reads `in`, writes it back and compares the text with `out` (member order included).
template <class Record> void expectRoundTrip(const char *in, const char *out) {
    // One test calls this helper many times, so the input text is attached to a failure to tell
    // the calls apart.
    SCOPED_TRACE(in);
    const Record record = Record::fromJson(parse(in));
    // The expected text is parsed and dumped again so that its line breaks and indentation drop
    // out, while the order of its members still counts.
    EXPECT_EQ(record.toJson().dump(), parse(out).dump());
    // Reading the written form must give an equal record, so writing loses nothing that equality
    // looks at, even where the input had an unknown member or lacked an optional one.
    EXPECT_EQ(Record::fromJson(record.toJson()), record);
    EXPECT_EQ(Record::fromJson(record.toJson()).hash(), record.hash());
}

TEST(ElementRecords, RoundTripInDeclarationOrderWithNulls) {
    // The unknown member x is dropped and the rest come out in declared order at both levels:
    // inside totpV2, p, s, a, d becomes s, a, d, p.
    expectRoundTrip<InternetAccountDTO>(
        R"({"totpV2":{"p":30,"s":"JBSW","a":"SHA1","d":6},"x":1,"id":"1_2","parentID":"0_0",
            "name":"n","urls":["https://a.example","b"],"login":"l","password":"p","note":"t"})",
        R"({"id":"1_2","parentID":"0_0","name":"n","urls":["https://a.example","b"],"login":"l",
            "password":"p","note":"t","totpV2":{"s":"JBSW","a":"SHA1","d":6,"p":30}})");
    // Absent members are treated differently by level. A missing note is written as null, but a
    // null inside totpV2 is left out, so {"s":"JBSW","a":null} becomes {"s":"JBSW"}.
    expectRoundTrip<InternetAccountDTO>(
        R"({"id":"1","parentID":"0_0","name":"n","urls":[],"login":"","password":"",
            "totpV2":{"s":"JBSW","a":null}})",
        R"({"id":"1","parentID":"0_0","name":"n","urls":[],"login":"","password":"",
            "note":null,"totpV2":{"s":"JBSW"}})");
    // accountData is free-form JSON and comes back as it was, with its nested null, its empty
    // object and z still before a.
    expectRoundTrip<ConnectorAccountDTO>(
        R"({"id":"1","parentID":"0_0","name":"n","url":"u","login":"l","password":"p",
            "note":null,"accountData":[{"z":1,"a":[true,null]},{}]})",
        R"({"id":"1","parentID":"0_0","name":"n","url":"u","login":"l","password":"p",
            "note":null,"accountData":[{"z":1,"a":[true,null]},{}]})");
    expectRoundTrip<SecureCodeDTO>(R"({"id":"1","parentID":"0_0","name":"n","code":"1234"})",
                                   R"({"id":"1","parentID":"0_0","name":"n","code":"1234",
                                       "note":null})");
    // isSharedVault may be absent, or null as in the next call. Both read as false, and the member
    // is then written out explicitly.
    expectRoundTrip<FolderDTO>(R"({"id":"1","name":"f","parentID":"0_0"})",
                               R"({"id":"1","name":"f","parentID":"0_0","isSharedVault":false})");
    expectRoundTrip<FolderDTO>(R"({"id":"1","name":"f","parentID":"0_0","isSharedVault":null})",
                               R"({"id":"1","name":"f","parentID":"0_0","isSharedVault":false})");
    expectRoundTrip<FolderDTO>(R"({"isSharedVault":true,"id":"1","name":"f","parentID":"0_0"})",
                               R"({"id":"1","name":"f","parentID":"0_0","isSharedVault":true})");
    expectRoundTrip<IbanDTO>(
        R"({"id":"1","ibanTitle":"t","ibanNumber":"FR76","bic":"B","holderName":"h"})",
        R"({"id":"1","ibanTitle":"t","ibanNumber":"FR76","bic":"B","holderName":"h"})");
    // A date without a time is accepted and written as midnight with milliseconds: 2027-09-30
    // becomes 2027-09-30T00:00:00.000. The absent cvv is written as null.
    expectRoundTrip<CreditCardDTO>(
        R"({"id":"1","cardTitle":"t","cardNumber":"4111","nameOnCard":"N",
            "expiryDate":"2027-09-30","postalCode":"75001"})",
        R"({"id":"1","cardTitle":"t","cardNumber":"4111","nameOnCard":"N",
            "expiryDate":"2027-09-30T00:00:00.000","postalCode":"75001","cvv":null})");
}

TEST(ElementRecords, StrictReadingFailsOnMissingOrIllTypedMembers) {
    // Ends with a comma after login, so a case appends only the password and whatever follows it,
    // including the closing brace.
    const char *account = R"({"id":"1","parentID":"0_0","name":"n","urls":[],"login":"l",)";
    // Each entry pairs a failing read with the name its error must carry. A nested member is named
    // by a dotted path such as totpV2.s, a bad list element by its list, and a root that is not an
    // object by the record type.
    const struct {
        std::function<void()> read;
        const char *member;
    } cases[] = {
        {[&] { (void)InternetAccountDTO::fromJson(parse(R"({"id":"1"})")); }, "parentID"},
        {[&] {
             (void)InternetAccountDTO::fromJson(
                 parse((std::string(account) + R"("password":null})").c_str()));
         },
         "password"},
        {[&] {
             (void)InternetAccountDTO::fromJson(parse(
                 R"({"id":"1","parentID":"0_0","name":"n","urls":[3],"login":"l","password":"p"})"));
         },
         "urls"},
        {[&] {
             (void)InternetAccountDTO::fromJson(parse(
                 (std::string(account) + R"("password":"p","totpV2":{"a":"SHA1"}})").c_str()));
         },
         "totpV2.s"},
        {[&] {
             (void)InternetAccountDTO::fromJson(parse(
                 (std::string(account) + R"("password":"p","totpV2":{"s":"A","d":6.0}})").c_str()));
         },
         "totpV2.d"},
        {[&] {
             (void)InternetAccountDTO::fromJson(
                 parse((std::string(account) + R"("password":"p","totpV2":"A"})").c_str()));
         },
         "totpV2"},
        {[&] {
             (void)ConnectorAccountDTO::fromJson(
                 parse(R"({"id":"1","parentID":"0","name":"n","url":"u","login":"l",
                           "password":"p","accountData":[1]})"));
         },
         "accountData"},
        {[&] {
             (void)CreditCardDTO::fromJson(
                 parse(R"({"id":"1","cardTitle":"t","cardNumber":"4","nameOnCard":"N",
                           "expiryDate":"09/27","postalCode":"7"})"));
         },
         "expiryDate"},
        {[&] {
             (void)FolderDTO::fromJson(
                 parse(R"({"id":"1","name":"f","parentID":"0_0","isSharedVault":"yes"})"));
         },
         "isSharedVault"},
        {[&] { (void)SecureCodeDTO::fromJson(parse("[]")); }, "SecureCodeDTO"},
    };
    // ADD_FAILURE does not throw, so a read that wrongly succeeds is recorded and the loop goes
    // on. Another exception type is not caught here and fails the whole test.
    for (const auto &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "read despite " << c.member;
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.member(), c.member);
        }
    }
}

TEST(ElementRecords, EqualityComparesEveryMemberAndTotpByValue) {
    // Everything but the TOTP descriptor is fixed, so a difference between two of these accounts
    // can come only from it.
    const auto account = [](OptionalTotp totp) {
        return InternetAccountDTO({.id = "1",
                                   .parentID = "0_0",
                                   .name = "n",
                                   .urls = {"a", "b"},
                                   .login = "l",
                                   .password = "p",
                                   .note = std::nullopt,
                                   .totpV2 = std::move(totp)});
    };
    const TotpUrlDescriptor totp({.secret = "S", .algorithm = "SHA1", .digits = 6, .period = 30});
    // Two descriptors read separately from the same values are the same key.
    EXPECT_EQ(account(totp), account(TotpUrlDescriptor(totp.fields())));
    EXPECT_EQ(account(totp).hash(), account(TotpUrlDescriptor(totp.fields())).hash());
    // fromSecret leaves algorithm, digits and period empty, so sharing the secret S is not enough
    // to be equal to the full descriptor.
    EXPECT_NE(account(totp), account(TotpUrlDescriptor::fromSecret("S")));
    EXPECT_NE(account(totp), account(std::nullopt));

    const auto connector = [](const char *data) {
        return ConnectorAccountDTO::fromJson(
            parse((std::string(R"({"id":"1","parentID":"0","name":"n","url":"u","login":"l",
                                   "password":"p","accountData":)") +
                   data + "}")
                      .c_str()));
    };
    EXPECT_EQ(connector(R"([{"a":1,"b":2}])"), connector(R"([{"b":2,"a":1}])"));
    // The two texts dump differently, as {"a":1,"b":2} and {"b":2,"a":1}, so a hash taken from the
    // dumped text would break the rule that equal records hash alike.
    EXPECT_EQ(connector(R"([{"a":1,"b":2}])").hash(), connector(R"([{"b":2,"a":1}])").hash());
    // Member order inside an object is ignored, but the order of the objects in the list counts.
    EXPECT_NE(connector(R"([{"a":1},{"b":2}])"), connector(R"([{"b":2},{"a":1}])"));
}

TEST(ElementRecords, TextFormsNeverShowSecrets) {
    const InternetAccountDTO account({.id = "1",
                                      .parentID = "0_0",
                                      .name = "Bank",
                                      .urls = {"https://bank.example"},
                                      .login = "me",
                                      .password = "hunter2",
                                      .note = "n",
                                      .totpV2 = TotpUrlDescriptor::fromSecret("JBSWY3DP")});
    // Only the password and the TOTP secret are masked. The login, addresses and note appear in
    // full, and empty descriptor members show as null.
    EXPECT_EQ(account.toString(),
              "InternetAccountDTO(id: 1, parentID: 0_0, name: Bank, urls: [https://bank.example], "
              "login: me, password: ***, note: n, totpV2: TotpUrlDescriptor(secret: ***, "
              "algorithm: null, digits: null, period: null))");
    const CreditCardDTO card({.id = "c",
                              .cardTitle = "Visa",
                              .cardNumber = "4111111111111111",
                              .nameOnCard = "N",
                              .expiryDate = *DateTime::utc(2027, 9, 30),
                              .postalCode = "75001",
                              .cvv = "123"});
    // Looking for the fragment 4111 also catches a form that shows just the leading digits. No
    // other value of this card contains 4111 or 123, so a match could come only from the number or
    // the cvv.
    EXPECT_FALSE(card.toString().contains("4111"));
    EXPECT_FALSE(card.toString().contains("123"));
    EXPECT_FALSE(SecureCodeDTO({.code = "9876"}).toString().contains("9876"));
}

TEST(ElementRecords, TotpDescriptorFromLinks) {
    const auto full = TotpUrlDescriptor::fromValidatedUri(
        QUrl("otpauth://totp/x?secret=JBSW&algorithm=SHA256&digits=8&period=60"));
    EXPECT_EQ(full, TotpUrlDescriptor(
                        {.secret = "JBSW", .algorithm = "SHA256", .digits = 8, .period = 60}));
    // Parameters missing from the link stay empty and are not filled with defaults, which is why
    // the result equals a descriptor made from the secret alone.
    EXPECT_EQ(TotpUrlDescriptor::fromValidatedUri(QUrl("otpauth://totp/x?secret=JBSW")),
              TotpUrlDescriptor::fromSecret("JBSW"));
    EXPECT_EQ(TotpDescriptorConverter::toJson(TotpUrlDescriptor::fromSecret("JBSW")).dump(),
              R"({"s":"JBSW"})");
    // A parameter that is present must be a whole number in range. An empty value is refused too,
    // unlike an absent one, and the last value does not fit in 64 bits.
    for (const char *bad : {"digits=six", "period=3.5", "digits=", "period=99999999999999999999"}) {
        EXPECT_THROW((void)TotpUrlDescriptor::fromValidatedUri(
                         QUrl(QStringLiteral("otpauth://totp/x?secret=A&") + bad)),
                     FormatError)
            << bad;
    }
}

TEST(ElementIds, Operations) {
    // An id is shared when it holds a slash. The parent is the text before the first slash with
    // one "sv" removed, so xsvsv1/2 gives xsv1, and the element is the text after the last slash,
    // so a/b/c gives a and c. Without a slash both return the whole id.
    const struct {
        const char *id;
        bool shared;
        const char *parent;
        const char *element;
    } cases[] = {
        {"0_0", false, "0_0", "0_0"},        {"sv12/3", true, "12", "3"},
        {"1_7/2_1_3", true, "1_7", "2_1_3"}, {"3_15", false, "3_15", "3_15"},
        {"sv12/0_0", true, "12", "0_0"},     {"a/b/c", true, "a", "c"},
        {"xsvsv1/2", true, "xsv1", "2"},
    };
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(ElementIDX::isShared(id), c.shared) << c.id;
        EXPECT_EQ(ElementIDX::parentSharedVaultID(id), QLatin1String(c.parent)) << c.id;
        EXPECT_EQ(ElementIDX::elementIDInSharedVault(id), QLatin1String(c.element)) << c.id;
    }
    // Builds the form that the table above takes apart: sv12/0_0 splits back into 12 and 0_0.
    EXPECT_EQ(stateID(12, ElementIDX::rootId), "sv12/0_0");
}

} // namespace
