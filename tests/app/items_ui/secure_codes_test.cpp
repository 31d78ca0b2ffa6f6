// Secure codes over the real engine: the creation and its refusals, the edition that sends only
// what the person changed since the screen opened, and the expanded tile's content.
#include "app/features/items/note_card.h"
#include "app/features/secure_code/secure_code_form.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "app/features/secure_code/secure_code_tile_content.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/tile_card.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "tests/app/clipboard/clipboard_fakes.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace trelvane::app::secure_codes_test {
namespace {

using test_support::waitUntil;
using testing::await;
using testing::RecordingToastSink;
using vault_test::EngineApp;
using Toast = RecordingToastSink::Toast;

// The tests work at three levels: secureCodeEdits called directly on states built here, the
// creation and edition screens over a vault in EngineApp, and the tile alone in a harness with
// fake clipboards. Screen tests type into the form and read the result from the vault's codes and
// events, the toasts and the navigator's current screen. Since no server answers, synchronisations
// fail and add error toasts of their own. CodesFixture therefore waits for them to end and can
// filter their toasts out, and a test that counts toasts or events takes its baseline after that
// wait.
SecureCodeState storedCode(const QString &name, const QString &code, OptionalText note) {
    return SecureCodeState({.id = QStringLiteral("c1"),
                            .parentID = QStringLiteral("0_0"),
                            .name = name,
                            .code = code,
                            .note = std::move(note)});
}

// Each field of the edits is optional, and an unset one is not sent. This makes {.note =
// QString()} differ from {}: the first empties the stored note, the second leaves it alone.
TEST(SecureCodeEdits, SendOnlyWhatDiffersFromTheCodeAsOpened) {
    const QString bike = QStringLiteral("Bike");
    const QString pin = QStringLiteral("1234");
    // The typed values stand in the order title, code, note, folder. Texts are compared as they
    // are, so "Bike " against "Bike" gives a new name.
    const struct {
        const char *what;
        OptionalText storedNote;
        SecureCodeSubmission typed;
        SecureCodeEdits expected;
    } cases[] = {
        {"nothing changed, no note", std::nullopt, {bike, pin, {}, {}}, {}},
        {"an empty stored note equals an empty typed one", QString(), {bike, pin, {}, {}}, {}},
        {"the code alone",
         std::nullopt,
         {bike, QStringLiteral("9999"), {}, {}},
         {.code = QStringLiteral("9999")}},
        {"a trailing blank is a change",
         std::nullopt,
         {bike + QLatin1Char(' '), pin, {}, {}},
         {.name = bike + QLatin1Char(' ')}},
        {"a note typed where there was none",
         std::nullopt,
         {bike, pin, QStringLiteral("left"), {}},
         {.note = QStringLiteral("left")}},
        {"a note emptied", QStringLiteral("left"), {bike, pin, {}, {}}, {.note = QString()}},
        {"the folder is never an edition", std::nullopt, {bike, pin, {}, QStringLiteral("f1")}, {}},
    };
    for (const auto &c : cases) {
        const SecureCodeEdits edits = secureCodeEdits(storedCode(bike, pin, c.storedNote), c.typed);
        EXPECT_EQ(edits.name, c.expected.name) << c.what;
        EXPECT_EQ(edits.code, c.expected.code) << c.what;
        EXPECT_EQ(edits.note, c.expected.note) << c.what;
        // True for the two unchanged cases and for the one where only a folder is given; a single
        // set field makes it false.
        EXPECT_EQ(edits.isEmpty(), c.expected.isEmpty()) << c.what;
    }
}

// A personal vault on its vault screen, toasts recorded.
struct CodesFixture {
    CodesFixture() {
        app.app().setToastSink(&toasts);
        vault = app.addPersonalVault(QStringLiteral("Family"));
        // The flag is false for a personal vault; the professional vault further down is opened
        // with true.
        vaultScreen = app.open(false, vault->description().index());
    }
    // toasts is declared after app and so destroyed before it, which is why the app has to let go
    // of the sink here. Waiting first keeps a synchronisation that is still running from reporting
    // after that.
    ~CodesFixture() {
        settle();
        app.app().setToastSink(nullptr);
    }

    // The synchronisation each change starts fails at once (no server): let it end.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
        }));
        // The state can leave syncing before the work that follows has run, such as showing the
        // error; this turns the event loop a little longer for it.
        QTest::qWait(20);
    }
    // From now on only the toasts of what the test does count.
    void forgetToasts() {
        // Settling has to come first: a synchronisation that failed after the clearing would put
        // its error into the new count.
        settle();
        toasts.all.clear();
        toasts.shown.clear();
    }
    // The toasts other than the failures of the synchronisations (no server answers here).
    QList<Toast> saidBesidesSyncFailures() const {
        QList<Toast> said;
        for (const Toast &toast : toasts.all) {
            // Filters by type and not by cause, so an error from the screen itself is dropped too.
            // A test that expects a refusal must read toasts.all.
            if (toast.type != NotificationType::error) {
                said.append(toast);
            }
        }
        return said;
    }
    // The list is empty for a vault without codes and also for one that is not unlocked, where
    // unlocked() gives null.
    QList<SecureCodeState> codes() const {
        const auto *state = vault->value().unlocked();
        return state ? state->secureCodes() : QList<SecureCodeState>();
    }
    // Creates the code directly in the vault, without a screen, and then finds its id by name.
    // Names must be unique within a test, as the first match is returned. If none matches, the
    // test is marked as failed and the id is empty. The wait in between lets the synchronisation
    // of this change end before the caller takes a baseline.
    QString addCode(const QString &name, const QString &code, OptionalText note) {
        await(vault->createSecureCode(code, name, std::move(note), QStringLiteral("0_0")));
        settle();
        for (const SecureCodeState &stored : codes()) {
            if (stored.name() == name) {
                return stored.id();
            }
        }
        ADD_FAILURE() << "no code named " << name.toStdString();
        return {};
    }
    // The kinds of every event of the vault, the queued ones last.
    QStringList eventKinds() const {
        QStringList kinds;
        for (const TrelvaneEvent &event : vault->_allVaultEvents()) {
            kinds.append(event.kindName());
        }
        return kinds;
    }
    // Hands the screen back with its own type, so that a test can create, show and keep it in one
    // statement.
    template <typename S> S *push(S *screen) {
        app.navigator().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // keyClicks adds to the text that is there, so the field is emptied first: typing 2222 into a
    // field with 1111 must give 2222. An empty text sends no keys and simply leaves the field
    // empty, which the table of required fields uses.
    void type(QWidget *field, const QString &text) {
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            line->clear();
        } else if (auto *note = qobject_cast<QPlainTextEdit *>(field)) {
            note->clear();
        }
        QTest::keyClicks(field, text);
    }
    // Whether the indicator shows a synchronisation starting from now on.
    std::shared_ptr<bool> watchSync() {
        // Shared with the lambda, because the connection lasts as long as vaultScreen and may fire
        // when the caller's copy is already gone.
        auto started = std::make_shared<bool>(false);
        QObject::connect(&synchronizationState(app.core), &SynchronizationState::changed,
                         vaultScreen, [started](const SyncState &value) {
                             if (value.kind() == SyncState::Kind::syncing) {
                                 *started = true;
                             }
                         });
        return started;
    }

    EngineApp app;
    RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *vaultScreen = nullptr;
};

TEST(SecureCodeCreation, StoresAnEmptyNoteAsAnEmptyTextAndReturnsToTheVault) {
    CodesFixture fx;
    auto *screen = fx.push(new SecureCodeCreationScreen(fx.app.app()));
    SecureCodeForm *form = screen->form();
    // A vault without folders asks for none; the title has the focus.
    EXPECT_EQ(form->folderField(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return form->titleField()->hasFocus(); }));
    // Masked with the flag, since the field may carry other input hints too.
    EXPECT_EQ(form->codeField()->inputMethodHints() & Qt::ImhSensitiveData, Qt::ImhSensitiveData);
    EXPECT_EQ(form->codeField()->echoMode(), QLineEdit::Normal) << "the code is shown in clear";

    fx.type(form->titleField(), QStringLiteral("Bike padlock"));
    // The leading blank and the zeros must both survive: the code is a text, not a number.
    fx.type(form->codeField(), QStringLiteral(" 0042"));
    fx.app.clickAt(form->saveButton());
    // Saving goes on after the click returns, so the toast is awaited before the screen and the
    // vault are looked at.
    TRELVANE_TRY_COMPARE(
        fx.saidBesidesSyncFailures(),
        (QList<Toast>{{QStringLiteral("Code created"), NotificationType::success}}));
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
    fx.settle();
    ASSERT_EQ(fx.codes().size(), 1);
    const SecureCodeState created = fx.codes().first();
    EXPECT_EQ(created.name(), QStringLiteral("Bike padlock"));
    EXPECT_EQ(created.code(), QStringLiteral(" 0042")) << "texts are not trimmed";
    EXPECT_EQ(created.parentID(), QStringLiteral("0_0"));
    // The note left untouched is stored as present but empty. secureCodeEdits counts that as equal
    // to no note, so opening such a code later and saving it does not send a note.
    ASSERT_TRUE(created.note().has_value());
    EXPECT_TRUE(created.note()->isEmpty());
}

TEST(SecureCodeCreation, AnEmptyTitleOrCodeIsRequiredAndNothingIsCreated) {
    CodesFixture fx;
    auto *screen = fx.push(new SecureCodeCreationScreen(fx.app.app()));
    SecureCodeForm *form = screen->form();
    fx.forgetToasts();
    const struct {
        const char *title;
        const char *code;
        bool titleError;
        bool codeError;
    } cases[] = {{"", "1234", true, false}, {"Door", "", false, true}, {"", "", true, true}};
    // The same form serves all cases, so errors must also go away: the title error of the first
    // case has to be hidden in the second, where only the code is missing.
    for (const auto &c : cases) {
        fx.type(form->titleField(), QString::fromLatin1(c.title));
        fx.type(form->codeField(), QString::fromLatin1(c.code));
        // Both ways of saving: the button, and Enter in a field.
        for (const bool byKey : {false, true}) {
            if (byKey) {
                form->codeField()->setFocus();
                fx.app.pressKey(Qt::Key_Return);
            } else {
                fx.app.clickAt(form->saveButton());
            }
            QCoreApplication::processEvents();
            // isVisibleTo asks whether the label would show if the form did, so the result does
            // not depend on the state of the window around it.
            EXPECT_EQ(form->titleError()->isVisibleTo(form), c.titleError) << c.title << c.code;
            EXPECT_EQ(form->codeError()->isVisibleTo(form), c.codeError) << c.title << c.code;
            EXPECT_EQ(form->titleError()->text(), QStringLiteral("This field is required"));
        }
    }
    // While the screen saves, the keyboard does not save again.
    fx.type(form->titleField(), QStringLiteral("Door"));
    fx.type(form->codeField(), QStringLiteral("1234"));
    // Puts the form in its disabled state without starting a save. Both fields are valid now, so
    // nothing but that state can hold back the Enter below.
    form->setFormEnabled(false);
    EXPECT_FALSE(form->saveButton()->isEnabled());
    form->codeField()->setFocus();
    fx.app.pressKey(Qt::Key_Return);
    // Leaves time for an unwanted creation to show itself; right after the key the checks would
    // pass too easily.
    QTest::qWait(50);
    EXPECT_TRUE(fx.toasts.all.isEmpty());
    EXPECT_TRUE(fx.codes().isEmpty());
    EXPECT_EQ(fx.app.navigator().current(), screen);
}

TEST(SecureCodeCreation, AScreenClosedWhileSavingEndsItsFlowQuietly) {
    CodesFixture fx;
    auto *screen = fx.push(new SecureCodeCreationScreen(fx.app.app()));
    fx.forgetToasts();
    fx.type(screen->form()->titleField(), QStringLiteral("Door"));
    fx.type(screen->form()->codeField(), QStringLiteral("1234"));
    fx.app.clickAt(screen->form()->saveButton());
    ASSERT_TRUE(fx.app.window->loading().isLoading()) << "the creation waits for the vault";
    // Gone while the vault creates the code (a desktop lock would do this).
    fx.app.navigator().popToRoot();
    // The loading indicator belongs to the window and outlives the screen, so it has to end even
    // though the screen is gone.
    EXPECT_TRUE(waitUntil([&] { return !fx.app.window->loading().isLoading(); }));
    fx.settle();
    // Closing the screen does not cancel the creation: the code is stored, only the success toast
    // is left out.
    EXPECT_EQ(fx.codes().size(), 1);
    EXPECT_TRUE(fx.saidBesidesSyncFailures().isEmpty()) << "nobody is left to tell";
}

TEST(SecureCodeCreation, ARefusalLeavesTheScreenOpenWithTheFormEnabled) {
    // Set up without CodesFixture, which opens a personal vault; here the refusal comes from a
    // professional one. Its error is read from toasts.all, with the count held at one.
    EngineApp app;
    RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    app.addProfessionalVault(7, true);
    app.open(true, 7);
    auto *screen = new SecureCodeCreationScreen(app.app());
    app.navigator().push(screen);
    QCoreApplication::processEvents();
    QTest::keyClicks(screen->form()->titleField(), QStringLiteral("Door"));
    QTest::keyClicks(screen->form()->codeField(), QStringLiteral("4711"));
    app.clickAt(screen->form()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all.first().type, NotificationType::error);
    EXPECT_EQ(app.navigator().current(), screen);
    // The saving state must be undone after a refusal, or the person could not try again with the
    // values still in the form.
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(screen->form()->saveButton()->isEnabled());
    // toasts is destroyed before app, so the app must not keep a pointer to it.
    app.app().setToastSink(nullptr);
}

TEST(SecureCodeEdition, OnlyTheChangedCodeIsSentThenTheVaultSynchronises) {
    CodesFixture fx;
    const QString id = fx.addCode(QStringLiteral("Door"), QStringLiteral("1111"), std::nullopt);
    // Taken after addCode, so the event of the creation is already in the list.
    const QStringList before = fx.eventKinds();
    auto *screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), id));
    SecureCodeForm *form = screen->form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleField()->text(), QStringLiteral("Door"));
    EXPECT_EQ(form->codeField()->text(), QStringLiteral("1111"));
    EXPECT_EQ(form->folderField(), nullptr);
    // Connected before the save and after addCode has settled, so the flag can only be raised by a
    // synchronisation that starts from here on.
    const auto synced = fx.watchSync();

    fx.type(form->codeField(), QStringLiteral("2222"));
    fx.app.clickAt(form->saveButton());
    TRELVANE_TRY_COMPARE(fx.saidBesidesSyncFailures(), (QList<Toast>{{QStringLiteral("Code edited"),
                                                                      NotificationType::success}}));
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
    // Comparing the whole list proves more than finding the new kind: the code edition is the one
    // event added, with none for the title or the note.
    EXPECT_EQ(fx.eventKinds(), before + QStringList{QStringLiteral("editSecureCodeCode")});
    EXPECT_TRUE(waitUntil([&] { return *synced; })) << "a full synchronisation follows";
}

TEST(SecureCodeEdition, AnUntouchedCodeWithoutNoteSendsNothing) {
    CodesFixture fx;
    const QString id = fx.addCode(QStringLiteral("Door"), QStringLiteral("1111"), std::nullopt);
    const QStringList before = fx.eventKinds();
    auto *screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), id));
    // No note: "Add a field" offers it, the note field waits.
    SecureCodeForm *form = screen->form();
    // The code was stored without a note, so the form starts with the field hidden and the button
    // as the way to it.
    EXPECT_FALSE(form->noteShown());
    EXPECT_FALSE(form->noteField()->isVisibleTo(form));
    ASSERT_TRUE(form->addFieldButton()->isVisibleTo(form));
    EXPECT_EQ(form->addFieldButton()->accessibleName(), QStringLiteral("Add a field"));
    const QList<QAction *> entries = form->addFieldButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), QStringLiteral("Note"));
    const auto synced = fx.watchSync();
    fx.forgetToasts();

    // Enter in the title saves.
    form->titleField()->setFocus();
    fx.app.pressKey(Qt::Key_Return);
    // With nothing to send the screen still closes, but without a toast, an event or a
    // synchronisation.
    EXPECT_TRUE(waitUntil([&] { return fx.app.navigator().current() == fx.vaultScreen; }));
    QTest::qWait(50);
    EXPECT_TRUE(fx.toasts.all.isEmpty());
    EXPECT_EQ(fx.eventKinds(), before);
    EXPECT_FALSE(*synced);
}

TEST(SecureCodeEdition, ANoteIsShownAtOnceAndAnAddedOneIsSent) {
    CodesFixture fx;
    const QString noted = fx.addCode(QStringLiteral("Wi-Fi"), QStringLiteral("abcd"),
                                     QStringLiteral("Guest network"));
    auto *screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), noted));
    EXPECT_TRUE(screen->form()->noteShown());
    EXPECT_TRUE(screen->form()->noteField()->isVisibleTo(screen->form()));
    EXPECT_FALSE(screen->form()->addFieldButton()->isVisibleTo(screen->form()));
    EXPECT_EQ(screen->form()->noteField()->toPlainText(), QStringLiteral("Guest network"));
    // Closes the first screen before the next code is added, so that only one edition is open at a
    // time.
    fx.app.navigator().pop();

    const QString bare = fx.addCode(QStringLiteral("Door"), QStringLiteral("1111"), std::nullopt);
    const QStringList before = fx.eventKinds();
    screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), bare));
    SecureCodeForm *form = screen->form();
    // Triggers the menu's entry directly, without opening the popup. Note is its single entry, so
    // the button has nothing left to offer and must disappear.
    form->addFieldButton()->menu()->actions().first()->trigger();
    ASSERT_TRUE(form->noteField()->isVisibleTo(form));
    EXPECT_FALSE(form->addFieldButton()->isVisibleTo(form));
    fx.type(form->noteField(), QStringLiteral("Back door"));
    // Ctrl+Enter saves from the note, where Enter starts a new line.
    QTest::keyClick(form->noteField(), Qt::Key_Return, Qt::ControlModifier);
    TRELVANE_TRY_COMPARE(fx.saidBesidesSyncFailures(), (QList<Toast>{{QStringLiteral("Code edited"),
                                                                      NotificationType::success}}));
    EXPECT_EQ(fx.eventKinds(), before + QStringList{QStringLiteral("editSecureCodeNote")});
    const QList<TrelvaneEvent> events = fx.vault->_allVaultEvents();
    // The kind tells only that a note was edited; the text sent is in the event itself. as gives
    // null for an event of another type, hence the assertion.
    const auto *last = events.last().as<SecureCodeNoteEditionEvent>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->note(), OptionalText(QStringLiteral("Back door")));
}

TEST(SecureCodeEdition, AChangeMadeMeanwhileToAnotherFieldSurvivesTheSave) {
    CodesFixture fx;
    const QString id = fx.addCode(QStringLiteral("Door"), QStringLiteral("1111"), std::nullopt);
    auto *screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), id));
    SecureCodeForm *form = screen->form();
    ASSERT_NE(form, nullptr);

    // While the screen is open, the vault gets a new name for the code.
    await(fx.vault->editSecureCodeName(id, QStringLiteral("Front door")));
    // Refreshes the vault's state, so that the new name is in codes() before the test relies on
    // it.
    await(fx.vault->launchDeviceSynchroThenRefreshState());
    fx.settle();
    ASSERT_EQ(fx.codes().first().name(), QStringLiteral("Front door"));
    EXPECT_EQ(form->titleField()->text(), QStringLiteral("Door")) << "the form keeps its values";
    // Taken after the change of name, so that its event is not mistaken for one sent by the form.
    const QStringList before = fx.eventKinds();

    // Opened as Door and 1111, saved as Door and 2222: only the code differs from what was opened.
    // Compared with the vault's present name, Front door, the untouched title would look like a
    // change and would undo the new name.
    fx.type(form->codeField(), QStringLiteral("2222"));
    fx.app.clickAt(form->saveButton());
    TRELVANE_TRY_COMPARE(fx.saidBesidesSyncFailures(), (QList<Toast>{{QStringLiteral("Code edited"),
                                                                      NotificationType::success}}));
    EXPECT_EQ(fx.eventKinds(), before + QStringList{QStringLiteral("editSecureCodeCode")})
        << "the title the person did not touch is not sent back";
    fx.settle();
    // The stored code is read again after a second refresh, to see both changes together: the name
    // from the vault and the code from the form.
    await(fx.vault->launchDeviceSynchroThenRefreshState());
    fx.settle();
    ASSERT_EQ(fx.codes().size(), 1);
    EXPECT_EQ(fx.codes().first().name(), QStringLiteral("Front door"));
    EXPECT_EQ(fx.codes().first().code(), QStringLiteral("2222"));
}

TEST(SecureCodeEdition, ACodeDeletedWhileOpenGivesWayToAShortText) {
    CodesFixture fx;
    const QString id = fx.addCode(QStringLiteral("Door"), QStringLiteral("1111"), std::nullopt);
    auto *screen = fx.push(new SecureCodeEditionScreen(fx.app.app(), id));
    ASSERT_NE(screen->form(), nullptr);
    EXPECT_FALSE(screen->missingText()->isVisible());
    await(fx.vault->deleteSecureCode(id, false));
    // The form goes away with the code, so form() must be asked again after a deletion and an
    // earlier pointer must not be used.
    EXPECT_TRUE(waitUntil([&] { return screen->form() == nullptr; }));
    EXPECT_TRUE(screen->missingText()->isVisible());
    EXPECT_EQ(screen->missingText()->text(), QStringLiteral("This code no longer exists."));

    // Opened on a code that is already gone: the text from the start.
    auto *late = fx.push(new SecureCodeEditionScreen(fx.app.app(), id));
    EXPECT_EQ(late->form(), nullptr);
    EXPECT_TRUE(late->missingText()->isVisible());
}

// ---- the expanded tile

struct TileFixture {
    // As in CodesFixture, app is declared first: the fakes need its core, and it outlives toasts,
    // so the destructor has to clear the sink.
    TileFixture() : fakes(app.core) {
        app.window->app().setToastSink(&toasts);
        app.window->app().setCurrentVault({false, 3});
    }
    ~TileFixture() { app.window->app().setToastSink(nullptr); }
    SecureCodeTileContent *show(const QString &code, OptionalText note) {
        auto *tile = new SecureCodeTileContent(code, std::move(note));
        // Adding the tile to the layout makes it a child of home, which then deletes it; tests
        // keep plain pointers. The explicit show is needed because a child added to a visible
        // parent stays hidden.
        app.home->layout()->addWidget(tile);
        tile->show();
        QCoreApplication::processEvents();
        return tile;
    }

    testing::AppHarness app;
    testing::ClipboardFakes fakes;
    RecordingToastSink toasts;
};

TEST(SecureCodeTile, ShowsTheCodeInClearAndCopiesItAsSensitive) {
    TileFixture fx;
    SecureCodeTileContent *tile = fx.show(QStringLiteral("4711"), std::nullopt);
    // Without a note, only the code card.
    EXPECT_EQ(tile->noteCard(), nullptr);
    // The count includes spacing items, so 1 means the code card alone, without a gap left for a
    // note.
    EXPECT_EQ(tile->layout()->count(), 1);
    EXPECT_EQ(tile->codeText()->fullText(), QStringLiteral("4711"));
    EXPECT_EQ(tile->codeCard()->area()->accessibleName(), QStringLiteral("Code"));
    EXPECT_EQ(tile->copyButton()->accessibleName(), QStringLiteral("Copy Code"));

    // The copy button, then a tap on the card.
    fx.app.clickAt(tile->copyButton());
    // Each copy is awaited before the next click, so that the count tells which of the two ways
    // produced it.
    TRELVANE_TRY_COMPARE(fx.fakes.host->copies.size(), 1);
    fx.app.clickAt(tile->codeCard()->area());
    TRELVANE_TRY_COMPARE(fx.fakes.host->copies.size(), 2);
    for (const auto &copy : fx.fakes.host->copies) {
        EXPECT_EQ(copy.text, QStringLiteral("4711"));
        // This test stores no clipboard preference, and both copies still carry the 45 seconds;
        // the plain clipboard is not used.
        EXPECT_EQ(copy.secondsToLive, 45);
    }
    EXPECT_TRUE(fx.fakes.plain->texts.isEmpty());
    TRELVANE_TRY_COMPARE(fx.toasts.all.size(), 2);
    EXPECT_EQ(fx.toasts.all.last(),
              (Toast{QStringLiteral("Code copied to clipboard"), NotificationType::info}));
}

TEST(SecureCodeTile, FollowsTheCodeInPlace) {
    TileFixture fx;
    SecureCodeTileContent *tile = fx.show(QStringLiteral("4711"), QString());
    EXPECT_EQ(tile->noteCard(), nullptr) << "an empty note shows no card";
    // Kept to compare addresses later: an equal pointer shows that the card was updated and not
    // built anew.
    TileCard *card = tile->codeCard();

    tile->setCode(QStringLiteral("0815"), QStringLiteral("Side gate"));
    EXPECT_EQ(tile->codeCard(), card) << "the same card, updated";
    EXPECT_EQ(tile->codeText()->fullText(), QStringLiteral("0815"));
    ASSERT_NE(tile->noteCard(), nullptr);
    EXPECT_EQ(tile->noteCard()->note(), QStringLiteral("Side gate"));
    // The button must copy the code set last; one that held on to the text it was built with would
    // still give 4711.
    fx.app.clickAt(tile->copyButton());
    TRELVANE_TRY_COMPARE(fx.fakes.host->copies.size(), 1);
    EXPECT_EQ(fx.fakes.host->copies.first().text, QStringLiteral("0815"));

    NoteCard *note = tile->noteCard();
    // Only the note changes here, and its card has to be kept as well, not replaced.
    tile->setCode(QStringLiteral("0815"), QStringLiteral("Back gate"));
    EXPECT_EQ(tile->noteCard(), note);
    EXPECT_EQ(note->note(), QStringLiteral("Back gate"));

    // Taking the note away must remove its card and the gap before it; a spacing item left behind
    // would make the count 2 and add up with each change.
    tile->setCode(QStringLiteral("0815"), std::nullopt);
    EXPECT_EQ(tile->noteCard(), nullptr);
    EXPECT_EQ(tile->layout()->count(), 1) << "the spacing went with the note";
}

} // namespace
} // namespace trelvane::app::secure_codes_test
