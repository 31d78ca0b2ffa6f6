// The addition of recipients to a professional shared vault: the e-mail search (its pause, its
// threshold, its stale answers and failures), picking addresses, and the invitations on the
// organisation stand-in with their toasts; and the recipient count of any shared vault.
#include <gtest/gtest.h>

#include "app/features/sharing/pro_shared_vault_recipient_addition_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/l10n/translations.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "model/element_id.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "tests/app/vault/vault_test_support.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorofuture.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace trelvane::app::recipient_addition_test {
namespace {

using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;
using Kind = RecipientAdditionModel::Kind;
using Row = RecipientAdditionModel::Row;

// Searches that answer when the test says so, each with its own promise.
struct ScriptedSearch {
    // The promise is shared between this record and the coroutine that waits on its future, so a
    // test can settle a search long after the screen asked for it.
    struct Pending {
        QString query;
        std::shared_ptr<QPromise<QStringList>> promise;
    };
    // The returned function keeps a pointer to this object, so the object has to outlive whatever
    // may still search through it. A QCoro task runs at once up to its first suspension, so the
    // request is already in asked when the call returns; tests rely on this when they check
    // queries() straight after a query is set.
    RecipientCandidates::Search search() {
        return [this](QString query) -> QCoro::Task<QStringList> {
            auto promise = std::make_shared<QPromise<QStringList>>();
            promise->start();
            QFuture<QStringList> future = promise->future();
            asked.append({query, promise});
            co_return co_await future;
        };
    }
    // Requests are numbered from 0 in the order they were asked, whatever their query. A request
    // can be settled only once, by answer() or fail(). An empty address list is a valid answer,
    // not a failure.
    void answer(int request, const QStringList &addresses) {
        asked[request].promise->addResult(addresses);
        asked[request].promise->finish();
    }
    void fail(int request) {
        // The stored exception is thrown again where the coroutine awaits the future, so the
        // screen sees a search that threw.
        asked[request].promise->setException(std::make_exception_ptr(QUnhandledException()));
        asked[request].promise->finish();
    }
    // Every search still waiting ends: none is left behind when the test ends.
    ~ScriptedSearch() {
        for (Pending &pending : asked) {
            // Requests the test has settled are skipped, since a finished promise takes no further
            // result.
            if (!pending.promise->future().isFinished()) {
                pending.promise->addResult(QStringList());
                pending.promise->finish();
            }
        }
        // The end of a future reaches its waiting coroutine through the event loop; this last
        // round lets the suspended searches resume and finish before asked is destroyed.
        QCoreApplication::processEvents();
    }
    // Keeps the order of asking and any repeats, so a retry of "bob" shows up as a second "bob".
    QStringList queries() const {
        QStringList all;
        for (const Pending &pending : asked) {
            all.append(pending.query);
        }
        return all;
    }

    QList<Pending> asked;
};

// Drives the screen with scripted searches, without a server. Members are destroyed in reverse
// order: app goes first, while the toast sink and the search function it may still refer to are
// alive. Moving app above them would break that.
struct AdditionTest : ::testing::Test {
    void SetUp() override {
        // The English plural forms are texts of their own, as in the application.
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
        app.app().setToastSink(&toasts);
    }
    void TearDown() override {
        app.layers().closeAll();
        // The application holds a plain pointer to the sink, so it is detached before the
        // fixture's members go.
        app.app().setToastSink(nullptr);
    }

    // Opens the screen for a shared vault numbered 7, with the addresses that already have access.
    // The number needs no real vault behind it here, because no test of this fixture sends an
    // invitation.
    ProSharedVaultRecipientAdditionScreen *open(QStringList current = {}, bool single = false) {
        auto *page = new ProSharedVaultRecipientAdditionScreen(app.app(), QStringLiteral("Team"), 7,
                                                               std::move(current), single);
        // The scripted search is set before the page is shown, so no query can go to the real one.
        page->candidates().setSearch(search.search());
        app.navigator().push(page);
        return page;
    }
    static QList<Row> rows(ProSharedVaultRecipientAdditionScreen *page) {
        return page->model().rows();
    }
    // Sends one key event per character and adds to what the field already holds: "an", then "n",
    // then "e.mar" leave "anne.mar". The search thus goes through the field's pause, unlike a
    // direct setQuery().
    void type(ProSharedVaultRecipientAdditionScreen *page, const QString &text) {
        page->searchField()->setFocus();
        QTest::keyClicks(page->searchField(), text);
    }
    void clickRow(ProSharedVaultRecipientAdditionScreen *page, int row) {
        // visualRect() is in viewport coordinates, hence the click on the viewport and not on the
        // list itself. The row is the one at the time of the call; picking an address moves rows,
        // so a number may mean another address afterwards.
        const QRect rect = page->list()->visualRect(page->model().index(row));
        app.clickAt(page->list()->viewport(), rect.center());
    }

    ScriptedSearch search;
    testing::RecordingToastSink toasts;
    EngineApp app;
};

TEST_F(AdditionTest, SearchesAfterAPauseFromThreeCharacters) {
    auto *page = open();
    EXPECT_TRUE(page->searchField()->hasFocus());
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("Type email"));
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "Please type more than 3 characters"}}));
    EXPECT_FALSE(page->clearButton()->isVisible());

    // Two characters: nothing is asked.
    type(page, QStringLiteral("an"));
    // The wait has to outlast the pause, otherwise the empty request list would prove nothing
    // about the threshold. If the pause is made longer than this, lengthen the wait too.
    QTest::qWait(300);
    EXPECT_TRUE(search.asked.isEmpty());
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "Please type more than 3 characters"}}));
    EXPECT_TRUE(page->clearButton()->isVisible());

    // The third one: asked once the pause is over, not before.
    type(page, QStringLiteral("n"));
    // This wait has to stay shorter than the pause: it shows that the third character alone does
    // not ask at once.
    QTest::qWait(100);
    EXPECT_TRUE(search.asked.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return search.asked.size() == 1; }));
    EXPECT_EQ(search.queries(), QStringList({"ann"}));
    // While the answer is awaited there is no row at all, neither the hint nor "No result."; the
    // latter appears only once an empty answer is in.
    EXPECT_TRUE(page->model().rows().isEmpty());
    search.answer(0, {});
    ASSERT_TRUE(waitUntil([&] { return !rows(page).isEmpty(); }));
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "No result."}}));

    // Fast typing: only the text present after the last keystroke's pause is searched.
    type(page, QStringLiteral("e.mar"));
    QTest::qWait(400);
    // The texts passed on the way, such as "anne" and "anne.", are long enough to be searched, but
    // each keystroke starts the pause again, so only "anne.mar" is added.
    EXPECT_EQ(search.queries(), QStringList({"ann", "anne.mar"}));

    // Clearing sets the empty query at once; nothing is asked.
    app.clickAt(page->clearButton());
    EXPECT_EQ(page->searchField()->text(), QString());
    EXPECT_EQ(page->candidates().query(), QString());
    EXPECT_FALSE(page->clearButton()->isVisible());
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "Please type more than 3 characters"}}));
    QTest::qWait(300);
    // The count stays at 2. Request 1, for "anne.mar", was left unanswered and is ended by the
    // destructor of ScriptedSearch.
    EXPECT_EQ(search.asked.size(), 2);
}

TEST_F(AdditionTest, AnAnswerForAnOlderQueryIsDropped) {
    auto *page = open();
    // setQuery() asks without the pause of the field, so two requests are under way at once: 0 for
    // "bob" and 1 for "bobby".
    page->candidates().setQuery(QStringLiteral("bob"));
    page->candidates().setQuery(QStringLiteral("bobby"));
    ASSERT_EQ(search.queries(), QStringList({"bob", "bobby"}));
    search.answer(1, {"bobby@acme.example"});
    ASSERT_TRUE(waitUntil([&] { return !rows(page).isEmpty(); }));
    // The late answer holds two addresses, so accepting it would show as a second row. The short
    // wait gives it time to arrive before the rows are compared.
    search.answer(0, {"bob@acme.example", "bobby@acme.example"});
    QTest::qWait(50);
    EXPECT_EQ(rows(page), QList<Row>({{Kind::candidate, "bobby@acme.example"}}));

    // A Retry of the same query drops the answer still on its way too.
    page->candidates().refresh();
    page->candidates().refresh();
    // Requests 2 and 3 both carry "bobby", so comparing query texts could not tell them apart;
    // only the latest request may count. Were the empty answer to request 2 accepted, the row
    // would turn into "No result."
    search.answer(3, {"bobby@acme.example"});
    search.answer(2, {});
    QTest::qWait(50);
    EXPECT_EQ(rows(page), QList<Row>({{Kind::candidate, "bobby@acme.example"}}));
}

TEST_F(AdditionTest, AFailedSearchShowsItsErrorAndRetries) {
    auto *page = open();
    type(page, QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return search.asked.size() == 1; }));
    EXPECT_TRUE(page->retryButton()->isHidden() || !page->retryButton()->isVisible());
    search.fail(0);
    ASSERT_TRUE(waitUntil([&] { return page->retryButton()->isVisible(); }));
    EXPECT_FALSE(page->errorText()->text().isEmpty());
    // A failure leaves the list empty: it is told apart from an empty answer, which would give the
    // "No result." row.
    EXPECT_TRUE(rows(page).isEmpty());

    app.clickAt(page->retryButton());
    // The retry asks in the click itself, without the pause, so the second "bob" is there with no
    // wait.
    ASSERT_EQ(search.queries(), QStringList({"bob", "bob"}));
    EXPECT_FALSE(page->retryButton()->isVisible());
    search.answer(1, {"bob@acme.example"});
    ASSERT_TRUE(waitUntil([&] { return !rows(page).isEmpty(); }));
    EXPECT_FALSE(page->errorText()->isVisible());
    EXPECT_EQ(rows(page), QList<Row>({{Kind::candidate, "bob@acme.example"}}));
}

TEST_F(AdditionTest, PickedAddressesMoveBelowTheResultsAndCountOnTheButton) {
    auto *page = open({"bea@acme.example"});
    // Two characters are below the threshold and ask nothing. Request 0 is therefore the one for
    // "bea"; had "be" been asked, the answer below would be stale and dropped.
    page->candidates().setQuery(QStringLiteral("be"));
    page->candidates().setQuery(QStringLiteral("bea"));
    search.answer(0, {"bea@acme.example", "ben@acme.example", "bert@acme.example"});
    ASSERT_TRUE(waitUntil([&] { return rows(page).size() == 3; }));

    // A current recipient is greyed and cannot be picked.
    EXPECT_EQ(rows(page), QList<Row>({{Kind::recipient, "bea@acme.example"},
                                      {Kind::candidate, "ben@acme.example"},
                                      {Kind::candidate, "bert@acme.example"}}));
    const QModelIndex greyed = page->model().index(0);
    // Without any flag the row is neither enabled nor selectable, which is why the click below
    // changes nothing.
    EXPECT_EQ(page->model().flags(greyed), Qt::NoItemFlags);
    EXPECT_EQ(greyed.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Already has access"));
    clickRow(page, 0);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_FALSE(page->addButton()->isVisible());

    // A click, then Enter, pick in that order; the picked rows follow the results.
    clickRow(page, 2);
    EXPECT_EQ(page->addButton()->text(), QStringLiteral("Add 1 user"));
    EXPECT_EQ(page->addButton()->accessibleName(), QStringLiteral("Add 1 user"));
    // From the field, Down reaches the first row that can be picked; Up goes back.
    page->searchField()->setFocus();
    QTest::keyClick(page->searchField(), Qt::Key_Down);
    EXPECT_TRUE(page->list()->hasFocus());
    // Row 0 is the greyed recipient, so Down lands on row 1.
    EXPECT_EQ(page->list()->currentIndex().row(), 1);
    // Row 1 is the first row that can be picked, so Up leaves the list instead of stopping on the
    // greyed row.
    QTest::keyClick(page->list(), Qt::Key_Up);
    EXPECT_TRUE(page->searchField()->hasFocus());
    QTest::keyClick(page->searchField(), Qt::Key_Down);
    QTest::keyClick(page->list(), Qt::Key_Return);
    // The selection follows the order of picking, not that of the results: bert was clicked first,
    // ben was taken with Enter second.
    EXPECT_EQ(page->selection(), QStringList({"bert@acme.example", "ben@acme.example"}));
    EXPECT_EQ(rows(page), QList<Row>({{Kind::recipient, "bea@acme.example"},
                                      {Kind::selected, "bert@acme.example"},
                                      {Kind::selected, "ben@acme.example"}}));
    EXPECT_EQ(page->model().index(1).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Selected"));
    EXPECT_TRUE(page->addButton()->isVisible());
    EXPECT_EQ(page->addButton()->text(), QStringLiteral("Add 2 users"));

    // The selection stays across searches.
    page->candidates().setQuery(QStringLiteral("ann"));
    search.answer(1, {});
    // The picked rows already fill the list, so waiting for a non-empty list would not show that
    // the answer is in. The wait looks for the message in the first row instead.
    ASSERT_TRUE(waitUntil([&] { return rows(page).constFirst().kind == Kind::message; }));
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "No result."},
                                      {Kind::selected, "bert@acme.example"},
                                      {Kind::selected, "ben@acme.example"}}));

    {
        // Restores English in its destructor, so also when an ASSERT leaves the test early. The
        // translations belong to the application object that all tests share; French left behind
        // would break the English texts expected elsewhere.
        struct English {
            ~English() {
                installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
            }
        } restore;
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::French));
        // A second page on top of the first, with a selection of its own. Both use the same
        // script, so its query becomes request 2.
        auto *french = open();
        french->candidates().setQuery(QStringLiteral("ben"));
        search.answer(2, {"ben@acme.example", "benoit@acme.example"});
        ASSERT_TRUE(waitUntil([&] { return rows(french).size() == 2; }));
        french->toggle(0);
        EXPECT_EQ(french->addButton()->text(), QStringLiteral("Ajouter 1 utilisateur"));
        // The same row number picks another address: after the first toggle ben has moved below
        // the results and benoit is at row 0. The count goes to 2 rather than back to 0, and
        // benoit, picked last, is at row 1.
        french->toggle(0);
        EXPECT_EQ(french->addButton()->text(), QStringLiteral("Ajouter 2 utilisateurs"));
        EXPECT_EQ(french->model().index(1).data(Qt::AccessibleDescriptionRole).toString(),
                  QStringLiteral("Sélectionné"));
        // Brings the first page back, so that the clicks below reach its list.
        app.navigator().pop();
    }

    // Putting back the last one removes the button.
    clickRow(page, 1);
    clickRow(page, 1);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_EQ(rows(page), QList<Row>({{Kind::message, "No result."}}));
    EXPECT_FALSE(page->addButton()->isVisible());
}

// An RSA public key as a user of the former version registered it: invitations seal the shared
// vault's key for it.
QString legacyPublicKey() {
    EVP_PKEY *key = EVP_RSA_gen(2048);
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself and returns its length; the
    // caller frees it with OPENSSL_free. QByteArray copies the bytes, so the buffer can be freed
    // before they are encoded.
    const int length = i2d_PUBKEY(key, &der);
    const QByteArray publicKey(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return QString::fromLatin1(publicKey.toBase64());
}

// An enrolled professional vault of the organisation stand-in, unlocked and current, managing the
// shared folder "Team"; colleagues whose keys take an invitation, and one whose key is no key.
struct InvitationTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(QStringLiteral("ann@example.org"));
        // One key serves all three colleagues, which saves generating an RSA key for each.
        const QString key = legacyPublicKey();
        for (const char *user : {"team.bea", "team.bob", "team.bud"}) {
            org.standIn().addUser(QString::fromLatin1(user) + QStringLiteral("@example.org"), key);
        }
        // The exclamation mark is not in the Base64 alphabet, so no key can come out of this text.
        // It makes the invitation of ben fail while the others succeed.
        org.standIn().addUser(QStringLiteral("team.ben@example.org"), QString(44, u'!'));
        auto &registry = app.engine().vaultList();
        index = await(registry.initNonValidatedRedEvora(QStringLiteral("ann@example.org"),
                                                        org.baseUrl(),
                                                        RedEvoraConfig({.bankName = "Acme"})))
                    .second;
        const auto challenges = await(registry.getRedEvoraChallenges(index));
        // The challenge is an input of the creation below. A failed ASSERT here ends SetUp, and
        // GoogleTest then skips the test body but still runs TearDown.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        await(registry.createRedEvoraData(index, QStringLiteral("c0rrect Horse battery"),
                                          std::get<DeviceChallenge>(*challenges)));
        app.connectivity->report(ConnectivityResult::ethernet);
        sharedVault =
            await(app.engine().redEvora(index)->createSharedFolder(QStringLiteral("Team")));
        app.app().setToastSink(&toasts);
        app.open(true, index);
    }
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    // Gives the e-mail addresses in the order of the list, and an empty list when no value could
    // be had. The value may be the one held before a refresh, so after a change the caller has to
    // wait for the expected size.
    QStringList recipients() {
        auto &lists = ProSharedVaultRecipientLists::of(app.core);
        QStringList addresses;
        for (const auto &recipient :
             await(lists.awaitValue(index, sharedVault)).value_or(ProRecipients())) {
            addresses.append(recipient.email);
        }
        return addresses;
    }
    // Toggles the first row with this address, so calling it again on a picked address puts it
    // back. It returns at once because toggling reorders the rows. An address not found is a
    // non-fatal failure, and the test goes on.
    void pick(ProSharedVaultRecipientAdditionScreen *page, const QString &address) {
        for (int row = 0; row < page->model().rowCount(); ++row) {
            if (page->model().rows()[row].text == address) {
                page->toggle(row);
                return;
            }
        }
        ADD_FAILURE() << "no row " << address.toStdString();
    }
    // Waits for the confirmation to be the top layer. If the wait runs out, whatever is on top is
    // returned, which can be null; hence the ASSERT of the callers.
    Layer *dialog() {
        waitUntil([&] {
            return app.layers().top() &&
                   app.layers().top()->objectName() == QStringLiteral("confirmationDialog");
        });
        return app.layers().top();
    }
    void press(const char *button) {
        auto *found = app.layers().top()->findChild<QPushButton *>(QString::fromLatin1(button));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }

    // As in the other fixture, app is declared after the server and the sink, so it is destroyed
    // before them.
    testing::OrgServerHttp org;
    testing::RecordingToastSink toasts;
    EngineApp app;
    std::int64_t index = -1;
    std::int64_t sharedVault = -1;
};

TEST_F(InvitationTest, OneToastPerAddressAndTheScreenClosesOnlyWhenAllSucceeded) {
    ASSERT_EQ(recipients(), QStringList({"ann@example.org"}));
    auto *page = new ProSharedVaultRecipientAdditionScreen(app.app(), QStringLiteral("Team"),
                                                           sharedVault, recipients(), false);
    // Becomes null when the page is deleted, which the test needs once the screen may have closed
    // itself.
    QPointer<ProSharedVaultRecipientAdditionScreen> shown(page);
    app.navigator().push(page);
    QTest::keyClicks(page->searchField(), QStringLiteral("team"));
    ASSERT_TRUE(waitUntil([&] { return page->model().rowCount() == 4; }));
    EXPECT_EQ(page->model().rows().constFirst(), Row({Kind::candidate, "team.bea@example.org"}));
    for (const char *address :
         {"team.bea@example.org", "team.ben@example.org", "team.bob@example.org"}) {
        pick(page, QString::fromLatin1(address));
    }

    // Cancelled: nothing is asked of the server.
    org.standIn().clearRequestLog();
    app.clickAt(page->addButton());
    Layer *question = dialog();
    ASSERT_TRUE(question);
    QStringList texts;
    for (QLabel *label : question->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Warning")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "You are about to give :\n\nteam.bea@example.org\nteam.ben@example.org\nteam.bob@"
        "example.org\n\n access to shared folder Team. Proceed?")))
        << texts.join(u'|').toStdString();
    press("confirmationCancel");
    // Leaves time for a request sent by mistake to reach the log.
    QTest::qWait(50);
    EXPECT_TRUE(
        org.standIn().requestsFor(QStringLiteral("add-recipient-to-shared-vault")).isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());

    // One invitation fails: three toasts in selection order, and the screen stays as it was.
    app.clickAt(page->addButton());
    ASSERT_TRUE(dialog());
    press("confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 3; }));
    using Toast = testing::RecordingToastSink::Toast;
    // The failure for ben does not stop the invitations: bob, picked after him, still gets his.
    EXPECT_EQ(toasts.all,
              QList<Toast>(
                  {{"Access granted to team.bea@example.org", NotificationType::success},
                   {"Cannot give access to team.ben@example.org : Team", NotificationType::error},
                   {"Access granted to team.bob@example.org", NotificationType::success}}));
    EXPECT_EQ(app.navigator().current(), page);
    // Partial success keeps all three addresses selected, including the two already invited.
    EXPECT_EQ(page->selection(), QStringList({"team.bea@example.org", "team.ben@example.org",
                                              "team.bob@example.org"}));
    EXPECT_TRUE(page->addButton()->isVisible());

    // All succeed: the list of recipients is asked again and the screen closes.
    for (const char *address :
         {"team.bea@example.org", "team.ben@example.org", "team.bob@example.org"}) {
        // All three are still selected, so these calls put them back. Only bud is then invited;
        // with ben among them, an invitation would fail again and the screen would stay open.
        pick(page, QString::fromLatin1(address));
    }
    pick(page, QStringLiteral("team.bud@example.org"));
    // The three earlier toasts have to go, or the wait for exactly one would not be met.
    toasts.all.clear();
    org.standIn().clearRequestLog();
    app.clickAt(page->addButton());
    ASSERT_TRUE(dialog());
    press("confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 1; }));
    EXPECT_EQ(toasts.all, QList<Toast>({{"Access granted to team.bud@example.org",
                                         NotificationType::success}}));
    EXPECT_TRUE(waitUntil([&] { return !shown || !app.navigator().shows(shown.data()); }));
    // The list shown so far stays until the server's new answer replaces it.
    EXPECT_TRUE(waitUntil([&] { return recipients().size() == 4; }));
    // ann, who created the folder, then bea and bob from the first round and bud from the second.
    // ben is missing because his invitation failed.
    EXPECT_EQ(recipients(), QStringList({"ann@example.org", "team.bea@example.org",
                                         "team.bob@example.org", "team.bud@example.org"}));
}

// The number shown on the accesses button of a shared folder or item.
TEST(RecipientAmountTest, CountsTheRecipientsOfAnyKindOfSharedVault) {
    EngineApp app;
    auto &lists = ProSharedVaultRecipientLists::of(app.core);
    QPromise<ProRecipients> answer;
    answer.start();
    // The fetch waits on the promise, so the list stays in its loading state until answer is
    // finished below. It refers to the local promise, and is replaced further down before that
    // goes.
    lists.setFetch([&answer](std::int64_t, std::int64_t) -> QCoro::Task<ProRecipients> {
        QFuture<ProRecipients> future = answer.future();
        co_return co_await future;
    });
    const auto personal = app.addPersonalVault(QStringLiteral("Family"));
    // A shared vault the personal state does not hold.
    const QString personalId = QStringLiteral("sv9f2c/0_3");

    // Unlocked personal vault whose state holds no such shared vault.
    app.app().setCurrentVault({false, personal->description().index()});
    // An unlocked personal vault without the entry counts as 1, whereas a locked or unknown one
    // gives 0.
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), personalId), 1) << "missing entry";
    personal->lock();
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), personalId), 0) << "locked personal";
    app.app().setCurrentVault({false, 4242});
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), personalId), 0) << "personal vault gone";

    // The flag now marks a professional vault. Number 77 needs no registered vault, as the
    // scripted fetch ignores both of its arguments.
    app.app().setCurrentVault({true, 77});
    // The identifier carries the shared vault number 5, the one looked up in lists.value(77, 5)
    // below. As long as no list is there, the amount is 1.
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), stateID(5, u"1")), 1) << "loading";
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), QStringLiteral("0_1")), 1) << "no number";
    answer.addResult(ProRecipients({{1, "ann@acme.example", true},
                                    {2, "bob@acme.example", false},
                                    {3, "bea@acme.example", false}}));
    answer.finish();
    ASSERT_TRUE(waitUntil([&] { return lists.value(77, 5).hasData(); }));
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), stateID(5, u"1")), 3) << "a list of 3";

    // The co_return after the throw is not reached, but it makes the lambda a coroutine: the
    // exception is kept in the task and comes out when it is awaited, as with a failed request,
    // instead of leaving the call directly.
    lists.setFetch([](std::int64_t, std::int64_t) -> QCoro::Task<ProRecipients> {
        throw std::runtime_error("refused");
        co_return ProRecipients();
    });
    // Number 6 has no list yet, so it goes to the new fetch, whereas 5 already has its data. The
    // amount is checked before and after the error is known, and is 1 both times.
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), stateID(6, u"1")), 1) << "failed";
    ASSERT_TRUE(waitUntil([&] { return lists.value(77, 6).hasError(); }));
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), stateID(6, u"1")), 1) << "failed";
}

} // namespace
} // namespace trelvane::app::recipient_addition_test
