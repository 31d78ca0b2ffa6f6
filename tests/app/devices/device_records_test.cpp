// The device records and the holders that keep device lists and statuses, over scripted
// requests: who is out of sync, who needs another device, and which answer is shown when
// requests overlap.

#include "app/features/devices/device_records.h"
#include "features/perso_vault/perso_vault_state.h"
#include "testing/await.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace trelvane::app::device_records_test {
namespace {

using test_support::waitUntil;

// Checks the conversions from server answers and vault states to device records, then the objects
// that keep fetched lists: DeviceLists, DeviceStatusList and DeviceStatusHolder. Requests are
// lambdas that count their calls and take the next scripted answer, so one request too many would
// shift every later answer. Most go through answerLater, whose delays decide the order in which
// overlapping answers arrive. Those answers come only while the event loop runs, which waitUntil,
// await and processEventsFor see to.
DateTime at(std::int64_t seconds, bool utc = true) {
    return DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000, utc);
}

// The two dates are the same for each status, so results differ only through the index, the last
// event, the missing events and the version.
DeviceSyncStatusResponse status(std::int64_t device, std::int64_t lastEvent,
                                QList<std::int64_t> missing, const char *version = "7.1.0") {
    return DeviceSyncStatusResponse(device, QString::fromLatin1(version), lastEvent,
                                    std::move(missing), at(100), at(200));
}

ProAuthorizedDevice proDevice(const char *name, const char *version = "7.1.0") {
    ProAuthorizedDevice device;
    device.deviceName = QString::fromLatin1(name);
    device.deviceId = device.deviceName + QStringLiteral("-id");
    device.appVersion = QString::fromLatin1(version);
    return device;
}

// An answer, or a failure when there is none, after `delayMs`.
template <typename T>
QCoro::Task<QList<T>> answerLater(int delayMs, std::optional<QList<T>> answer) {
    // Both parameters are taken by value, so they live on in the coroutine while it sleeps, even
    // after the caller's locals are gone. Sleeping first also makes a failure reach whoever awaits
    // the task, not the code that started the request.
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (!answer) {
        throw std::runtime_error("the server did not answer");
    }
    co_return *answer;
}

// An absent answer is a failed request, while an empty list is a successful answer without
// statuses. A default Scripted, which QList::value returns past the end of a script, is therefore
// an immediate failure.
struct Scripted {
    int delayMs = 0;
    std::optional<QList<DeviceSyncStatusResponse>> answer;
};

// Both conditions are needed. In the first case the highest last event is 10: device 2 misses
// event 3 but stands at 10, so it is in sync, while device 3 stands at 7 and misses 8 and 9, so it
// is not.
TEST(DeviceRecordsTest, ADeviceIsOutOfSyncOnlyWhenItLagsAndMissesEvents) {
    const struct {
        const char *name;
        QList<DeviceSyncStatusResponse> answer;
        QList<bool> outOfSync;
    } cases[] = {
        {"the lagging device misses events",
         {status(1, 10, {}), status(2, 10, {3}), status(3, 7, {8, 9})},
         {false, false, true}},
        {"the lagging device misses nothing",
         {status(1, 10, {}), status(2, 10, {}), status(3, 7, {})},
         {false, false, false}},
        {"all at the same index", {status(1, 10, {4}), status(2, 10, {5, 6})}, {false, false}},
        {"a single device", {status(1, 3, {1})}, {false}},
        {"no answer", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DeviceStatus> statuses = deviceStatusesOf(c.answer);
        // The sizes must agree before the loop, which uses one index for the statuses, the answer
        // and the expected flags.
        ASSERT_EQ(statuses.size(), c.outOfSync.size());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i].deviceIndex, c.answer[i].deviceIndex());
            EXPECT_EQ(statuses[i].outOfSync, c.outOfSync[i]) << i;
        }
    }
    const DeviceStatus third = deviceStatusesOf({status(1, 10, {}), status(3, 7, {8})}).last();
    EXPECT_EQ(third.appVersion, QStringLiteral("7.1.0"));
    EXPECT_EQ(third.createdAt, at(100));
    EXPECT_EQ(third.activeAt, at(200));
}

TEST(DeviceRecordsTest, StatusesAreEqualByTheirInstantsAndEveryField) {
    const DeviceStatus a{.deviceIndex = 2,
                         .appVersion = QStringLiteral("7.1.0"),
                         .outOfSync = false,
                         .createdAt = at(100, true),
                         .activeAt = at(200, true)};
    // Only the UTC flag differs, so equality has to compare instants. The hashes must then agree
    // too, or equal statuses could be stored twice in a hashed container.
    DeviceStatus sameInstants = a;
    sameInstants.createdAt = at(100, false);
    sameInstants.activeAt = at(200, false);
    EXPECT_EQ(a, sameInstants);
    EXPECT_EQ(a.hash(), sameInstants.hash());

    DeviceStatus other = a;
    other.outOfSync = true;
    EXPECT_NE(a, other);
    // Starting again from a copy of a keeps each inequality down to a single changed field.
    other = a;
    other.activeAt = at(201);
    EXPECT_NE(a, other);
    other = a;
    other.appVersion = QStringLiteral("7.1.1");
    EXPECT_NE(a, other);
}

TEST(DeviceRecordsTest, DevicesComeFromAnUnlockedStateInItsOrder) {
    EXPECT_TRUE(devicesOf(PersoVaultState(PersoVaultStateLocked())).isEmpty());
    PersoVaultStateUnlocked::Fields fields;
    // Index 3 stands before index 1, so a result sorted by index would fail. The markup in the
    // second name must come through unchanged as plain text.
    fields.devices = {
        DeviceDTO({.index = 3,
                   .name = QStringLiteral("Laptop"),
                   .appVersion = QStringLiteral("7.1.0"),
                   .creationDate = at(50)}),
        DeviceDTO({.index = 1,
                   .name = QStringLiteral("<b>Desk</b>"),
                   .appVersion = QStringLiteral("6.0.0"),
                   .creationDate = at(10)}),
    };
    const QList<Device> devices = devicesOf(
        PersoVaultState(std::make_shared<const PersoVaultStateUnlocked>(std::move(fields))));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0], (Device{.index = 3,
                                  .name = QStringLiteral("Laptop"),
                                  .appVersion = QStringLiteral("7.1.0"),
                                  .creationDate = at(50)}));
    EXPECT_EQ(devices[1].index, 1);
    EXPECT_EQ(devices[1].toString(),
              QStringLiteral("Device(index: 1, name: <b>Desk</b>, appVersion: 6.0.0, "
                             "creationDate: ") +
                  at(10).toString() + QStringLiteral(")"));
}

TEST(DeviceRecordsTest, AnotherDeviceIsNeededBelowTwoKnownDevices) {
    using ProList = AsyncValue<QList<ProAuthorizedDevice>>;
    // The same device is listed twice below to make two: entries are counted, not distinct
    // indexes.
    const Device one{.index = 1, .name = {}, .appVersion = {}, .creationDate = {}};
    const ProList loading;
    const ProList failed{.state = ProList::State::error, .data = std::nullopt};
    const ProList single{.state = ProList::State::data, .data = QList{proDevice("a")}};
    const ProList two{.state = ProList::State::data, .data = QList{proDevice("a"), proDevice("b")}};
    const ProList none{.state = ProList::State::data, .data = QList<ProAuthorizedDevice>()};
    // A professional list that is loading or failed gives false, because the number of devices is
    // unknown, whereas a known empty list gives true. Each kind of vault looks at its own list
    // only: the last case has one personal device but two professional ones, and needs no more.
    const struct {
        const char *name;
        bool isPro;
        QList<Device> perso;
        ProList pro;
        bool needed;
    } cases[] = {
        {"locked or empty personal vault", false, {}, loading, true},
        {"one personal device", false, {one}, loading, true},
        {"two personal devices", false, {one, one}, loading, false},
        {"professional list loading", true, {}, loading, false},
        {"professional list failed", true, {}, failed, false},
        {"no professional device", true, {}, none, true},
        {"one professional device", true, {}, single, true},
        {"two professional devices", true, {one}, two, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(needsMoreDevice(c.isPro, c.perso, c.pro), c.needed);
    }
}

TEST(DeviceRecordsTest, TheProfessionalListIsAskedOnceAndAgainOnlyAfterInvalidate) {
    int requests = 0;
    QList<std::optional<QList<ProAuthorizedDevice>>> answers = {
        QList{proDevice("old")}, QList{proDevice("a"), proDevice("b")}, std::nullopt};
    // The first answer takes 150 ms and the second 10 ms, so the older request finishes after the
    // newer one.
    QList<int> delays = {150, 10, 10};
    DeviceLists lists(
        [&](std::int64_t) {
            // Past the end of the script, value(n) gives no delay and no answer, so an unexpected
            // request would show up as an error as well as in the count.
            const int n = requests++;
            return answerLater(delays.value(n), answers.value(n));
        },
        nullptr, nullptr);
    QSignalSpy changed(&lists, &DeviceLists::proDeviceListChanged);

    EXPECT_TRUE(lists.proDeviceList(4).isLoading());
    // The second read joins the request already running instead of starting another.
    EXPECT_TRUE(lists.proDeviceList(4).isLoading());
    EXPECT_EQ(requests, 1);
    // Forgotten while the first answer is on its way: the newer request's answer is the one kept.
    lists.invalidate(4);
    EXPECT_TRUE(lists.proDeviceList(4).isLoading());
    EXPECT_EQ(requests, 2);
    ASSERT_TRUE(waitUntil([&] { return lists.proDeviceList(4).hasData(); }));
    // Waits well beyond the 150 ms of the first request, so its late answer has come in. Had it
    // replaced the newer one, the list would hold one device instead of two.
    testing::processEventsFor(std::chrono::milliseconds(250));
    ASSERT_TRUE(lists.proDeviceList(4).hasData());
    EXPECT_EQ(lists.proDeviceList(4).data->size(), 2);
    EXPECT_EQ(requests, 2);

    // A failed answer is kept and told.
    changed.clear();
    lists.invalidate(4);
    EXPECT_EQ(changed.size(), 1);
    // A failed request gives an empty optional here and does not throw. Reading the list
    // afterwards finds the kept error and asks nothing, so the count stays at 3.
    const std::optional<QList<ProAuthorizedDevice>> awaited =
        testing::await(lists.awaitProDeviceList(4));
    EXPECT_FALSE(awaited);
    EXPECT_TRUE(lists.proDeviceList(4).hasError());
    EXPECT_EQ(requests, 3);
    // One signal came from invalidate and one from the failed answer.
    EXPECT_EQ(changed.size(), 2);
}

TEST(DeviceRecordsTest, ThePersonalStatusesAreAskedOnceAndAgainAtAnOpeningAfterAFailure) {
    int requests = 0;
    QList<std::optional<QList<DeviceSyncStatusResponse>>> answers = {std::nullopt,
                                                                     QList{status(1, 4, {})}};
    DeviceLists lists(
        nullptr,
        [&](std::int64_t) {
            const int n = requests++;
            return answerLater(5, answers.value(n));
        },
        nullptr);
    // Nothing has read this list yet, so awaiting it is what starts the first request.
    EXPECT_FALSE(testing::await(lists.awaitPersoDeviceListStatus(2)));
    EXPECT_TRUE(lists.persoDeviceListStatus(2).hasError());
    EXPECT_EQ(requests, 1);
    // Reading again does not ask; a vault screen opening does.
    lists.prefetch(CurrentVault{false, 2});
    // Joins the request that prefetch started after the failure, since the count below ends at 2.
    const auto awaited = testing::await(lists.awaitPersoDeviceListStatus(2));
    ASSERT_TRUE(awaited);
    EXPECT_EQ(awaited->size(), 1);
    // With data already held, a further opening asks nothing.
    lists.prefetch(CurrentVault{false, 2});
    EXPECT_EQ(requests, 2);
}

TEST(DeviceRecordsTest, TheNewestStatusRequestWinsAndAnEmptyAnswerIsAnError) {
    // The first answer is slow and would mark device 2 as out of sync, at 7 against 10 with event
    // 8 missing. The second is quick and has it in sync, so the flag tells which answer was kept.
    QList<Scripted> script = {
        {.delayMs = 200, .answer = QList{status(1, 10, {}), status(2, 7, {8})}},
        {.delayMs = 10, .answer = QList{status(1, 10, {}), status(2, 10, {})}},
        {.delayMs = 10, .answer = QList<DeviceSyncStatusResponse>()},
        {.delayMs = 10, .answer = std::nullopt},
    };
    int requests = 0;
    DeviceStatusList list([&] {
        const Scripted step = script.value(requests++);
        return answerLater(step.delayMs, step.answer);
    });
    // The list lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // holders are declared after the list and are thus destroyed before it.
    DeviceStatusHolder second(std::shared_ptr<DeviceStatusList>(&list, [](DeviceStatusList *) {}),
                              2);
    DeviceStatusHolder absent(std::shared_ptr<DeviceStatusList>(&list, [](DeviceStatusList *) {}),
                              9);
    QSignalSpy secondChanged(&second, &DeviceStatusHolder::changed);
    EXPECT_TRUE(list.value().isLoading());
    EXPECT_TRUE(second.value().isLoading());

    // A new vault state arrives while the first request runs.
    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return list.value().hasData(); }));
    // 300 ms is longer than the first request's 200 ms, so the outdated answer has arrived by the
    // time the value is read again.
    testing::processEventsFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(list.value().hasData());
    EXPECT_FALSE(list.value().data->last().outOfSync);
    ASSERT_TRUE(second.value().hasData());
    EXPECT_FALSE(second.value().data->outOfSync);
    // The holder told once, when its data came; the outdated answer caused no second signal.
    EXPECT_EQ(secondChanged.size(), 1);
    // No status for that device.
    EXPECT_TRUE(absent.value().hasError());

    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return list.value().hasError(); }));
    EXPECT_TRUE(second.value().hasError());

    list.refresh();
    // The list already shows an error, so waiting for hasError would end at once. A fixed 60 ms
    // leaves time for the last answer, due after 10 ms.
    testing::processEventsFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(list.value().hasError());
    EXPECT_EQ(requests, 4);
}

TEST(DeviceRecordsTest, AStatusHolderTellsOnlyWhenItsOwnStatusChanges) {
    QList<QList<DeviceSyncStatusResponse>> script = {
        {status(1, 10, {}), status(2, 7, {8})},
        {status(1, 12, {}, "7.2.0"), status(2, 7, {8})}, // only the first device changed
        {status(1, 12, {}), status(2, 12, {})},
    };
    int requests = 0;
    // The element type is written out because it cannot be deduced from a QList passed where a
    // std::optional is expected.
    auto list = std::make_shared<DeviceStatusList>(
        [&] { return answerLater<DeviceSyncStatusResponse>(5, script.value(requests++)); });
    DeviceStatusHolder second(list, 2);
    QSignalSpy changed(&second, &DeviceStatusHolder::changed);
    ASSERT_TRUE(waitUntil([&] { return second.value().hasData(); }));
    EXPECT_TRUE(second.value().data->outOfSync);
    EXPECT_EQ(changed.size(), 1);
    list->refresh();
    // The answer needs the event loop, so a spy made after refresh still catches it. The list is
    // watched here because the holder itself should stay silent and gives nothing to wait for.
    QSignalSpy listChanged(list.get(), &DeviceStatusList::changed);
    ASSERT_TRUE(listChanged.wait(5000));
    // Device 2 is still at 7 and missing event 8, so its status is the same although the first
    // device moved from 10 to 12.
    EXPECT_EQ(changed.size(), 1);
    list->refresh();
    // The data is read on every turn of the wait, which relies on the holder keeping its previous
    // status while the new request runs.
    ASSERT_TRUE(waitUntil([&] { return !second.value().data->outOfSync; }));
    EXPECT_EQ(changed.size(), 2);
}

TEST(DeviceRecordsTest, TheCurrentDeviceIsComputedAgainOnlyWhenTheCurrentVaultChanges) {
    bool unlocked = false;
    int checks = 0;
    DeviceLists lists(nullptr, nullptr, [&](std::int64_t vault, std::int64_t device) {
        ++checks;
        return unlocked && vault == 1 && device == 2;
    });
    EXPECT_FALSE(lists.isCurrentDevice({false, 1}, 2));
    unlocked = true;
    // The answer computed while locked is kept, so unlocking alone changes nothing. Asking about
    // device 3 next is a new question and makes the second check.
    EXPECT_FALSE(lists.isCurrentDevice({false, 1}, 2));
    EXPECT_FALSE(lists.isCurrentDevice({false, 1}, 3));
    EXPECT_FALSE(lists.isCurrentDevice({true, 1}, 2)); // a professional vault: never asked
    // Passing through another vault dropped the kept answers, so device 2 is checked again, the
    // third check, and now matches.
    EXPECT_TRUE(lists.isCurrentDevice({false, 1}, 2));
    EXPECT_EQ(checks, 3);
}

} // namespace
} // namespace trelvane::app::device_records_test
