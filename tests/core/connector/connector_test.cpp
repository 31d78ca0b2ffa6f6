// The partner connector client: its records, its addresses and its answers, the operations
// running through the real transport and the Linux host against a loopback partner.
#include "api/pro_address.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/connector/connector_api.h"
#include "features/connector/trelvane_core_connector.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/http/loopback_http_server.h"
#include "utils/core_context.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <functional>

namespace trelvane {
namespace {

using trelvane::testing::await;
using trelvane::testing::HttpRequest;
using trelvane::testing::HttpResponse;

// --- records -------------------------------------------------------------------------------------

TEST(ConnectorRecordsTest, FieldKindsAndStatusesByName) {
    // Each pair is checked in both directions below, so a name must read as its value and the
    // value must be written back as the same name.
    const std::pair<const char *, RequestableField> fields[] = {
        {"firstname", RequestableField::firstname},
        {"lastname", RequestableField::lastname},
        {"dateOfBirth", RequestableField::dateOfBirth},
        {"title", RequestableField::title},
        {"email", RequestableField::email},
        {"postalAddress", RequestableField::postalAddress},
        {"phoneNumber", RequestableField::phoneNumber},
        {"iban", RequestableField::iban},
        {"newsletterConsent", RequestableField::newsletterConsent},
    };
    for (const auto &[name, field] : fields) {
        EXPECT_EQ(fieldFromString(QString::fromLatin1(name)), field) << name;
        EXPECT_EQ(fieldName(field), QString::fromLatin1(name));
    }
    EXPECT_EQ(toString(RequestableField::phoneNumber), "RequestableField.phoneNumber");
    // A different case, a shortened name and an empty string are all refused: the match has to be
    // exact.
    for (const char *unknown : {"PhoneNumber", "phone", ""}) {
        try {
            (void)fieldFromString(QString::fromLatin1(unknown));
            ADD_FAILURE() << unknown;
        } catch (const UnmanagedValueError &error) {
            // The message repeats the refused text as it was given, so the empty name leaves two
            // blanks in a row: "Value  not managed".
            EXPECT_EQ(std::string(error.what()), std::string("Value ") + unknown + " not managed");
        }
    }

    EXPECT_EQ(deletionStatusFromString("PENDING"), DeletionStatus::pending);
    EXPECT_EQ(deletionStatusFromString("DENIED"), DeletionStatus::denied);
    EXPECT_EQ(deletionStatusFromString("CANCELED"), DeletionStatus::canceled);
    EXPECT_EQ(deletionStatusFromString("DONE"), DeletionStatus::done);
    // Status names are upper case and CANCELED has a single L; near spellings must throw rather
    // than fall back to some status.
    EXPECT_THROW((void)deletionStatusFromString("done"), UnmanagedValueError);
    EXPECT_THROW((void)deletionStatusFromString("CANCELLED"), UnmanagedValueError);
    EXPECT_EQ(toString(DeletionStatus::canceled), "DeletionStatus.canceled");
}

TEST(ConnectorRecordsTest, ReadsAndWritesPartnerRecords) {
    // Without a "value" member the record still reads and holds a null, which is then written out
    // explicitly. Comparing the dumped text also pins the member order type, key, value.
    const SharedFieldStructure field =
        SharedFieldStructure::fromJson(Json{{"type", "phoneNumber"}, {"key", "tel"}});
    EXPECT_EQ(field.type, RequestableField::phoneNumber);
    EXPECT_TRUE(field.value.is_null());
    EXPECT_EQ(field.toJson().dump(), R"({"type":"phoneNumber","key":"tel","value":null})");
    const Json structured{{"type", "postalAddress"}, {"key", "a"}, {"value", {{"city", "Lyon"}}}};
    EXPECT_EQ(SharedFieldStructure::fromJson(structured).toJson(), structured);
    EXPECT_THROW((void)SharedFieldStructure::fromJson(Json{{"type", "Email"}, {"key", "e"}}),
                 UnmanagedValueError);
    EXPECT_THROW((void)SharedFieldStructure::fromJson(Json{{"type", "email"}}), JsonReadError);

    const ButtonConfig config = ButtonConfig::fromJson(
        Json{{"fields", Json::array({Json{{"type", "email"}, {"key", "mail"}, {"mandatory", true}},
                                     Json{{"type", "title"}, {"key", "t"}}})},
             {"generalConfigVersion", "3"},
             {"forceFormDisplay", false}});
    ASSERT_EQ(config.fields.size(), 2);
    EXPECT_EQ(config.fields[0].mandatory, true);
    EXPECT_FALSE(config.fields[1].mandatory.has_value());
    // An empty optional does not compare equal to false, so this shows that an explicit false is
    // kept apart from a missing member, as in the next check.
    EXPECT_EQ(config.forceFormDisplay, false);
    EXPECT_FALSE(config.disableAccountCreation.has_value());
    EXPECT_EQ(config.toString(),
              "ButtonConfig(fields: [ButtonFieldDeclaration(type: RequestableField.email, key: "
              "mail, mandatory: true), ButtonFieldDeclaration(type: RequestableField.title, key: "
              "t, mandatory: null)], generalConfigVersion: 3, forceFormDisplay: false, "
              "disableAccountCreation: null)");
    // The field list may be empty, but generalConfigVersion must be present. The case after this
    // one has both and fails only because forceFormDisplay is text instead of a boolean.
    EXPECT_THROW((void)ButtonConfig::fromJson(Json{{"fields", Json::array()}}), JsonReadError);
    EXPECT_THROW((void)ButtonConfig::fromJson(Json{{"fields", Json::array()},
                                                   {"generalConfigVersion", "1"},
                                                   {"forceFormDisplay", "yes"}}),
                 JsonReadError);

    // Missing and null userData both read as an empty list. A missing userId has no such fallback
    // and throws.
    EXPECT_TRUE(ImportedAccountData::fromJson(Json{{"userId", "u1"}}).userData.isEmpty());
    EXPECT_TRUE(ImportedAccountData::fromJson(Json{{"userId", "u1"}, {"userData", nullptr}})
                    .userData.isEmpty());
    EXPECT_THROW((void)ImportedAccountData::fromJson(Json{{"userData", Json::array()}}),
                 JsonReadError);
}

TEST(ConnectorRecordsTest, PartnerAddressesMustBeSafe) {
    // Outer blanks go, the base path stays, and base and operation are joined by a single slash:
    // "/base/" and "connect" give "/base/connect".
    EXPECT_EQ(connector::partnerAddress(QStringLiteral("  https://p.example/base/ "), "connect")
                  .toString(),
              "https://p.example/base/connect");
    // Plain http is accepted for a loopback host, here in its IPv4 form and next in its IPv6 form,
    // and the port is kept.
    EXPECT_EQ(
        connector::partnerAddress(QStringLiteral("http://127.0.0.1:8080"), "connect").toString(),
        "http://127.0.0.1:8080/connect");
    EXPECT_EQ(connector::partnerAddress(QStringLiteral("http://[::1]:8080"), "connect").port(),
              8080);
    // Typed without a scheme, an address is read as https.
    EXPECT_EQ(connector::partnerAddress(QStringLiteral("partner.example"), "connect").toString(),
              "https://partner.example/connect");
    // The last two begin with a loopback name but are ordinary remote hosts. A check on the
    // beginning of the host would let them through, so the whole host has to be compared.
    for (const char *unsafe : {"http://partner.example", "ftp://partner.example",
                               "http://127.0.0.1.evil.example", "http://localhost.evil.example"}) {
        EXPECT_THROW((void)connector::partnerAddress(QString::fromLatin1(unsafe), "connect"),
                     ServerAddressError)
            << unsafe;
    }
}

TEST(ConnectorRecordsTest, AHostAndPortIsAHostAndAnAddressThatDoesNotParseIsRefused) {
    // A generic URL parser can take the text before the first colon for a scheme, reading this as
    // scheme "localhost" with path "8080". The expected result keeps a host with a port, and it is
    // https even for localhost because no scheme was typed.
    EXPECT_EQ(connector::partnerAddress(QStringLiteral("localhost:8080"), "connect").toString(),
              "https://localhost:8080/connect");
    EXPECT_EQ(connector::partnerAddress(QStringLiteral(" partner.example:8443/base/ "), "connect")
                  .toString(),
              "https://partner.example:8443/base/connect");
    // Nothing makes sense of these: refused, never replaced by a made-up loopback address.
    for (const char *unparsable : {"exa mple:com", "partner example:8080", "a:b c"}) {
        EXPECT_THROW((void)connector::partnerAddress(QString::fromLatin1(unparsable), "connect"),
                     ServerAddressError)
            << unparsable;
    }
}

// --- operations against a loopback partner
// --------------------------------------------------------

class RecordingReporter : public ErrorReporter {
  public:
    // Neither argument is used: the answer is a fixed text, and addLog drops its message too, so
    // tests cannot learn from this class what was reported.
    QCoro::Task<QString> reportException(QString, std::exception_ptr) override {
        co_return QStringLiteral("debug_log");
    }
    QCoro::Task<void> addLog(QString) override { co_return; }
};

// Every test gets a fresh context on a temporary directory and a loopback partner that stores each
// request under /partner and replies with the answer set last. A test calls answer(), runs an
// operation through partner(), then looks at the result, at m_requests or at lastBody().
class ConnectorTest : public ::testing::Test {
  public:
    void SetUp() override {
        m_context = std::make_unique<CoreContext>(AppFlavor::prod, m_root.path());
        host::registerLinuxHost(*m_context);
        m_context->registry().registerSingleton<ErrorReporter>(
            std::make_shared<RecordingReporter>());
        // A fatal failure in SetUp keeps the test body from running, so no operation is tried
        // without a listening partner.
        ASSERT_TRUE(m_server.listen());
        // One route serves all the operations: a request for /partner/connect arrives here too, as
        // the path checks below show. The request is stored before the answer goes out, so once an
        // operation has returned, the last entry is its own request.
        m_server.addRoute(QStringLiteral("/partner"), [this](const HttpRequest &request) {
            m_requests.append(request);
            return m_answer;
        });
    }

    // The answer stays in force for later requests until the next call; several tests run two
    // operations on one answer.
    void answer(int status, const QByteArray &body) {
        m_answer.status = status;
        m_answer.body = body;
    }
    // Blanks and a trailing "/" are cleaned before the path is added.
    QString partner() const {
        return QStringLiteral(" ") + m_server.baseUrl().toString() + "/partner/";
    }
    // Needs at least one stored request, because last() must not be called on an empty list, and
    // throws when the body is not JSON.
    Json lastBody() const { return Json::parse(m_requests.last().body.toStdString()); }
    CoreContext &context() { return *m_context; }

    // Turns success and the expected failures into one string, so that a table row can hold
    // either. An exception from the awaited task comes out of await, which is why the call sits
    // inside the try. A type without a handler here escapes and fails the test.
    template <typename F> QString outcome(F run) {
        try {
            return QStringLiteral("ok: ") + await(run());
        } catch (const ConnectorAccountConnectionRefusedException &error) {
            return QStringLiteral("Refused: ") + QString::number(error.status());
        } catch (const ConnectorForbiddenException &error) {
            return QStringLiteral("Forbidden: ") + error.toString();
        } catch (const ServerBigProblemException &) {
            return QStringLiteral("ServerBigProblemException");
        } catch (const JsonReadError &error) {
            return QStringLiteral("JsonReadError: ") + QString::fromStdString(error.member());
        } catch (const FormatError &) {
            return QStringLiteral("FormatError");
        } catch (const UnmanagedValueError &error) {
            return QString::fromUtf8(error.what());
        }
    }

    // Declared before m_context and therefore destroyed after it, so the directory outlives the
    // context that was given its path.
    QTemporaryDir m_root;
    std::unique_ptr<CoreContext> m_context;
    trelvane::testing::LoopbackHttpServer m_server;
    HttpResponse m_answer;
    QList<HttpRequest> m_requests;
};

TEST_F(ConnectorTest, AnswersMapAsSpecified) {
    using Op = std::function<QCoro::Task<QString>(ConnectorTest &)>;
    struct Row {
        const char *name;
        Op op;
        int status;
        const char *body;
        QString expected;
    };
    // The operations are coroutines that capture nothing. Captures live in the lambda object and
    // not in the coroutine frame, so they could dangle after a suspension; what is needed comes in
    // through t, the fixture, which outlives the await.
    const Op connect = [](ConnectorTest &t) -> QCoro::Task<QString> {
        const ConnectorConnection c = co_await connector::connect(
            t.context(), t.partner(), QStringLiteral("u1"), QStringLiteral("pw"), std::nullopt);
        co_return c.connectionToken + u' ' + c.redirectionUri;
    };
    const Op create = [](ConnectorTest &t) -> QCoro::Task<QString> {
        co_return co_await connector::createAccount(t.context(), t.partner(), QStringLiteral("pw"),
                                                    QList<SharedFieldStructure>());
    };
    // updateData yields no value, so "done" stands for having returned without an exception.
    const Op update = [](ConnectorTest &t) -> QCoro::Task<QString> {
        co_await connector::updateData(t.context(), t.partner(), QStringLiteral("u1"),
                                       QStringLiteral("pw"), QList<SharedFieldStructure>());
        co_return QStringLiteral("done");
    };
    const Op exportAccount = [](ConnectorTest &t) -> QCoro::Task<QString> {
        const ImportedAccountData data = co_await connector::exportAccountWithToken(
            t.context(), t.partner(), QStringLiteral("tok"), QStringLiteral("new-pw"));
        co_return data.toString();
    };
    const Op button = [](ConnectorTest &t) -> QCoro::Task<QString> {
        const ButtonConfig config =
            co_await connector::getConnectorButtonConfig(t.context(), t.partner(), "b1");
        co_return config.generalConfigVersion;
    };
    const Op remove = [](ConnectorTest &t) -> QCoro::Task<QString> {
        co_return toString(co_await connector::deleteAccountAndData(
            t.context(), t.partner(), QStringLiteral("u1"), QStringLiteral("pw")));
    };
    const char *token = R"({"connectionToken":"t1","redirectionUri":"https://p.example/in?t=t1"})";
    // The same status does not mean the same for each operation. connect expects 401 and 403 to be
    // refusals even when the body is not JSON, but reads the body on 400; create needs JSON on 403
    // to get its message; delete takes 401 as done whatever the body holds. An update can be
    // refused on 200, by a message in the body. One literal uses the delimiter x because its text
    // contains )" and would otherwise end early.
    const Row rows[] = {
        {"connect", connect, 200, token, "ok: t1 https://p.example/in?t=t1"},
        {"connect 400 reads the body", connect, 400, token, "ok: t1 https://p.example/in?t=t1"},
        {"connect 401", connect, 401, "{}", "Refused: 401"},
        {"connect 403 not JSON", connect, 403, "nope", "Refused: 403"},
        {"connect script address", connect, 200,
         R"x({"connectionToken":"t1","redirectionUri":"javascript:alert(1)"})x",
         "JsonReadError: redirectionUri"},
        {"connect file address", connect, 200,
         R"({"connectionToken":"t1","redirectionUri":"file:///etc/passwd"})",
         "JsonReadError: redirectionUri"},
        {"create", create, 200, R"({"userId":"u9"})", "ok: u9"},
        {"create 403", create, 403, R"({"message":"Too young"})", "Forbidden: Too young"},
        {"create 403 not JSON", create, 403, "nope", "FormatError"},
        {"create 400 reads the id", create, 400, R"({"userId":"u9"})", "ok: u9"},
        {"update", update, 200, "", "ok: done"},
        {"update refused", update, 200, R"({"message":"Locked"})", "Forbidden: Locked"},
        {"update nothing", update, 409, "{}", "ok: done"},
        {"update 500", update, 500, "{}", "ServerBigProblemException"},
        {"export", exportAccount, 200,
         R"({"userId":"u1","userData":[{"type":"email","key":"m","value":"a@b"}]})",
         "ok: ImportedAccountData(userId: u1, userData: [SharedFieldStructure(type: "
         "RequestableField.email, key: m, value: \"a@b\")])"},
        {"export without fields", exportAccount, 200, R"({"userId":"u1"})",
         "ok: ImportedAccountData(userId: u1, userData: [])"},
        {"button", button, 200, R"({"fields":[],"generalConfigVersion":"7"})", "ok: 7"},
        {"button 503 is read", button, 503, R"({"fields":[],"generalConfigVersion":"8"})", "ok: 8"},
        {"delete pending", remove, 200, R"({"deletionStatus":"PENDING"})",
         "ok: DeletionStatus.pending"},
        {"delete done", remove, 200, R"({"deletionStatus":"DONE"})", "ok: DeletionStatus.done"},
        {"delete 401", remove, 401, "not JSON", "ok: DeletionStatus.done"},
        {"delete lower case", remove, 200, R"({"deletionStatus":"done"})",
         "Value done not managed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.status, row.body);
        EXPECT_EQ(outcome([&] { return row.op(*this); }), row.expected);
    }
}

TEST_F(ConnectorTest, SendsItsMembersToItsPaths) {
    answer(200, R"({"connectionToken":"t","redirectionUri":"https://p.example"})");
    await(connector::connect(context(), partner(), "u1", "pw", std::nullopt));
    EXPECT_EQ(m_requests.last().path, "/partner/connect");
    // Without a button the member is sent as an explicit null, not left out. The comparison of
    // dumped text fixes the member order as well.
    EXPECT_EQ(lastBody().dump(), R"({"userId":"u1","password":"pw","buttonId":null})");
    await(connector::connect(context(), partner(), "u1", "pw", QStringLiteral("b7")));
    EXPECT_EQ(lastBody()["buttonId"], "b7");

    answer(200, R"({"userId":"u9"})");
    await(connector::createAccount(
        context(), partner(), "pw",
        {SharedFieldStructure{RequestableField::firstname, "first", "Ann"}}));
    EXPECT_EQ(m_requests.last().path, "/partner/create-account");
    EXPECT_EQ(lastBody().dump(),
              R"({"password":"pw","data":[{"type":"firstname","key":"first","value":"Ann"}]})");

    answer(200, "");
    await(connector::updateData(context(), partner(), "u1", "pw", {}));
    EXPECT_EQ(m_requests.last().path, "/partner/update-data");
    // An empty field list is still sent, as [].
    EXPECT_EQ(lastBody().dump(), R"({"userId":"u1","password":"pw","data":[]})");

    answer(200, R"({"userId":"u1"})");
    await(connector::exportAccountWithToken(context(), partner(), "tok", "np"));
    EXPECT_EQ(m_requests.last().path, "/partner/export-account");
    EXPECT_EQ(lastBody().dump(), R"({"connectionToken":"tok","newPassword":"np"})");

    answer(200, R"({"deletionStatus":"DENIED"})");
    await(connector::deleteAccountAndData(context(), partner(), "u1", "pw"));
    EXPECT_EQ(m_requests.last().path, "/partner/delete-account-and-data");
    EXPECT_EQ(lastBody().dump(), R"({"userId":"u1","password":"pw"})");
}

// A button id from a link stays one query value whatever it holds.
TEST_F(ConnectorTest, ButtonIdIsEncodedAsOneQueryValue) {
    answer(200, R"({"fields":[],"generalConfigVersion":"1"})");
    await(connector::getConnectorButtonConfig(context(), partner(), "b1"));
    EXPECT_EQ(m_requests.last().method, "GET");
    EXPECT_EQ(m_requests.last().path, "/partner/button-config");
    EXPECT_EQ(m_requests.last().query, "buttonId=b1");

    // Left unencoded, the & in this id would start a second query item named admin, and the #
    // would cut off the rest as a fragment that is not sent.
    await(connector::getConnectorButtonConfig(context(), partner(), "x&admin=1/../#frag é"));
    EXPECT_EQ(m_requests.last().path, "/partner/button-config");
    // The recorded query is still encoded. QUrlQuery splits it at & and = before decoding, so the
    // full id comes back only if its special characters were percent-encoded.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(m_requests.last().query))
                  .queryItemValue("buttonId", QUrl::FullyDecoded),
              "x&admin=1/../#frag é");
    EXPECT_FALSE(QUrlQuery(QString::fromLatin1(m_requests.last().query)).hasQueryItem("admin"));
}

TEST_F(ConnectorTest, NewAccountsGetTheirOwnStrongPasswords) {
    answer(200, R"({"userId":"u9"})");
    const CreatedConnectorAccount first =
        await(TrelvaneCoreConnector::createConnectorAccount(context(), partner(), {}));
    // Read before the second account is created, because lastBody() looks at the latest request
    // only.
    const QString sent = QString::fromStdString(lastBody()["password"]);
    const CreatedConnectorAccount second =
        await(TrelvaneCoreConnector::createConnectorAccount(context(), partner(), {}));
    EXPECT_EQ(first.userId, "u9");
    // The caller must get the very password the partner received, or it could not use the new
    // account.
    EXPECT_EQ(first.password, sent);
    EXPECT_NE(first.password, second.password);
    for (const QString &password : {first.password, second.password}) {
        // Length and all four character classes must hold for every generated password. A
        // generator that merely makes a digit likely would fail here now and then, since the
        // passwords differ from run to run.
        EXPECT_EQ(password.size(), 18);
        EXPECT_TRUE(
            std::any_of(password.begin(), password.end(), [](QChar c) { return c.isLower(); }));
        EXPECT_TRUE(
            std::any_of(password.begin(), password.end(), [](QChar c) { return c.isUpper(); }));
        EXPECT_TRUE(
            std::any_of(password.begin(), password.end(), [](QChar c) { return c.isDigit(); }));
        EXPECT_TRUE(std::any_of(password.begin(), password.end(),
                                [](QChar c) { return !c.isLetterOrNumber(); }));
    }

    // Export follows the same pattern: a new password is generated, sent as newPassword and
    // returned next to the account data.
    answer(200, R"({"userId":"u1"})");
    const ExportedConnectorAccount exported =
        await(TrelvaneCoreConnector::exportAccountWithToken(context(), partner(), "tok"));
    EXPECT_EQ(exported.accountData.userId, "u1");
    EXPECT_EQ(QString::fromStdString(lastBody()["newPassword"]), exported.password);
    EXPECT_EQ(exported.password.size(), 18);
}

TEST_F(ConnectorTest, NothingIsSentToAnAddressThatDoesNotParse) {
    EXPECT_THROW(await(connector::connect(context(), "exa mple:com", "u1", "pw", std::nullopt)),
                 ServerAddressError);
    // The exception alone does not show when it was thrown; the empty list shows that no request
    // had reached the partner by then.
    EXPECT_TRUE(m_requests.isEmpty());
}

TEST_F(ConnectorTest, NothingIsSentToAnUnsafePartner) {
    EXPECT_THROW(
        await(connector::connect(context(), "http://partner.example", "u1", "pw", std::nullopt)),
        ServerAddressError);
    // Deletion carries the password too, so the address check has to cover it as well as connect.
    EXPECT_THROW(
        await(connector::deleteAccountAndData(context(), "http://partner.example", "u1", "pw")),
        ServerAddressError);
    EXPECT_TRUE(m_requests.isEmpty());
}

} // namespace
} // namespace trelvane
