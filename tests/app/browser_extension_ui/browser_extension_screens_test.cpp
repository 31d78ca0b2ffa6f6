// The browser-extension screens over the real engine and its loopback server: the list follows the
// server's state (pairings made in process with the code the set-up page shows, as the extension
// would send it), revocation, the port bar; the set-up page's code, leaving and completing.
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "tests/app/browser_extension_ui/opened_addresses.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <sodium.h>

namespace trelvane::app::browser_extension_screens_test {
namespace {

using test_support::waitUntil;

// Listening on port 0 lets the system choose an unused port. The probe closes when it goes out of
// scope, which frees that port for the server to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The window over an engine whose loopback server listens on one port: a free one, or one that
// `occupier` already holds (then no port is bound).
struct ExtensionApp : test_support::HostedApp {
    // Prepares the core, then starts the engine with the extension server as one of its options,
    // and finally waits for the server to settle. With a free port the wait ends as soon as the
    // port is bound; with a taken one no port ever appears, so the wait runs out after its shorter
    // limit. The result is not checked here, so tests that depend on the port assert it
    // themselves.
    explicit ExtensionApp(bool portTaken = false) {
        core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        TrelvaneSocketServer::Options serverOptions;
        if (portTaken) {
            // `occupier` is a member, so it keeps holding the port for the fixture's whole life
            // and the server cannot obtain it later.
            occupier.listen(QHostAddress::LocalHost, 0);
            serverOptions.firstPort = occupier.serverPort();
        } else {
            serverOptions.firstPort = freePort();
        }
        // With a single port to try, the server has no neighbour to fall back on, which is what
        // makes the taken port lead to no port at all.
        serverOptions.portCount = 1;
        TrelvaneCore::Options options;
        // A loopback address, so synchronisation requests stay on this machine.
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        options.browserExtensionServer = browserExtensionServerFactory(serverOptions);
        testing::await(TrelvaneCore::initialize(core, options));
        // The server starts without being awaited: bound, or given up on its one port.
        waitUntil([this] { return server().value().usedPort.has_value(); }, portTaken ? 300 : 5000);
        app().setToastSink(&toasts);
    }

    AppContext &app() { return window->app(); }
    TrelvaneSocketServer &server() { return *TrelvaneCoreBrowserExtension::socketServer(core); }

    std::int64_t addVault(const QString &name) {
        return testing::await(TrelvaneCore::instance(core).vaultList().createPersoVault(name))
            .index();
    }

    // What the extension sends with the code it was shown; whether the pairing took it.
    bool verify(const QString &authorizationId, const QString &key, const QString &code) {
        // The request is built in two layers. The inner body, with the code, is encrypted under
        // the pairing key; the outer frame carries the authorization id in the clear next to the
        // sealed text.
        Json body = Json::object();
        body["request"] = "verifySetupCode";
        body["code"] = code.toStdString();
        // The key travels as base64 text and is decoded to its raw bytes for the encryption.
        const QString sealed = testing::await(TrelvaneCryptographyV1::encryptToStringWithKey(
            core, QString::fromStdString(body.dump()), QByteArray::fromBase64(key.toLatin1())));
        Json frame = Json::object();
        frame["authorizationId"] = authorizationId.toStdString();
        frame["encryptedRequest"] = sealed.toStdString();
        // Incremented before use, so the first frame of a fixture has id 1 and no two frames share
        // one.
        frame["requestId"] = ++requestId;
        // Hands the frame straight to the server's handler, with null as its first argument, so no
        // WebSocket connection has to be opened for a pairing.
        testing::await(
            server()._secureProtocolWrapper(nullptr, QString::fromStdString(frame.dump())));
        // A proven pairing joins the state on the loop's next turn.
        return waitUntil([&] { return isPaired(authorizationId); }, 300);
    }

    // Looks the id up in the server's published state. It says nothing of a set-up still waiting
    // for its code; hasPendingSetup() is asked for that.
    bool isPaired(const QString &authorizationId) {
        for (const AuthorizedSocketClient &client : server().value().authorizedSocketClients) {
            if (client.authorizationId == authorizationId) {
                return true;
            }
        }
        return false;
    }

    // Pairs an extension through the engine as the set-up page and the extension would.
    void pair(const QString &authorizationId, const QString &name, std::int64_t vaultIndex) {
        // A fresh key for each pairing. The code has to be generated before it can be verified,
        // and the same id and key must be used in both calls. The vault index is passed on as it
        // is, so a test may name a vault that does not exist.
        const QString key = newKey();
        const BrowserSetup setup = TrelvaneCoreBrowserExtension::generateBrowserSetupCode(
            core, name, authorizationId, key, vaultIndex);
        EXPECT_TRUE(verify(authorizationId, key, setup.code));
    }

    // 64 random bytes as base64, which gives 88 characters: 22 groups of four, the last one
    // padded. It is static so that a key can be made without an ExtensionApp, as the test without
    // a channel does.
    static QString newKey() {
        QByteArray key(64, '\0');
        randombytes_buf(key.data(), static_cast<std::size_t>(key.size()));
        return QString::fromLatin1(key.toBase64());
    }

    // Null both when no layer is open and when the top layer has no such button. Tests poll it, so
    // one condition covers the dialog appearing and being the expected one.
    QPushButton *dialogButton(const char *name) {
        Layer *top = layers().top();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

    QTcpServer occupier;
    int requestId = 0;
    // Index of the vault shared by the set-up pages of one fixture; -1 until the first SetupPage
    // adds it.
    std::int64_t family = -1;
    testing::RecordingToastSink toasts;
};

// The texts of one role, in row order, so a comparison checks the order of the browsers as well as
// their names.
QStringList rowTexts(QListView *list, int role) {
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        texts << list->model()->index(row, 0).data(role).toString();
    }
    return texts;
}

// ---- the list ---------------------------------------------------------------------------------

TEST(BrowserExtensionList, FollowsTheServerStateWithVaultNamesAndThePort) {
    ExtensionApp fixture;
    // The port is dereferenced further down, so the test stops here if the server did not bind
    // one.
    ASSERT_TRUE(waitUntil([&] { return fixture.server().value().usedPort.has_value(); }));
    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    auto *empty = screen->findChild<QLabel *>(QStringLiteral("noAuthorizedBrowsers"));
    auto *port = screen->findChild<QLabel *>(QStringLiteral("browserExtensionPort"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No authorized browsers yet.");
    EXPECT_FALSE(screen->list()->isVisible());
    EXPECT_TRUE(port->isVisible());
    EXPECT_EQ(port->text(), QStringLiteral("Trelvane uses port %1 to communicate with browser "
                                           "extensions")
                                .arg(*fixture.server().value().usedPort));

    // Both pairings are made after the screen was pushed. What the list shows below can therefore
    // only come from following the server's state, not from reading it once at construction.
    const std::int64_t family = fixture.addVault(QStringLiteral("Family"));
    fixture.pair(QStringLiteral("ext-1"), QStringLiteral("Firefox"), family);
    // Approved by a vault that no longer exists.
    fixture.pair(QStringLiteral("ext-2"), QStringLiteral("Chromium"), 4242);

    // No wait is needed here: pair() returns once the server's state holds the new client, and the
    // screen is expected to have followed by then.
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(screen->list()->isVisible());
    EXPECT_EQ(rowTexts(screen->list(), Qt::DisplayRole), QStringList({"Firefox", "Chromium"}));
    // The second row was paired with index 4242, which matches no vault, so its name appears as an
    // empty pair of quotes and the row is still listed.
    EXPECT_EQ(rowTexts(screen->list(), AuthorizedBrowserDelegate::kSubtitleRole),
              QStringList({"Added a moment ago with vault \"Family\"",
                           "Added a moment ago with vault \"\""}));

    // The rows are read by their names through the accessibility tree.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(screen->list());
    ASSERT_NE(view, nullptr);
    QStringList names;
    for (int i = 0; i < view->childCount(); ++i) {
        names << view->child(i)->text(QAccessible::Name);
    }
    // The check is for containment because the view may have accessible children other than the
    // rows. On failure the names found are printed.
    EXPECT_TRUE(names.contains("Firefox")) << names.join('|').toStdString();
    EXPECT_TRUE(names.contains("Chromium"));
}

TEST(BrowserExtensionList, WithoutPortNoBar) {
    ExtensionApp fixture(true);
    // Gives the server further time in which it could still bind a port, before the assertion
    // fixes the starting point of the test: there is none.
    QTest::qWait(200);
    ASSERT_FALSE(fixture.server().value().usedPort.has_value());
    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    // The bar as a whole is hidden, not just its label, while the empty-list message stays as it
    // is with a port.
    EXPECT_FALSE(
        screen->findChild<QWidget *>(QStringLiteral("browserExtensionPortBar"))->isVisible());
    EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("noAuthorizedBrowsers"))->isVisible());
}

TEST(BrowserExtensionList, RevokeAfterConfirmationByClickOrDeleteKey) {
    ExtensionApp fixture;
    const std::int64_t family = fixture.addVault(QStringLiteral("Family"));
    fixture.pair(QStringLiteral("ext-1"), QStringLiteral("Firefox"), family);
    fixture.pair(QStringLiteral("ext-2"), QStringLiteral("Chromium"), family);
    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    QListView *list = screen->list();

    // Click on the first row's revoke button, then cancel: nothing changes.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // The click is sent to the viewport at the place the delegate reserves for the button in that
    // row, using the same function as the delegate's other users, so the test follows a change of
    // layout.
    const QPoint button = AuthorizedBrowserDelegate::revokeButtonRect(first).center();
    fixture.clickAt(list->viewport(), button);
    ASSERT_TRUE(waitUntil([&] { return fixture.dialogButton("deletionConfirm") != nullptr; }));
    fixture.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() == nullptr; }));
    EXPECT_TRUE(fixture.isPaired("ext-1"));

    // Delete on the current row asks the same; confirming revokes it.
    list->setFocus();
    // Row 1 is Chromium, paired second as ext-2. Choosing the second row shows that the key acts
    // on the current row and not simply on the first.
    list->setCurrentIndex(list->model()->index(1, 0));
    fixture.pressKey(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() != nullptr; }));
    // The question and its explanation are looked for among all labels of the dialog, so their
    // order and nesting do not matter.
    QStringList texts;
    for (QLabel *label : fixture.layers().top()->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Revoke this browser?")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("This browser will no longer be allowed to access your vaults."));
    ASSERT_NE(fixture.dialogButton("deletionConfirm"), nullptr);
    fixture.clickAt(fixture.dialogButton("deletionConfirm"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.isPaired("ext-2"); }));
    // The toast is awaited separately from the state, as the client may leave the server's list
    // before the message is shown.
    ASSERT_TRUE(waitUntil([&] { return !fixture.toasts.all.isEmpty(); }));
    EXPECT_EQ(fixture.toasts.all.last(),
              (testing::RecordingToastSink::Toast{"Browser revoked", NotificationType::success}));
    EXPECT_EQ(rowTexts(list, Qt::DisplayRole), QStringList({"Firefox"}));
    EXPECT_TRUE(fixture.isPaired("ext-1"));
}

// The current row carries a real revoke button, named and described by its browser: reached by
// Tab, pressed by Space or by its accessible action.
TEST(BrowserExtensionList, TheCurrentRowsRevokeButtonIsAFocusableNamedButton) {
    ExtensionApp fixture;
    const std::int64_t family = fixture.addVault(QStringLiteral("Family"));
    fixture.pair(QStringLiteral("ext-1"), QStringLiteral("Firefox"), family);
    fixture.pair(QStringLiteral("ext-2"), QStringLiteral("Chromium"), family);
    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    QListView *list = screen->list();
    auto *revoke = screen->findChild<QPushButton *>(QStringLiteral("revokeBrowserButton"));
    ASSERT_NE(revoke, nullptr);
    ASSERT_TRUE(waitUntil([&] { return revoke->isVisible(); }));
    // No row has been selected by the test yet, so the button must start out on the first row.
    // After the move to row 1 below, the same button object has to describe Chromium instead.
    EXPECT_EQ(revoke->accessibleDescription(), QStringLiteral("Firefox"));

    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    fixture.pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), revoke);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(revoke);
    ASSERT_TRUE(button && button->actionInterface());
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Revoke this browser"));
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Chromium"));
    // The two rectangles live in different coordinate systems: the button's geometry is relative
    // to its parent, the delegate's rectangle to the viewport. The centre is mapped to the parent
    // before the comparison, which proves that the real button lies over the place the row
    // reserves for it.
    EXPECT_TRUE(revoke->geometry().contains(list->viewport()->mapTo(
        revoke->parentWidget(),
        AuthorizedBrowserDelegate::revokeButtonRect(list->visualRect(list->model()->index(1, 0)))
            .center())));
    // Presses the button as assistive technology would, with no mouse or key event. It must lead
    // to the same confirmation and not revoke directly.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return fixture.dialogButton("deletionConfirm") != nullptr; }));
    fixture.clickAt(fixture.dialogButton("deletionConfirm"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.isPaired("ext-2"); }));
    EXPECT_TRUE(fixture.isPaired("ext-1"));
}

TEST(BrowserExtensionList, RevocationFailureShowsTheError) {
    ExtensionApp fixture;
    // No vault is added in this test; the index is only recorded with the pairing.
    fixture.pair(QStringLiteral("ext-1"), QStringLiteral("Firefox"), 1);
    // The settings file cannot be written any more: a folder stands in its place. The pairing's
    // own write ends a few turns after it is proven.
    QString settings;
    // Waits for the settings file to appear anywhere below the fixture's folder and keeps its
    // path, which is needed to put a folder in its place.
    ASSERT_TRUE(waitUntil([&] {
        QDirIterator files(fixture.dir.path(), {"*settings.json"}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (files.hasNext()) {
            settings = files.next();
        }
        return !settings.isEmpty();
    }));
    // Lets pending writes finish first. One arriving after the removal would put the file back or
    // run into the folder before the revocation is tried.
    testing::drainEngineWork();
    ASSERT_TRUE(QFile::remove(settings));
    // Creating a child makes a folder with the settings file's own name, and one that is not
    // empty, so it cannot be removed like an empty folder to make way for a new file.
    ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/blocked")));

    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    QListView *list = screen->list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    fixture.pressKey(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() != nullptr; }));
    ASSERT_NE(fixture.dialogButton("deletionConfirm"), nullptr);
    fixture.clickAt(fixture.dialogButton("deletionConfirm"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.toasts.all.isEmpty(); }));
    EXPECT_EQ(fixture.toasts.all.last().type, NotificationType::error);
    // Only the fixed beginning is compared, since the rest carries the text of the underlying
    // error.
    EXPECT_TRUE(fixture.toasts.all.last().text.startsWith("Browser revocation error: "))
        << fixture.toasts.all.last().text.toStdString();
}

TEST(BrowserExtensionList, DownloadPageInTheInterfaceLanguage) {
    ExtensionApp fixture;
    // Has to exist before the click, as the address opened by the button is read from its `urls`.
    OpenedAddresses browser;
    auto *screen = new BrowserExtensionListScreen(fixture.app());
    fixture.navigator().push(screen);
    auto *download = screen->findChild<QPushButton *>(QStringLiteral("browserExtensionDownload"));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->accessibleName(), "Go to the extensions download page");
    fixture.clickAt(download);
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls.first(), QUrl("https://www.trelvane.app/en/download/"));
}

// ---- the set-up page --------------------------------------------------------------------------

struct SetupPage {
    // Pushes a set-up page with a new key for the given id. The first page of a fixture also adds
    // the vault; later ones find `family` set and reuse it. Passing the id of an earlier page
    // makes a second pairing for the same extension, with a different key.
    explicit SetupPage(ExtensionApp &fixture, const QString &id = QStringLiteral("ext-new"))
        : fixture(fixture), id(id), key(ExtensionApp::newKey()) {
        if (fixture.family < 0) {
            fixture.family = fixture.addVault(QStringLiteral("Family"));
        }
        screen = new BrowserSetupScreen(fixture.app(), QStringLiteral("Firefox"), id, key,
                                        fixture.family);
        fixture.navigator().push(screen);
        code = screen->findChild<QLabel *>(QStringLiteral("browserSetupCode"));
    }
    ExtensionApp &fixture;
    QString id;
    QString key;
    // A QPointer turns null when the page is deleted, and the tests use this to tell that the page
    // is really gone and not merely covered.
    QPointer<BrowserSetupScreen> screen;
    // A child of the page and deleted with it, without turning null. Tests that need the code
    // after the page is left copy its text beforehand.
    QLabel *code = nullptr;
};

TEST(BrowserSetup, ShowsTheCodeOnlyToThePerson) {
    ExtensionApp fixture;
    SetupPage page(fixture);
    ASSERT_NE(page.code, nullptr);
    // Exactly six digits and nothing else, so a code with leading zeros has to be shown with them.
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(page.code->text()).hasMatch());
    // With text interaction off the label can be neither selected nor copied from, and without a
    // context menu there is no copy entry either. The empty accessible description means the code
    // is not repeated there.
    EXPECT_EQ(page.code->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(page.code->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(page.code->accessibleDescription().isEmpty());
    // Showing the page is enough to open the pairing on the server; the person has nothing to
    // press first.
    EXPECT_TRUE(fixture.server().hasPendingSetup());
    for (const QString &text : {QStringLiteral("Type the following code in your browser extension "
                                               "to authorize it."),
                                QStringLiteral("For safety reason, this code cannot be copied to "
                                               "the clipboard. You have to type it by hand."),
                                QStringLiteral("Waiting for browser extension...")}) {
        bool found = false;
        for (QLabel *label : page.screen->findChildren<QLabel *>()) {
            found = found || label->text() == text;
        }
        EXPECT_TRUE(found) << text.toStdString();
    }
    // Nothing of the code reaches the error reports.
    for (const QString &line : fixture.reporter->reports + fixture.reporter->logs) {
        EXPECT_FALSE(line.contains(page.code->text()));
    }
}

TEST(BrowserSetup, StayKeepsTheCodeAndThePairingCompletes) {
    ExtensionApp fixture;
    SetupPage page(fixture);
    const QString code = page.code->text();
    // Escape must not leave the page at once but ask first. The cancel button then has to bring
    // back the same page with the same code, as a new code would make the one already being typed
    // useless.
    fixture.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fixture.dialogButton("confirmationCancel") != nullptr; }));
    EXPECT_EQ(fixture.dialogButton("confirmationCancel")->text(), "STAY ON PAGE");
    EXPECT_EQ(fixture.dialogButton("confirmationConfirm")->text(), "LEAVE PAGE");
    fixture.clickAt(fixture.dialogButton("confirmationCancel"));
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() == nullptr; }));
    EXPECT_EQ(fixture.navigator().current(), page.screen.data());
    EXPECT_EQ(page.code->text(), code);

    // Dismissing the dialog keeps the page too.
    fixture.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() != nullptr; }));
    fixture.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fixture.layers().top() == nullptr; }));
    EXPECT_EQ(fixture.navigator().current(), page.screen.data());

    // The extension proves the code: the list replaces the page, with the toast.
    EXPECT_TRUE(fixture.verify(page.id, page.key, code));
    // Completion is driven by the server's state alone: nothing is pressed on the page between the
    // proof and the list appearing.
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<BrowserExtensionListScreen *>(fixture.navigator().current()); }));
    // The replaced page is deleted somewhat later than the list appears, so this is waited for.
    EXPECT_TRUE(waitUntil([&] { return page.screen.isNull(); }));
    // The home page and the list. Three pages would mean that the list was pushed on top of the
    // set-up page, and going back would return to a finished pairing.
    EXPECT_EQ(fixture.navigator().pages().size(), 2);
    auto *list = qobject_cast<BrowserExtensionListScreen *>(fixture.navigator().current());
    EXPECT_EQ(rowTexts(list->list(), Qt::DisplayRole), QStringList({"Firefox"}));
    EXPECT_EQ(fixture.toasts.all.last(),
              (testing::RecordingToastSink::Toast{"Browser successfully authorized",
                                                  NotificationType::success}));
}

TEST(BrowserSetup, LeavingCancelsThePairing) {
    ExtensionApp fixture;
    SetupPage page(fixture);
    // Copied now, as the label is deleted together with the page and the code is still needed for
    // the late attempt.
    const QString code = page.code->text();
    fixture.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fixture.dialogButton("confirmationConfirm") != nullptr; }));
    QStringList texts;
    for (QLabel *label : fixture.layers().top()->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("If you leave this page, the browser setup will be cancelled."));
    fixture.clickAt(fixture.dialogButton("confirmationConfirm"));
    ASSERT_TRUE(waitUntil([&] { return page.screen.isNull(); }));
    EXPECT_EQ(fixture.navigator().current(), fixture.home);
    // Confirming has to withdraw the set-up on the server as well as remove the page. The dialog's
    // own text promises this.
    EXPECT_FALSE(fixture.server().hasPendingSetup());
    // A code typed afterwards is refused.
    EXPECT_FALSE(fixture.verify(page.id, page.key, code));
    // Neither the cancellation nor the refused code is reported to the person. verify() has
    // already waited out its limit, so a late toast would have had time to appear.
    EXPECT_TRUE(fixture.toasts.all.isEmpty());
}

TEST(BrowserSetup, APageRemovedByTheProgramNeitherAsksNorActsLater) {
    ExtensionApp fixture;
    SetupPage page(fixture);
    const QString code = page.code->text();
    // As the vault chooser does when a new link arrives.
    fixture.navigator().popToRoot();
    // Time for a leave question to open, if one were wrongly asked; only then does the empty layer
    // stack mean something.
    QTest::qWait(20);
    EXPECT_EQ(fixture.layers().top(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page.screen.isNull(); }));
    // The pairing is still pending: the extension completes it, nobody pushes or toasts.
    EXPECT_TRUE(fixture.verify(page.id, page.key, code));
    // The pairing has just succeeded with no page left to react. The pause lets a leftover
    // connection act, and the next two checks show that none pushes the list or shows the toast.
    QTest::qWait(50);
    EXPECT_EQ(fixture.navigator().current(), fixture.home);
    EXPECT_TRUE(fixture.toasts.all.isEmpty());
}

TEST(BrowserSetup, ASecondPairingForTheSameExtensionReplacesTheFirst) {
    ExtensionApp fixture;
    SetupPage first(fixture);
    const QString oldCode = first.code->text();
    // Removes the first page without the leave question, so its pairing is still pending when the
    // second one starts.
    fixture.navigator().popToRoot();
    SetupPage second(fixture, first.id);
    const QString newCode = second.code->text();
    // Two codes of six digits can coincide by chance, about once in a million. The old code would
    // then be the valid new one, so the refusal is checked only when they differ.
    if (oldCode != newCode) {
        // Sealed with the second page's key on purpose: the key is then right and only the code is
        // old, so the refusal is about the code itself.
        EXPECT_FALSE(fixture.verify(first.id, second.key, oldCode));
    }
    EXPECT_TRUE(fixture.verify(second.id, second.key, newCode));
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<BrowserExtensionListScreen *>(fixture.navigator().current()); }));
}

TEST(BrowserSetup, WithoutChannelTheErrorIsShownAndThePageCanBeLeft) {
    // A bare harness in place of ExtensionApp, so this test passes no extension server to the
    // engine.
    testing::AppHarness harness;
    testing::RecordingToastSink toasts;
    harness.window->app().setToastSink(&toasts);
    QPointer<BrowserSetupScreen> screen =
        new BrowserSetupScreen(harness.window->app(), QStringLiteral("Firefox"),
                               QStringLiteral("ext"), ExtensionApp::newKey(), 1);
    harness.navigator().push(screen);
    // Checked without any wait: the error has to be shown by the time the push returns.
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all.first().type, NotificationType::error);
    harness.pressKey(Qt::Key_Escape);
    Layer *top = nullptr;
    // The assignment inside the condition keeps the layer that ended the wait, so the button is
    // looked up in that same layer.
    ASSERT_TRUE(waitUntil([&] { return (top = harness.layers().top()) != nullptr; }));
    harness.clickAt(top->findChild<QPushButton *>(QStringLiteral("confirmationConfirm")));
    // Leaving works through the same question as on a working page, even though there is no
    // pairing to cancel.
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(harness.navigator().current(), harness.home);
}

} // namespace
} // namespace trelvane::app::browser_extension_screens_test
