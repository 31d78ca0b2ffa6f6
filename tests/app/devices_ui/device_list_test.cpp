// The device tiles' lines on statuses given by the test: the status lines in both languages, the
// "Last active" phrase read again every 60 seconds of the injected clock, the missing-status
// line, and the danger tile and menus by the number of devices.

#include "app/features/devices/perso_device_list_view.h"
#include "app/shell/navigator.h"
#include "app/widgets/advice_tile.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/texts/interface_language.h"

#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

namespace trelvane::app::device_list_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitUntil;

// The instant that stands for "now". Expected phrases are worked out from this fixed UTC time, so
// they do not depend on the day or the time zone of the run.
const QDateTime kNow = QDateTime(QDate(2024, 1, 2), QTime(15, 0), Qt::UTC);

Device device(std::int64_t index, const char *name) {
    return Device{
        .index = index, .name = QString::fromLatin1(name), .appVersion = {}, .creationDate = {}};
}

// A negative `activeSecondsAgo` puts the last activity after `kNow`: -3600 gives 16:00 against a
// "now" of 15:00, as from a device whose clock runs ahead.
DeviceSyncStatusResponse statusOf(std::int64_t index, qint64 activeSecondsAgo) {
    // Noon UTC is still 24 December in zones from UTC-12 to just short of UTC+12, which leaves the
    // expected date a wide margin.
    const DateTime added =
        DateTime::fromQDateTime(QDateTime(QDate(2023, 12, 24), QTime(12, 0), Qt::UTC));
    return DeviceSyncStatusResponse(index, QStringLiteral("7.2.0"), 10, {}, added,
                                    DateTime::fromQDateTime(kNow.addSecs(-activeSecondsAgo)));
}

struct DeviceListTest : ::testing::Test {
    void SetUp() override {
        test_support::useEnglish();
        // The phrases' clock moves with the timers' one.
        deviceListClock() = [this] { return kNow.addMSecs(app.timers->nowMs()); };
    }
    void TearDown() override {
        // The clock set in SetUp captures this fixture and outlives it unless replaced, so a later
        // caller would read `app.timers` of a destroyed object.
        deviceListClock() = [] { return QDateTime::currentDateTimeUtc(); };
        // The language outlasts a test too, and two of the tests end in French.
        test_support::useEnglish();
    }

    // The list of `devices`, this device being the first, with the server's `answer`.
    PersoDeviceListView *show(QList<Device> devices, QList<DeviceSyncStatusResponse> answer) {
        PersoDeviceSources sources;
        sources.devices = [devices] { return devices; };
        sources.statuses = std::make_shared<DeviceStatusList>(
            [answer]() -> QCoro::Task<QList<DeviceSyncStatusResponse>> { co_return answer; });
        // The first device counts as the current one. An empty list gives -1, an index no device
        // of these tests has.
        const std::int64_t mine = devices.isEmpty() ? -1 : devices.first().index;
        sources.isCurrent = [mine](std::int64_t index) { return index == mine; };
        // A second owner is kept because `sources` is moved into the view below, while the wait at
        // the end still needs the statuses.
        const std::shared_ptr<DeviceStatusList> statuses = sources.statuses;
        auto *page = new Screen;
        auto *layout = new QVBoxLayout(page);
        auto *view = new PersoDeviceListView(app.window->app(), std::move(sources), page);
        layout->addWidget(view);
        app.navigator().push(page);
        // Callers may read rows as soon as this returns, since loading has ended by then. It is
        // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !statuses->value().isLoading(); }));
        return view;
    }
    // A row with a status has three lines: date added, last activity, version. A row without one
    // has a single line, so `[1]` is valid only where a status exists.
    static QStringList lines(PersoDeviceListView *view, int row) {
        return view->model()->index(row).data(PersoDeviceListModel::LinesRole).toStringList();
    }

    test_support::HostedApp app;
};

TEST_F(DeviceListTest, StatusLinesInBothLanguagesWithThePhraseReadAgainEveryMinute) {
    PersoDeviceListView *view =
        show({device(1, "Laptop"), device(2, "Phone"), device(3, "Tablet")},
             // The phone's clock is an hour ahead; the tablet is not on the server.
             {statusOf(1, 20), statusOf(2, -3600)});
    ASSERT_TRUE(view->model()->index(0).data(PersoDeviceListModel::HasStatusRole).toBool());
    EXPECT_EQ(lines(view, 0), (QStringList{QStringLiteral("Added on: 12/24/2023"),
                                           QStringLiteral("Last active a moment ago"),
                                           QStringLiteral("Trelvane version: 7.2.0")}));
    // An activity one hour in the future reads as a recent one, not as a negative time.
    EXPECT_EQ(lines(view, 1)[1], QStringLiteral("Last active a moment ago"));
    EXPECT_EQ(lines(view, 2), QStringList{QStringLiteral("Missing status")});
    EXPECT_EQ(view->model()->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Laptop (current), Added on: 12/24/2023, Last active a moment ago, "
                             "Trelvane version: 7.2.0"));

    // Nothing is read again before the minute; at the minute, 80 s have passed.
    QStringList seen;
    // Each change signal records the phrase of the first row it covers, so `seen` shows both when
    // the model announced a change and what it then said.
    QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view,
                     [&](const QModelIndex &from) { seen.append(lines(view, from.row())[1]); });
    app.timers->advance(59s);
    EXPECT_TRUE(seen.isEmpty());
    app.timers->advance(1s);
    EXPECT_EQ(seen.first(), QStringLiteral("Last active a minute ago"));

    test_support::useFrench();
    // The second minute brings the laptop to 20 + 120 = 140 seconds, hence "environ 2 minutes".
    app.timers->advance(60s);
    EXPECT_EQ(lines(view, 0),
              (QStringList{QStringLiteral("Ajouté le : 24/12/2023"),
                           QStringLiteral("Dernière activité il y a environ 2 minutes"),
                           QStringLiteral("Version Trelvane : 7.2.0")}));
    EXPECT_EQ(lines(view, 2), QStringList{QStringLiteral("Statut manquant")});
}

TEST_F(DeviceListTest, ThePhraseOfAFewElapsedTimes) {
    const struct {
        qint64 secondsAgo;
        const char *english;
        const char *french;
    } cases[] = {
        {44, "Last active a moment ago", "Dernière activité il y a moins d'une minute"},
        {50 * 60, "Last active about an hour ago", "Dernière activité il y a environ une heure"},
        {3 * 24 * 3600, "Last active 3 days ago", "Dernière activité il y a environ 3 jours"},
        {400 * 24 * 3600, "Last active about a year ago", "Dernière activité il y a un an"},
    };
    for (const auto &c : cases) {
        const DeviceSyncStatusResponse answer = statusOf(1, c.secondsAgo);
        // No view or timer takes part here: the status is built from the answer and `kNow` is
        // passed in directly, so the elapsed time is exactly `secondsAgo`.
        const QList<DeviceStatus> status = deviceStatusesOf({answer});
        test_support::useEnglish();
        EXPECT_EQ(PersoDeviceListModel::statusLines(status.first(), kNow)[1],
                  QString::fromUtf8(c.english));
        test_support::useFrench();
        EXPECT_EQ(PersoDeviceListModel::statusLines(status.first(), kNow)[1],
                  QString::fromUtf8(c.french));
    }
}

TEST_F(DeviceListTest, OneDeviceGivesTheDangerTileAndOnlyOtherDevicesHaveAMenu) {
    PersoDeviceListView *alone = show({device(1, "Laptop")}, {statusOf(1, 5)});
    EXPECT_TRUE(alone->dangerTile()->isVisible());
    EXPECT_EQ(alone->dangerTile()->textLabel()->text(),
              QStringLiteral("DANGER! you have not synced your vault on any other device. If "
                             "there is a problem with this device, your data will be lost "
                             "forever."));
    // Row 0 is the current device, for which the request to open a menu is ignored and
    // `openMenu()` stays null.
    alone->openMenuOf(0);
    EXPECT_EQ(alone->openMenu(), nullptr);

    PersoDeviceListView *two = show({device(1, "Laptop"), device(4, "Phone")}, {});
    EXPECT_FALSE(two->dangerTile()->isVisible());
    // An empty answer from the server: every device misses its status.
    EXPECT_EQ(lines(two, 1), QStringList{QStringLiteral("Missing status")});
    two->openMenuOf(0);
    EXPECT_EQ(two->openMenu(), nullptr);
    // The argument is a row, not a device index: the phone has index 4 but sits in row 1.
    two->openMenuOf(1);
    ASSERT_NE(two->openMenu(), nullptr);
    const QList<QAction *> entries = two->openMenu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), QStringLiteral("Revoke device"));
    // An open menu is a popup window of its own, so it is closed before the fixture goes away.
    two->openMenu()->close();
}

} // namespace
} // namespace trelvane::app::device_list_test
