// The expanded internet account over the real engine: which cards show for which account, the
// password card's mask, copies and history button, the cards following a changed account, the
// note dialog, opening web addresses, and restoring a former password.
#include "app/features/internet_account/internet_account_tile_content.h"
#include "app/features/internet_account/password_history.h"
#include "app/features/internet_account/totp_card.h"
#include "app/features/items/note_card.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "linux/trelvane_core_windows.h"
#include "testing/app/recording_toast_sink.h"
#include "tests/app/items_ui/account_link_recorder.h"
#include "tests/app/vault/vault_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace trelvane::app::tile_content_test {
namespace {

using test_support::waitUntil;
using testing::await;
using Toast = testing::RecordingToastSink::Toast;
using vault_test::EngineApp;

// The parts of an account a test sets; the rest is a fixed name and place.
struct Shape {
    // The empty braces let a case name only the fields it cares about. Designated initializers
    // must follow the order of these declarations, so moving a field breaks the cases that use it.
    QStringList urls{};
    QString login{};
    QString password{};
    // Absent and empty are different values here; one case below passes an empty note to check
    // that it gets no card either.
    OptionalText note{};
    OptionalTotp totp{};
    // Left empty for a password that has not been rated yet.
    std::optional<Strength> strength{};
};

// The id, name and parent are the same on every call, so two results passed to one tile look like
// the same account before and after a change.
InternetAccountState account(const Shape &shape) {
    return InternetAccountState({.id = QStringLiteral("acc"),
                                 .parentID = QStringLiteral("0_0"),
                                 .name = QStringLiteral("Bank"),
                                 .urls = shape.urls,
                                 .login = shape.login,
                                 .password = shape.password,
                                 .note = shape.note,
                                 .totp = shape.totp,
                                 .strength = shape.strength,
                                 .isOneElementSharedVault = false});
}

// The host's web requests, with a HEAD answer of its own: "basic.example" asks for HTTP Basic
// authentication, every other server does not.
class ProbingPlatform : public host::TrelvaneCoreWindows {
  public:
    using TrelvaneCoreWindows::TrelvaneCoreWindows;

    // Only HEAD requests are answered here, without touching the network. The others go on to the
    // real platform, so the engine's own requests behave as usual.
    QCoro::Task<ChannelValue> sendNativeRequest(NativeRequest request) override {
        if (request.method != QLatin1String("HEAD")) {
            co_return co_await TrelvaneCoreWindows::sendNativeRequest(std::move(request));
        }
        // Noted before the wait, so a test that expects no probe can rely on this list being
        // empty.
        probedHosts.append(request.host);
        // The request leaves before the overlay shows: look at it once the request is under way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // Copies the message while the request is still running; the overlay is gone by the time
        // the test could look at it.
        if (loading && loading->isLoading()) {
            overlayMessage = loading->message();
        }
        ChannelValue headers = emptyChannelMap();
        // Every host answers 401, so the header alone tells a server wanting Basic authentication
        // from the others. The status code by itself must not be enough to decide.
        if (request.host == QLatin1String("basic.example")) {
            headers["WWW-Authenticate"] = channelText(QStringLiteral("Basic realm=\"files\""));
        }
        ChannelValue answer = emptyChannelMap();
        answer["success"] = true;
        answer["responseStatusCode"] = 401;
        answer["responseHeaders"] = headers;
        co_return answer;
    }

    // Not owned. The test sets it after construction; while it is null the overlay is not looked
    // at.
    LoadingNotifier *loading = nullptr;
    QStringList probedHosts;
    // Stays empty unless a probe found the overlay showing, which keeps "no overlay" apart from an
    // overlay with an empty message.
    std::optional<QString> overlayMessage;
};

struct TileFixture {
    // Toasts are recorded in this fixture instead of being shown, so tests can wait on toasts.all
    // and compare text and type.
    TileFixture() { app.app().setToastSink(&toasts); }

    // The home widget owns the returned tile. Tests that show several in turn delete each one
    // themselves, so that only one is laid out at a time. Events run before returning so that the
    // cards have their place and can be clicked.
    InternetAccountTileContent *show(const InternetAccountState &shown) {
        auto *content = new InternetAccountTileContent(app.app(), shown);
        app.home->layout()->addWidget(content);
        content->show();
        QCoreApplication::processEvents();
        return content;
    }
    // The synchronisation a change starts fails at once (no server): let it end.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
        }));
        // The state can leave syncing before everything that reacts to it has run; this short wait
        // lets that queued work finish.
        QTest::qWait(20);
    }

    // A personal vault, current, whose one account had "first-pass", then "second-pass".
    std::shared_ptr<PersoVaultOrchestrator> accountWithTwoPasswords() {
        auto vault = app.addPersonalVault(QStringLiteral("Family"));
        // The three steps are ordered: create, let the synchronisation that follows end, then
        // edit. The log then holds one creation and one password edit, which the restore test
        // counts on.
        await(vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Bank"), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("first-pass"), std::nullopt, QStringList()));
        settle();
        // The engine gives the account its id, so it has to be read back from the unlocked vault.
        const QString id = vault->value().unlocked()->internetAccounts().at(0).id();
        await(vault->editInternetAccountPassword(id, QStringLiteral("second-pass")));
        // The vault's state is rebuilt by a synchronisation, so after this one the account read
        // from it carries "second-pass".
        await(vault->launchFullSynchro());
        // The tile acts on the current vault, so this must be done before a test shows one.
        app.app().setCurrentVault({false, vault->description().index()});
        return vault;
    }

    EngineApp app;
    testing::RecordingToastSink toasts;
};

// The one-time code card is known by its type and the others by their object name, so renaming a
// card's object changes what kinds() reports.
QString kindOf(QWidget *card) {
    if (qobject_cast<TotpCard *>(card)) {
        return QStringLiteral("totp");
    }
    return card->objectName();
}

// Compares two views of the tile: the list returned by cards() and the widgets really in the
// layout. A card added to one but not the other, or at another position, fails here in every test
// that calls it.
QStringList kinds(InternetAccountTileContent *content) {
    QStringList names;
    for (QWidget *card : content->cards()) {
        names.append(kindOf(card));
    }
    // The layout shows them in the same order.
    QStringList laidOut;
    for (int i = 0; i < content->layout()->count(); ++i) {
        // Layout items that hold no widget, such as spacing, are passed over.
        if (QWidget *widget = content->layout()->itemAt(i)->widget()) {
            laidOut.append(kindOf(widget));
        }
    }
    EXPECT_EQ(laidOut, names);
    return names;
}

TEST(AccountTile, ShowsOneCardPerPieceOfTheAccountInOrder) {
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    const struct Case {
        const char *what;
        Shape fields;
        QStringList cards;
    } cases[] = {
        {"a name and one address",
         {.urls = {QStringLiteral("https://bank.example")}},
         {QStringLiteral("linkButton")}},
        {"an empty address entry and an empty note",
         {.urls = {QString(), QStringLiteral("https://bank.example")}, .note = QString()},
         {QStringLiteral("linkButton")}},
        {"nothing at all", {}, {}},
        {"everything",
         {.urls = {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")},
          .login = QStringLiteral("ann"),
          .password = QStringLiteral("pw"),
          .note = QStringLiteral("pin 1234"),
          .totp = key,
          .strength = Strength::weak},
         {QStringLiteral("loginCard"), QStringLiteral("passwordCard"),
          QStringLiteral("passwordAdvice"), QStringLiteral("totp"), QStringLiteral("linkButton"),
          QStringLiteral("linkButton"), QStringLiteral("noteCard")}},
    };
    TileFixture fx;
    for (const Case &c : cases) {
        auto *content = fx.show(account(c.fields));
        EXPECT_EQ(kinds(content), c.cards) << c.what;
        // Takes the tile out of the home layout before the next case adds its own.
        delete content;
    }

    // A password without strength yet shows the unknown advice.
    auto *content = fx.show(account({.password = QStringLiteral("pw")}));
    // Checked first because the next line reads through this pointer.
    ASSERT_TRUE(content->passwordAdvice());
    EXPECT_EQ(content->passwordAdvice()->strength(), Strength::unknown);
}

TEST(AccountTile, FollowsTheAccountKeepingWhatEachCardShows) {
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    TileFixture fx;
    auto *content = fx.show(account({.urls = {QStringLiteral("https://a.example")},
                                     .login = QStringLiteral("ann"),
                                     .password = QStringLiteral("old-password"),
                                     .totp = key,
                                     .strength = Strength::weak}));
    // Kept from before the change: comparing these pointers afterwards tells a card that was
    // updated from one that was replaced by a lookalike.
    PasswordCard *password = content->passwordCard();
    TotpCard *totp = content->totpCard();
    // Revealing the password gives the card a state of its own, which a rebuilt card would lose.
    fx.app.clickAt(password->obscureButton());
    ASSERT_FALSE(password->isPasswordHidden());
    EXPECT_EQ(password->subtitle()->fullText(), "old-password");

    // One change of each sort: the login goes, the password and its strength change, and the
    // address and the key stay as they were.
    content->setAccount(account({.urls = {QStringLiteral("https://a.example")},
                                 .password = QStringLiteral("new-password"),
                                 .totp = key,
                                 .strength = Strength::strong}));
    // Runs waiting deferred deletions now, so that a card let go with deleteLater is out of the
    // layout when kinds() reads it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(content->passwordCard(), password) << "the same card";
    EXPECT_FALSE(password->isPasswordHidden()) << "still shown";
    EXPECT_EQ(password->subtitle()->fullText(), "new-password");
    EXPECT_EQ(content->totpCard(), totp) << "the same key keeps its card";
    EXPECT_EQ(content->passwordAdvice()->strength(), Strength::strong);
    EXPECT_EQ(kinds(content), (QStringList{"passwordCard", "passwordAdvice", "totp", "linkButton"}))
        << "the login card is gone";

    // A login and a note appear at their places; the key and the password go.
    content->setAccount(account({.urls = {QStringLiteral("https://a.example")},
                                 .login = QStringLiteral("bob"),
                                 .note = QStringLiteral("note")}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kinds(content), (QStringList{"loginCard", "linkButton", "noteCard"}));
    // Cards are asked for afresh from here on, since the password and one-time code cards held
    // above have been removed.
    EXPECT_EQ(content->loginCard()->subtitle()->fullText(), "bob");
}

TEST(AccountTile, MasksThePasswordAndCopiesTheRealValues) {
    TileFixture fx;
    auto vault = fx.app.addPersonalVault(QStringLiteral("Family"));
    // A current vault is needed because the history button checked below depends on it.
    fx.app.app().setCurrentVault({false, vault->description().index()});
    auto *content = fx.show(account({.urls = {QStringLiteral("https://bank.example/login")},
                                     .login = QStringLiteral("ann@example.org"),
                                     .password = QStringLiteral("s3cret-12chr")}));
    PasswordCard *card = content->passwordCard();
    ASSERT_TRUE(card);
    // One star per character: "s3cret-12chr" has 12. The accessible name is masked too, or a
    // screen reader would speak the hidden password.
    EXPECT_EQ(card->subtitle()->fullText(), QString(12, u'*'));
    EXPECT_EQ(card->subtitle()->accessibleName(), QString(12, u'*'));
    EXPECT_EQ(card->obscureButton()->accessibleName(), "Show password");
    ASSERT_TRUE(card->historyButton());
    EXPECT_EQ(card->historyButton()->accessibleName(), "Password history");

    // Each copy button names its value in the tooltip text and in the toast, while the value
    // copied is the real one, even for the password that is masked on screen at this point.
    const struct {
        ClipboardButton *button;
        QString name;
        QString copied;
        QString toast;
    } copies[] = {
        {card->copyButton(), "Copy Password", "s3cret-12chr", "Password copied to clipboard"},
        {content->loginCard()->copyButton(), "Copy Login/email for this website", "ann@example.org",
         "Login/email for this website copied to clipboard"},
        {content->linkButtons()[0]->copyButton(), "Copy Url", "https://bank.example/login",
         "Url copied to clipboard"},
    };
    for (const auto &copy : copies) {
        EXPECT_EQ(copy.button->accessibleName(), copy.name);
        // The clipboard and the toasts are emptied for each button, so that what the previous one
        // left cannot satisfy these checks.
        QGuiApplication::clipboard()->clear();
        fx.toasts.all.clear();
        fx.app.clickAt(copy.button);
        ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); })) << copy.name.toStdString();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), copy.copied);
        EXPECT_EQ(fx.toasts.all.last(), (Toast{copy.toast, NotificationType::info}));
    }

    // A tap on the card copies the password too, shown or not.
    QGuiApplication::clipboard()->clear();
    fx.app.clickAt(card->card()->area());
    // Waits on the clipboard and not on a toast, because the toast of the last copy in the loop is
    // still recorded.
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "s3cret-12chr"; }));
    fx.app.clickAt(card->obscureButton());
    // The button works as a switch: once the password shows, its name offers to hide it again.
    EXPECT_EQ(card->subtitle()->fullText(), "s3cret-12chr");
    EXPECT_EQ(card->obscureButton()->accessibleName(), "Hide password");
}

TEST(AccountTile, AReadOnlyProfessionalVaultHasNoPasswordHistory) {
    TileFixture fx;
    fx.app.addProfessionalVault(40, true);
    fx.app.addProfessionalVault(41, false);
    // Both vaults exist at once and differ only in being read-only, 40 being the one that is. What
    // changes the button is therefore the vault made current, not the account, which is the same.
    for (const auto &[index, history] : {std::pair{40, false}, std::pair{41, true}}) {
        // Set before the tile is built, so that its password card is made for this vault.
        fx.app.app().setCurrentVault({true, index});
        auto *content = fx.show(account({.password = QStringLiteral("pw")}));
        EXPECT_EQ(content->passwordCard()->historyButton() != nullptr, history) << index;
        delete content;
    }
}

TEST(AccountTile, TheNoteOpensInADialogThatClosesWithClose) {
    TileFixture fx;
    // 55 characters with a line break, enough to tell the full note from a shortened or
    // single-line version of it in the dialog.
    const QString note = QStringLiteral("Door code 4711\n") + QString(40, u'x');
    auto *content = fx.show(account({.note = note}));
    NoteCard *card = content->noteCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->seeButton()->accessibleName(), "See the note");
    // The button and the card's own surface must lead to the same dialog. Each goes through
    // opening and closing, so the second starts with no layer open.
    for (QWidget *press : {static_cast<QWidget *>(card->seeButton()),
                           static_cast<QWidget *>(card->card()->area())}) {
        fx.app.clickAt(press);
        ASSERT_TRUE(waitUntil([&] { return fx.app.layers().count() == 1; }));
        Layer *dialog = fx.app.layers().top();
        EXPECT_EQ(dialog->accessibleName(), "Note");
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("noteDialogText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), note);
        // The text has to be selectable because copying part of a note depends on it.
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("noteDialogClose"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text(), "CLOSE");
        fx.app.clickAt(close);
        // Closing is waited for, as the layer may go a little after the click.
        EXPECT_TRUE(waitUntil([&] { return fx.app.layers().count() == 0; }));
    }
}

TEST(AccountTile, OpensOnlyWebAddressesAndNeverWithTheirCredentials) {
    TileFixture fx;
    auto probing =
        std::make_shared<ProbingPlatform>(fx.app.linuxHost.channel, fx.app.core.appDataRoot());
    // Set before the platform is installed, so that the first probe already finds the overlay to
    // look at.
    probing->loading = &fx.app.window->loading();
    // The platform is shared: the core uses it for its requests while the test goes on reading
    // what it recorded. Installing it before the first click sends every probe to it.
    TrelvaneCorePlatform::setInstance(fx.app.core, probing);
    AccountLinkRecorder browser;

    // With none, no dialog may be waiting; the other two name the button pressed in the warning.
    enum class Answer { none, cancel, confirm };
    const struct Case {
        const char *address;
        Answer answer;
        const char *opened; // nullptr: nothing
        bool invalid;
    } cases[] = {
        {"https://plain.example/login?next=1", Answer::none, "https://plain.example/login?next=1",
         false},
        // The server asks for Basic authentication: the browser asks the user itself.
        {"https://basic.example/files", Answer::none, "https://basic.example/files", false},
        {"http://ann:pw@old.example/admin", Answer::cancel, nullptr, false},
        {"http://ann:pw@old.example/admin", Answer::confirm, "http://old.example/admin", false},
        {"https://ann:pw@new.example/", Answer::none, "https://new.example/", false},
        {"javascript:alert(1)", Answer::none, nullptr, true},
        {"file:///etc/passwd", Answer::none, nullptr, true},
        {"bank.example", Answer::none, nullptr, true},
        {"https://", Answer::none, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // One recorder, one toast list and one platform serve all the cases, so each starts by
        // forgetting the case before.
        browser.urls.clear();
        fx.toasts.all.clear();
        probing->probedHosts.clear();
        probing->overlayMessage.reset();
        auto *content = fx.show(account({.urls = {QString::fromLatin1(c.address)},
                                         .login = QStringLiteral("ann"),
                                         .password = QStringLiteral("pw")}));
        // value(0) gives null for an empty list where an index would fail, so a missing button
        // stops at the assertion.
        LinkButton *link = content->linkButtons().value(0);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->openButton()->accessibleName(), "Open this url in browser");
        fx.app.clickAt(link->openButton());
        // The dialog is looked for only where an answer is expected. One that appears in another
        // case is caught by the layer count at the end.
        if (c.answer != Answer::none) {
            ASSERT_TRUE(waitUntil([&] { return fx.app.layers().count() == 1; }));
            Layer *dialog = fx.app.layers().top();
            EXPECT_EQ(dialog->accessibleName(), "Warning");
            EXPECT_TRUE(browser.urls.isEmpty()) << "nothing opens before the answer";
            auto *button = dialog->findChild<QPushButton *>(
                c.answer == Answer::confirm ? "confirmationConfirm" : "confirmationCancel");
            EXPECT_EQ(button->text(), c.answer == Answer::confirm ? "PROCEED" : "CANCEL");
            fx.app.clickAt(button);
        }
        if (c.opened) {
            ASSERT_TRUE(waitUntil([&] { return !browser.urls.isEmpty(); }));
            // Compared fully encoded, so that a difference in escaping is not hidden by a prettier
            // form of the address.
            EXPECT_EQ(browser.urls[0].toString(QUrl::FullyEncoded), c.opened);
            EXPECT_TRUE(browser.urls[0].userInfo().isEmpty());
            // Not every address is probed before it opens, so the overlay's message is checked
            // only if a request was made.
            if (!probing->probedHosts.isEmpty()) {
                EXPECT_EQ(probing->overlayMessage, "Verifying url...");
            }
        } else if (c.invalid) {
            // A refused address gives exactly one toast; comparing the whole list catches a second
            // one.
            ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
            EXPECT_EQ(fx.toasts.all, (QList<Toast>{{"Invalid url", NotificationType::error}}));
            EXPECT_TRUE(probing->probedHosts.isEmpty()) << "nothing was asked of any server";
        }
        // Waiting for the overlay to go and then a little longer gives a late or second opening
        // time to show up. Without it the count of zero for refused and cancelled addresses could
        // pass too early.
        EXPECT_TRUE(waitUntil([&] { return !fx.app.window->loading().isLoading(); }));
        QTest::qWait(20);
        EXPECT_EQ(browser.urls.size(), c.opened ? 1 : 0);
        EXPECT_EQ(fx.app.layers().count(), 0);
        delete content;
    }
}

TEST(AccountTile, RestoringAFormerPasswordEditsItOnceAndClosesTheHistory) {
    TileFixture fx;
    auto vault = fx.accountWithTwoPasswords();
    // Counts the edits in the vault's event log, each matching event adding one. Creating the
    // account is another kind of event, so "first-pass" does not count and the setup leaves
    // exactly one.
    const auto passwordEdits = [&] {
        int count = 0;
        for (const TrelvaneEvent &event : vault->_allVaultEvents()) {
            count += event.kindName() == QLatin1String("editInternetAccountPassword");
        }
        return count;
    };
    ASSERT_EQ(passwordEdits(), 1);

    auto *content = fx.show(vault->value().unlocked()->internetAccounts().at(0));
    PasswordCard *card = content->passwordCard();
    // The password is revealed first, so that the restored one can be read on the card and the
    // card can be seen to keep this state.
    fx.app.clickAt(card->obscureButton());
    fx.app.clickAt(card->historyButton());
    // The history is a page of the navigator and not a dialog layer, so it is found as the current
    // page.
    auto *history = qobject_cast<PasswordHistory *>(fx.app.navigator().current());
    ASSERT_TRUE(history);
    const auto tiles = history->findChildren<PasswordHistoryTile *>();
    ASSERT_EQ(tiles.size(), 2);
    // Ten stars match "first-pass"; "second-pass" would give eleven. The older password therefore
    // comes first and the current one last, and restoring the current one is not offered.
    EXPECT_EQ(tiles[0]->subtitle()->fullText(), "**********");
    EXPECT_FALSE(tiles[1]->restoreButton()->isEnabled()) << "the current password";
    ASSERT_TRUE(tiles[0]->restoreButton()->isEnabled());

    fx.app.clickAt(tiles[0]->restoreButton());
    ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
    EXPECT_EQ(fx.toasts.all.first(), (Toast{"Account edited", NotificationType::success}));
    EXPECT_EQ(fx.app.navigator().current(), fx.app.home) << "the history is closed";
    // The tile has not been given a changed account yet, so the card took the new password from
    // the restore itself.
    EXPECT_EQ(card->displayedPassword(), "first-pass");
    EXPECT_EQ(card->subtitle()->fullText(), "first-pass") << "shown at once, still revealed";
    // Exactly one more than before: a single click must not record the edit twice.
    EXPECT_EQ(passwordEdits(), 2);
    // The vault synchronised at once: its state (rebuilt after every synchronisation, failed or
    // not) holds the restored password.
    fx.settle();
    EXPECT_TRUE(waitUntil([&] {
        return vault->value().unlocked()->internetAccounts().at(0).password() == "first-pass";
    }));

    // The account catching up with the same password changes nothing on screen.
    content->setAccount(vault->value().unlocked()->internetAccounts().at(0));
    EXPECT_EQ(card->subtitle()->fullText(), "first-pass");
}

TEST(AccountTile, ARestoreEndingAfterTheTileWentAwayStillClosesTheHistory) {
    TileFixture fx;
    auto vault = fx.accountWithTwoPasswords();
    // A guarded pointer, because the tile is destroyed halfway through this test.
    QPointer<InternetAccountTileContent> content =
        fx.show(vault->value().unlocked()->internetAccounts().at(0));
    fx.app.clickAt(content->passwordCard()->historyButton());
    auto *history = qobject_cast<PasswordHistory *>(fx.app.navigator().current());
    ASSERT_TRUE(history);
    // A synchronisation holds the vault: the edit waits for it, and the tile goes away meanwhile.
    auto synchronising = vault->launchFullSynchro();
    // click() runs the button's handler at once, without a turn of the event loop in which the
    // synchronisation could end and let the edit through early.
    history->findChildren<PasswordHistoryTile *>()[0]->restoreButton()->click();
    ASSERT_TRUE(fx.app.window->loading().isLoading()) << "the edit is waiting";
    // The edit is still suspended here. When it resumes, the tile and its password card no longer
    // exist, so the toast and the closing of the history must not depend on them.
    delete content.data();
    ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
    EXPECT_EQ(fx.toasts.all.first(), (Toast{"Account edited", NotificationType::success}));
    EXPECT_EQ(fx.app.navigator().current(), fx.app.home);
    // The synchronisation started above is waited for before the fixture is taken down, so that it
    // does not outlive the vault it works on.
    await(std::move(synchronising));
    fx.settle();
}

TEST(AccountTile, ARefusedRestoreKeepsTheHistoryOpen) {
    TileFixture fx;
    auto vault = fx.accountWithTwoPasswords();
    auto *content = fx.show(vault->value().unlocked()->internetAccounts().at(0));
    fx.app.clickAt(content->passwordCard()->historyButton());
    auto *history = qobject_cast<PasswordHistory *>(fx.app.navigator().current());
    ASSERT_TRUE(history);

    // Locked meanwhile (by the desktop lock, for instance): the engine refuses the edit.
    vault->lock();
    fx.app.clickAt(history->findChildren<PasswordHistoryTile *>()[0]->restoreButton());
    ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
    // Only the type is compared, so the wording of the engine's refusal can change without
    // breaking this test.
    EXPECT_EQ(fx.toasts.all.last().type, NotificationType::error);
    EXPECT_EQ(fx.app.navigator().current(), history) << "the history stays";
    // The card takes a restored password only once the edit has succeeded, so it still holds the
    // one from the setup.
    EXPECT_EQ(content->passwordCard()->displayedPassword(), "second-pass");
    // The overlay has to go after a failure too, or it would keep covering the history that stays
    // open.
    EXPECT_FALSE(fx.app.window->loading().isLoading());
}

} // namespace
} // namespace trelvane::app::tile_content_test
