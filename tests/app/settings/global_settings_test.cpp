// The global settings: the feedback mail as the mail program receives it, in English and French;
// the rows, the device identifier and the document links.
#include "app/desktop/screen_capture_widget.h"
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/features/documents/document_viewer.h"
#include "app/features/settings/global_settings.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/shell/not_available_page.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/tile_card.h"
#include "platform_interface/platform_errors.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "tests/app/settings/url_recorder.h"
#include "trelvane_core.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace trelvane::app {
namespace {

using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;

// Letters, digits and hyphens stay as they are under percent-encoding, so the expected mail can
// append this value without passing it through component().
const QString kUuid = QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1");

// Gives the tests a default limit of 10 seconds. The result must be checked, because what follows
// a wait reads data that may not have arrived yet.
bool waitUntil(const std::function<bool()> &holds, int timeoutMs = 10000) {
    return ::trelvane::testing::waitFor(holds, timeoutMs);
}

// Percent-encodes as a mail link's fields need it, leaving ! * ' ( ) alone besides the unreserved
// characters: "a (b)" becomes "a%20(b)". The encoded form is pure ASCII, so reading it as Latin-1
// loses nothing.
QString component(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

struct Settings : ::testing::Test {
    testing::AppHarness harness;
    // Must stay declared after harness: members are initialised in declaration order, and this one
    // is registered on harness.core.
    testing::FakeHostChannel::Registered host =
        testing::FakeHostChannel::registerOverLinuxHost(harness.core);
    RecordingToastSink toasts;
    test_support::UrlRecorder desktop;

    void SetUp() override {
        app().setDeviceUuid(kUuid);
        app().setToastSink(&toasts);
        // The device information depends on this answer. The failure test replaces it with an
        // error before it opens the screen.
        host.fake->answer(QStringLiteral("getDeviceType"), ChannelValue("desktop"));
    }
    // The translations and the web base are set outside the fixture's own members, so they would
    // carry over into later tests. Resetting them here also covers a test that stops early on a
    // failed ASSERT while French is installed.
    void TearDown() override {
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
        setMakerWebBaseForTests(QUrl());
    }

    AppContext &app() { return harness.window->app(); }
    // Builds a new screen on each call, so its texts come from the language installed at that
    // moment. Callers must therefore change the language first.
    SettingsScreen *open() {
        auto *screen = new SettingsScreen(app());
        harness.navigator().push(screen);
        // Laid out, so that a click lands where a person would see the control.
        QTest::qWait(20);
        return screen;
    }
    // Reads the real values of the machine running the test, so the expected mail is built from
    // them instead of from fixed text.
    DeviceInfo deviceInfo() {
        return testing::await(TrelvaneCore::instance(harness.core).getDeviceInfo());
    }
};

TEST_F(Settings, TheFeedbackMailCarriesTheDeviceInformationInTheInterfaceLanguage) {
    // The labels are spelled out already encoded: %5B is "[", %3A is ":" and %C2%A0 is the
    // no-break space French puts before a colon. The apostrophe in "l'appareil" stays bare, in
    // line with component().
    const struct {
        QLocale locale;
        const char *subject;
        const char *osVersion;
        const char *appVersion;
        const char *identifier;
    } cases[] = {
        {QLocale(QLocale::English), "About%20Trelvane", "%5BOS%20version%3A%20",
         "%5BTrelvane%20version%3A%20", "%5BDevice%20identifier%3A%20"},
        {QLocale(QLocale::French, QLocale::France), "%C3%80%20propos%20de%20Trelvane",
         "%5BVersion%20du%20syst%C3%A8me%C2%A0%3A%20", "%5BVersion%20de%20Trelvane%C2%A0%3A%20",
         "%5BIdentifiant%20de%20l'appareil%C2%A0%3A%20"},
    };
    const DeviceInfo info = deviceInfo();
    // With an empty name the expected and the received line could agree while carrying no
    // information at all.
    ASSERT_FALSE(info.osNameAndVersion.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        installTranslations(*QCoreApplication::instance(), c.locale);
        // Drops the mail of the previous language, so that the wait below cannot end on it and the
        // count of one holds for this round alone.
        desktop.urls.clear();
        SettingsScreen *screen = open();
        harness.clickAt(screen->view()->feedbackRow());
        ASSERT_TRUE(waitUntil([this] { return !desktop.urls.isEmpty(); }));
        // The first line is the same in every language: the system family the support reads.
        const QString expected =
            QStringLiteral("mailto:support@trelvane.app?subject=") + QLatin1String(c.subject) +
            QStringLiteral("&body=%5BOS%3A%20linux%5D%0A") + QLatin1String(c.osVersion) +
            component(info.osNameAndVersion) + QStringLiteral("%5D%0A") +
            QLatin1String(c.appVersion) + component(info.appVersion) + QStringLiteral("%5D%0A") +
            QLatin1String(c.identifier) + kUuid + QStringLiteral("%5D");
        ASSERT_EQ(desktop.urls.size(), 1);
        // FullyEncoded is needed because the default form of toString() decodes some escapes, such
        // as %20 to a space, and would no longer match the encoded text.
        EXPECT_EQ(desktop.urls[0].toString(QUrl::FullyEncoded), expected);
        EXPECT_TRUE(toasts.all.isEmpty());
        EXPECT_FALSE(harness.window->loading().isLoading());
        harness.navigator().pop();
    }
}

TEST_F(Settings, DeviceInformationThatCannotBeReadIsAnErrorToastAndNoMail) {
    host.fake->fail(QStringLiteral("getDeviceType"),
                    PlatformException(QStringLiteral("unavailable")));
    SettingsScreen *screen = open();
    harness.clickAt(screen->view()->feedbackRow());
    ASSERT_TRUE(waitUntil([this] { return !toasts.all.isEmpty(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all[0].type, NotificationType::error);
    EXPECT_TRUE(toasts.all[0].text.startsWith("Unable to retrieve device info:\n"))
        << toasts.all[0].text.toStdString();
    // The prefix check alone would pass on a bare heading; this requires some detail of the error
    // after the line break.
    EXPECT_GT(toasts.all[0].text.size(),
              QStringLiteral("Unable to retrieve device info:\n").size());
    EXPECT_TRUE(desktop.urls.isEmpty());
    EXPECT_FALSE(harness.window->loading().isLoading());
}

TEST_F(Settings, TheRowsGoWhereTheySay) {
    setMakerWebBaseForTests(QUrl(QStringLiteral("http://127.0.0.1:4711")));
    SettingsScreen *screen = open();
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("settingsTitle"))->text(),
              "Global settings");
    GlobalSettingsView *view = screen->view();
    EXPECT_EQ(view->feedbackRow()->text(), "Send feedback (support@trelvane.app)");
    ASSERT_NE(view->findChild<ScreenCapturePreferenceWidget *>(), nullptr);

    harness.clickAt(view->releaseNotesRow());
    // There is no wait here, unlike for the feedback mail: the address has to be recorded by the
    // time the click returns.
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0].toString(), "http://127.0.0.1:4711/version-notes");

    harness.clickAt(view->browsersRow());
    EXPECT_NE(qobject_cast<BrowserExtensionListScreen *>(harness.navigator().current()), nullptr);
}

TEST_F(Settings, TheDocumentLinksOpenTheViewer) {
    // The tile sits on the home page, underneath the settings screen opened next, so it can be
    // clicked once the pages above it are gone.
    auto *tile = new PrivacyPolicyTile(app(), harness.home);
    harness.home->layout()->addWidget(tile);
    QTest::qWait(0);
    SettingsScreen *screen = open();
    // The order matters: the tile's case comes last because it returns to the root page, after
    // which the settings screen can no longer be searched for links.
    const struct {
        const char *link;
        const char *title;
        const char *path;
    } cases[] = {
        {"privacyPolicyLink", "Privacy policy", "/privacy-policy/en/2023-07-24.pdf"},
        {"termsOfServiceLink", "Terms and Conditions of Use", "/terms-of-service/en/20210621.pdf"},
        {"privacyPolicyTile", "Privacy policy", "/privacy-policy/en/2023-07-24.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        if (QLatin1String(c.link) == QLatin1String("privacyPolicyTile")) {
            harness.navigator().popToRoot();
            QTest::qWait(20);
            EXPECT_EQ(tile->text()->accessibleName(), "You can also read our privacy policy");
            harness.clickAt(tile->area());
        } else {
            auto *link = screen->findChild<QWidget *>(QLatin1String(c.link));
            harness.clickAt(link);
        }
        auto *viewer = qobject_cast<PDFView *>(harness.navigator().current());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->title()->text(), c.title);
        EXPECT_EQ(viewer->address().path(), c.path);
        // Compares the pointer with the open pages without dereferencing it, since the screen has
        // left the stack in the tile's case. After a link, the pop closes the viewer and brings
        // the settings back for the next round.
        if (screen && harness.navigator().pages().contains(screen)) {
            harness.navigator().pop();
        }
    }
}

TEST_F(Settings, TheDeviceIdentifierIsCopiedAndALongOneShrinksOnItsLine) {
    SettingsScreen *screen = open();
    auto *tile = screen->findChild<DeviceUuidTile *>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->identifier()->fullText(), kUuid);
    EXPECT_EQ(tile->copyButton()->accessibleName(), "Copy Device identifier");
    harness.clickAt(tile->copyButton());
    // The toast marks the end of the copy, so the clipboard is read after it.
    ASSERT_TRUE(waitUntil([this] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kUuid);
    EXPECT_EQ(toasts.all.last(),
              (Toast{"Device identifier copied to clipboard", NotificationType::info}));

    // Twice the identifier is 72 characters, too long for 260 pixels at the largest size. With
    // word wrap off, the text has to shrink to fit.
    DeviceUuidTile narrow(kUuid + kUuid);
    narrow.resize(260, 80);
    narrow.show();
    QTest::qWait(0);
    EXPECT_LT(narrow.identifier()->fittedSize(), TileCardTextSubtitle::kLargestSize);
    EXPECT_FALSE(narrow.identifier()->wordWrap());

    // The privacy-policy row keeps to two lines, its text smaller where it must.
    PrivacyPolicyTile roomy(app());
    roomy.resize(600, 60);
    roomy.show();
    PrivacyPolicyTile cramped(app());
    cramped.resize(130, 60);
    cramped.show();
    QTest::qWait(0);
    EXPECT_EQ(roomy.text()->lineCount(), 1);
    EXPECT_LE(cramped.text()->lineCount(), PrivacyPolicyTileText::kLines);
    // The wide tile serves as the reference, so the check needs no fixed font size.
    EXPECT_LT(cramped.text()->fittedSize(), roomy.text()->fittedSize());
}

} // namespace
} // namespace trelvane::app
