// Partner (connector) accounts over the real engine and a loopback partner: the creation screen
// and its failures, the vault checked before the partner is asked, the edition that passes
// changed addresses to the partner first, and the tile's connection.
#include "app/features/connector/connector_account_screens.h"
#include "app/features/connector/connector_account_tile.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/internet_account/website_suggestions.h"
#include "app/widgets/tile_card.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/http/loopback_http_server.h"
#include "tests/app/connector_ui/opened_links.h"
#include "tests/app/vault/vault_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace trelvane::app::connector_ui_test {
namespace {

using test_support::waitUntil;
using testing::await;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::RecordingToastSink;
using vault_test::EngineApp;
using Toast = RecordingToastSink::Toast;

// Leaving out mandatory gives a declaration that doesn't say, which is distinct from an explicit
// false; the creation screen lets both stay empty.
ButtonFieldDeclaration declared(RequestableField type, const char *key,
                                std::optional<bool> mandatory = std::nullopt) {
    return {type, QString::fromUtf8(key), mandatory};
}

Json parse(const QByteArray &body) {
    return Json::parse(body.toStdString());
}

// A personal vault on its vault screen, a partner on the loopback, toasts and opened pages
// recorded.
struct PartnerFixture {
    // The toast sink goes in first and forgetToasts() runs last, so a test starts with empty lists
    // even though adding and opening the vault may show messages. Checks here use EXPECT because
    // gtest's ASSERT macros can't be used in a constructor.
    PartnerFixture() {
        app.app().setToastSink(&toasts);
        vault = app.addPersonalVault(QStringLiteral("Family"));
        vaultScreen = app.open(false, vault->description().index());
        EXPECT_TRUE(server.listen());
        // Default answers, keyed by the path below /partner. The handler looks them up at request
        // time, so a test can replace one at any moment before the call it concerns.
        answers[QStringLiteral("/create-account")] = HttpResponse::json(200, {{"userId", "u9"}});
        // The token needs percent-encoding and the address has a query of its own, so the opened
        // page shows how both are treated.
        answers[QStringLiteral("/connect")] = HttpResponse::json(
            200, {{"connectionToken", "t 1/ é"}, {"redirectionUri", "https://p.example/in?x=1"}});
        answers[QStringLiteral("/update-data")] = HttpResponse::empty(200);
        // One route serves everything under /partner, and routePath is the part after it. The
        // request is logged before the lookup, so a call to an unknown path also shows in requests
        // and gets a 404.
        server.addRoute(QStringLiteral("/partner"), [this](const HttpRequest &request) {
            requests.append(request);
            return answers.value(request.routePath, HttpResponse::empty(404));
        });
        forgetToasts();
    }
    ~PartnerFixture() {
        // A synchronisation still running could report to the sink, so it ends first. toasts is
        // declared after app and is destroyed before it, hence the reset to null.
        settle();
        app.app().setToastSink(nullptr);
    }

    QString partner() const { return server.baseUrl().toString() + QStringLiteral("/partner"); }
    QStringList paths() const {
        QStringList all;
        for (const HttpRequest &request : requests) {
            all.append(request.routePath);
        }
        return all;
    }
    // The synchronisation each change starts fails at once (no server): let it end.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
        }));
        // Leaving the syncing state isn't quite the end: the further 20 ms let messages that
        // follow it arrive before a test reads or clears the lists.
        QTest::qWait(20);
    }
    void forgetToasts() {
        settle();
        toasts.all.clear();
        toasts.shown.clear();
    }
    // The toasts of these screens: the successes and the errors they show, not the failures of
    // the synchronisations (no server answers here).
    QList<Toast> said() const {
        // Messages that aren't errors are kept whatever they say; errors are kept by the start of
        // their text, for instance "Account creation error: ..." by "Account ". A screen error
        // with a new wording has to be added here, or the tests wouldn't see it.
        QList<Toast> kept;
        for (const Toast &toast : toasts.all) {
            if (toast.type != NotificationType::error || toast.text.startsWith(u"Account ") ||
                toast.text.startsWith(u"Cannot connect: ") ||
                toast.text.startsWith(u"Data update error: ") ||
                toast.text == QStringLiteral("This vault is locked.")) {
                kept.append(toast);
            }
        }
        return kept;
    }
    // A locked vault gives an empty list, the same as a vault without accounts, so a count of 0
    // says nothing about the lock.
    QList<ConnectorAccountState> accounts() const {
        const auto *state = vault->value().unlocked();
        return state ? state->connectorAccounts() : QList<ConnectorAccountState>();
    }
    // Tests take this list before an action and compare it afterwards with the old list plus the
    // expected kinds, which catches extra, missing and reordered events.
    QStringList eventKinds() const {
        QStringList kinds;
        for (const TrelvaneEvent &event : vault->_allVaultEvents()) {
            kinds.append(event.kindName());
        }
        return kinds;
    }
    // Gives back the screen with its own type. A screen that closes by itself during the test is
    // held in a QPointer by the tests that look at it afterwards.
    template <typename S> S *push(S *screen) {
        app.navigator().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // Replaces the content: the field is cleared, then the text is typed key by key. An empty text
    // therefore just clears. Other widget types are typed into without being cleared.
    void type(QWidget *field, const QString &text) {
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            line->clear();
        } else if (auto *note = qobject_cast<QPlainTextEdit *>(field)) {
            note->clear();
        }
        QTest::keyClicks(field, text);
    }
    // A stored connector account, as a partner link would have made it.
    ConnectorAccountState addAccount(JsonObjectList data, OptionalText note) {
        // The user id u9 and password pw-1 are the ones later expected in the /connect and
        // /update-data bodies. This goes straight to the vault, so requests stays empty.
        await(vault->createConnectorAccount(std::move(data), QStringLiteral("u9"),
                                            QStringLiteral("127.0.0.1"), QStringLiteral("pw-1"),
                                            partner()));
        settle();
        // Creation takes no note, so it is a second edit that needs the new account's id. The
        // refresh makes the edited note visible in accounts().
        if (note) {
            await(vault->editConnectorAccountNote(accounts().first().id(), note));
            await(vault->launchDeviceSynchroThenRefreshState());
            settle();
        }
        // first() relies on this being the one account, so a test calls the helper once per
        // fixture.
        EXPECT_EQ(accounts().size(), 1);
        forgetToasts();
        return accounts().first();
    }

    EngineApp app;
    RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *vaultScreen = nullptr;
    trelvane::testing::LoopbackHttpServer server;
    QHash<QString, HttpResponse> answers;
    QList<HttpRequest> requests;
    OpenedLinks opened;
};

// ---- creation

TEST(ConnectorCreation, SharedFieldsCarryAddressesConsentAndTexts) {
    const QList<ButtonFieldDeclaration> fields{
        declared(RequestableField::firstname, "First"), declared(RequestableField::email, "Mail"),
        declared(RequestableField::newsletterConsent, "News")};
    // Texts go with fields by position. The missing address becomes an empty string inside its
    // address object, and the consent takes the flag passed to sharedFieldsOf, not the third text.
    const QStringList texts{QStringLiteral("Ann"), QString(), QStringLiteral("ignored")};
    const auto dump = [](const QList<SharedFieldStructure> &shared) {
        Json all = Json::array();
        for (const SharedFieldStructure &field : shared) {
            all.push_back(field.toJson());
        }
        // Comparing the dumped text checks the order of members too: type, key, then value.
        return all.dump();
    };
    EXPECT_EQ(dump(sharedFieldsOf(fields, texts, true)),
              R"([{"type":"firstname","key":"First","value":"Ann"},)"
              R"({"type":"email","key":"Mail","value":{"address":""}},)"
              R"({"type":"newsletterConsent","key":"News","value":true}])");
    // An unticked box is sent as an explicit false rather than left out.
    const QList<SharedFieldStructure> unticked =
        sharedFieldsOf({declared(RequestableField::newsletterConsent, "News")}, {QString()}, false);
    EXPECT_EQ(dump(unticked), R"([{"type":"newsletterConsent","key":"News","value":false}])");
}

TEST(ConnectorCreation, OnlyWebPagesOfThePartnerAreOpened) {
    OpenedLinks opened;
    // Covers schemes other than http and https, an https address without a host, and an empty
    // text.
    for (const char *refused :
         {"javascript:alert(1)", "file:///etc/passwd", "trelvane://protocol", "https://", ""}) {
        EXPECT_FALSE(openPartnerRedirection(QString::fromLatin1(refused), "u", "t")) << refused;
    }
    EXPECT_TRUE(opened.urls.isEmpty());
    // The address's own query is replaced: old=1 is gone. The & in the user id becomes %26 and the
    // = in the token %3D, so neither value can add or split a parameter.
    EXPECT_TRUE(openPartnerRedirection("http://p.example/a?old=1", "u&1", "t=2"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first().toString(QUrl::FullyEncoded),
              "http://p.example/a?userId=u%261&connectionToken=t%3D2");
}

TEST(ConnectorCreation, ShowsOneFieldPerRequestAndPrefillsTheEnrolmentAddressOfAProVault) {
    PartnerFixture fx;
    const QList<ButtonFieldDeclaration> fields{
        declared(RequestableField::firstname, "First name", true),
        declared(RequestableField::email, "Mail"),
        declared(RequestableField::newsletterConsent, "News"),
        declared(RequestableField::phoneNumber, "Phone")};
    auto *screen = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"), fields));
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Family"));
    auto *intro = screen->findChild<QLabel *>(QStringLiteral("createConnectorAccountIntro"));
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->text(), QStringLiteral("Create new account for\n") + fx.partner());
    // The consent keeps a slot in the list, filled with null, so the indexes still follow the
    // declarations and 3 is the phone number.
    ASSERT_EQ(screen->fieldEdits().size(), 4);
    EXPECT_EQ(screen->fieldEdits()[2], nullptr) << "the consent is a check box";
    EXPECT_EQ(screen->fieldEdits()[0]->accessibleName(), QStringLiteral("First name"));
    EXPECT_TRUE(screen->fieldEdits()[1]->text().isEmpty()) << "a personal vault has no address";
    EXPECT_TRUE(screen->fieldEdits()[1]->inputMethodHints() & Qt::ImhEmailCharactersOnly);
    EXPECT_TRUE(screen->fieldEdits()[3]->inputMethodHints() & Qt::ImhDigitsOnly);
    for (QLineEdit *edit : {screen->fieldEdits()[0], screen->fieldEdits()[3]}) {
        EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhNoPredictiveText);
    }
    ASSERT_NE(screen->newsletterBox(), nullptr);
    EXPECT_EQ(screen->newsletterBox()->text(), QStringLiteral("Receive the newsletter"));
    EXPECT_FALSE(screen->newsletterBox()->isChecked());
    EXPECT_EQ(screen->sendButton()->accessibleName(),
              QStringLiteral("Send data and create account"));
    fx.app.navigator().pop();

    // A professional vault: the address it was enrolled with.
    fx.app.addProfessionalVault(7, false);
    fx.app.app().setCurrentVault({true, 7});
    auto *pro = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"), fields));
    // The address comes from the vault that is current when the screen is built, which is why
    // vault 7 is made current first.
    EXPECT_EQ(pro->fieldEdits()[1]->text(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(pro->fieldEdits()[0]->text().isEmpty());
    fx.app.navigator().pop();
    fx.app.app().setCurrentVault({false, fx.vault->description().index()});
}

TEST(ConnectorCreation, AnEmptyMandatoryFieldStopsEverythingAndOptionalOnesMayStayEmpty) {
    PartnerFixture fx;
    // The three fields cover mandatory true, false and not given; an error may appear under the
    // first alone.
    auto *screen = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"),
                                         {declared(RequestableField::lastname, "Name", true),
                                          declared(RequestableField::title, "Title", false),
                                          declared(RequestableField::iban, "Iban")}));
    fx.app.clickAt(screen->sendButton());
    // An absence can't be waited for, so the pause gives a request or message sent by mistake the
    // time to show up.
    QTest::qWait(50);
    // isVisibleTo() asks about the label relative to the screen, so the answer doesn't depend on
    // whether the window itself is shown.
    EXPECT_TRUE(screen->fieldErrors()[0]->isVisibleTo(screen));
    EXPECT_EQ(screen->fieldErrors()[0]->text(), QStringLiteral("This field is required"));
    EXPECT_FALSE(screen->fieldErrors()[1]->isVisibleTo(screen));
    EXPECT_FALSE(screen->fieldErrors()[2]->isVisibleTo(screen));
    // Enter in a field runs the creation too: still refused.
    screen->fieldEdits()[1]->setFocus();
    fx.app.pressKey(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(fx.requests.isEmpty());
    EXPECT_TRUE(fx.said().isEmpty());

    fx.type(screen->fieldEdits()[0], QStringLiteral("Doe"));
    screen->fieldEdits()[0]->setFocus();
    // Return is pressed in the field again, so this also shows that the key starts the creation
    // once the mandatory text is there.
    fx.app.pressKey(Qt::Key_Return);
    TRELVANE_TRY_COMPARE(
        fx.said(), (QList<Toast>{{QStringLiteral("Account created"), NotificationType::success}}));
    // Fields left empty are still sent, with an empty value.
    EXPECT_EQ(
        parse(fx.requests.first().body)["data"].dump(),
        R"([{"type":"lastname","key":"Name","value":"Doe"},)"
        R"({"type":"title","key":"Title","value":""},{"type":"iban","key":"Iban","value":""}])");
}

TEST(ConnectorCreation, RecordsTheAccountConnectsAndOpensThePartnerWithUserIdAndToken) {
    PartnerFixture fx;
    auto *screen = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"),
                                         {declared(RequestableField::email, "Mail", true),
                                          declared(RequestableField::newsletterConsent, "News")}));
    fx.type(screen->fieldEdits()[0], QStringLiteral("ann@example.org"));
    screen->newsletterBox()->setChecked(true);
    fx.app.clickAt(screen->sendButton());
    TRELVANE_TRY_COMPARE(
        fx.said(), (QList<Toast>{{QStringLiteral("Account created"), NotificationType::success}}));
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
    EXPECT_EQ(fx.paths(),
              (QStringList{QStringLiteral("/create-account"), QStringLiteral("/connect")}));
    const Json created = parse(fx.requests[0].body);
    const Json sentData = created["data"];
    EXPECT_EQ(sentData.dump(),
              R"([{"type":"email","key":"Mail","value":{"address":"ann@example.org"}},)"
              R"({"type":"newsletterConsent","key":"News","value":true}])");
    // The password is made up by the app, so the test can't know it beforehand. It is taken from
    // the creation request and must come back unchanged in the /connect body and in the stored
    // account.
    const QString password = QString::fromStdString(created["password"].get<std::string>());
    EXPECT_EQ(
        parse(fx.requests[1].body).dump(),
        Json({{"userId", "u9"}, {"password", password.toStdString()}, {"buttonId", "b1"}}).dump());

    fx.settle();
    ASSERT_EQ(fx.accounts().size(), 1);
    const ConnectorAccountState account = fx.accounts().first();
    // The name isn't asked for: it is the host of the partner's address.
    EXPECT_EQ(account.name(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(account.parentID(), QStringLiteral("0_0"));
    EXPECT_EQ(account.login(), QStringLiteral("u9"));
    EXPECT_EQ(account.password(), password);
    EXPECT_EQ(account.url(), fx.partner());
    EXPECT_FALSE(account.note().has_value());
    Json stored = Json::array();
    for (const Json &entry : account.accountData()) {
        stored.push_back(entry);
    }
    EXPECT_EQ(stored, sentData);

    ASSERT_EQ(fx.opened.urls.size(), 1);
    // x=1 from the answer's address is gone. In the token "t 1/ é" the spaces become %20, the
    // slash %2F and é the two UTF-8 bytes %C3%A9.
    EXPECT_EQ(fx.opened.urls.first().toString(QUrl::FullyEncoded),
              QStringLiteral("https://p.example/in?userId=u9&connectionToken=t%201%2F%20%C3%A9"));
}

TEST(ConnectorCreation, EachFailureShowsItsPrefixedMessage) {
    // An empty said means that the test checks the prefix alone, for an answer whose reason isn't
    // pinned. recorded tells whether the account ends up in the vault and the screen closes.
    const struct {
        const char *what;
        const char *path;
        HttpResponse answer;
        QList<Toast> said;
        bool recorded;
    } cases[] = {
        {"the partner refuses the creation",
         "/create-account",
         HttpResponse::json(403, {{"message", "Too young"}}),
         {{QStringLiteral("Account creation error: Too young"), NotificationType::error}},
         false},
        {"the partner fails",
         "/create-account",
         HttpResponse::json(500, {{"error", "boom"}}),
         {},
         false},
        {"the partner refuses the connection",
         "/connect",
         HttpResponse::json(401, Json::object()),
         {{QStringLiteral("Cannot connect: Connection refused by partner: error 401."),
           NotificationType::error},
          {QStringLiteral("Account created"), NotificationType::success}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PartnerFixture fx;
        // One answer is replaced and the others keep their defaults. In the last case the creation
        // therefore succeeds and the account is kept although the connection is refused, so both
        // messages are shown.
        fx.answers[QString::fromLatin1(c.path)] = c.answer;
        QPointer<CreateConnectorAccountScreen> screen = fx.push(
            new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"),
                                             {declared(RequestableField::firstname, "First")}));
        fx.app.clickAt(screen->sendButton());
        // A closed screen leaves the QPointer null, so that is tested before isWorking().
        // Otherwise the attempt is over when a message is shown and the work has stopped.
        EXPECT_TRUE(
            waitUntil([&] { return !screen || (!fx.said().isEmpty() && !screen->isWorking()); }));
        QTest::qWait(50);
        fx.settle();
        if (c.said.isEmpty()) {
            ASSERT_EQ(fx.said().size(), 1);
            EXPECT_TRUE(
                fx.said().first().text.startsWith(QStringLiteral("Account creation error: ")))
                << fx.said().first().text.toStdString();
            // "Account creation error: " is 24 characters long, so a longer text means that a
            // reason follows the prefix.
            EXPECT_GT(fx.said().first().text.size(), 24);
        } else {
            EXPECT_EQ(fx.said(), c.said);
        }
        EXPECT_EQ(fx.accounts().size(), c.recorded ? 1 : 0);
        EXPECT_EQ(fx.app.navigator().current() == fx.vaultScreen, c.recorded);
        EXPECT_TRUE(fx.opened.urls.isEmpty());
        // After a failed creation the screen stays and its button works again, so the user can
        // retry.
        if (!c.recorded) {
            ASSERT_FALSE(screen.isNull());
            EXPECT_FALSE(screen->isWorking());
            EXPECT_TRUE(screen->sendButton()->isEnabled());
        }
    }
}

TEST(ConnectorCreation, ALockedOrReadOnlyVaultIsRefusedBeforeThePartnerIsAsked) {
    PartnerFixture fx;
    const QList<ButtonFieldDeclaration> fields{declared(RequestableField::firstname, "First")};
    // An account created at the partner but refused by the vault would be lost, so the lock has to
    // be noticed before a request leaves.
    fx.vault->lock();
    auto *screen = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"), fields));
    fx.app.clickAt(screen->sendButton());
    TRELVANE_TRY_COMPARE(fx.said(), (QList<Toast>{{QStringLiteral("Account creation error: This "
                                                                  "vault is locked."),
                                                   NotificationType::error}}));
    EXPECT_TRUE(fx.requests.isEmpty());
    EXPECT_EQ(fx.app.navigator().current(), screen);
    fx.app.navigator().pop();
    fx.forgetToasts();

    // A professional vault opened read-only for its migration.
    fx.app.addProfessionalVault(8, true);
    fx.app.app().setCurrentVault({true, 8});
    auto *readOnly = fx.push(
        new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"), fields));
    fx.app.clickAt(readOnly->sendButton());
    EXPECT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
    ASSERT_EQ(fx.toasts.all.size(), 1);
    EXPECT_EQ(fx.toasts.all.first().text,
              QStringLiteral("Account creation error: This action is not available in "
                             "compatibility mode. Please update your app on all your devices and "
                             "migrate your data."));
    EXPECT_TRUE(fx.requests.isEmpty());
    fx.app.navigator().pop();
    fx.app.app().setCurrentVault({false, fx.vault->description().index()});
}

// The vault locked while the partner creates the account: the partner's account is kept for the
// next press, which records it instead of creating a second one whose password nobody holds.
TEST(ConnectorCreation, ARecordingRefusedAfterThePartnerCreatedTheAccountIsRetriedWithIt) {
    PartnerFixture fx;
    // This longer path takes the creation away from the general /partner route. The handler logs
    // under the short path, so paths() reads the same as elsewhere, and locks the vault before it
    // answers: the partner then has the account while the vault refuses to record it.
    fx.server.addRoute(QStringLiteral("/partner/create-account"),
                       [&fx](const HttpRequest &request) {
                           HttpRequest logged = request;
                           logged.routePath = QStringLiteral("/create-account");
                           fx.requests.append(logged);
                           fx.vault->lock();
                           return HttpResponse::json(200, {{"userId", "u9"}});
                       });
    QPointer<CreateConnectorAccountScreen> screen =
        fx.push(new CreateConnectorAccountScreen(fx.app.app(), fx.partner(), QStringLiteral("b1"),
                                                 {declared(RequestableField::firstname, "First")}));
    fx.app.clickAt(screen->sendButton());
    TRELVANE_TRY_COMPARE(fx.said(), (QList<Toast>{{QStringLiteral("Account creation error: This "
                                                                  "vault is locked."),
                                                   NotificationType::error}}));
    ASSERT_FALSE(screen.isNull());
    // The message can come before the work flag is cleared; a press during that gap might be
    // ignored, which would break the second attempt.
    EXPECT_TRUE(waitUntil([&] { return !screen->isWorking(); }));
    EXPECT_EQ(fx.paths(), QStringList{QStringLiteral("/create-account")});
    const QString password =
        QString::fromStdString(parse(fx.requests.first().body)["password"].get<std::string>());

    await(fx.vault->authWithoutPassword());
    fx.forgetToasts();
    fx.app.clickAt(screen->sendButton());
    TRELVANE_TRY_COMPARE(
        fx.said(), (QList<Toast>{{QStringLiteral("Account created"), NotificationType::success}}));
    // requests wasn't cleared between the presses, so this list covers both: a single creation,
    // then the connection. A second creation would show as an extra entry.
    EXPECT_EQ(fx.paths(),
              (QStringList{QStringLiteral("/create-account"), QStringLiteral("/connect")}));
    fx.settle();
    ASSERT_EQ(fx.accounts().size(), 1);
    EXPECT_EQ(fx.accounts().first().password(), password);
}

// ---- edition

JsonObjectList sampleData() {
    // The two addresses are entries 1 and 3, with other kinds around them, so field 0 of the
    // edition screen stands for entry 1 and field 1 for entry 3. Mixing up the two numberings
    // would change the wrong entry.
    return {Json{{"type", "firstname"}, {"key", "First"}, {"value", "Ann"}},
            Json{{"type", "email"}, {"key", "Work"}, {"value", {{"address", "ann@work.org"}}}},
            Json{{"type", "newsletterConsent"}, {"key", "News"}, {"value", true}},
            Json{{"type", "email"}, {"key", "Home"}, {"value", {{"address", "ann@home.org"}}}}};
}

TEST(ConnectorEdition, ShowsTitleEmailFieldsAndNoteAndChecksThem) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    auto *screen = fx.push(new EditConnectorAccountScreen(fx.app.app(), account));
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Account edition"));
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(screen->titleField()->accessibleName(), QStringLiteral("Account title"));
    ASSERT_EQ(screen->emailEdits().size(), 2);
    EXPECT_EQ(screen->emailEdits()[0]->text(), QStringLiteral("ann@work.org"));
    EXPECT_EQ(screen->emailEdits()[0]->accessibleName(), QStringLiteral("Work"));
    EXPECT_EQ(screen->emailEdits()[1]->text(), QStringLiteral("ann@home.org"));
    EXPECT_TRUE(screen->noteField()->toPlainText().isEmpty());

    // Three faults at once, an empty title, an empty address and a malformed one, show that one
    // press marks them all instead of stopping at the first.
    fx.type(screen->titleField(), QString());
    fx.type(screen->emailEdits()[0], QString());
    fx.type(screen->emailEdits()[1], QStringLiteral("not an address"));
    fx.app.clickAt(screen->saveButton());
    QTest::qWait(50);
    EXPECT_EQ(screen->titleError()->text(), QStringLiteral("This field is required"));
    EXPECT_TRUE(screen->titleError()->isVisibleTo(screen));
    EXPECT_EQ(screen->emailErrors()[0]->text(), QStringLiteral("This field is required"));
    EXPECT_EQ(screen->emailErrors()[1]->text(), QStringLiteral("Invalid format"));
    EXPECT_TRUE(fx.requests.isEmpty());
    EXPECT_EQ(fx.app.navigator().current(), screen);

    // An account without e-mail entries: the title and the note only.
    auto *bare = fx.push(new EditConnectorAccountScreen(
        fx.app.app(), account.copyWith({.accountData = JsonObjectList{sampleData()[0]}})));
    EXPECT_TRUE(bare->emailEdits().isEmpty());
}

TEST(ConnectorEdition, ATitleAloneQueuesOneNameEditionAndNeverCallsThePartner) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    const QStringList before = fx.eventKinds();
    auto *screen = fx.push(new EditConnectorAccountScreen(fx.app.app(), account));
    fx.type(screen->titleField(), QStringLiteral("Partner"));
    screen->titleField()->setFocus();
    fx.app.pressKey(Qt::Key_Return);
    TRELVANE_TRY_COMPARE(
        fx.said(), (QList<Toast>{{QStringLiteral("Account edited"), NotificationType::success}}));
    // One event kind and no more: the unchanged data and note queue nothing.
    EXPECT_EQ(fx.eventKinds(), before + QStringList{QStringLiteral("editConnectorAccountName")});
    EXPECT_TRUE(fx.requests.isEmpty());
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
}

TEST(ConnectorEdition, AChangedAddressGoesToThePartnerFirstThenOneDataEditionKeepsTheRest) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), QStringLiteral("old"));
    const QStringList before = fx.eventKinds();
    auto *screen = fx.push(new EditConnectorAccountScreen(fx.app.app(), account));
    EXPECT_EQ(screen->noteField()->toPlainText(), QStringLiteral("old"));
    fx.type(screen->emailEdits()[1], QStringLiteral("ann@new.org"));
    fx.type(screen->titleField(), QStringLiteral("Partner"));
    fx.type(screen->noteField(), QString());
    fx.app.clickAt(screen->saveButton());
    TRELVANE_TRY_COMPARE(
        fx.said(), (QList<Toast>{{QStringLiteral("Account edited"), NotificationType::success}}));
    ASSERT_EQ(fx.paths(), QStringList{QStringLiteral("/update-data")});
    // The partner receives every address entry, the unchanged one included, but not the first name
    // or the consent.
    EXPECT_EQ(parse(fx.requests.first().body).dump(),
              R"({"userId":"u9","password":"pw-1","data":[)"
              R"({"type":"email","key":"Work","value":{"address":"ann@work.org"}},)"
              R"({"type":"email","key":"Home","value":{"address":"ann@new.org"}}]})");
    const QStringList edits{QStringLiteral("editConnectorAccountName"),
                            QStringLiteral("editConnectorAccountData"),
                            QStringLiteral("editConnectorAccountNote")};
    EXPECT_EQ(fx.eventKinds(), before + edits);
    const QList<TrelvaneEvent> events = fx.vault->_allVaultEvents();
    // The kinds were just checked to end in name, data, note, so the data event is the last but
    // one.
    const auto *data = events[events.size() - 2].as<ConnectorAccountDataEditionEvent>();
    ASSERT_NE(data, nullptr);
    // Unlike the partner's request, the vault event carries the whole list: entry 3 has the new
    // address and the other three are as before.
    JsonObjectList expected = sampleData();
    expected[3]["value"] = Json{{"address", "ann@new.org"}};
    EXPECT_EQ(data->accountData(), expected);
    const auto *note = events.last().as<ConnectorAccountNoteEditionEvent>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->note(), OptionalText(QString())) << "a cleared note is an empty text";
}

TEST(ConnectorEdition, NothingChangedClosesQuietlyAndAnAbsentNoteEqualsAnEmptyField) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    const QStringList before = fx.eventKinds();
    auto *screen = fx.push(new EditConnectorAccountScreen(fx.app.app(), account));
    // The account has no note and the field shows an empty text. Taking these as different would
    // queue a note edition on an untouched screen.
    fx.app.clickAt(screen->saveButton());
    EXPECT_TRUE(waitUntil([&] { return fx.app.navigator().current() == fx.vaultScreen; }));
    QTest::qWait(50);
    EXPECT_TRUE(fx.said().isEmpty());
    EXPECT_TRUE(fx.requests.isEmpty());
    EXPECT_EQ(fx.eventKinds(), before);
}

TEST(ConnectorEdition, APartnerRefusalOrALockedVaultQueuesNothing) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    const QStringList before = fx.eventKinds();
    // The status is 200, yet the message in the body makes the answer a refusal.
    fx.answers[QStringLiteral("/update-data")] = HttpResponse::json(200, {{"message", "Locked"}});
    auto *screen = fx.push(new EditConnectorAccountScreen(fx.app.app(), account));
    fx.type(screen->emailEdits()[0], QStringLiteral("ann@other.org"));
    fx.app.clickAt(screen->saveButton());
    TRELVANE_TRY_COMPARE(fx.said(), (QList<Toast>{{QStringLiteral("Data update error: Locked"),
                                                   NotificationType::error}}));
    // The vault is written after the partner agrees, so a refusal leaves no event behind and the
    // screen stays open with the typed address.
    EXPECT_EQ(fx.eventKinds(), before);
    EXPECT_EQ(fx.app.navigator().current(), screen);
    EXPECT_FALSE(screen->isSaving());
    fx.forgetToasts();
    // Emptied so that the check below concerns the next press alone. The field still holds the
    // changed address, so that press would call the partner if the lock weren't looked at first.
    fx.requests.clear();

    // Locked: the partner is not told about an address the vault cannot keep.
    fx.vault->lock();
    fx.app.clickAt(screen->saveButton());
    TRELVANE_TRY_COMPARE(fx.said(), (QList<Toast>{{QStringLiteral("This vault is locked."),
                                                   NotificationType::error}}));
    EXPECT_TRUE(fx.requests.isEmpty());
}

// ---- tile and menu

TEST(ConnectorTile, ConnectOpensTheRedirectionWithOnlyUserIdAndToken) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    // The address has a query and a fragment: a=1 and b=2 give way to the two new parameters,
    // while #top is kept.
    fx.answers[QStringLiteral("/connect")] = HttpResponse::json(
        200, {{"connectionToken", "tok"}, {"redirectionUri", "https://p.example/in?a=1&b=2#top"}});
    // Built on the stack after fx, so it is destroyed while the app it refers to still exists.
    ConnectorAccountTile tile(fx.app.app(), account);
    tile.resize(300, 80);
    tile.show();
    EXPECT_EQ(tile.urlText()->fullText(), fx.partner());
    EXPECT_EQ(tile.connectButton()->toolTip(), QStringLiteral("Connect"));
    EXPECT_EQ(tile.connectButton()->accessibleName(), QStringLiteral("Connect"));
    QTest::mouseClick(tile.connectButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return fx.opened.urls.size() == 1; }));
    EXPECT_EQ(fx.opened.urls.first().toString(QUrl::FullyEncoded),
              QStringLiteral("https://p.example/in?userId=u9&connectionToken=tok#top"));
    // No partner link started this connection, so buttonId is null, where the creation screen
    // sends b1.
    EXPECT_EQ(parse(fx.requests.last().body).dump(),
              R"({"userId":"u9","password":"pw-1","buttonId":null})");

    // The card's tap connects too; a refusal is told.
    fx.answers[QStringLiteral("/connect")] = HttpResponse::json(403, Json::object());
    QTest::mouseClick(tile.card()->area(), Qt::LeftButton);
    TRELVANE_TRY_COMPARE(fx.said(), (QList<Toast>{{QStringLiteral("Cannot connect: Connection "
                                                                  "refused by partner: error 403."),
                                                   NotificationType::error}}));
    // Still the one page of the first connection: the refusal opened nothing.
    EXPECT_EQ(fx.opened.urls.size(), 1);
}

TEST(ConnectorTile, TheMenuEditsAConnectorAccount) {
    PartnerFixture fx;
    const ConnectorAccountState account = fx.addAccount(sampleData(), std::nullopt);
    const CredentialElement item = account;
    EXPECT_TRUE(CredentialActionMenu::offers(item));
    onEditPressed(fx.app.app(), item);
    // The cast gives null for a screen of another type, so the ASSERT also checks which editor was
    // opened.
    auto *edition = qobject_cast<EditConnectorAccountScreen *>(fx.app.navigator().current());
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->titleField()->text(), account.name());
}

} // namespace
} // namespace trelvane::app::connector_ui_test
