// The links the application acts on: which kind a link is, and each kind's flow over the real
// engine (the personal-sync stand-in, a loopback partner), with a vault chooser that answers at
// once; the toasts of every failure; nothing pushed once the page that took the link is gone.
#include "app/dialogs/shared_dialog.h"
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/features/connector/connector_account_screens.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/devices/vault_pairing_screen.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/items/item_operations.h"
#include "app/features/pro_enrolment/create_red_evora_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/links/link_flows.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/not_available_page.h"
#include "app/utils/web_addresses.h"
#include "features/connector/trelvane_core_connector.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/http/loopback_http_server.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/link_flows/link_recorder.h"
#include "trelvane_core.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace trelvane::app::link_flows_test {
namespace {

using test_support::waitUntil;
using testing::HttpRequest;
using testing::HttpResponse;
using Toast = testing::RecordingToastSink::Toast;

// A text that does not parse marks the test as failed but still returns a harmless address of no
// known kind, so a table loop can go on to its next row without reading an empty optional.
Uri uriOf(const char *text) {
    const std::optional<Uri> uri = Uri::tryParse(QString::fromUtf8(text));
    EXPECT_TRUE(uri) << text;
    return uri.value_or(Uri::fromSchemeAndHost(QStringLiteral("x"), QStringLiteral("none")));
}

// The host picks the candidate kind and the required members must be present; their values are not
// judged here. A connector link needs both "url" and "buttonId", while "connectionToken" may be
// missing. A browser link needs its three members, and a key link needs the otpauth scheme, the
// host "totp" and a secret.
TEST(LinkKinds, AreDecidedByHostAndMembersInOrder) {
    struct Row {
        const char *uri;
        LinkKind kind;
    };
    const Row rows[] = {
        {"trelvane://contact-protocol?code=abcdefgh-ijklmnop-qrstuvwx", LinkKind::contact},
        // An empty member is present.
        {"trelvane://contact-protocol?code=", LinkKind::contact},
        {"trelvane://contact-protocol?kode=x", LinkKind::none},
        {"trelvane://protocol?url=https%3A%2F%2Fp.example&buttonId=b1", LinkKind::connector},
        {"trelvane://protocol?url=u&buttonId=b&connectionToken=", LinkKind::connector},
        {"trelvane://protocol?url=https%3A%2F%2Fp.example", LinkKind::none},
        {"trelvane://browser-setup?authorizationId=a&secretKey=s&name=n", LinkKind::browserSetup},
        {"trelvane://browser-setup?authorizationId=a&secretKey=s", LinkKind::none},
        {"trelvane://pro-setup?url=https%3A%2F%2Forg.example", LinkKind::proSetup},
        {"trelvane://device-protocol?code=c", LinkKind::device},
        {"trelvane://DEVICE-PROTOCOL?code=c", LinkKind::device},
        {"otpauth://totp/ACME:ann?secret=JBFHX9CSUMMI2IFV&issuer=ACME", LinkKind::totp},
        {"otpauth://totp/ACME:ann?issuer=ACME", LinkKind::none},
        {"trelvane://totp?secret=JBSWY3DP", LinkKind::none},
        {"otpauth://hotp/ACME:ann?secret=JBSWY3DP", LinkKind::none},
        // The first kind of the table wins.
        {"trelvane://journey-contact?code=abcdefgh-ijklmnop-qrstuvwx", LinkKind::none},
    };
    for (const Row &row : rows) {
        // Names the link in the message of a failed check, since the rows share the same lines.
        SCOPED_TRACE(row.uri);
        const Uri uri = uriOf(row.uri);
        EXPECT_EQ(linkKindOf(uri), row.kind);
        // The single-kind predicates must agree with the table, being true for their own kind and
        // false for the other rows. Setup and device links are checked through linkKindOf alone.
        EXPECT_EQ(TrelvaneUriX::isContactProtocol(uri), row.kind == LinkKind::contact);
        EXPECT_EQ(TrelvaneUriX::isConnectorProtocol(uri), row.kind == LinkKind::connector);
        EXPECT_EQ(TrelvaneUriX::isBrowserSetup(uri), row.kind == LinkKind::browserSetup);
        EXPECT_EQ(TrelvaneUriX::isTotpLink(uri), row.kind == LinkKind::totp);
    }
}

// Each address here has a host and members that would suit a known kind, so the scheme alone is
// what turns it away. Without that check a web page's address could start a flow.
TEST(LinkKinds, OnlyThisProgramsSchemesAreLinks) {
    for (const char *text : {
             "https://contact-protocol?code=x",
             "other://contact-protocol?code=",
             "file://pro-setup?url=https%3A%2F%2Forg.example",
             "javascript://browser-setup?authorizationId=a&secretKey=s&name=n",
             "https://device-protocol?code=c",
             "http://protocol?url=u&buttonId=b",
             "https://totp?secret=JBSWY3DP",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(linkKindOf(uriOf(text)), LinkKind::none);
    }
    // The scheme is compared without regard to case, as the host is.
    EXPECT_EQ(linkKindOf(uriOf("TRELVANE://device-protocol?code=c")), LinkKind::device);
}

// Length is counted in characters as a reader sees them, not in UTF-16 units. An "e" followed by a
// combining accent is two units but one character, and so is an emoji stored as a surrogate pair;
// both groups therefore count eight.
TEST(LinkKinds, ContactCodesAreThreeGroupsOfEightCharacters) {
    EXPECT_TRUE(isContactCodeFormat(QStringLiteral("abcdefgh-ijklmnop-qrstuvwx")));
    // A letter with its accent as a second code point counts once.
    EXPECT_TRUE(isContactCodeFormat(QStringLiteral("abcdefge\u0301-ijklmnop-qrstuvwx")));
    EXPECT_TRUE(isContactCodeFormat(QStringLiteral("abcdefg\U0001F600-ijklmnop-qrstuvwx")));
    // The refused forms are a group of seven, a group of nine, two groups, four groups, no text,
    // and 24 letters without their dashes.
    for (const char *code :
         {"abcdefg-ijklmnop-qrstuvwx", "abcdefghi-ijklmnop-qrstuvwx", "abcdefgh-ijklmnop",
          "abcdefgh-ijklmnop-qrstuvwx-yzabcdef", "", "abcdefghijklmnopqrstuvwx"}) {
        EXPECT_FALSE(isContactCodeFormat(QString::fromUtf8(code))) << code;
    }
}

// Builds an account from the values the matching looks at; the other fields keep their defaults.
InternetAccountState account(const char *id, const char *name, const char *login,
                             QStringList urls = {}) {
    InternetAccountState::Fields fields;
    fields.id = QString::fromUtf8(id);
    fields.name = QString::fromUtf8(name);
    fields.login = QString::fromUtf8(login);
    fields.urls = std::move(urls);
    return InternetAccountState(fields);
}

TEST(TotpMatching, IssuerInNameWithoutCaseOrInAddressAsStoredAndTheSameLogin) {
    const QList<InternetAccountState> accounts = {
        account("1", "acme mail", "ann"),
        account("2", "Other", "ann", {QStringLiteral("https://acme.example")}),
        account("3", "Other", "ann", {QStringLiteral("https://ACME.example")}),
        account("4", "ACME", "bob"),
        account("5", "Nothing", "ann"),
        account("6", "Acme", ""),
    };
    // Joins the ids of the matches in the order returned, so the comparisons below check the order
    // as well as the choice.
    const auto ids = [&](const char *issuer, const char *user) {
        QStringList found;
        for (const auto &match :
             totpMatchingAccounts(accounts, QString::fromUtf8(issuer), QString::fromUtf8(user))) {
            found.append(match.id());
        }
        return found.join(QLatin1Char(','));
    };
    EXPECT_EQ(ids("ACME", "ann"), "1,2");
    EXPECT_EQ(ids("acme", "ann"), "1,2");
    // An empty issuer is contained in every name, so the login alone decides and the four accounts
    // of "ann" are returned.
    EXPECT_EQ(ids("", "ann"), "1,2,3,5");
    EXPECT_EQ(ids("ACME", "bob"), "4");
    // The login keeps its case: "Ann" is not "ann".
    EXPECT_EQ(ids("ACME", "Ann"), "");
    // An empty user matches an empty login and does not stand for "whoever", so the other accounts
    // stay out.
    EXPECT_EQ(ids("Acme", ""), "6");
}

// Takes what a user may paste, a setup link or a plain address, and gives the server address. A
// recognised link yields its "url" member, decoded and trimmed; other text comes back trimmed but
// otherwise as it was.
TEST(ProSetupAddresses, AreReadFromSetupLinksOrTrimmed) {
    struct Row {
        const char *text;
        const char *expected;
    };
    // The second row is encoded twice: "%253A" becomes "%3A" and then ":". The last row shows that
    // a web link has to be https to be unwrapped, even on the right host and path.
    const Row rows[] = {
        {"  https://org.example:8443  ", "https://org.example:8443"},
        {"trelvane://pro-setup?url=https%253A%252F%252Forg.example", "https://org.example"},
        {"trelvane://pro-setup?url=%20https%3A%2F%2Forg.example%20", "https://org.example"},
        {"https://www.trelvane.app/pro-setup?url=https%3A%2F%2Forg.example", "https://org.example"},
        {"https://trelvane.app/pro-setup?url=https%3A%2F%2Forg.example", "https://org.example"},
        // Another site, another path, no "url", a plain link: the text itself.
        {"https://evil.example/pro-setup?url=https%3A%2F%2Forg.example",
         "https://evil.example/pro-setup?url=https%3A%2F%2Forg.example"},
        {"https://www.trelvane.app/other?url=x", "https://www.trelvane.app/other?url=x"},
        {"trelvane://pro-setup?server=x", "trelvane://pro-setup?server=x"},
        {"http://www.trelvane.app/pro-setup?url=x", "http://www.trelvane.app/pro-setup?url=x"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(TrelvaneLinks::retrieveProSetupUrl(QString::fromUtf8(row.text)),
                  QString::fromUtf8(row.expected))
            << row.text;
    }
}

using testing::SilentConnectivity;

// What a flow asked of the vault chooser. The default comparison lets a test check the whole list
// of calls at once, including how many there were.
struct ChooserCall {
    bool personalOnly;
    bool doNotKeepVaultUnlocked;
    bool operator==(const ChooserCall &) const = default;
};

// The chooser's page stands on the stack while the flow runs, as the real one does; the answer
// comes at once.
QCoro::Task<void> answerAtOnce(AppContext &app, ChosenVaultCallback callback,
                               std::int64_t vaultIndex, bool isPro) {
    // The page gets an empty callback because the answer is given by the next line and not by a
    // click. The flow is expected to take this page off the stack again, which is what flowEnded()
    // looks for.
    app.navigator().push(new ChooseVaultToUnlock(app, ChosenVaultCallback(), false, false));
    callback(vaultIndex, isPro);
    co_return;
}

// Runs link flows against the real engine with two local servers, one for synchronisation and one
// playing the partner. A test sets the vault to be chosen, follows a link, waits for the flow to
// end, then reads toasts, pages and recorded requests. The servers are declared before the
// application, so they are destroyed after it.
struct LinkFlowsFixture : ::testing::Test {
    void SetUp() override {
        // Comes before the first vault is created, so that the vaults made below use the reduced
        // cost and the tests stay quick.
        app.core.useMinimumDerivationLimitsForTests();
        ASSERT_TRUE(sync.start());
        ASSERT_TRUE(partner.listen());
        // Serves the partner's paths under /partner. A request is recorded first, then given to
        // the hook, and its answer is looked up last, so a hook can change the state of things
        // while the partner is still "answering". A path without a prepared answer gets a 404.
        partner.addRoute(QStringLiteral("/partner"), [this](const HttpRequest &request) {
            requests.append(request.path);
            if (onRequest) {
                onRequest(request);
            }
            return answers.value(request.path, HttpResponse::empty(404));
        });
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        // Replaces the connectivity source of the engine, so that the machine's own network does
        // not steer the tests.
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = testing::await(registry.createPersoVault(QStringLiteral("Family"))).index();
        // The vault is left unlocked, so a flow can use it as soon as the chooser names it.
        testing::await(vault()->authWithoutPassword());
        context().setToastSink(&toasts);
        // The chooser is shared by the whole process. The replacement below captures this fixture,
        // so the old one is kept here to be put back before the fixture goes away.
        saved = linkVaultChooser();
        linkVaultChooser() = [this](AppContext &appContext, QPointer<QWidget>,
                                    ChosenVaultCallback callback, bool personalOnly,
                                    bool doNotKeepVaultUnlocked) {
            // The request is recorded before the answer is given. The chosen vault is read at the
            // time of the call, so a test may set it at any point before it follows a link.
            chooserCalls.append({personalOnly, doNotKeepVaultUnlocked});
            return answerAtOnce(appContext, std::move(callback), chosen, chosenIsPro);
        };
        partnerUrl = partner.baseUrl().toString() + QStringLiteral("/partner");
        // Answers for the successful path; a test that needs a failure replaces the one it is
        // about.
        answers[QStringLiteral("/partner/button-config")] = HttpResponse::json(
            200, {{"fields", {{{"type", "email"}, {"key", "mail"}, {"mandatory", true}}}},
                  {"generalConfigVersion", "1"}});
        // The redirection already has a query of its own, so a test can see what becomes of it
        // when the account's members are added.
        answers[QStringLiteral("/partner/connect")] = HttpResponse::json(
            200, {{"connectionToken", "tok 1"}, {"redirectionUri", "https://p.example/in?old=1"}});
        answers[QStringLiteral("/partner/export-account")] = HttpResponse::json(
            200, {{"userId", "u-42"},
                  {"userData", {{{"type", "email"}, {"key", "mail"}, {"value", "a@b.example"}}}}});
    }
    // Both settings outlive the fixture and would otherwise reach the next test.
    void TearDown() override {
        linkVaultChooser() = saved;
        setExcludedPartnerUrlForTests(std::nullopt);
    }

    AppContext &context() { return app.window->app(); }
    // Looked up in the engine at each call, so the fixture does not keep a vault alive by itself.
    std::shared_ptr<PersoVaultOrchestrator> vault() {
        return TrelvaneCore::instance(app.core).personalVault(family);
    }
    // Starts the flow and returns without waiting for it, so callers wait on a toast, a dialog, a
    // page or flowEnded(). The assertion leaves this helper and not the calling test.
    void follow(const QString &link) {
        const std::optional<Uri> uri = Uri::tryParse(link);
        ASSERT_TRUE(uri) << link.toStdString();
        TrelvaneLinks::handleLink(QPointer<QWidget>(app.home), context(), *uri);
    }
    QString connectorLink(const QString &extra = QString()) const {
        // The partner's address is encoded, since its own ":" and "/" belong to the member's value
        // and not to the link around it.
        return QStringLiteral("trelvane://protocol?url=") + encodeUriComponent(partnerUrl) +
               QStringLiteral("&buttonId=b1") + extra;
    }
    // The pages' object names above the home page.
    QStringList stack() {
        QStringList names;
        const QList<Screen *> pages = app.navigator().pages();
        // Starts at 1 to leave out the home page. What is kept is the class name after its last
        // "::", so trelvane::app::VaultScreen is listed as "VaultScreen".
        for (qsizetype i = 1; i < pages.size(); ++i) {
            names.append(QString::fromLatin1(pages[i]->metaObject()->className())
                             .section(QStringLiteral("::"), -1));
        }
        return names;
    }
    // True once the chooser has been asked and its page has left the stack. A test that follows
    // several links must clear chooserCalls between them, or the call of the previous round would
    // satisfy this too early. Flows that stop before the chooser do not make it true, so their
    // tests wait for something else.
    bool flowEnded() {
        return !chooserCalls.isEmpty() && app.navigator().find<ChooseVaultToUnlock>() == nullptr;
    }
    // Waits until the account is stored in the family vault, so the link followed next can find
    // it. The vault has to be unlocked.
    void addAccount(const char *name, const char *login, QStringList urls = {}) {
        testing::await(vault()->createInternetAccount(
            QString::fromUtf8(login), QString::fromUtf8(name), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("pw"), std::nullopt, std::move(urls)));
    }
    // The account carries the partner's address, which is how a connector link finds it and
    // connects in place of creating a new one.
    void addConnectorAccount() {
        testing::await(vault()->createConnectorAccount({}, QStringLiteral("ann-id"),
                                                       QStringLiteral("Partner"),
                                                       QStringLiteral("partner pw"), partnerUrl));
    }
    // Null when the top layer is not a shared dialog, so a test waits for it before pressing a
    // button.
    SharedDialog *dialog() { return qobject_cast<SharedDialog *>(app.layers().top()); }
    // Gives an empty text while no dialog is open, which makes it fit for polling as one dialog
    // closes and the next appears.
    QString dialogText() {
        auto *label =
            dialog() ? dialog()->findChild<QLabel *>(QStringLiteral("dialogMessage")) : nullptr;
        return label ? label->text() : QString();
    }
    // Needs an open dialog, since it reads through the pointer without a check. A missing button
    // fails the test but returns from this helper alone.
    void press(const char *button) {
        auto *found = dialog()->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }
    QString searchText() {
        auto *screen = app.navigator().find<VaultScreen>();
        auto *credentials = screen ? qobject_cast<CredentialsView *>(screen->tabBody()) : nullptr;
        return credentials ? credentials->state().searchQuery() : QStringLiteral("<none>");
    }
    // Returns a copy of the first account with that name as the vault holds it now, so a test
    // calls it again to see a change. The vault must be unlocked.
    std::optional<InternetAccountState> accountNamed(const QString &name) {
        for (const auto &item : vault()->value().unlocked()->internetAccounts()) {
            if (item.name() == name) {
                return item;
            }
        }
        return std::nullopt;
    }

    testing::PersonalSyncStandIn sync;
    testing::LoopbackHttpServer partner;
    // Prepared answers by full request path, read when the request arrives and not when the link
    // is followed.
    QMap<QString, HttpResponse> answers;
    QStringList requests;
    // Runs inside the handling of a request, before its answer is chosen; empty in most tests.
    std::function<void(const HttpRequest &)> onRequest;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    VaultChooser saved;
    QList<ChooserCall> chooserCalls;
    std::int64_t family = -1;
    // The vault the replaced chooser answers with. It starts as no real index, so a test whose
    // flow goes on to a vault has to set it.
    std::int64_t chosen = -1;
    bool chosenIsPro = false;
    QString partnerUrl;
};

// The first group has seven letters. A usable vault is set all the same, so the empty stack shows
// that the format check stopped the flow and not a missing vault.
TEST_F(LinkFlowsFixture, AContactCodeOfTheWrongFormatStopsBeforeTheChooser) {
    chosen = family;
    follow(QStringLiteral("trelvane://contact-protocol?code=abcdefg-ijklmnop-qrstuvwx"));
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Invalid format", NotificationType::error}}));
    EXPECT_TRUE(chooserCalls.isEmpty());
    EXPECT_TRUE(stack().isEmpty());
}

// A contact link passes through the chooser, makes the chosen vault current and then reads the
// code there. The same code gives an error or a new-contact page depending on the vault that reads
// it.
TEST_F(LinkFlowsFixture, AContactInvitationIsReadInAPersonalVault) {
    auto &registry = TrelvaneCore::instance(app.core).vaultList();
    const std::int64_t inviter =
        testing::await(registry.createPersoVault(QStringLiteral("Inviter"))).index();
    auto inviting = TrelvaneCore::instance(app.core).personalVault(inviter);
    testing::await(inviting->authWithoutPassword());
    // The code printed for the contact is the one a link carries, so it is taken from a real
    // invitation and the engine can recognise it later.
    const QString code = testing::await(inviting->generateTrustedContactInvitation(
                                            QStringLiteral("Ann"), QStringLiteral("Bob"), false))
                             .physicalTransferCodes();

    // An unknown code, then the inviter's own code, then the code in another vault.
    struct Row {
        std::int64_t vault;
        QString code;
        QList<Toast> toasts;
        QStringList stack;
    };
    // The rows run in this order against the same vaults, so the last one also shows that an
    // invitation stays usable after its own author has tried to read it. The author's row leaves
    // its toast list empty, because that message is checked apart.
    const QList<Row> rows = {
        {family,
         QStringLiteral("abcdefgh-ijklmnop-qrstuvwx"),
         {{"Invalid code", NotificationType::error}},
         {}},
        {inviter, code, {}, {}},
        {family, code, {}, {"VaultScreen", "NewContactSetNameScreen"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.vault);
        app.navigator().popToRoot();
        toasts.all.clear();
        // Needed for the wait below, which would otherwise be satisfied by the previous row's
        // call.
        chooserCalls.clear();
        chosen = row.vault;
        follow(QStringLiteral("trelvane://contact-protocol?code=") + row.code);
        ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
        // Contact invitations ask for a personal vault, and the vault may stay unlocked
        // afterwards.
        EXPECT_EQ(chooserCalls, (QList<ChooserCall>{{true, false}}));
        EXPECT_EQ(stack(), row.stack);
        // The chosen vault becomes the current one even when the code is then refused.
        EXPECT_EQ(context().currentVault().index, row.vault);
        if (row.vault == inviter) {
            // The engine's own message for reading one's own invitation.
            ASSERT_EQ(toasts.all.size(), 1);
            // The user should learn that the code is their own and not that it is unknown, so the
            // text must differ from the first row's.
            EXPECT_NE(toasts.all.first().text, "Invalid code");
            EXPECT_EQ(toasts.all.first().type, NotificationType::error);
        } else {
            EXPECT_EQ(toasts.all, row.toasts);
        }
    }
}

// The exclusion is checked first, so neither the vault chooser nor the partner's server hears of
// the link.
TEST_F(LinkFlowsFixture, AnExcludedPartnerIsTurnedAwayBeforeTheChooser) {
    setExcludedPartnerUrlForTests(partnerUrl);
    follow(connectorLink());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Due to a redesign of Trelvane, this feature will be "
                                         "unavailable for a few weeks.",
                                         NotificationType::info}}));
    EXPECT_TRUE(chooserCalls.isEmpty());
    EXPECT_TRUE(requests.isEmpty());
}

// The partner was not registered with the synchronisation server, which is asked once, after the
// vault has been chosen. The refusal keeps the flow from sending the partner itself a request.
TEST_F(LinkFlowsFixture, AnAddressOfNoPartnerEndsAfterTheCheck) {
    chosen = family;
    follow(connectorLink());
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(toasts.all,
              (QList<Toast>{{"This url does not belongs to one of Trelvane registered partners.",
                             NotificationType::info}}));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(sync.requestLog(QStringLiteral("/api/checkPartner")).size(), 1);
}

// An empty connectionToken is treated like a missing one. If it were taken for a real token, the
// flow would ask the partner for an account, and /partner/export-account would appear among the
// requests.
TEST_F(LinkFlowsFixture, ANewPartnerAccountIsCreatedOnItsScreenWithoutOrWithAnEmptyToken) {
    sync.model().allowPartnerUrl(partnerUrl);
    chosen = family;
    for (const QString &extra : {QString(), QStringLiteral("&connectionToken=")}) {
        app.navigator().popToRoot();
        chooserCalls.clear();
        requests.clear();
        follow(connectorLink(extra));
        ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
        EXPECT_EQ(stack(), (QStringList{"VaultScreen", "CreateConnectorAccountScreen"}));
        EXPECT_EQ(requests, QStringList{"/partner/button-config"});
        // The toasts are not cleared between the two rounds, so this covers both of them.
        EXPECT_TRUE(toasts.all.isEmpty());
    }
}

// With a token in the link the flow fetches the button configuration, then the account, and stores
// it without a form to fill in. The toast names it and the vault opens with that name as its
// search.
TEST_F(LinkFlowsFixture, AHandedOverAccountIsImportedIntoTheVault) {
    sync.model().allowPartnerUrl(partnerUrl);
    chosen = family;
    follow(connectorLink(QStringLiteral("&connectionToken=t%2B1")));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(requests, (QStringList{"/partner/button-config", "/partner/export-account"}));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Account 127.0.0.1 imported", NotificationType::info}}));
    EXPECT_EQ(stack(), QStringList{"VaultScreen"});
    EXPECT_EQ(searchText(), "127.0.0.1");
    const auto accounts = vault()->value().unlocked()->connectorAccounts();
    ASSERT_EQ(accounts.size(), 1);
    // The account takes its name from the host of the partner's address, here the loopback address
    // without its port.
    EXPECT_EQ(accounts.first().name(), "127.0.0.1");
    EXPECT_EQ(accounts.first().login(), "u-42");
    EXPECT_EQ(accounts.first().url(), partnerUrl);
    // The partner's answer holds no password, so one of the connector's fixed length is made on
    // this side.
    EXPECT_EQ(accounts.first().password().size(), TrelvaneCoreConnector::kPasswordLength);
    ASSERT_EQ(accounts.first().accountData().size(), 1);
    // Compared as text, which also checks that the members keep the order in which the partner
    // sent them.
    EXPECT_EQ(accounts.first().accountData().first().dump(),
              R"({"type":"email","key":"mail","value":"a@b.example"})");
}

// Three failures in one test, from the partner's refusal to a vault that cannot store the result.
// The text that starts each toast tells at which step the flow stopped.
TEST_F(LinkFlowsFixture, ImportFailuresAreToldAndNothingIsSentForAVaultThatCannotKeepIt) {
    sync.model().allowPartnerUrl(partnerUrl);
    const QString link = connectorLink(QStringLiteral("&connectionToken=t1"));

    // The partner refuses the hand-over.
    chosen = family;
    answers[QStringLiteral("/partner/export-account")] = HttpResponse::json(500, {});
    follow(link);
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_TRUE(toasts.all.first().text.startsWith("Cannot import data : "));
    // The vault page is not opened when the import fails, so the user stays where the link was
    // taken.
    EXPECT_TRUE(stack().isEmpty());

    // The vault is locked while the partner answers: the account cannot be kept.
    toasts.all.clear();
    chooserCalls.clear();
    // The partner's answer is good again, so the failure that follows can come from the lock
    // alone.
    answers[QStringLiteral("/partner/export-account")] =
        HttpResponse::json(200, {{"userId", "u-42"}});
    // Locks the vault once the partner has been asked and before it answers. The flow therefore
    // finds the vault open when it starts and closed when it wants to save.
    onRequest = [this](const HttpRequest &request) {
        if (request.path.endsWith(QStringLiteral("export-account"))) {
            vault()->lock();
        }
    };
    follow(link);
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_TRUE(toasts.all.first().text.startsWith("Cannot create account with imported data : "));

    // A read-only professional vault: the partner is never asked for the account.
    onRequest = {};
    toasts.all.clear();
    chooserCalls.clear();
    requests.clear();
    // The index given here must be the key used in the registry and the vault the chooser answers
    // with, or the flow would not find this vault.
    RedEvoraPublicDescription description(
        {.index = 7,
         .deviceId = QStringLiteral("device-7"),
         .email = QStringLiteral("ann@example.org"),
         .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
    auto pro = std::make_shared<RedEvoraOrchestrator>(app.core, description, app.timers);
    // Opens the vault on empty content that can be read but not changed.
    pro->loadReadOnlyContent(RawRedEvoraContent());
    TrelvaneCore::instance(app.core).vaultList().redEvoraOrchestrators().insertOrAssign(7, pro);
    chosen = 7;
    chosenIsPro = true;
    follow(link);
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_TRUE(toasts.all.first().text.startsWith("Cannot import data : "));
    // The toast begins like the one for a refused hand-over, so the list of requests is what shows
    // the difference: here the partner was not asked to give out the account.
    EXPECT_FALSE(requests.contains("/partner/export-account"));
}

// With an account for this partner already in the vault, the flow connects with it and opens the
// address the partner returns. The page for creating an account does not appear.
TEST_F(LinkFlowsFixture, AnExistingAccountConnectsAndOpensTheRedirectionWithItsTwoMembers) {
    addConnectorAccount();
    // Stands before the link is followed, so the address the flow opens is caught here and can be
    // compared.
    LinkRecorder browser;
    chosen = family;
    follow(connectorLink());
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    // No partner check: the account is known.
    EXPECT_TRUE(sync.requestLog(QStringLiteral("/api/checkPartner")).isEmpty());
    EXPECT_EQ(requests, (QStringList{"/partner/button-config", "/partner/connect"}));
    ASSERT_EQ(browser.urls.size(), 1);
    const QUrl opened = browser.urls.first();
    EXPECT_EQ(opened.host(), "p.example");
    EXPECT_EQ(opened.path(), "/in");
    // The query is replaced and not extended: "old=1" is gone. The user id is the login stored in
    // the account, and the space in "tok 1" is written as %20.
    EXPECT_EQ(opened.query(QUrl::FullyEncoded), "userId=ann-id&connectionToken=tok%201");
    EXPECT_EQ(stack(), QStringList{"VaultScreen"});
    EXPECT_TRUE(toasts.all.isEmpty());
}

// Each row spoils one answer of the partner while the other keeps its good one. The first two fail
// after the vault page has opened; a bad configuration stops the flow before that, which is why
// its stack is empty.
TEST_F(LinkFlowsFixture, ConnectorFailuresShowTheirToasts) {
    addConnectorAccount();
    LinkRecorder browser;
    chosen = family;
    struct Row {
        const char *name;
        const char *path;
        HttpResponse answer;
        const char *prefix;
        QStringList stack;
    };
    const QList<Row> rows = {
        {"connection refused",
         "/partner/connect",
         HttpResponse::json(401, {}),
         "Cannot connect: ",
         {"VaultScreen"}},
        // The engine refuses a redirection that is no web address.
        {"redirection to another scheme",
         "/partner/connect",
         HttpResponse::json(200, {{"connectionToken", "t"}, {"redirectionUri", "ftp://p.example"}}),
         "Cannot connect: ",
         {"VaultScreen"}},
        {"button configuration",
         "/partner/button-config",
         HttpResponse::json(200, {{"x", 1}}),
         "",
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        app.navigator().popToRoot();
        toasts.all.clear();
        chooserCalls.clear();
        // The good answer is put aside for one row and put back afterwards, so a row does not
        // inherit the failure of the one before.
        const HttpResponse kept = answers.value(QString::fromLatin1(row.path));
        answers[QString::fromLatin1(row.path)] = row.answer;
        follow(connectorLink());
        ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
        // Put back after the flow has ended and not sooner, because answers are looked up when a
        // request arrives.
        answers[QString::fromLatin1(row.path)] = kept;
        ASSERT_EQ(toasts.all.size(), 1);
        // The empty prefix of the last row matches whatever text there is, so that row checks the
        // number and type of the toasts and not their wording.
        EXPECT_TRUE(toasts.all.first().text.startsWith(QString::fromLatin1(row.prefix)))
            << toasts.all.first().text.toStdString();
        EXPECT_EQ(toasts.all.first().type, NotificationType::error);
        EXPECT_EQ(stack(), row.stack);
    }
    // Read after the loop to cover the three rows together: a failed connection must not open an
    // address, the ftp one included.
    EXPECT_TRUE(browser.urls.isEmpty());
}

// Index 99 belongs to no vault made here, so it would be noticed if the flow replaced it.
// Approving a browser borrows a vault for one step and should not move the user to it.
TEST_F(LinkFlowsFixture, BrowserPairingIsApprovedByTheChosenVaultWithoutMakingItCurrent) {
    context().setCurrentVault({false, 99});
    chosen = family;
    follow(
        QStringLiteral("trelvane://browser-setup?authorizationId=a1&secretKey=s%2Bk&name=Firefox"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    // Both kinds of vault may approve a browser, and the chooser is told not to leave the vault
    // unlocked afterwards.
    EXPECT_EQ(chooserCalls, (QList<ChooserCall>{{false, true}}));
    EXPECT_EQ(stack(), QStringList{"BrowserSetupScreen"});
    EXPECT_EQ(context().currentVault().index, 99);
}

// These two kinds need no vault yet, so their pages open straight away and the chooser stays
// unasked.
TEST_F(LinkFlowsFixture, SetupAndPairingLinksOpenTheirPagesWithoutTheChooser) {
    // Nothing answers there: the address screen's own request fails at once.
    follow(QStringLiteral("trelvane://pro-setup?url=http%3A%2F%2F127.0.0.1%3A9"));
    ASSERT_TRUE(waitUntil([&] { return stack().size() == 1; }));
    auto *setup = qobject_cast<CreateRedEvoraScreen *>(app.navigator().current());
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->urlField()->text(), "http://127.0.0.1:9");
    // Waits until the page's own request has failed and is over, so that it does not run on into
    // the next link.
    ASSERT_TRUE(waitUntil([&] { return !setup->errorText()->isHidden() && !setup->isBusy(); }));
    follow(QStringLiteral("trelvane://device-protocol?code=abc"));
    // The pairing page is laid on top of the setup page and does not replace it.
    ASSERT_TRUE(waitUntil([&] { return stack().size() == 2; }));
    auto *pairing = qobject_cast<VaultPairingScreen *>(app.navigator().current());
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->initialCode(), std::optional<QString>(QStringLiteral("abc")));
    // A link of no kind is dropped without a word.
    follow(QStringLiteral("trelvane://protocol?url=https%3A%2F%2Fp.example"));
    // There is no event to wait for when nothing should happen, so a short fixed pause gives a
    // wrong page the time to appear.
    QTest::qWait(50);
    EXPECT_EQ(stack().size(), 2);
    EXPECT_TRUE(chooserCalls.isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());
}

// A link belongs to the page that took it. If that page is gone when the vault has been chosen,
// the flow must end without opening pages over whatever the user is looking at now.
TEST_F(LinkFlowsFixture, NothingIsPushedOnceThePageThatTookTheLinkIsGone) {
    sync.model().allowPartnerUrl(partnerUrl);
    chosen = family;
    auto *taker = new testing::CountingPage(QStringLiteral("taker"));
    app.navigator().push(taker);
    // Becomes null when the page is destroyed, which is how the flow can learn that its page has
    // left.
    const QPointer<QWidget> gone(taker);
    // The chooser returns to the vault list: the page that took the link leaves meanwhile.
    linkVaultChooser() = [this](AppContext &appContext, QPointer<QWidget>,
                                ChosenVaultCallback callback, bool personalOnly,
                                bool doNotKeepVaultUnlocked) {
        chooserCalls.append({personalOnly, doNotKeepVaultUnlocked});
        // Removes the page after the flow has started and before the vault is answered, which is
        // the moment this test is about.
        app.navigator().popToRoot();
        return answerAtOnce(appContext, std::move(callback), chosen, chosenIsPro);
    };
    // The first link loses its page during the flow; the later ones start when the page has
    // already left. Neither case may open anything.
    for (const QString &link :
         {connectorLink(), QStringLiteral("otpauth://totp/X:y?secret=JBFHX9CSUMMI2IFV"),
          QStringLiteral("trelvane://browser-setup?authorizationId=a&secretKey=s&name=n")}) {
        SCOPED_TRACE(link.toStdString());
        chooserCalls.clear();
        const std::optional<Uri> uri = Uri::tryParse(link);
        TrelvaneLinks::handleLink(gone, context(), *uri);
        ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
        EXPECT_TRUE(stack().isEmpty());
    }
    // A device link does not ask for a vault, so flowEnded() could not become true here and a
    // fixed pause is used.
    TrelvaneLinks::handleLink(gone, context(), uriOf("trelvane://device-protocol?code=abc"));
    QTest::qWait(50);
    EXPECT_TRUE(stack().isEmpty());
}

// The login is the same, but "Bank" has nothing of "ACME" in its name and the account has no
// address. No question is asked, and the form for a new account opens.
TEST_F(LinkFlowsFixture, ATotpKeyWithoutMatchProposesANewAccount) {
    addAccount("Bank", "ann");
    chosen = family;
    follow(QStringLiteral("otpauth://totp/ACME:ann?secret=JBFHX9CSUMMI2IFV&issuer=ACME"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(stack(), (QStringList{"VaultScreen", "InternetAccountCreationScreen"}));
}

// One match is enough for a question but not for a silent change: the key is added after the user
// confirms. The stored name "acme" matches the issuer "ACME" because names are compared without
// case.
TEST_F(LinkFlowsFixture, ATotpKeyGoesToTheOneMatchingAccountOnceConfirmed) {
    addAccount("acme", "ann", {QStringLiteral("https://login.example")});
    chosen = family;
    follow(QStringLiteral("otpauth://totp/ACME:ann?secret=JBFHX9CSUMMI2IFV&issuer=ACME"));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The whole text is compared, so the user sees the name and the login of the account that
    // would be changed before agreeing.
    EXPECT_EQ(dialogText(), "We found an existing account which matches some information "
                            "provided in the link :\n\nAccount name : acme\nLogin : ann\n\n"
                            "Do you want to add this TOTP key to this account?");
    EXPECT_EQ(dialog()->findChild<QPushButton *>("confirmationConfirm")->text(), "OK");
    EXPECT_EQ(dialog()->findChild<QPushButton *>("confirmationCancel")->text(), "CANCEL");
    press("confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Account edited", NotificationType::success}}));
    EXPECT_EQ(stack(), QStringList{"VaultScreen"});
    EXPECT_EQ(searchText(), "acme");
    // The stored account may show its key a little after the flow has ended, so this waits for it
    // and does not read just once.
    ASSERT_TRUE(
        waitUntil([&] { return accountNamed(QStringLiteral("acme"))->totp().has_value(); }));
    EXPECT_EQ(accountNamed(QStringLiteral("acme"))->totp()->toParameters().secret,
              "JBFHX9CSUMMI2IFV");
}

// Refusing the match is not the end of the flow: a second question offers a new account, and
// agreeing to it opens the form.
TEST_F(LinkFlowsFixture, ARefusedMatchOffersANewAccountInstead) {
    addAccount("acme", "ann");
    chosen = family;
    follow(QStringLiteral("otpauth://totp/ACME:ann?secret=JBFHX9CSUMMI2IFV"));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    press("confirmationCancel");
    // Waits for the second question by its text. Waiting for an open dialog would not do, since
    // the first one may still be there.
    ASSERT_TRUE(waitUntil(
        [&] { return dialogText() == "Do you want to create a new account for this TOTP key?"; }));
    press("confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(stack(), (QStringList{"VaultScreen", "InternetAccountCreationScreen"}));
    // The refused account must be left as it was, without the key.
    EXPECT_FALSE(accountNamed(QStringLiteral("acme"))->totp());
}

// A label without ":" names no user: the key goes with the accounts that have no login.
TEST_F(LinkFlowsFixture, ALabelWithoutUserMatchesAccountsWithoutLogin) {
    addAccount("ACME", "ann");
    addAccount("ACME codes", "");
    chosen = family;
    follow(QStringLiteral("otpauth://totp/ACME?secret=JBFHX9CSUMMI2IFV"));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The account with the login "ann" also fits the issuer but is not offered. The chosen one has
    // nothing after "Login : ", which is how an empty login looks in the message.
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Account name : ACME codes\nLogin : \n")))
        << dialogText().toStdString();
    press("confirmationCancel");
    ASSERT_TRUE(waitUntil(
        [&] { return dialogText() == "Do you want to create a new account for this TOTP key?"; }));
    // Saying no to both questions ends the flow quietly, with no page opened and no toast shown.
    press("confirmationCancel");
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());
}

// One account matches by its name and the other by its address. With more than one match the user
// first agrees to use an existing account and then picks which one.
TEST_F(LinkFlowsFixture, SeveralMatchesAreListedThenOneIsPicked) {
    addAccount("Acme mail", "ann");
    addAccount("Other", "ann", {QStringLiteral("https://acme.example")});
    chosen = family;
    follow(QStringLiteral("otpauth://totp/ACME:ann?secret=JBFHX9CSUMMI2IFV"));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialogText(), "We found some existing accounts which matches some information "
                            "provided in the link :\n\nAcme mail (ann)\nOther (ann)\n\n"
                            "Do you want to add this TOTP key to an existing account?");
    press("confirmationConfirm");
    // The picker is told from the question before it by its object name. The dialog is checked for
    // null first, because there may be a moment with neither of them open.
    ASSERT_TRUE(waitUntil([&] {
        return dialog() && dialog()->objectName() == QStringLiteral("internetAccountPicker");
    }));
    // Entries stand in the order of the listed accounts, so index 1 is "Other". Picking the second
    // one shows that the choice is used and not just the first match.
    dialog()->findChild<QComboBox *>("internetAccountChoices")->setCurrentIndex(1);
    press("pickerOk");
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Account edited", NotificationType::success}}));
    EXPECT_TRUE(
        waitUntil([&] { return accountNamed(QStringLiteral("Other"))->totp().has_value(); }));
    // The account that was listed but not picked keeps its state.
    EXPECT_FALSE(accountNamed(QStringLiteral("Acme mail"))->totp());
    EXPECT_EQ(searchText(), "Other");
}

// Makes the web link that hands an enrolled vault's server to another device. It has the form that
// retrieveProSetupUrl unwraps, so the two must change together.
TEST_F(LinkFlowsFixture, TheProSetupLinkOfAnEnrolledVaultNamesItsServer) {
    RedEvoraPublicDescription description(
        {.index = 3,
         .deviceId = QStringLiteral("device-3"),
         .email = QStringLiteral("ann@example.org"),
         .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
         .serverUrl = QStringLiteral("https://org.example/a b?c=d&e='!'"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
    auto &registry = TrelvaneCore::instance(app.core).vaultList();
    testing::await(registry._addRedEvora(
        std::make_shared<RedEvoraOrchestrator>(app.core, description, app.timers)));
    // The server address is encoded as one member value: the space becomes %20, "?" becomes %3F,
    // "=" becomes %3D and "&" becomes %26, so its own query cannot be taken for the link's. The
    // quotes and the exclamation mark are left as they are.
    EXPECT_EQ(TrelvaneLinks::proSetupUrl(registry, 3),
              "https://www.trelvane.app/pro-setup?url="
              "https%3A%2F%2Forg.example%2Fa%20b%3Fc%3Dd%26e%3D'!'");
    // No vault has index 4, and the result is an empty text, which a caller can test for before it
    // shows a link.
    EXPECT_EQ(TrelvaneLinks::proSetupUrl(registry, 4), "");
}

} // namespace
} // namespace trelvane::app::link_flows_test
