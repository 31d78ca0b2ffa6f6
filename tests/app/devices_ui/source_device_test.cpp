// The device that holds the vault, over the real engine and the personal-sync stand-in: its
// device list with the danger tile, the revocation of another device, the making of a pairing
// code shown as text and QR code, and leaving the pairing page in each state of the transfer.

#include "app/dialogs/shared_dialog.h"
#include "app/features/devices/connect_new_device_screen.h"
#include "app/features/devices/perso_device_list_view.h"
#include "app/shell/navigator.h"
#include "app/utils/validators.h"
#include "app/widgets/advice_tile.h"
#include "tests/app/devices_ui/devices_ui_support.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app::source_device_test {
namespace {

using devices_ui_test::OtherDevice;
using devices_ui_test::takeVault;
using test_support::waitUntil;
using testing::await;
using testing::HttpFault;

PersoDeviceListView *showDeviceList(AppContext &app) {
    auto *page = new Screen;
    auto *layout = new QVBoxLayout(page);
    auto *view = new PersoDeviceListView(app, page);
    layout->addWidget(view);
    app.navigator().push(page);
    return view;
}

// Where a picture is black, whatever the ground under it.
QList<QPoint> darkModules(const QImage &picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QList<QPoint> dark;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 128 && qGray(pixel) < 128) {
                dark.append(QPoint(x, y));
            }
        }
    }
    return dark;
}

int rowOf(PersoDeviceListView *view, std::int64_t deviceIndex) {
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->device(row).index == deviceIndex) {
            return row;
        }
    }
    return -1;
}

struct SourceDeviceTest : devices_ui_test::WindowDevice {
    QString makeCode() {
        return await(vault(family)->generateDevicePairingCode()).physicalTransferCodes();
    }
    // The device index that `other`'s copy of Family has.
    std::int64_t pairedDevice(OtherDevice &other, std::int64_t index) {
        for (const DeviceDTO &device : other.vault(index)->value().unlocked()->devices()) {
            if (other.vault(index)->isCurrentDevice(device.index())) {
                return device.index();
            }
        }
        return -1;
    }
};

TEST_F(SourceDeviceTest, AnotherDeviceIsRevokedOnlyOnceConfirmed) {
    PersoDeviceListView *view = showDeviceList(context());
    // A new vault lives on this device alone, which has no menu.
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_TRUE(view->dangerTile()->isVisible());
    EXPECT_TRUE(view->model()->index(0).data(PersoDeviceListModel::IsCurrentRole).toBool());
    view->openMenuOf(0);
    EXPECT_EQ(view->openMenu(), nullptr);

    // Two more devices take the vault; this one learns of them at its next synchronisation.
    OtherDevice phone(sync.baseUrl());
    OtherDevice tablet(sync.baseUrl());
    const std::int64_t onPhone = takeVault(phone.core, makeCode(), QStringLiteral("Family"));
    const std::int64_t onTablet = takeVault(tablet.core, makeCode(), QStringLiteral("Family"));
    await(vault(family)->launchFullSynchro());
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 3; }));
    EXPECT_FALSE(view->dangerTile()->isVisible());
    const int phoneRow = rowOf(view, pairedDevice(phone, onPhone));
    ASSERT_GE(phoneRow, 0);
    EXPECT_TRUE(waitUntil([&] {
        return view->model()->index(phoneRow).data(PersoDeviceListModel::HasStatusRole).toBool();
    }));
    const Device phoneDevice = view->model()->device(phoneRow);

    const auto revokeFromMenu = [&](std::int64_t deviceIndex) -> Layer * {
        view->openMenuOf(rowOf(view, deviceIndex));
        EXPECT_TRUE(view->openMenu());
        if (!view->openMenu()) {
            return nullptr;
        }
        // As a click on the entry: the menu closes, then the entry acts.
        QMenu *menu = view->openMenu();
        QAction *entry = menu->actions().first();
        menu->hide();
        entry->trigger();
        return layerNamed("confirmationDialog");
    };

    // Cancelled: nothing reaches the server.
    Layer *dialog = revokeFromMenu(phoneDevice.index);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Revoke ") + phoneDevice.name);
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("REVOKE"));
    EXPECT_EQ(confirm->property("variant").toString(), QStringLiteral("danger"));
    press(dialog, "confirmationCancel");
    QTest::qWait(50);
    EXPECT_EQ(requests("/api2/revoke-device"), 0);
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_TRUE(toasts.all.isEmpty());

    // Refused by the server: the error's own text after the device's name.
    const std::int64_t tabletDevice = pairedDevice(tablet, onTablet);
    ASSERT_GE(rowOf(view, tabletDevice), 0);
    const QString tabletName = view->model()->device(rowOf(view, tabletDevice)).name;
    sync.injectFault(QStringLiteral("/api2/revoke-device"),
                     HttpFault::errorCode(QStringLiteral("not_allowed")));
    press(revokeFromMenu(tabletDevice), "confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last().text,
              QStringLiteral("Cannot revoke ") + tabletName + QStringLiteral(" : not_allowed"));
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);

    // Confirmed: done, and the device leaves the list with the vault's new state.
    toasts.all.clear();
    press(revokeFromMenu(phoneDevice.index), "confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last(), (testing::RecordingToastSink::Toast{QStringLiteral("Done"),
                                                                     NotificationType::success}));
    EXPECT_TRUE(waitUntil([&] { return rowOf(view, phoneDevice.index) < 0; }));
}

TEST_F(SourceDeviceTest, AMadeCodeShowsAsTextAndAsTheQrCodeOfItsLink) {
    auto *screen = new ConnectNewDeviceScreen(context());
    app.navigator().push(screen);
    EXPECT_EQ(screen->shownPage(), QStringLiteral("ready"));

    // Refused: the error's own text, and the button again.
    sync.injectFault(QStringLiteral("/api2/sendEncryptedDataForOneTimeSync"),
                     HttpFault::errorCode(QStringLiteral("too_many_transfers"), 400));
    auto *generate = screen->findChild<QPushButton *>(QStringLiteral("generatePairingCode"));
    app.clickAt(generate);
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    // The engine's text of that refusal: its status.
    EXPECT_TRUE(toasts.all.last().text.startsWith(QStringLiteral("400")))
        << toasts.all.last().text.toStdString();
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    ASSERT_TRUE(waitUntil([&] { return screen->shownPage() == QStringLiteral("ready"); }));
    EXPECT_TRUE(generate->isVisible());

    app.clickAt(generate);
    ASSERT_TRUE(waitUntil([&] { return screen->shownPage() == QStringLiteral("code"); }));
    const QString code = screen->codeLabel()->text();
    EXPECT_TRUE(isTransferCodeFormat(code)) << code.toStdString();
    EXPECT_EQ(screen->codeLabel()->accessibleName(), code);
    ASSERT_TRUE(screen->qrCode());
    EXPECT_FALSE(screen->qrCode()->accessibleName().isEmpty());
    // What is drawn is the code of exactly the link, nothing after the code.
    QTest::qWait(20);
    EXPECT_EQ(
        darkModules(screen->qrCode()->grab().toImage()),
        darkModules(QrCodeView::render(QStringLiteral("trelvane://device-protocol?code=") + code)));
    // The code is the one on the server, still waiting for the new device.
    OtherDevice other(sync.baseUrl());
    EXPECT_EQ(await(PhysicalTransferMethods::getPhysicalDataTransferStatus(other.core, code)),
              PhysicalDataTransferStatus::pending);
}

TEST_F(SourceDeviceTest, LeavingFollowsWhereTheTransferStands) {
    OtherDevice other(sync.baseUrl());
    const auto open = [&](bool withCode) {
        auto *screen = new ConnectNewDeviceScreen(context());
        app.navigator().push(screen);
        if (withCode) {
            app.clickAt(screen->findChild<QPushButton *>(QStringLiteral("generatePairingCode")));
            EXPECT_TRUE(waitUntil([&] { return screen->shownPage() == QStringLiteral("code"); }));
        }
        return QPointer<ConnectNewDeviceScreen>(screen);
    };
    const auto statusOf = [&](const QString &code) {
        return await(PhysicalTransferMethods::getPhysicalDataTransferStatus(other.core, code));
    };
    const auto back = [&] { app.navigator().maybePop(); };

    // No code: the page goes at once, without asking the server.
    QPointer<ConnectNewDeviceScreen> screen = open(false);
    back();
    EXPECT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    EXPECT_EQ(requests("/api/getOneTimeSyncStatus"), 0);
    // Nor after a code that could not be made.
    sync.injectFault(QStringLiteral("/api2/sendEncryptedDataForOneTimeSync"),
                     HttpFault::serverError());
    screen = open(false);
    app.clickAt(screen->findChild<QPushButton *>(QStringLiteral("generatePairingCode")));
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->shownPage() == QStringLiteral("ready"); }));
    back();
    EXPECT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    EXPECT_EQ(requests("/api/getOneTimeSyncStatus"), 0);
    toasts.all.clear();

    // Pending, then "Stay": the code stays shown and pending.
    screen = open(true);
    const QString pending = screen->codeLabel()->text();
    back();
    Layer *dialog = layerNamed("confirmationDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("The procedure is not complete"));
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("confirmationCancel"))->text(),
              QStringLiteral("STAY"));
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))->text(),
              QStringLiteral("CANCEL PAIRING AND QUIT"));
    press(dialog, "confirmationCancel");
    ASSERT_TRUE(waitUntil([&] { return !app.layers().top(); }));
    EXPECT_EQ(app.navigator().current(), screen.data());
    EXPECT_EQ(screen->shownPage(), QStringLiteral("code"));
    EXPECT_EQ(statusOf(pending), PhysicalDataTransferStatus::pending);

    // A failed cancellation keeps the page and its code.
    sync.injectFault(QStringLiteral("/api/cancelOneTimeSync"), HttpFault::serverError());
    back();
    press(layerNamed("confirmationDialog"), "confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_TRUE(
        toasts.all.last().text.startsWith(QStringLiteral("Cannot cancel pairing procedure : ")));
    EXPECT_EQ(app.navigator().current(), screen.data());

    // Confirmed: cancelled on the server, then the page goes.
    toasts.all.clear();
    back();
    press(layerNamed("confirmationDialog"), "confirmationConfirm");
    ASSERT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    EXPECT_EQ(toasts.all.last(),
              (testing::RecordingToastSink::Toast{QStringLiteral("Pairing procedure cancelled"),
                                                  NotificationType::info}));
    EXPECT_EQ(statusOf(pending), PhysicalDataTransferStatus::expired);

    // Used by the new device: the vault synchronises and the page goes without a question.
    screen = open(true);
    const QString used = screen->codeLabel()->text();
    takeVault(other.core, used, QStringLiteral("Family"));
    const qsizetype pulls = requests("/api2/get-perso-vault-events");
    back();
    ASSERT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    EXPECT_TRUE(waitUntil([&] { return requests("/api2/get-perso-vault-events") > pulls; }));
    EXPECT_EQ(requests("/api/cancelOneTimeSync"), 2);

    // Expired: the page goes, nothing is cancelled.
    screen = open(true);
    sync.model().setClock([] { return QDateTime::currentDateTimeUtc().addDays(2); });
    back();
    ASSERT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    sync.model().setClock([] { return QDateTime::currentDateTimeUtc(); });
    EXPECT_EQ(requests("/api/cancelOneTimeSync"), 2);

    // The server cannot tell: the error, and the page goes all the same.
    screen = open(true);
    toasts.all.clear();
    sync.injectFault(QStringLiteral("/api/getOneTimeSyncStatus"), HttpFault::serverError());
    back();
    ASSERT_TRUE(waitUntil([&] { return !app.navigator().shows(screen); }));
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_TRUE(
        toasts.all.last().text.startsWith(QStringLiteral("Cannot check pairing status : ")));
    EXPECT_EQ(app.layers().top(), nullptr);

    // Taken away while it asks (back to the vault list): nothing is cancelled.
    screen = open(true);
    back();
    ASSERT_TRUE(layerNamed("confirmationDialog"));
    app.navigator().popToRoot();
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    QTest::qWait(50);
    EXPECT_EQ(requests("/api/cancelOneTimeSync"), 2);
}

} // namespace
} // namespace trelvane::app::source_device_test
