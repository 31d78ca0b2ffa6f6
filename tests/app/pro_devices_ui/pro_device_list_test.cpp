// The devices tab of a professional vault. Over lists given by the test: the rows in the server's
// order with " (current)", the danger tiles of a single device, the menus of a vault shown
// read-only, a failure with Retry and the revoked answer. Over the organisation stand-in with Ann
// enrolled on two devices: renaming (and cancelling it), revoking the other device and this one.
#include <gtest/gtest.h>

#include "api/local_persistors/local_storage.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/devices/pro_device_list_view.h"
#include "app/features/sync/sync_button.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/widgets/advice_tile.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace trelvane::app::pro_devices_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

// Builds a list entry whose fields are fixed apart from name and id, so the tests can write out a
// whole row's text. The creation time is noon UTC: read in local time it is still 5 March from
// UTC-12 up to just short of UTC+12, which keeps the expected date independent of the time zone in
// most places.
ProAuthorizedDevice deviceNamed(const char *name, const QString &id) {
    ProAuthorizedDevice device;
    device.deviceName = QString::fromUtf8(name);
    device.deviceId = id;
    device.createdAt = DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
    device.deviceType = QStringLiteral("desktop");
    device.osNameAndVersion = QStringLiteral("Linux 6.1");
    device.appVersion = QStringLiteral("7.2.0");
    return device;
}

// Reads the accessible text of each row, which joins name, " (current)" mark, type, system,
// version and date in one string. Comparing the resulting list therefore checks the order of the
// rows and their content together.
QStringList rowsOf(ProDeviceListView *view) {
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        texts.append(view->model()->index(row).data(Qt::AccessibleTextRole).toString());
    }
    return texts;
}

// Returns the entries of a row's menu in their order, or an empty list when no menu opened. The
// texts are copied before the menu is closed, and pending events are handled afterwards so that
// what the closing queued has run before the caller opens another menu.
QStringList menuOf(ProDeviceListView *view, int row) {
    view->openMenuOf(row);
    QStringList texts;
    if (QMenu *menu = view->openMenu()) {
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
        }
        menu->close();
    }
    QCoreApplication::processEvents();
    return texts;
}

// Waits for a layer of that object name to be on top. The result of the wait is ignored because
// the top layer is read and compared again below: after a timeout the answer is nullptr, even if
// some other dialog is open, so callers assert on it before using it.
Layer *dialogNamed(EngineApp &app, const char *name) {
    waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
    Layer *top = app.layers().top();
    return top && top->objectName() == name ? top : nullptr;
}

// Collects what a dialog says: first its labels that are not empty and not hidden inside it, then
// its buttons, hidden or not. isVisibleTo(layer) asks about visibility relative to the layer, so
// the answer doesn't depend on the window being on screen.
QStringList textsOf(Layer *layer) {
    QStringList texts;
    for (QLabel *label : layer->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && label->isVisibleTo(layer)) {
            texts.append(label->text());
        }
    }
    for (QPushButton *button : layer->findChildren<QPushButton *>()) {
        texts.append(button->text());
    }
    return texts;
}

// The confirmation text for revoking a device. For this device the dialog adds "\nYou will be
// disconnected." within the same label. The tests look for it with QStringList::contains, which
// compares whole entries, so finding this constant alone also means that the extra line was not
// appended to it.
const QString kOtherLine = QStringLiteral(
    "This device will not be able to connect to this vault anymore. You will still be able to "
    "enroll another device. Your data will not be deleted from the server.");
// Expected as a label of its own, and just when the device to revoke is the last one in the list.
const QString kOnlyDanger = QStringLiteral(
    "DANGER! this is your only device. If you continue, you will lose the ability to reset your "
    "master password because this feature only works from an authorized device. Make sure you "
    "have not forgotten your master password.");

// --- over lists given by the test ----------------------------------------------------------------

// A professional vault known only to this run (its device id "device-41"), its list scripted.
struct ScriptedListTest : ::testing::Test {
    void SetUp() override { app.app().setToastSink(&toasts); }
    // A test that stopped at a failed ASSERT may have left a dialog open, so the layers are closed
    // here. The sink is taken back before the fixture's members are destroyed, since the
    // application holds a plain pointer to it.
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    // Puts the devices view on screen for the vault kIndex, with its list coming from the given
    // fetch. The vault has to be registered and made current first, and the fetch has to be in
    // place before the view is built, because the view asks for its list without further
    // prompting. The returned view is a child of the pushed page and lives no longer than it.
    ProDeviceListView *show(bool readOnly, DeviceLists::ProFetch fetch) {
        app.addProfessionalVault(kIndex, readOnly);
        app.app().setCurrentVault({true, kIndex});
        DeviceLists::of(app.core).setProFetch(std::move(fetch));
        // Follows the change of fetch, so that the view created below gets its first rows from the
        // new one.
        DeviceLists::of(app.core).invalidate(kIndex);
        auto *page = new Screen;
        auto *layout = new QVBoxLayout(page);
        auto *view = new ProDeviceListView(app.app(), page);
        layout->addWidget(view);
        app.navigator().push(page);
        return view;
    }
    // Wraps a fixed list as a fetch that can be called any number of times, which is why the list
    // is captured by value. A coroutine lambda keeps its captures in the closure and not in the
    // coroutine's frame; the body reads the list without suspending first, so it doesn't rely on
    // the closure outliving a wait.
    static DeviceLists::ProFetch answering(QList<ProAuthorizedDevice> devices) {
        return [devices](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> {
            co_return devices;
        };
    }
    // True once the data page is showing with at least one row. It cannot serve to wait for an
    // empty list, and after an invalidation it may still be true for the old rows, so a test
    // waiting for a second answer adds a condition on the new content.
    static bool showsData(ProDeviceListView *view) {
        return view->dataPage()->isVisibleTo(view) && view->model()->rowCount() > 0;
    }

    // Goes with the device id "device-41": an entry carrying that id is the one the view marks as
    // current.
    static constexpr std::int64_t kIndex = 41;
    // Declared before the application, hence destroyed after it: members go in reverse order, and
    // the sink stays valid for as long as the application exists.
    testing::RecordingToastSink toasts;
    EngineApp app;
};

TEST_F(ScriptedListTest, RowsInTheServersOrderAndTheDangersOfASingleDevice) {
    const QString mine = QStringLiteral("device-41");
    // This device comes second in the answer and has to stay second: the view marks it without
    // moving it to the top.
    ProDeviceListView *view =
        show(false, answering({deviceNamed("Office desk", QStringLiteral("d9")),
                               deviceNamed("Ann's laptop", mine)}));
    ASSERT_TRUE(waitUntil([&] { return showsData(view); }));
    // The date is month/day/year without leading zeros, so 5 March 2024 reads 3/5/2024. The mark
    // sits directly after the name, before the type.
    EXPECT_EQ(rowsOf(view),
              (QStringList{QStringLiteral("Office desk, Type: desktop, OS: Linux 6.1, Trelvane "
                                          "version: 7.2.0, Added on: 3/5/2024"),
                           QStringLiteral("Ann's laptop (current), Type: desktop, OS: Linux 6.1, "
                                          "Trelvane version: 7.2.0, Added on: 3/5/2024")}));
    // Two devices are listed, so losing one would still leave the other and the warning stays
    // hidden.
    EXPECT_FALSE(view->dangerTile()->isVisibleTo(view));
    // Every tile has its menu, this device's too; the entries are named for journeys.
    EXPECT_EQ(menuOf(view, 1),
              (QStringList{QStringLiteral("Edit device name"), QStringLiteral("Revoke device")}));
    view->openMenuOf(0);
    ASSERT_TRUE(view->openMenu());
    EXPECT_TRUE(view->openMenu()->findChild<QAction *>(QStringLiteral("ProDeviceAction.edit")));
    EXPECT_TRUE(view->openMenu()->findChild<QAction *>(QStringLiteral("ProDeviceAction.revoke")));
    view->openMenu()->close();
    QCoreApplication::processEvents();
    // From the keyboard: the Menu key on the focused row.
    view->list()->setCurrentIndex(view->model()->index(1));
    QTest::keyClick(view->list(), Qt::Key_Menu);
    ASSERT_TRUE(view->openMenu());
    view->openMenu()->close();
    QCoreApplication::processEvents();

    // Down to this device alone: the danger tile shows, and revoking it shows both lines and
    // the only-device danger; cancelling sends nothing.
    DeviceLists::of(app.core).setProFetch(answering({deviceNamed("Ann's laptop", mine)}));
    DeviceLists::of(app.core).invalidate(kIndex);
    // The row count belongs to the condition: the two earlier rows satisfy showsData() until the
    // new answer has arrived, and the checks below would then run against the old list.
    ASSERT_TRUE(waitUntil([&] { return showsData(view) && view->model()->rowCount() == 1; }));
    EXPECT_TRUE(view->dangerTile()->isVisibleTo(view));
    EXPECT_EQ(view->dangerTile()->accessibleName(),
              QStringLiteral("DANGER! you have not synced your vault on any other device. If "
                             "there is a problem with this device, and if you've also forgotten "
                             "your master password, your data will be lost forever."));
    // The revocation is started here and stays suspended on its confirmation dialog. The task is
    // kept so that it can be awaited after the click on Cancel; awaiting it at this point would
    // wait for an answer that nobody has given yet.
    auto asking = view->revoke(view->model()->device(0), true);
    Layer *dialog = dialogNamed(app, "confirmationDialog");
    ASSERT_TRUE(dialog);
    // Copied while the dialog is still there; the checks below work on the strings and not on its
    // widgets.
    const QStringList texts = textsOf(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("Revoke Ann's laptop")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(kOtherLine + QStringLiteral("\nYou will be disconnected.")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(kOnlyDanger)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("CANCEL")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Revoke")));
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("confirmationCancel")));
    await(std::move(asking));
    // After the cancellation the task has ended, the view is still the one shown and no toast
    // reports a result.
    EXPECT_TRUE(app.navigator().shows(view));
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(ScriptedListTest, AVaultShownReadOnlyOffersOnlyTheRevocation) {
    ProDeviceListView *view =
        show(true, answering({deviceNamed("Office desk", QStringLiteral("d9")),
                              deviceNamed("Ann's laptop", QStringLiteral("device-41"))}));
    ASSERT_TRUE(waitUntil([&] { return showsData(view); }));
    // Both rows are checked, the other device's and this one's, because the entry for renaming has
    // to be missing from each.
    EXPECT_EQ(menuOf(view, 0), QStringList{QStringLiteral("Revoke device")});
    EXPECT_EQ(menuOf(view, 1), QStringList{QStringLiteral("Revoke device")});
}

TEST_F(ScriptedListTest, AFailureShowsItsTextAndRetryAsksAgain) {
    int calls = 0;
    ProDeviceListView *view =
        show(false, [&calls](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> {
            // The number of this call is kept in a local variable, so that the choice made after
            // the sleep depends on the call itself and not on the counter, which a later call
            // could have raised meanwhile. The first call fails and the later ones answer with two
            // devices.
            const int call = ++calls;
            // Delays the answer, so that the loading page is still there when the test looks at it
            // straight after opening the view and again after clicking Retry.
            co_await QCoro::sleepFor(20ms);
            if (call == 1) {
                throw ServerInternalErrorException();
            }
            co_return QList<ProAuthorizedDevice>{
                deviceNamed("Office desk", QStringLiteral("d9")),
                deviceNamed("Ann's laptop", QStringLiteral("device-41"))};
        });
    EXPECT_TRUE(view->loadingPage()->isVisibleTo(view));
    ASSERT_TRUE(waitUntil([&] { return view->errorPage()->isVisibleTo(view); }));
    EXPECT_TRUE(view->errorPage()->findChild<QLabel *>()->text() ==
                QStringLiteral("Unknown error"));
    // The expected text comes from the same translation the application uses, for the same
    // exception type. The test thus checks that the view shows the translated error without fixing
    // its wording.
    EXPECT_EQ(view->errorText()->text(),
              TrelvaneCoreExceptionTranslations::t(
                  std::make_exception_ptr(ServerInternalErrorException())));
    // With no list there is no device count to warn about, so the tile has to stay hidden on the
    // error page.
    EXPECT_FALSE(view->dangerTile()->isVisibleTo(view));
    EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Retry"));
    // Any other failure stays in place.
    QTest::qWait(50);
    // The short wait above gives a late navigation or toast the time to happen. Contrast this with
    // the revoked answer tested further down, which leaves the screen and shows a toast.
    EXPECT_TRUE(app.navigator().shows(view));
    EXPECT_TRUE(toasts.all.isEmpty());

    app.clickAt(view->retryButton());
    // Checked without waiting: the click itself has to switch from the error to the loading page,
    // well before the fetch wakes up.
    EXPECT_TRUE(view->loadingPage()->isVisibleTo(view));
    ASSERT_TRUE(waitUntil([&] { return showsData(view); }));
    // One request for opening the view and one for Retry. A larger number would mean that the
    // failure had been retried without being asked.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view->model()->rowCount(), 2);
}

TEST_F(ScriptedListTest, TheSynchronisationButtonAsksTheListAgain) {
    int calls = 0;
    ProDeviceListView *view =
        show(false, [&calls](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> {
            // The answer depends on the count: "Office desk" the first time and "Renamed desk"
            // afterwards, so seeing the new name proves that the fetch ran again and that the rows
            // were replaced.
            ++calls;
            co_return QList<ProAuthorizedDevice>{
                deviceNamed(calls == 1 ? "Office desk" : "Renamed desk", QStringLiteral("d9"))};
        });
    ASSERT_TRUE(waitUntil([&] { return showsData(view); }));
    ProDeviceListRefresh::instance().invalidate();
    ASSERT_TRUE(waitUntil([&] {
        // data() without a role gives the display text, which is the bare device name without the
        // type and the other details.
        return showsData(view) &&
               view->model()->index(0).data().toString() == QStringLiteral("Renamed desk");
    }));
    // One press of the button stands for one request; together with the first load that makes two.
    EXPECT_EQ(calls, 2);
}

// --- over the organisation stand-in --------------------------------------------------------------

// Ann enrolled on this device ("this") and, through a second engine, on another one ("Desk").
struct ProDevicesTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        // Set before the enrolment, so that a device asking for access is accepted at once and no
        // e-mailed code is needed.
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(kAnn);
        auto &registry = app.engine().vaultList();
        ann = await(registry.initNonValidatedRedEvora(kAnn, org.baseUrl(),
                                                      RedEvoraConfig({.bankName = "Acme"})))
                  .second;
        const auto challenges = await(registry.getRedEvoraChallenges(ann));
        // The answer may be empty or hold another alternative. It is checked here because std::get
        // below throws unless it holds a DeviceChallenge.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        await(registry.createRedEvoraData(ann, QStringLiteral("c0rrect Horse battery"),
                                          std::get<DeviceChallenge>(*challenges)));
        app.app().setToastSink(&toasts);
        app.connectivity->report(ConnectivityResult::ethernet);
        mine = app.engine().redEvora(ann)->description().deviceId();
    }
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    // Ann's second device, asked for on its own engine and authorised at once.
    void enrolDesk() {
        // The second device is a complete application with its own engine, so its index, keys and
        // device id are separate from those of the first one even though the user and the server
        // are the same.
        desk = std::make_unique<EngineApp>();
        // Dialogs and toasts stay on this device's window.
        setGlobalAppRef(&app.app());
        auto &registry = desk->engine().vaultList();
        const std::int64_t index =
            await(registry.initNonValidatedRedEvora(kAnn, org.baseUrl(),
                                                    RedEvoraConfig({.bankName = "Acme"})))
                .second;
        // The server receives the public half of this pair with the access request. The pair is
        // stored under the vault's index beforehand, so that the second engine already holds the
        // matching private key when its device becomes authorised.
        const Base64KeyPair signing = TrelvaneCryptographyV2::generateSigningKeyPair();
        await(LocalStorage::of(desk->core)
                  .deviceAuthenticationKeyPairs->set(
                      static_cast<int>(index),
                      StoredKeyPair{signing.publicKey(), signing.privateKey()}));
        const auto vault = desk->engine().redEvora(index);
        ASSERT_EQ(await(vault->proApi().requestDeviceAccess(
                      QStringLiteral("Desk"), signing.publicKey(), QStringLiteral("desktop"),
                      InstallType::msi, QStringLiteral("12"))),
                  DeviceAccessRequestResult::authorized);
        // Assigned last: it stays empty unless the request was answered with an authorisation.
        deskId = vault->description().deviceId();
    }

    // Opens Ann's vault and switches to the devices tab by emitting the signal of its segment,
    // then finds the view by object name. When there is none, the expectation fails and nullptr is
    // returned, so callers assert on the result before going on.
    ProDeviceListView *openDevicesTab() {
        VaultScreen *screen = app.open(true, ann);
        for (VaultTabSegment *segment : screen->findChildren<VaultTabSegment *>()) {
            if (segment->tab() == VaultTab::devices) {
                emit segment->activated(VaultTab::devices);
            }
        }
        auto *view = screen->findChild<ProDeviceListView *>(QStringLiteral("proDeviceListView"));
        EXPECT_TRUE(view);
        return view;
    }
    // Composes name and mark from the display text and isCurrent(), because the display text
    // doesn't contain " (current)". rowsOf() above reads the mark from the accessible text
    // instead.
    QStringList names(ProDeviceListView *view) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            texts.append(
                view->model()->index(row).data(Qt::DisplayRole).toString() +
                (view->model()->isCurrent(row) ? QStringLiteral(" (current)") : QString()));
        }
        return texts;
    }
    // Waits until the data page shows exactly these names in this order. On a timeout it returns
    // false, and callers may then print names() to show what was listed.
    bool shows(ProDeviceListView *view, const QStringList &expected) {
        return waitUntil(
            [&] { return view->dataPage()->isVisibleTo(view) && names(view) == expected; });
    }
    // Finds a row by device id, which stays the same when the device is renamed. Returns -1 when
    // the device is not listed.
    int rowOf(ProDeviceListView *view, const QString &deviceId) {
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (view->model()->device(row).deviceId == deviceId) {
                return row;
            }
        }
        return -1;
    }
    // Triggers a menu entry found by object name, so the test doesn't depend on its text. The
    // ASSERTs leave this helper alone and not the calling test, which is why callers go on to
    // assert that the expected dialog has opened.
    void choose(ProDeviceListView *view, int row, ProDeviceAction action) {
        view->openMenuOf(row);
        ASSERT_TRUE(view->openMenu());
        QAction *entry = view->openMenu()->findChild<QAction *>(proDeviceActionName(action));
        ASSERT_TRUE(entry);
        entry->trigger();
        view->openMenu()->close();
    }
    // An empty string stands for "no toast yet", so it can be compared inside a wait without a
    // check of its own.
    QString lastToast() const { return toasts.all.isEmpty() ? QString() : toasts.all.last().text; }
    // Looks in the engine's registry and not on the screen. Descriptions of other kinds of vault
    // are skipped by get_if, and the index decides, not the address.
    bool annIsListed() {
        for (const VaultDescription &description : app.engine().vaultList().value()) {
            if (const auto *pro = std::get_if<RedEvoraPublicDescription>(&description)) {
                if (pro->index() == ann) {
                    return true;
                }
            }
        }
        return false;
    }

    static inline const QString kAnn = QStringLiteral("ann@example.org");
    // The order of the members matters for their destruction, which runs backwards: the second
    // application goes first, then this one, then the toasts, and the server last, so both engines
    // can still reach it while they shut down.
    testing::OrgServerHttp org;
    testing::RecordingToastSink toasts;
    EngineApp app;
    std::unique_ptr<EngineApp> desk;
    std::int64_t ann = -1;
    QString mine;
    QString deskId;
};

TEST_F(ProDevicesTest, RenamesADeviceAndCancellingSendsNothing) {
    enrolDesk();
    ProDeviceListView *view = openDevicesTab();
    ASSERT_TRUE(view);
    // The name this device was enrolled under is read from the server, since the test did not
    // choose it.
    const QString myName = org.standIn().device(kAnn, mine)->deviceName;
    ASSERT_TRUE(shows(view, {myName + QStringLiteral(" (current)"), QStringLiteral("Desk")}))
        << names(view).join(u'|').toStdString();

    // Cancelled: no request.
    org.standIn().clearRequestLog();
    choose(view, rowOf(view, deskId), ProDeviceAction::edit);
    Layer *dialog = dialogNamed(app, "textEditionDialog");
    ASSERT_TRUE(dialog) << (app.layers().top() ? app.layers().top()->objectName().toStdString()
                                               : std::string());
    auto *field = dialog->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    // The dialog starts from the present name, so a small correction doesn't mean typing it all
    // again.
    EXPECT_EQ(field->text(), QStringLiteral("Desk"));
    EXPECT_TRUE(textsOf(dialog).contains(QStringLiteral("Type new device name")));
    app.layers().closeAll();
    // Gives a request sent by mistake the time to reach the server; without the wait the empty log
    // below would prove little.
    QTest::qWait(50);
    EXPECT_TRUE(org.standIn().requestsFor(QStringLiteral("rename-device")).isEmpty());

    // Saved: the server renames it and the list is asked again.
    choose(view, rowOf(view, deskId), ProDeviceAction::edit);
    dialog = dialogNamed(app, "textEditionDialog");
    ASSERT_TRUE(dialog);
    field = dialog->findChild<QLineEdit *>();
    field->setText(QStringLiteral("Office desk"));
    QTest::keyClick(field, Qt::Key_Return);
    // Compares the whole list: the renamed device keeps its place and this device's entry is
    // unchanged.
    ASSERT_TRUE(shows(view, {myName + QStringLiteral(" (current)"), QStringLiteral("Office desk")}))
        << names(view).join(u'|').toStdString();
    EXPECT_EQ(lastToast(), QStringLiteral("Done"));
    EXPECT_EQ(org.standIn().device(kAnn, deskId)->deviceName, QStringLiteral("Office desk"));

    // A refusal shows its message and leaves the list.
    org.standIn().script(QStringLiteral("rename-device"),
                         testing::OrgServerFault::error(403, QStringLiteral("forbidden")));
    choose(view, rowOf(view, deskId), ProDeviceAction::edit);
    dialog = dialogNamed(app, "textEditionDialog");
    ASSERT_TRUE(dialog);
    field = dialog->findChild<QLineEdit *>();
    field->setText(QStringLiteral("Nope"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lastToast().startsWith("Cannot rename device : "); }))
        << lastToast().toStdString();
    // The toast has to go on after the prefix; one that stopped at "Cannot rename device : " would
    // pass the check above and still not give a reason.
    EXPECT_GT(lastToast().size(), QStringLiteral("Cannot rename device : ").size());
    EXPECT_EQ(org.standIn().device(kAnn, deskId)->deviceName, QStringLiteral("Office desk"));
}

TEST_F(ProDevicesTest, RevokesTheOtherDeviceThenThisOneEndsOnTheVaultList) {
    enrolDesk();
    ProDeviceListView *view = openDevicesTab();
    ASSERT_TRUE(view);
    const QString myName = org.standIn().device(kAnn, mine)->deviceName;
    ASSERT_TRUE(shows(view, {myName + QStringLiteral(" (current)"), QStringLiteral("Desk")}));

    choose(view, rowOf(view, deskId), ProDeviceAction::revoke);
    Layer *dialog = dialogNamed(app, "confirmationDialog");
    ASSERT_TRUE(dialog);
    QStringList texts = textsOf(dialog);
    // Being an exact comparison of a whole label, this also fails if the line about being
    // disconnected is appended for the other device.
    EXPECT_TRUE(texts.contains(kOtherLine)) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(kOnlyDanger));
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm")));
    ASSERT_TRUE(shows(view, {myName + QStringLiteral(" (current)")}))
        << names(view).join(u'|').toStdString();
    EXPECT_EQ(lastToast(), QStringLiteral("Done"));
    // What matters is that the device has lost its authorisation; which of the other statuses it
    // has now is left open.
    EXPECT_NE(org.standIn().device(kAnn, deskId)->status, testing::OrgDeviceStatus::Authorized);
    // The tile follows the new list: with "Desk" gone a single device remains, and the warning
    // appears without opening the tab again.
    EXPECT_TRUE(view->dangerTile()->isVisibleTo(view));

    // This device, now the only one.
    QPointer<ProDeviceListView> alive(view);
    // Row 0 is this device, the one entry left. The QPointer above becomes null when the view is
    // destroyed, which is how the test can tell later that the screen has really gone.
    choose(view, 0, ProDeviceAction::revoke);
    dialog = dialogNamed(app, "confirmationDialog");
    ASSERT_TRUE(dialog);
    texts = textsOf(dialog);
    EXPECT_TRUE(texts.contains(kOtherLine + QStringLiteral("\nYou will be disconnected.")));
    EXPECT_TRUE(texts.contains(kOnlyDanger));
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm")));
    // The wait is for the vault to leave the registry. The checks below are not waited for, so the
    // screen must have been closed and the toast shown by the time the vault is gone.
    ASSERT_TRUE(waitUntil([&] { return !annIsListed(); }));
    EXPECT_FALSE(alive);
    EXPECT_EQ(app.navigator().current(), app.navigator().root());
    EXPECT_EQ(lastToast(), QStringLiteral("Done"));
    EXPECT_NE(org.standIn().device(kAnn, mine)->status, testing::OrgDeviceStatus::Authorized);
}

TEST_F(ProDevicesTest, ARevokedAnswerLeavesForTheVaultListWithoutTheVault) {
    ProDeviceListView *view = openDevicesTab();
    ASSERT_TRUE(view);
    // The first list has to have loaded before the revocation, so that the refusal meets a view
    // that is already showing data.
    ASSERT_TRUE(waitUntil([&] { return view->dataPage()->isVisibleTo(view); }));
    QPointer<ProDeviceListView> alive(view);
    // Revoked from another device: the next login of this one is refused.
    org.standIn().revokeDevice(kAnn, mine, false);
    // Drops the open session too, so that the next request cannot go on with it and has to log in,
    // which is where the refusal comes from.
    org.standIn().invalidateSessions(kAnn, mine);
    org.standIn().clearRequestLog();
    // The list is shown again more than once while the failure is there: one reaction only.
    QObject::connect(&DeviceLists::of(app.core), &DeviceLists::proDeviceListChanged, view, [&] {
        // Tested at each signal, because handling the refusal destroys the view. The two reloads
        // then ask it to show the same failure again.
        if (alive) {
            alive->reload();
            alive->reload();
        }
    });
    DeviceLists::of(app.core).invalidate(ann);
    ASSERT_TRUE(waitUntil([&] { return !annIsListed(); }));
    EXPECT_FALSE(alive);
    EXPECT_EQ(app.navigator().current(), app.navigator().root());
    // Built from the exception itself, so the count below recognises the toast whatever its
    // wording is.
    const QString revoked =
        TrelvaneCoreExceptionTranslations::t(std::make_exception_ptr(ProDeviceRevokedException()));
    // Leaves time for a second toast, which could come after the vault has gone; counting at once
    // might miss it.
    QTest::qWait(50);
    // Counts by text, so an unrelated toast doesn't disturb the result while a repeated one for
    // the revocation fails the test.
    EXPECT_EQ(std::count_if(toasts.all.cbegin(), toasts.all.cend(),
                            [&](const auto &toast) { return toast.text == revoked; }),
              1);
    // Removed locally only: the server was not told.
    EXPECT_TRUE(org.standIn().requestsFor(QStringLiteral("revoke-device")).isEmpty());
}

} // namespace
} // namespace trelvane::app::pro_devices_test
