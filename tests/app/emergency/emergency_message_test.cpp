// The maker's urgent message: reading the answer, when it applies, the polling and the banner in
// the frame.
#include "app/desktop/app_visibility.h"
#include "app/desktop/screen_capture_preference.h"
#include "app/features/app_update/polling_period.h"
#include "app/features/app_update/version_comparison.h"
#include "app/features/emergency_message/emergency_message_banner.h"
#include "app/features/emergency_message/emergency_message_state.h"
#include "app/shell/completion.h"
#include "app/shell/container_screen.h"
#include "app/shell/main_window.h"
#include "app/start/app_start_error.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "tests/app/emergency/browser_recorder.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace trelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::ManualTimerSource;

// The same instant as 2024-05-01T10:00:00Z in the answers below, so dates can be compared exactly.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
// The running version as built (what the version range compares).
const QString kRunning = QStringLiteral("6.0.0");

// Throws when the JSON does not have the expected form. The tests call it from inside a fetch, so
// such an error reaches the service as a failed request would.
EmergencyMessageResponseDto readAnswer(const char *json) {
    return EmergencyMessageResponseDto::fromJson(Json::parse(json));
}

// The service as the application builds it, over answers a test queues; an answer that is an
// exception is a failed request.
struct AnswerQueue {
    // Functions and not ready answers, so that reading the JSON, or throwing, happens during the
    // fetch.
    std::deque<std::function<EmergencyMessageResponseDto()>> answers;
    int calls = 0;

    EmergencyMessageAnswerSource source() {
        return [this] { return next(); };
    }
    // Without any queued answer the fetch gives no message and a frequency of 60 minutes.
    QCoro::Task<EmergencyMessageResponseDto> next() {
        ++calls;
        auto answer = answers.empty() ? std::function<EmergencyMessageResponseDto()>([] {
            return readAnswer(R"({"emergencyMessage": null,
                                                "emergencyMessageCheckFrequencyMinutes": 60})");
        })
                                      : answers.front();
        // The last answer is kept and repeats. With A and B queued, the calls give A, B, B and so
        // on.
        if (answers.size() > 1) {
            answers.pop_front();
        }
        // Called inside the coroutine, so an exception is delivered to whoever awaits the task.
        co_return answer();
    }
    void always(const char *json) {
        answers.clear();
        // The function stored in the queue needs its own copy, as it may run after the caller's
        // pointer has gone.
        const std::string text(json);
        answers.push_back([text] { return readAnswer(text.c_str()); });
    }
};

// The service lives in this coroutine's frame, and so until the fetch it awaits has ended. The
// source is taken by value for the same reason.
QCoro::Task<EmergencyMessageWithCheckInterval> fetchWith(EmergencyMessageAnswerSource source) {
    HttpEmergencyMessageService service(std::move(source));
    co_return co_await service.fetchEmergencyMessage();
}

// The source points back to the local queue; awaiting here keeps the queue alive until the answer
// has been read.
EmergencyMessageWithCheckInterval fetchOnce(const char *json) {
    AnswerQueue queue;
    queue.always(json);
    return testing::await(fetchWith(queue.source()));
}

TEST(EmergencyMessageAnswer, ReadsEveryMemberAndBothLanguages) {
    const auto read = fetchOnce(R"({"emergencyMessage": {
        "publishDate": "2024-05-01T10:00:00Z", "maxDate": "2024-05-02T12:30:00+02:00",
        "minVersion": "5.0.0", "maxVersion": null, "link": "https://status.example",
        "en": "Sync is down", "hideWindows": false, "hideLinux": true},
        "emergencyMessageCheckFrequencyMinutes": 5})");
    ASSERT_TRUE(read.emergencyMessage);
    const EmergencyMessage &message = *read.emergencyMessage;
    EXPECT_EQ(read.emergencyMessageCheckIntervalInMinutes, 5);
    EXPECT_EQ(message.publishDate, kNow);
    // Half past twelve at two hours ahead of UTC is 10:30 UTC, so the offset is applied and not
    // dropped.
    EXPECT_EQ(message.expirationDate, QDateTime(QDate(2024, 5, 2), QTime(10, 30), Qt::UTC));
    EXPECT_EQ(message.minVersion, QStringLiteral("5.0.0"));
    EXPECT_EQ(message.maxVersion, std::nullopt);
    EXPECT_EQ(message.link, QStringLiteral("https://status.example"));
    // The answer has no French text, yet the French key is there with an empty value. The banner's
    // choice of text depends on this difference between an empty and a missing entry.
    const QMap<QString, QString> texts{{QStringLiteral("en"), QStringLiteral("Sync is down")},
                                       {QStringLiteral("fr"), QString()}};
    EXPECT_EQ(message.messageByLanguage, texts);
    EXPECT_TRUE(message.hideOnLinux);
    // Only Linux was set to true. Windows was false in the answer, and the three other platforms,
    // absent from it, must be read as false.
    EXPECT_FALSE(message.hideOnWindows || message.hideOnAndroid || message.hideOnIOS ||
                 message.hideOnMacOS);

    // Absent and null messages alike: none.
    for (const char *none :
         {R"({"emergencyMessageCheckFrequencyMinutes": 7})",
          R"({"emergencyMessage": null, "emergencyMessageCheckFrequencyMinutes": 7})"}) {
        // The frequency is still taken from the answer when there is no message: 7 minutes, not
        // the default.
        const auto empty = fetchOnce(none);
        EXPECT_EQ(empty.emergencyMessage, std::nullopt);
        EXPECT_EQ(empty.emergencyMessageCheckIntervalInMinutes, 7);
    }
}

TEST(EmergencyMessageAnswer, ADateWithoutZoneIsLocalTime) {
    const QDateTime local = parseEmergencyMessageDate(QStringLiteral("2024-05-01T10:00:00"));
    // The expected value is built in local time too, so the test holds in whatever zone it runs.
    EXPECT_EQ(local, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime));
    EXPECT_EQ(parseEmergencyMessageDate(QStringLiteral("2024-05-01T10:00:00.250Z")),
              kNow.addMSecs(250));
    // Throws instead of giving an invalid date, which lets the service treat the whole answer as
    // unreadable.
    EXPECT_THROW((void)parseEmergencyMessageDate(QStringLiteral("tomorrow")),
                 EmergencyMessageDateError);
}

TEST(EmergencyMessageAnswer, AnythingUnreadableIsNoMessageForAnHour) {
    // A default-built result is also what a failed fetch gives: no message, and the next try after
    // an hour.
    const EmergencyMessageWithCheckInterval failed;
    for (
        const char *bad : {
            // No frequency, a real frequency, a text frequency.
            R"({"emergencyMessage": {"en": "x"}})",
            R"({"emergencyMessage": {"en": "x"}, "emergencyMessageCheckFrequencyMinutes": 2.5})",
            R"({"emergencyMessage": {"en": "x"}, "emergencyMessageCheckFrequencyMinutes": "5"})",
            // A member of the wrong type, a message that is not an object, a bad date.
            R"({"emergencyMessage": {"hideWindows": "yes"}, "emergencyMessageCheckFrequencyMinutes": 5})",
            R"({"emergencyMessage": "x", "emergencyMessageCheckFrequencyMinutes": 5})",
            R"({"emergencyMessage": {"maxDate": "soon"}, "emergencyMessageCheckFrequencyMinutes": 5})",
        }) {
        // One bad member discards the whole answer. In the first three the text "x" is fine and
        // only the frequency is not: absent, 2.5 or the text "5".
        EXPECT_EQ(fetchOnce(bad), failed) << bad;
    }
    AnswerQueue offline;
    // The return type is spelled out because the body only throws. The service must turn the
    // exception into the failure value and not let it through to the polling.
    offline.answers.push_back(
        []() -> EmergencyMessageResponseDto { throw UnhandledException(QStringLiteral("down")); });
    EXPECT_EQ(testing::await(fetchWith(offline.source())), failed);
}

// Starts from a message without any condition, so it applies everywhere and at any time; the edit
// then sets just what a test is about.
EmergencyMessage messageWith(std::function<void(EmergencyMessage &)> edit = {}) {
    EmergencyMessage message;
    message.messageByLanguage = {{QStringLiteral("en"), QStringLiteral("Incident")},
                                 {QStringLiteral("fr"), QStringLiteral("Incident en cours")}};
    // Calling an empty function would throw, hence the check for the default argument.
    if (edit) {
        edit(message);
    }
    return message;
}

// Each row changes the message against a fixed time and running version, so a wrong result points
// to one rule.
TEST(EmergencyMessageRules, PublicationWindowVersionRangeAndPlatform) {
    struct Case {
        const char *what;
        EmergencyMessage message;
        bool shown;
    };
    // The window includes its start and excludes its end: published at 10:00:00 shows at 10:00:00,
    // expiring at 10:00:00 does not. The version range includes both ends, so 6.0.0 passes a
    // minimum and a maximum of 6.0.0.
    const std::vector<Case> cases{
        {"no condition", messageWith(), true},
        {"published now", messageWith([](auto &m) { m.publishDate = kNow; }), true},
        {"published later", messageWith([](auto &m) { m.publishDate = kNow.addSecs(1); }), false},
        {"expires now", messageWith([](auto &m) { m.expirationDate = kNow; }), false},
        {"expires later", messageWith([](auto &m) { m.expirationDate = kNow.addSecs(1); }), true},
        {"min = max = running", messageWith([](auto &m) {
             m.minVersion = QStringLiteral("6.0.0");
             m.maxVersion = QStringLiteral("6.0.0");
         }),
         true},
        {"min only, equal", messageWith([](auto &m) { m.minVersion = QStringLiteral("6.0.0"); }),
         true},
        {"max only, equal", messageWith([](auto &m) { m.maxVersion = QStringLiteral("6.0.0"); }),
         true},
        {"above max", messageWith([](auto &m) { m.maxVersion = QStringLiteral("5.9.9"); }), false},
        {"below min", messageWith([](auto &m) { m.minVersion = QStringLiteral("6.0.1"); }), false},
        {"hidden here", messageWith([](auto &m) { m.hideOnWindows = true; }), false},
        {"hidden elsewhere", messageWith([](auto &m) {
             // Everything but the Windows flag is set and the message still shows, while the row
             // before sets that one flag and hides it.
             m.hideOnLinux = true;
             m.hideOnMacOS = true;
             m.hideOnAndroid = true;
             m.hideOnIOS = true;
         }),
         true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shouldShowEmergencyMessage(c.message, kNow, kRunning), c.shown) << c.what;
    }
    // A bound that is not a version throws and does not count as "not shown". The polling depends
    // on this to leave the banner alone in that case.
    EXPECT_THROW(
        (void)shouldShowEmergencyMessage(
            messageWith([](auto &m) { m.minVersion = QStringLiteral("6.beta"); }), kNow, kRunning),
        VersionFormatError);
}

// A service whose fetches the test ends at will, one by one.
struct ControlledService : EmergencyMessageService {
    // One entry for each fetch that had to wait, in starting order, so a test can end them in
    // another order.
    std::vector<std::shared_ptr<Completion<EmergencyMessageWithCheckInterval>>> pending;
    // While set, fetches answer at once with this value, again and again, and nothing is added to
    // the pending list.
    std::optional<EmergencyMessageWithCheckInterval> immediate;
    int calls = 0;

    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override {
        // Counted on entry, so fetches that are still waiting count too.
        ++calls;
        if (immediate) {
            co_return *immediate;
        }
        auto done = Completion<EmergencyMessageWithCheckInterval>::make();
        // Shared between the list and the waiting coroutine, so the completion exists until both
        // are done with it.
        pending.push_back(done);
        co_return co_await done->wait();
    }
    // Affects the fetches that start from now on. Those already waiting still have to be completed
    // one by one.
    void answer(std::optional<EmergencyMessage> message, double minutes) {
        immediate = EmergencyMessageWithCheckInterval{std::move(message), minutes};
    }
};

struct Polling {
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<ControlledService> service = std::make_shared<ControlledService>();
    // Advancing the timers does not move this clock, so publication and expiry are judged at kNow
    // throughout the polling tests.
    QDateTime now = kNow;
    // A fetch still waiting at the end of a test ends, as it would with the process.
    ~Polling() {
        for (const auto &fetch : service->pending) {
            fetch->complete({std::nullopt, 60});
        }
    }
    // Declared last because its initialiser uses the timers and the service, and its clock reads
    // the member above.
    EmergencyMessageStateNotifier notifier{service, timers, [this] { return now; },
                                           [] { return kRunning; }};
};

TEST(EmergencyMessagePolling, ASameMessageKeepsTheBannerAsLeftAndAnyChangeExpandsIt) {
    Polling polling;
    const EmergencyMessage first = messageWith();
    polling.service->answer(first, 5);
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    // No waiting is needed: the service answers at once, so the state is set by the time the
    // launch returns.
    EXPECT_EQ(polling.notifier.state(), (EmergencyMessageBannerState{true, first}));

    polling.notifier.toggleEmergencyMessageBanner();
    EXPECT_EQ(polling.notifier.state(), (EmergencyMessageBannerState{false, first}));
    // Brings the second fetch, with an unchanged message. The state is built anew from the answer,
    // yet must not undo the user's collapsing.
    polling.timers->advance(5min);
    EXPECT_EQ(polling.service->calls, 2);
    EXPECT_FALSE(polling.notifier.state().isExpanded) << "the same message stays collapsed";

    // Each edit touches another member and still leaves the message applicable here: one day on
    // either side of now, a maximum above 6.0.0, the Linux flag only.
    const std::vector<std::function<void(EmergencyMessage &)>> changes{
        [](auto &m) { m.messageByLanguage[QStringLiteral("fr")] = QStringLiteral("Autre"); },
        [](auto &m) { m.expirationDate = kNow.addDays(1); },
        [](auto &m) { m.publishDate = kNow.addDays(-1); },
        [](auto &m) { m.link = QStringLiteral("https://status.example"); },
        [](auto &m) { m.hideOnLinux = true; },
        [](auto &m) { m.maxVersion = QStringLiteral("7.0.0"); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // The banner is collapsed in the first pass already. In later ones the previous change has
        // expanded it, and without this toggle the test would prove nothing.
        if (polling.notifier.state().isExpanded) {
            polling.notifier.toggleEmergencyMessageBanner();
        }
        ASSERT_FALSE(polling.notifier.state().isExpanded);
        // Each message is built from the plain one again, so from the second pass on it differs
        // from the previous answer in two members.
        polling.service->answer(messageWith(changes[i]), 5);
        polling.timers->advance(5min);
        EXPECT_TRUE(polling.notifier.state().isExpanded) << i;
        EXPECT_EQ(polling.notifier.state().emergencyMessageToDisplay, messageWith(changes[i]));
    }

    // A message that no longer applies, then no message: the banner goes.
    polling.service->answer(messageWith([](auto &m) { m.hideOnWindows = true; }), 5);
    polling.timers->advance(5min);
    EXPECT_EQ(polling.notifier.state(), EmergencyMessageBannerState());
    // Puts the message back first, so that the empty answer after it has a banner to remove.
    polling.service->answer(first, 5);
    polling.timers->advance(5min);
    polling.service->answer(std::nullopt, 5);
    polling.timers->advance(5min);
    EXPECT_EQ(polling.notifier.state(), EmergencyMessageBannerState());
}

TEST(EmergencyMessagePolling, FetchesEveryIntervalUntilPausedAndOnceMoreWhenLaunched) {
    Polling polling;
    polling.service->answer(std::nullopt, 5);
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    // One second short of the five minutes: still the one call made at launch.
    polling.timers->advance(299s);
    EXPECT_EQ(polling.service->calls, 1);
    polling.timers->advance(1s);
    EXPECT_EQ(polling.service->calls, 2);
    polling.timers->advance(300s);
    EXPECT_EQ(polling.service->calls, 3);

    polling.notifier.pauseEmergencyMessagePeriodicFetch();
    EXPECT_FALSE(polling.notifier.hasPendingFetch());
    // Twelve intervals of five minutes pass without a fetch, so the pause really took the timer
    // away.
    polling.timers->advance(1h);
    EXPECT_EQ(polling.service->calls, 3);
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    // Launching fetches at once and does not wait for an interval.
    EXPECT_EQ(polling.service->calls, 4);

    // Zero or less would fetch in a loop: one minute at least.
    polling.service->answer(std::nullopt, 0);
    polling.timers->advance(300s);
    EXPECT_EQ(polling.service->calls, 5);
    polling.timers->advance(59s);
    EXPECT_EQ(polling.service->calls, 5);
    polling.timers->advance(1s);
    EXPECT_EQ(polling.service->calls, 6);
    // However often it was paused and launched, one timer must remain, or the fetches would
    // multiply.
    EXPECT_EQ(polling.timers->pendingCount(), 1);
}

TEST(EmergencyMessagePolling, HidingDuringAFetchThenShowingLeavesOnePendingFetch) {
    Polling polling;
    // No immediate answer is set in this test, so each fetch waits in the pending list until it is
    // completed.
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    ASSERT_EQ(polling.service->pending.size(), 1u);
    polling.notifier.pauseEmergencyMessagePeriodicFetch();
    // Ending while hidden: nothing armed.
    polling.service->pending[0]->complete({std::nullopt, 5});
    EXPECT_EQ(polling.timers->pendingCount(), 0);

    // Hidden and shown again while a fetch runs: two fetches end, one timer remains.
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    polling.notifier.pauseEmergencyMessagePeriodicFetch();
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    ASSERT_EQ(polling.service->pending.size(), 3u);
    // The later one ends first; the older answer, ending last, changes nothing.
    polling.service->pending[2]->complete({std::nullopt, 5});
    // This older answer carries a message and a one-minute interval on purpose. If it were used,
    // the banner would appear and the timer would be armed for a minute.
    polling.service->pending[1]->complete({messageWith(), 1});
    EXPECT_EQ(polling.timers->pendingCount(), 1);
    EXPECT_EQ(polling.notifier.state(), EmergencyMessageBannerState());
    // With the one-minute interval a fourth call would have come by now.
    polling.timers->advance(299s);
    EXPECT_EQ(polling.service->calls, 3);
    // At 599 seconds in all, the timer has fired at 300 and made call 4. That fetch is left
    // waiting, so it arms nothing further.
    polling.timers->advance(5min);
    EXPECT_EQ(polling.service->calls, 4);
}

TEST(EmergencyMessagePolling, AFailedFetchRemovesTheBannerAndWaitsAnHour) {
    Polling polling;
    polling.service->answer(messageWith(), 5);
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    ASSERT_TRUE(polling.notifier.state().emergencyMessageToDisplay);
    // What the application's service gives for an answer without a frequency.
    AnswerQueue queue;
    queue.always(R"({"emergencyMessage": {"en": "x"}})");
    // Uses the result of the real service and not one made up here, so both halves have to agree
    // on what a failure looks like.
    polling.service->immediate = testing::await(fetchWith(queue.source()));
    polling.timers->advance(5min);
    // The banner goes even though nobody withdrew the message: a failed fetch counts as no
    // message.
    EXPECT_EQ(polling.notifier.state(), EmergencyMessageBannerState());
    polling.timers->advance(59min);
    // The failed fetch was call 2. After 59 minutes there is still no other; the sixtieth brings
    // call 3, although the interval before was five minutes.
    EXPECT_EQ(polling.service->calls, 2);
    polling.timers->advance(1min);
    EXPECT_EQ(polling.service->calls, 3);
}

TEST(EmergencyMessagePolling, AVersionThatCannotBeComparedLeavesTheBannerAsItWas) {
    Polling polling;
    polling.service->answer(messageWith(), 5);
    polling.notifier.launchEmergencyMessagePeriodicFetch();
    const auto before = polling.notifier.state();
    // The rule for showing throws on "7-rc", and the notifier has to catch that.
    polling.service->answer(messageWith([](auto &m) { m.maxVersion = QStringLiteral("7-rc"); }), 5);
    polling.timers->advance(5min);
    EXPECT_EQ(polling.notifier.state(), before);
    // The next fetch must be armed all the same, or one bad answer would end the polling for good.
    EXPECT_EQ(polling.timers->pendingCount(), 1);
}

TEST(EmergencyMessageBanner, TextInTheInterfaceLanguageWithFallbacks) {
    const EmergencyMessage both = messageWith();
    // The asked language comes first. For one that has no entry, such as German, the English text
    // is taken, and a message with no texts at all gets the built-in sentence.
    EXPECT_EQ(EmergencyMessageBanner::messageText(both, QStringLiteral("fr")),
              QStringLiteral("Incident en cours"));
    EXPECT_EQ(EmergencyMessageBanner::messageText(both, QStringLiteral("de")),
              QStringLiteral("Incident"));
    EmergencyMessage none;
    EXPECT_EQ(EmergencyMessageBanner::messageText(none, QStringLiteral("fr")),
              QStringLiteral("The Trelvane team is currently working on the resolution of an "
                             "incident."));
    // Read from the server: no French text is the empty text in French.
    const auto englishOnly = fetchOnce(
        R"({"emergencyMessage": {"en": "Down"}, "emergencyMessageCheckFrequencyMinutes": 5})");
    // The key for French exists with an empty text, so neither the English text nor the built-in
    // sentence steps in.
    EXPECT_EQ(
        EmergencyMessageBanner::messageText(*englishOnly.emergencyMessage, QStringLiteral("fr")),
        QString());
}

TEST(EmergencyMessageBanner, OnlyWebLinksOpen) {
    // Has to exist before the first call, since it collects the addresses that would otherwise go
    // to the browser.
    test_support::BrowserRecorder browser;
    // Other schemes are refused, as is "http:relative", which has a web scheme but no host.
    for (const char *refused :
         {"trelvane://protocol?x=1", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
          "http:relative", "not a link", ""}) {
        EXPECT_FALSE(EmergencyMessageBanner::openLink(QString::fromLatin1(refused))) << refused;
    }
    EXPECT_TRUE(browser.urls.isEmpty());
    EXPECT_TRUE(EmergencyMessageBanner::openLink(QStringLiteral("https://status.example/a?b=1")));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(EmergencyMessageBanner::openLink(QStringLiteral("HTTP://status.example")));
    ASSERT_EQ(browser.urls.size(), 2);
    EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("https://status.example/a?b=1")));
}

// The frame around the pages, with its polling on a controlled service.
struct FrameFixture {
    FrameFixture() {
        // Replaces the service before any test makes the window visible, so the fetches counted
        // are those of the controlled service.
        frame().emergencyMessages()->setService(service);
        app.window->app().setToastSink(&toasts);
    }
    ContainerScreen &frame() { return app.window->frame(); }
    EmergencyMessageBanner *banner() { return frame().emergencyBanner(); }
    // Sets the answer first, then hides and shows the window, because the change to visible is
    // what starts a fetch. Setting it visible alone might be no change.
    void showWith(std::optional<EmergencyMessage> message) {
        service->answer(std::move(message), 5);
        auto &visibility = app.window->app().visibility();
        visibility.setVisible(false);
        visibility.setVisible(true);
    }

    AppHarness app;
    std::shared_ptr<ControlledService> service = std::make_shared<ControlledService>();
    testing::RecordingToastSink toasts;
};

TEST(FrameEmergencyBanner, ShownAbovePagesCollapsedAndExpandedByAClick) {
    FrameFixture f;
    // Before the first message the band above the pages takes no part in the window.
    EXPECT_FALSE(f.frame().band()->isVisible());
    f.showWith(messageWith([](auto &m) { m.link = QStringLiteral("https://status.example"); }));
    // The state changes at once, but the widgets may follow later, hence the waiting form here and
    // below.
    TRELVANE_TRY_VERIFY(f.banner()->isVisible());
    auto *banner = f.banner();
    EXPECT_EQ(banner->text()->text(), QStringLiteral("Incident"));
    EXPECT_TRUE(banner->text()->isVisible());
    // The text comes from the server and is shown as written, never read as markup.
    EXPECT_EQ(banner->text()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(banner->link()->isVisible());
    EXPECT_EQ(banner->link()->text(), QStringLiteral("Click here for more information."));
    // This label belongs to the collapsed form; the expanded one shows the text and the link
    // instead.
    EXPECT_FALSE(banner->urgentLabel()->isVisible());
    EXPECT_LE(banner->width(), EmergencyMessageBanner::kWidth);
    EXPECT_LE(banner->height(), 164);
    // Both positions are taken in window coordinates: the pages must begin at or below the
    // banner's lower edge, so the banner pushes them down and does not cover them.
    TRELVANE_TRY_VERIFY(f.app.navigator().mapTo(f.app.window.get(), QPoint(0, 0)).y() >=
                        banner->mapTo(f.app.window.get(), QPoint(0, 0)).y() + banner->height());

    test_support::BrowserRecorder browser;
    f.app.clickAt(banner->link());
    ASSERT_EQ(browser.urls.size(), 1);

    f.app.clickAt(banner->arrow());
    EXPECT_FALSE(f.frame().emergencyMessages()->state().isExpanded);
    TRELVANE_TRY_VERIFY(banner->urgentLabel()->isVisible());
    EXPECT_EQ(banner->urgentLabel()->text(), QStringLiteral("Urgent message"));
    EXPECT_FALSE(banner->text()->isVisible());
    EXPECT_LE(banner->height(), 48);
    // The next fetch of the same message keeps it collapsed.
    f.app.timers->advance(5min);
    // One call from showWith and one from the timer.
    EXPECT_EQ(f.service->calls, 2);
    EXPECT_FALSE(f.frame().emergencyMessages()->state().isExpanded);
    // The tab itself expands it again.
    f.app.clickAt(banner->urgentLabel());
    EXPECT_TRUE(f.frame().emergencyMessages()->state().isExpanded);

    // Gone with the message, and nothing is left around the pages.
    f.service->answer(std::nullopt, 5);
    f.app.timers->advance(5min);
    TRELVANE_TRY_VERIFY(!f.frame().band()->isVisible());
    // The pages are back at the very top of the window, so the hidden band leaves no gap.
    TRELVANE_TRY_COMPARE(f.app.navigator().mapTo(f.app.window.get(), QPoint(0, 0)).y(), 0);
}

TEST(FrameEmergencyBanner, BannerAndSocketStripStackAboveThePages) {
    FrameFixture f;
    f.showWith(messageWith());
    f.frame().showSocketWarning(true);
    auto *strip = f.frame().socketWarning();
    TRELVANE_TRY_VERIFY(strip->isVisible() && f.banner()->isVisible());
    // Brings widgets with different parents into the same coordinates.
    const auto top = [&](QWidget *w) { return w->mapTo(f.app.window.get(), QPoint(0, 0)).y(); };
    EXPECT_GE(top(strip), top(f.banner()) + f.banner()->height());
    // From top to bottom the order is banner, socket warning, pages, with none overlapping the
    // next.
    TRELVANE_TRY_VERIFY(top(&f.app.navigator()) >= top(strip) + strip->height());
}

TEST(FrameEmergencyBanner, PollingFollowsTheWindowsVisibility) {
    FrameFixture f;
    auto &visibility = f.app.window->app().visibility();
    f.service->answer(std::nullopt, 5);
    visibility.setVisible(false);
    EXPECT_FALSE(f.frame().emergencyMessages()->hasPendingFetch());
    f.app.timers->advance(1h);
    // Nothing was fetched while hidden, neither at once nor by a timer in the hour that passed.
    EXPECT_EQ(f.service->calls, 0);
    visibility.setVisible(true);
    // Showing fetches immediately; the five minutes start from there.
    EXPECT_EQ(f.service->calls, 1);
    EXPECT_TRUE(f.frame().emergencyMessages()->hasPendingFetch());
    f.app.timers->advance(5min);
    EXPECT_EQ(f.service->calls, 2);
}

// Text with no control inside (a long urgent message without link, the start-up error with its
// trace) is reached by Tab, named, and scrolled by Page Down, with its focus drawn.
TEST(TextOnlyScrollAreas, TakeTheFocusAndScrollByKeys) {
    // Eighty lines, more than either area can show at once, so there is something to scroll.
    const QString longText = QStringLiteral("Incident line.\n").repeated(80);
    const struct {
        const char *what;
        // The name a screen reader must speak for the scroll area, not for the screen around it.
        QString name;
        std::function<QWidget *(FrameFixture &)> show;
    } cases[] = {
        {"urgent message", QStringLiteral("Urgent message"),
         [&](FrameFixture &f) -> QWidget * {
             f.showWith(messageWith([&](auto &m) {
                 // English only and without a link, so the banner has no link that could take the
                 // focus in place of the text.
                 m.messageByLanguage = {{QStringLiteral("en"), longText}};
             }));
             return f.banner();
         }},
        {"start-up error", QStringLiteral("The app could not initialize."),
         [&](FrameFixture &f) -> QWidget * {
             f.app.window->showStartError(QStringLiteral("failed"), longText);
             return f.app.window->startError();
         }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // A new window for each row, so that focus and banner of the first do not disturb the
        // second.
        FrameFixture f;
        QWidget *screen = row.show(f);
        ASSERT_NE(screen, nullptr);
        auto *area = screen->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        TRELVANE_TRY_VERIFY(area->isVisible());
        // How many stops come before the area is not fixed. The loop goes on until the area has
        // the focus and gives up after 20, which the next assertion then reports.
        for (int press = 0; press < 20 && !area->hasFocus(); ++press) {
            f.app.pressKey(Qt::Key_Tab);
        }
        ASSERT_TRUE(area->hasFocus());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(area);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), row.name);
        // Client is the role Qt gives a widget it knows nothing more about, which would tell the
        // listener nothing.
        EXPECT_NE(read->role(), QAccessible::Client);
        QScrollBar *bar = area->verticalScrollBar();
        // Without overflow Page Down could not move the bar, and the check below would fail for
        // the wrong reason.
        ASSERT_GT(bar->maximum(), 0) << "the text overflows";
        EXPECT_EQ(bar->value(), 0);
        f.app.pressKey(Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        // Both pictures are taken at the same scroll position, so a difference between them comes
        // from the focus.
        const QImage focused = area->grab().toImage();
        area->clearFocus();
        EXPECT_NE(area->grab().toImage(), focused) << "no focus drawn";
    }
}

TEST(FrameToasts, EachScreenCaptureChangeIsTold) {
    FrameFixture f;
    auto &preference = f.app.window->app().screenCapturePreference();
    preference.setForbidden(false);
    preference.setForbidden(true);
    const QList<testing::RecordingToastSink::Toast> expected{
        {QStringLiteral("Screen capture temporarily allowed."), NotificationType::info},
        {QStringLiteral("Screen capture deactivated."), NotificationType::info}};
    // The whole list is compared, so the order matters, and an extra message, for instance one at
    // start, would fail too.
    EXPECT_EQ(f.toasts.all, expected);
}

} // namespace
} // namespace trelvane::app
