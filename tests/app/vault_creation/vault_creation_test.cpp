// Adding a vault against the real engine over a temporary data folder: the two choices and their
// defaults, the branches that lead elsewhere, the new personal vault's form (when Finish can be
// pressed, Enter, the name as typed, a name already taken) and the vault that opens once made.
#include "api/trelvane_api.h"
#include "api/trelvane_api_transport.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/documents/document_viewer.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_perso_vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_creation/create_vault_screen.h"
#include "app/features/vault_creation/create_virgin_vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/toast_host.h"
#include "app/widgets/tile_card.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/pending_operation.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"
#include "utils/app_version.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;
using Toast = testing::RecordingToastSink::Toast;

using testing::SilentConnectivity;

struct CreationFixture : ::testing::Test {
    // Before the engine starts: a test may register its own services.
    virtual void beforeEngine() {}

    // The order matters: the derivation limits are set before the engine is initialised, and the
    // server runs before its address is read. If the server fails to start, the assertion leaves
    // SetUp and googletest does not run the test body.
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        TrelvaneCore::Options engine;
        // The vault screen synchronises a new personal vault when it opens.
        ASSERT_TRUE(sync.start());
        // The hook comes after the server's start, because an override may read sync.baseUrl(),
        // and before initialize, so that a service it registers is already there when the engine
        // starts.
        beforeEngine();
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        // Blocks until the engine is initialised; the helpers below reach the registry through
        // TrelvaneCore::instance and count on that.
        testing::await(TrelvaneCore::initialize(app.core, engine));
        // From here the tests compare toasts.all. A test that wants the toasts drawn by the window
        // itself sets the sink back to nullptr.
        context().setToastSink(&toasts);
    }

    AppContext &context() { return app.window->app(); }
    VaultListOrchestrator &registry() { return TrelvaneCore::instance(app.core).vaultList(); }
    // Read anew at each call: a pointer kept from before a navigation is the former page, not the
    // current one.
    Screen *top() { return app.navigator().current(); }

    // The search stays under the current page, so steps can share object names:
    // "createVaultContinue" is Continue on the first two steps and Finish on the form. A missing
    // widget is recorded as a failure and comes back as nullptr.
    template <typename T> T *child(const char *name) {
        T *found = top()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void pressContinue() { app.clickAt(child<QPushButton>("createVaultContinue")); }

    // "Add a vault", then Continue twice on the defaults: the new vault's form.
    CreateVirginVaultScreen *openForm() {
        app.navigator().push(new CreateVaultScreen(context()));
        pressContinue();
        pressContinue();
        // The cast gives nullptr when the two Continues led to another page, which the expectation
        // reports before the test goes on.
        auto *form = qobject_cast<CreateVirginVaultScreen *>(top());
        EXPECT_NE(form, nullptr);
        return form;
    }
    void typeName(const QString &name) {
        auto *field = child<QLineEdit>("vaultNameField");
        field->setFocus();
        // Real key events, so the field reacts as it does to a user. They add to the text already
        // there, and an empty name sends no key at all.
        QTest::keyClicks(field, name);
    }
    QPushButton *finish() { return child<QPushButton>("createVaultContinue"); }

    QStringList personalNames() {
        QStringList names;
        for (const VaultDescription &description : registry().value()) {
            // The registry holds both kinds of vault in one variant; get_if gives nullptr for a
            // professional one, which is skipped. The order of the registry is kept.
            if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
                names.append(perso->name());
            }
        }
        return names;
    }

    // Members are destroyed in reverse order, so declaring the server before the app keeps it
    // answering while the app closes.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
};

TEST_F(CreationFixture, TheDefaultsLeadToTheNewVaultForm) {
    auto *first = new CreateVaultScreen(context());
    app.navigator().push(first);
    EXPECT_EQ(first->choice(), CreateVaultChoice::personal);
    EXPECT_TRUE(first->findChild<QWidget *>(QStringLiteral("createVaultPersonal"))
                    ->findChild<QRadioButton *>()
                    ->isChecked());
    pressContinue();
    auto *second = qobject_cast<CreatePersoVaultScreen *>(top());
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->choice(), PersoVaultCreationChoice::virgin);
    EXPECT_TRUE(second->findChild<QWidget *>(QStringLiteral("createVirginVault"))
                    ->findChild<QRadioButton *>()
                    ->isChecked());
    pressContinue();
    ASSERT_NE(qobject_cast<CreateVirginVaultScreen *>(top()), nullptr);
    // The focus is waited for, not read at once, since it may arrive only after the page has been
    // pushed.
    EXPECT_TRUE(waitUntil([&] { return child<QLineEdit>("vaultNameField")->hasFocus(); }));
}

// Tapping a card chooses its option; the branches built elsewhere open their own pages.
TEST_F(CreationFixture, EachChoiceOpensItsBranch) {
    struct Case {
        // Continue is pressed after each card, so the number of cards is the number of steps: one
        // for "createVaultPro", two for the branches of a personal vault.
        std::vector<const char *> cards; // tapped on steps 1 and 2
        QString page;
    };
    const Case cases[] = {
        // Without a machine policy naming the organisation, its address is asked.
        {{"createVaultPro"}, QStringLiteral("createRedEvoraScreen")},
        {{"createVaultPersonal", "syncExistingVault"}, QStringLiteral("vaultPairingScreen")},
        {{"createVaultPersonal", "recoverVault"}, QStringLiteral("recoverVaultScreen")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.page.toStdString());
        app.navigator().push(new CreateVaultScreen(context()));
        for (const char *card : row.cards) {
            // The card itself, away from its radio button.
            auto *option =
                child<QWidget>(card)->findChild<QWidget *>(QStringLiteral("vaultSetupCard"));
            app.clickAt(option);
            // The radio button lies beside the card under the same parent, not inside it, hence
            // the step up through parentWidget().
            EXPECT_TRUE(option->parentWidget()->findChild<QRadioButton *>()->isChecked());
            pressContinue();
        }
        // The professional branch reads the machine policy first.
        ASSERT_TRUE(waitUntil([&] { return top()->objectName() == row.page; }))
            << top()->objectName().toStdString();
        // Back to the list, so that the next row starts from a fresh first step.
        app.navigator().popToRoot();
    }
    EXPECT_TRUE(toasts.all.isEmpty());
}

// The close cross of every step returns straight to the list; Cancel too, Back one step only.
TEST_F(CreationFixture, TheCloseCrossReturnsToTheListFromAnyDepth) {
    // Depth 1 is the first choice, 2 the choice for a personal vault and 3 the form. Depth 1 needs
    // no Continue, depth 3 needs two.
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        app.navigator().push(new CreateVaultScreen(context()));
        for (int step = 1; step < depth; ++step) {
            pressContinue();
        }
        // The list itself counts as a page: at depth 3 there are 4. The assertion makes sure the
        // cross is pressed at the intended depth.
        ASSERT_EQ(app.navigator().pages().size(), depth + 1);
        app.clickAt(child<QToolButton>("createVaultClose"));
        EXPECT_EQ(top(), app.home);
    }
    openForm();
    // Three Backs undo the three pages one by one: form, personal choice, first choice, then the
    // list.
    app.clickAt(child<QPushButton>("createVaultBack"));
    EXPECT_NE(qobject_cast<CreatePersoVaultScreen *>(top()), nullptr);
    app.clickAt(child<QPushButton>("createVaultBack"));
    EXPECT_NE(qobject_cast<CreateVaultScreen *>(top()), nullptr);
    app.clickAt(child<QPushButton>("createVaultBack"));
    EXPECT_EQ(top(), app.home);
}

TEST_F(CreationFixture, FinishNeedsANameAndTheTermsAndNoCreationRunning) {
    struct Case {
        QString name;
        bool terms;
        bool enabled;
    };
    // The name is tested for being empty, not blank: a single space with the terms accepted is
    // enough, while accepted terms without a name are not.
    const Case cases[] = {
        {QString(), false, false},
        {QStringLiteral("Family"), false, false},
        {QString(), true, false},
        {QStringLiteral(" "), true, true},
        {QStringLiteral("Family"), true, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name.toStdString() + (row.terms ? " terms" : " no terms"));
        // A new form for each row, so neither the text nor the tick of the row before carries
        // over.
        openForm();
        typeName(row.name);
        if (row.terms) {
            app.clickAt(child<QCheckBox>("acceptTerms"));
        }
        EXPECT_EQ(finish()->isEnabled(), row.enabled);
        app.navigator().popToRoot();
    }

    // Unticking disables again; erasing the name too.
    auto *form = openForm();
    testing::PendingOperation<PersoVaultPublicDescription> creation;
    QStringList asked;
    // Replaces the registry's creation with one that stays pending until the test ends it. The
    // lambda holds references to the locals above, which must outlive the creation.
    form->setCreatePersoVault([&](QString name) {
        asked.append(name);
        return creation.run();
    });
    typeName(QStringLiteral("Family"));
    // The first click ticks the box and the second unticks it, so the name alone is left and
    // Finish must be disabled again.
    app.clickAt(child<QCheckBox>("acceptTerms"));
    app.clickAt(child<QCheckBox>("acceptTerms"));
    EXPECT_FALSE(finish()->isEnabled());
    app.clickAt(child<QCheckBox>("acceptTerms"));
    // The terms are ticked at this point, so the missing name is the sole reason for Finish to be
    // disabled.
    child<QLineEdit>("vaultNameField")->clear();
    EXPECT_FALSE(finish()->isEnabled());
    typeName(QStringLiteral("Family"));
    ASSERT_TRUE(finish()->isEnabled());

    // While the creation runs: busy, under the overlay, Finish disabled.
    app.clickAt(finish());
    // Read right after the click with no wait: the creation must start within the click itself,
    // once, with the name as typed.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Family")});
    EXPECT_TRUE(form->isBusy());
    EXPECT_FALSE(finish()->isEnabled());
    EXPECT_TRUE(app.window->loading().isLoading());
    // A failure ends the creation but leaves the form with its name and its tick, so Finish
    // becomes usable again and the overlay goes.
    creation.fail(VaultNameAlreadyInUseException(QStringLiteral("Family")));
    EXPECT_TRUE(waitUntil([&] { return !form->isBusy(); }));
    EXPECT_TRUE(finish()->isEnabled());
    EXPECT_FALSE(app.window->loading().isLoading());
}

TEST_F(CreationFixture, EnterRunsFinishOnlyWhenItIsEnabled) {
    auto *form = openForm();
    int calls = 0;
    testing::PendingOperation<PersoVaultPublicDescription> creation;
    form->setCreatePersoVault([&](QString) {
        ++calls;
        return creation.run();
    });
    typeName(QStringLiteral("Family"));
    // The name is there but the terms are not accepted, so Enter must be ignored just as a click
    // on the disabled button would be.
    QTest::keyClick(child<QLineEdit>("vaultNameField"), Qt::Key_Return);
    // Nothing is expected to happen, so there is no condition to wait for; the short pause lets a
    // creation queued by the key show itself before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(app.window->loading().isLoading());

    app.clickAt(child<QCheckBox>("acceptTerms"));
    QTest::keyClick(child<QLineEdit>("vaultNameField"), Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    // A second Enter while it runs makes no second vault.
    QTest::keyClick(child<QLineEdit>("vaultNameField"), Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    // Ends the held creation, and the wait below sees the form finish with it, so no creation is
    // left running when the test's locals go.
    creation.fail(UnhandledException());
    EXPECT_TRUE(waitUntil([&] { return !form->isBusy(); }));
}

TEST_F(CreationFixture, ATakenNameShowsTheRegistrysErrorAndKeepsTheName) {
    // Made through the registry, not the form, so that the form's own creation then meets a name
    // really in use.
    testing::await(registry().createPersoVault(QStringLiteral("Family")));
    openForm();
    typeName(QStringLiteral("Family"));
    app.clickAt(child<QCheckBox>("acceptTerms"));
    app.clickAt(finish());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));

    // The expected text comes from the translations, so the test holds whatever the wording is;
    // what it checks is that this exception's message is shown.
    const QString expected = *TrelvaneCoreExceptionTranslations::t(
        VaultNameAlreadyInUseException(QStringLiteral("Family")));
    // Comparing the whole list also rules out a second toast or a success said beside the error.
    EXPECT_EQ(toasts.all, (QList<Toast>{{expected, NotificationType::error}}));
    ASSERT_NE(qobject_cast<CreateVirginVaultScreen *>(top()), nullptr);
    EXPECT_EQ(child<QLineEdit>("vaultNameField")->text(), QStringLiteral("Family"));
    EXPECT_TRUE(finish()->isEnabled());
    EXPECT_EQ(personalNames(), QStringList{QStringLiteral("Family")});
}

// The new vault opens as the current vault, offering a master password; its name is the one
// typed, spaces and all.
TEST_F(CreationFixture, TheCreatedVaultOpensWithThePasswordOffer) {
    // Both passes share one registry, so the vault named with a space is created beside "Family".
    for (const QString &name : {QStringLiteral("Family"), QStringLiteral(" ")}) {
        SCOPED_TRACE(name.toStdString());
        // The first pass leaves its success toast in the recorder, and the comparison below
        // expects the current one alone.
        toasts.all.clear();
        openForm();
        typeName(name);
        app.clickAt(child<QCheckBox>("acceptTerms"));
        app.clickAt(finish());
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<VaultScreen *>(top()) != nullptr; }));

        // The list and the vault: the three creation pages are gone, so leaving the vault does not
        // lead back to a form already used.
        EXPECT_EQ(app.navigator().pages().size(), 2);
        EXPECT_TRUE(personalNames().contains(name));
        // The registry is expected to hold the newest vault last, even in the second pass, when
        // "Family" is already there.
        const auto &created = std::get<PersoVaultPublicDescription>(registry().value().last());
        EXPECT_EQ(created.name(), name);
        EXPECT_FALSE(context().currentVault().isPro);
        EXPECT_EQ(context().currentVault().index, created.index());
        EXPECT_EQ(toasts.all,
                  (QList<Toast>{{QStringLiteral("Vault ") + name + QStringLiteral(" created"),
                                 NotificationType::success}}));
        // The offer comes after the vault screen is on top, so it is waited for apart from the
        // navigation.
        ASSERT_TRUE(waitUntil([&] { return app.layers().top() != nullptr; }));
        auto *title = app.layers().top()->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Password locking"));
        app.navigator().popToRoot();
    }
}

// The personal-sync server as a host whose name never resolves: its registration of a vault
// ("create-perso-vault") waits until the test answers it; every other operation reaches the
// stand-in.
class HeldRegistration : public TrelvaneApiTransport {
  public:
    explicit HeldRegistration(std::shared_ptr<TrelvaneApiTransport> server)
        : m_server(std::move(server)) {}

    // Chosen by the end of the path, so the host and any path before it do not matter. A held call
    // stays suspended until the test ends the registration.
    QCoro::Task<TrelvaneApiResponse> post(QUrl address, Json body) override {
        if (address.path().endsWith(QStringLiteral("/create-perso-vault"))) {
            co_return co_await registration.run();
        }
        // The copy lives in the coroutine's frame and keeps the transport alive until its answer
        // comes, even if this object is destroyed while the call is suspended.
        const std::shared_ptr<TrelvaneApiTransport> server = m_server;
        co_return co_await server->post(address, std::move(body));
    }
    // Silent posts are passed on whatever their path: a registration sent this way would not be
    // held.
    QCoro::Task<TrelvaneApiResponse> silentPost(QUrl address, Json body) override {
        const std::shared_ptr<TrelvaneApiTransport> server = m_server;
        co_return co_await server->silentPost(address, std::move(body));
    }

    // Public so that a test can count the registrations asked and decide how and when they end.
    testing::PendingOperation<TrelvaneApiResponse> registration;

  private:
    std::shared_ptr<TrelvaneApiTransport> m_server;
};

struct UnreachableServer : CreationFixture {
    void beforeEngine() override {
        // Kept by the fixture as well as given to the API, so that the test can reach the
        // registration that the engine is waiting for.
        held = std::make_shared<HeldRegistration>(makeProxiedTransport(app.core));
        app.core.registry().registerSingleton(std::make_shared<TrelvaneApi>(
            held, app.core.flavor(), testing::await(getAppVersion()), sync.baseUrl()));
    }
    // Reads the toasts the window is showing now, not a history: one that has gone is no longer in
    // the list.
    QStringList shownToasts() const {
        QStringList texts;
        for (const ToastWidget *toast : app.window->toastHost().shownToasts()) {
            texts.append(toast->text());
        }
        return texts;
    }

    std::shared_ptr<HeldRegistration> held;
};

// Creation is local: the vault opens at once while the server has not answered, "created" is
// said, and the failed registration, when it comes, shows without hiding it.
TEST_F(UnreachableServer, TheVaultIsMadeAtOnceAndItsSuccessStaysInSight) {
    // What the window shows.
    context().setToastSink(nullptr);
    openForm();
    typeName(QStringLiteral("Family"));
    app.clickAt(child<QCheckBox>("acceptTerms"));
    app.clickAt(finish());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<VaultScreen *>(top()) != nullptr; }));
    // The overlay must be gone although the registration has had no answer: creating the vault
    // does not wait for the server.
    EXPECT_FALSE(app.window->loading().isLoading());
    EXPECT_EQ(shownToasts(), QStringList{QStringLiteral("Vault Family created")});

    // The vault screen's first synchronisation registers the vault; no answer comes.
    ASSERT_TRUE(waitUntil([&] { return held->registration.calls() == 1; }));
    // Ends the held request as an unresolved host would, after the vault is already open.
    held->registration.fail(TransportError(QStringLiteral("Could not resolve host: sync")));
    // Waits for two toasts in sight at once; had the error replaced the success, the count would
    // stay at one.
    ASSERT_TRUE(waitUntil([&] { return shownToasts().size() == 2; }))
        << shownToasts().join(',').toStdString();
    EXPECT_EQ(shownToasts().value(0), QStringLiteral("Vault Family created"));
    EXPECT_TRUE(shownToasts().value(1).startsWith(QStringLiteral("Cannot register vault: ")))
        << shownToasts().value(1).toStdString();
    EXPECT_FALSE(app.window->loading().isLoading());
    EXPECT_EQ(personalNames(), QStringList{QStringLiteral("Family")});
}

// The terms and the privacy policy open by the keys and by the accessible action, as by a tap.
TEST_F(CreationFixture, TheTermsAndPrivacyLinksOpenByKeysAndByAccessibleAction) {
    const struct {
        const char *link;
        const char *title;
    } links[] = {{"termsOfUseText", "Terms and Conditions of Use"},
                 {"privacyPolicyTile", "Privacy policy"}};
    for (const auto &row : links) {
        // Two links by three ways make six runs, each on its own form because the link leads to
        // another page.
        for (const char *way : {"Return", "Space", "action"}) {
            SCOPED_TRACE(std::string(row.link) + " by " + way);
            ASSERT_TRUE(openForm());
            QWidget *link = child<QWidget>(row.link);
            ASSERT_TRUE(link);
            // The privacy tile acts through its clickable area, which takes the focus.
            if (auto *area = link->findChild<ClickableArea *>()) {
                link = area;
            }
            link->setFocus();
            // Compared as std::string, since == between two char pointers would compare addresses,
            // not text.
            if (way == std::string("action")) {
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(link);
                ASSERT_TRUE(accessible && accessible->actionInterface());
                // The press action must be announced as well as work: an assistive tool finds out
                // from this list what it can do.
                EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
                accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            } else {
                QTest::keyClick(link, way == std::string("Space") ? Qt::Key_Space : Qt::Key_Return);
            }
            // Lets what the press queued run before the top page is read. The same call after the
            // pop settles the page's removal before the next form is pushed.
            QCoreApplication::processEvents();
            EXPECT_TRUE(qobject_cast<PDFView *>(top())) << row.title;
            app.navigator().popToRoot();
            QCoreApplication::processEvents();
        }
    }
}

// The terms' text keeps to two lines while it can, never smaller than 12.
TEST_F(CreationFixture, TheTermsTextShrinksToTwoLinesDownToTwelve) {
    openForm();
    auto *text = child<QLabel>("termsOfUseText");
    // Measures the text wrapped at the label's width, all in bold, which gives the wider estimate.
    // The height divided by the line spacing is the number of lines: 34 over 17 would be 2. The
    // rectangle's great height keeps it from limiting the result.
    const auto lines = [&] {
        QFont bold = text->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        return metrics
                   .boundingRect(QRect(0, 0, text->width(), 100000), Qt::TextWordWrap,
                                 text->accessibleName())
                   .height() /
               metrics.lineSpacing();
    };
    struct Case {
        int width;
        int largest; // the size it may not exceed
    };
    // Narrower labels must come with smaller text. At width 60 the limit of 12 meets the floor of
    // 12, so the size must be exactly 12.
    for (const Case &row : {Case{400, 15}, Case{150, 14}, Case{60, 12}}) {
        SCOPED_TRACE(row.width);
        text->setFixedWidth(row.width);
        // Lets the label react to its new width before its font is read.
        QCoreApplication::processEvents();
        const int size = text->font().pixelSize();
        EXPECT_GE(size, 12);
        EXPECT_LE(size, row.largest);
        // At 12 the text may no longer shrink and can run over two lines, so the lines are counted
        // from 13 up.
        if (size > 12) {
            EXPECT_LE(lines(), 2);
        }
    }
}

} // namespace
} // namespace trelvane::app
