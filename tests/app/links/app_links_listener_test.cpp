// The pending link: the start's link, replaced by each later one, none after the vault list took
// it; a later link brings a hidden or minimised window forward.
#include "app/desktop/app_visibility.h"
#include "app/links/app_links_listener.h"
#include "testing/app/app_harness.h"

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
