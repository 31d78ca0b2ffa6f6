// The pending link: the start's link, replaced by each later one, none after the vault list took
// it; a later link brings a hidden or minimised window forward.
#include "app/desktop/app_visibility.h"
#include "app/links/app_links_listener.h"
#include "app/links/link_flows.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "utils/totp_extension.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

QString pendingText(const AppLinksListener &links) {
    return links.pendingLink() ? links.pendingLink()->toString() : QStringLiteral("none");
}

TEST(AppLinksListener, HoldsTheStartsLinkThenEachLaterOneUntilReset) {
    QWidget window; // never shown by the start in this test
    AppLinksListener links;
    links.setWindow(&window);
    QSignalSpy changed(&links, &AppLinksListener::pendingLinkChanged);
    EXPECT_EQ(pendingText(links), QStringLiteral("none"));

    links.setInitialLink(QString());
    EXPECT_EQ(pendingText(links), QStringLiteral("none"));
    EXPECT_EQ(changed.size(), 0);

    const QString first =
        QStringLiteral("trelvane://contact-protocol?code=abcdefgh-ijklmnop-qrstuvwx");
    links.setInitialLink(first);
    EXPECT_EQ(pendingText(links), first);
    EXPECT_EQ(changed.size(), 1);

    // A later link replaces the one not yet handled; one that is no link, or none, leaves it.
    const QString later = QStringLiteral("otpauth://totp/ACME:alice?secret=JBSWY3DP&issuer=ACME");
    links.receiveLink(later);
    EXPECT_EQ(pendingText(links), later);
    EXPECT_EQ(changed.size(), 2);
    for (const QString &text : {QString(), QStringLiteral("http://[not a link")}) {
        links.receiveLink(text);
        EXPECT_EQ(pendingText(links), later) << text.toStdString();
    }
    EXPECT_EQ(changed.size(), 2);

    links.reset();
    EXPECT_EQ(pendingText(links), QStringLiteral("none"));
    EXPECT_EQ(changed.size(), 3);
    links.reset();
    EXPECT_EQ(changed.size(), 3);
}

// Links are read as a browser hands them over: what a URI may not hold (raw spaces, a "%" that
// starts no escape) is percent-encoded first, escapes already written are kept.
TEST(AppLinksListener, ReadsRawLinksAsABrowserHandsThemOver) {
    struct Row {
        QString raw;
        LinkKind kind;
        QString member; // a query member, and its value as read
        QString value;
    };
    const Row rows[] = {
        {QStringLiteral("otpauth://totp/ACME Co:john@example.com?secret=JBSWY3DPEHPK3PXP&issuer="
                        "My Bank"),
         LinkKind::totp, QStringLiteral("issuer"), QStringLiteral("My Bank")},
        {QStringLiteral("trelvane://browser-setup?authorizationId=a1&secretKey=k%2B1%3D&name="
                        "Firefox on my laptop"),
         LinkKind::browserSetup, QStringLiteral("name"), QStringLiteral("Firefox on my laptop")},
        {QStringLiteral("trelvane://browser-setup?authorizationId=a1&secretKey=k%2B1%3D&name="
                        "Firefox on my laptop"),
         LinkKind::browserSetup, QStringLiteral("secretKey"), QStringLiteral("k+1=")},
        {QStringLiteral("trelvane://browser-setup?authorizationId=a&secretKey=s&name=50% <off>"),
         LinkKind::browserSetup, QStringLiteral("name"), QStringLiteral("50% <off>")},
        {QStringLiteral("trelvane://device-protocol?code=c#one#two"), LinkKind::device,
         QStringLiteral("code"), QStringLiteral("c")},
        {QStringLiteral(" trelvane://pro-setup?url=https%3A%2F%2Forg.example\n"),
         LinkKind::proSetup, QStringLiteral("url"), QStringLiteral("https://org.example")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw.toStdString());
        QWidget window;
        AppLinksListener links;
        links.setWindow(&window);
        links.receiveLink(row.raw);
        ASSERT_TRUE(links.pendingLink().has_value());
        EXPECT_EQ(linkKindOf(*links.pendingLink()), row.kind);
        EXPECT_EQ(links.pendingLink()->queryParameter(row.member).value_or(QStringLiteral("none")),
                  row.value);
    }

    // The TOTP label keeps its spaces: issuer and user name as written.
    QWidget window;
    AppLinksListener links;
    links.setWindow(&window);
    links.setInitialLink(rows[0].raw);
    ASSERT_TRUE(links.pendingLink().has_value());
    const TotpLinkData totp = TotpExtension::extractDataFromUri(*links.pendingLink());
    EXPECT_EQ(totp.issuer, QStringLiteral("ACME Co"));
    EXPECT_EQ(totp.userName, QStringLiteral("john@example.com"));
    EXPECT_EQ(totp.descriptor.secret, QStringLiteral("JBSWY3DPEHPK3PXP"));

    // A link a strict reader already takes is taken unchanged.
    const QString strict = QStringLiteral("trelvane://contact-protocol?code=a%2Bb+c&x=%41");
    links.receiveLink(strict);
    EXPECT_EQ(pendingText(links), strict);
}

// A text that is no link at all is told to the person: at once when the interface runs, once it
// started for the start's own link. A start without a link says nothing.
TEST(AppLinksListener, TellsWhenALinkCannotBeReadAtAll) {
    using Toast = testing::RecordingToastSink::Toast;
    const Toast unreadable{QStringLiteral("This link cannot be read."), NotificationType::error};
    const QString garbage[] = {QStringLiteral("http://[not a link"), QStringLiteral("not a link"),
                               QStringLiteral("trelvane://device-protocol:port?code=1"),
                               QStringLiteral("1trelvane://x")};

    AppLinksListener starting;
    starting.setInitialLink(garbage[0]);
    EXPECT_FALSE(starting.pendingLink().has_value());

    testing::AppHarness app;
    testing::RecordingToastSink toasts;
    app.window->app().setToastSink(&toasts);
    starting.interfaceStarted();
    EXPECT_EQ(toasts.all, QList<Toast>{unreadable});
    starting.interfaceStarted();
    EXPECT_EQ(toasts.all.size(), 1);

    AppLinksListener links;
    const QString pending = QStringLiteral("trelvane://device-protocol?code=1");
    links.receiveLink(pending);
    for (const QString &text : garbage) {
        SCOPED_TRACE(text.toStdString());
        toasts.all.clear();
        links.receiveLink(text);
        EXPECT_EQ(toasts.all, QList<Toast>{unreadable});
        EXPECT_EQ(pendingText(links), pending);
    }
    toasts.all.clear();
    links.receiveLink(QStringLiteral("  "));
    links.setInitialLink(QString());
    EXPECT_TRUE(toasts.all.isEmpty());
    app.window->app().setToastSink(nullptr);
}

TEST(AppLinksListener, IsReachableWhileInstalled) {
    EXPECT_EQ(tryAppLinksListener(), nullptr);
    EXPECT_THROW(appLinksListener(), AppLinksNotStarted);
    {
        AppLinksListener links;
        setAppLinksListener(&links);
        EXPECT_EQ(&appLinksListener(), &links);
    }
    EXPECT_EQ(tryAppLinksListener(), nullptr);
}

TEST(AppLinksListener, ALaterLinkBringsTheWindowForward) {
    QWidget window;
    window.resize(300, 200);
    QWidget other;
    other.resize(300, 200);
    AppLinksListener links;
    links.setWindow(&window);

    // Hidden in the tray.
    ASSERT_FALSE(window.isVisible());
    links.receiveLink(QStringLiteral("trelvane://device-protocol?code=1"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));

    // Minimised, another window in front; a start without a link also brings it forward.
    window.showMinimized();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    links.receiveLink(QString());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(pendingText(links), QStringLiteral("trelvane://device-protocol?code=1"));
}

TEST(AppLinksListener, BringsTheApplicationsWindowForward) {
    AppLinksListener links;
    {
        testing::AppHarness app;
        // As closing to the tray leaves it.
        app.window->app().visibility().setVisible(false);
        app.window->hide();
        links.receiveLink(QStringLiteral("trelvane://pro-setup?url=a"));
        EXPECT_TRUE(app.window->isVisible());
        // Shown again, the window counts as seen (auto-lock and polling follow it).
        EXPECT_TRUE(app.window->app().visibility().isVisible());
    }
    // A start that failed: its error screen.
    QTemporaryDir dir;
    CoreContext core(AppFlavor::dev, dir.path());
    MainWindow window(core);
    window.showStartError(QStringLiteral("error"), QStringLiteral("trace"));
    ASSERT_FALSE(window.isVisible());
    links.receiveLink(QString());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace trelvane::app
