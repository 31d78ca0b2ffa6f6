// The document viewer against a loopback web host: the pages one at a time, one download per
// run, the French documents, and the failure that "Retry" gets over.
#include "app/features/documents/document_viewer.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/icon_buttons.h"
#include "linux/linux_host.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"
#include "testing/http/loopback_http_server.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace trelvane::app {
namespace {

using testing::HttpFault;
using testing::HttpRequest;
using testing::HttpResponse;

// A real two-page PDF, written by the toolkit's own PDF writer.
QByteArray twoPagePdf() {
    // Declared outside the inner block because the writer keeps a pointer to it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The block ends the painter first and then the writer, in reverse order of declaration.
        // Only then is the PDF complete, so the buffer must not be read any earlier.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 400), QStringLiteral("Page one"));
        writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Page two"));
    }
    return buffer.data();
}

// Gives back whether the condition came true in time, ten seconds by default, so that callers can
// assert on it.
bool waitUntil(const std::function<bool()> &holds, int timeoutMs = 10000) {
    return ::trelvane::testing::waitFor(holds, timeoutMs);
}

// The maker's web host on a loopback port, serving the two-page PDF at every path.
struct WebHost {
    testing::LoopbackHttpServer server;
    // Built before the constructor body runs. The route reads it through this, so the object has
    // to stay where it is while the server answers.
    QByteArray pdf = twoPagePdf();

    WebHost() {
        // A constructor cannot use the fatal assertions, so the result is left aside here;
        // Viewer::SetUp checks the server instead.
        [[maybe_unused]] const bool listening = server.listen();
        server.addRoute(QStringLiteral("/"), [this](const HttpRequest &) {
            return HttpResponse::text(200, pdf, "application/pdf");
        });
        setMakerWebBaseForTests(server.baseUrl());
    }
    // The web base and the translations belong to the whole process. Both are put back here, so
    // the French test leaves nothing behind for the next one.
    ~WebHost() {
        setMakerWebBaseForTests(QUrl());
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
    }
};

// The window over an engine context whose HTTP goes through the desktop's host.
struct Device {
    testing::AppHarness harness;
    // Declared after the harness because it registers on the harness's core; it is therefore also
    // destroyed first.
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(harness.core);

    AppContext &app() { return harness.window->app(); }
    // Null while any page other than the viewer is current, for instance the home page after
    // close().
    PDFView *shown() { return qobject_cast<PDFView *>(harness.navigator().current()); }
    // Takes the getter of a page, such as &PDFView::failurePage, and compares its result with the
    // page now on top of the stack. False when no viewer is open, so it can be polled.
    bool shows(QWidget *(PDFView::*page)() const) {
        return shown() && shown()->states()->currentWidget() == (shown()->*page)();
    }
    bool showsPages() { return shows(&PDFView::pagesPage); }
    bool showsFailure() { return shows(&PDFView::failurePage); }
    // Needs an open viewer, since shown() is dereferenced without a check.
    void close() { harness.clickAt(shown()->findChild<QWidget *>(QStringLiteral("pdfViewClose"))); }
};

// The bases are built in this order, so the web base already points to the loopback server when
// the window comes up, and the window goes before the server does.
struct Viewer : ::testing::Test, WebHost, Device {
    void SetUp() override { ASSERT_TRUE(server.isListening()); }
};

TEST_F(Viewer, ShowsThePagesOneByOneAndDownloadsADocumentOncePerRun) {
    openTOS(app());
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title()->text(), "Terms and Conditions of Use");
    // The first opening has to download, so the pages come later and are waited for.
    ASSERT_TRUE(waitUntil([this] { return showsPages(); }));
    EXPECT_EQ(shown()->pdfView()->document()->pageCount(), 2);
    EXPECT_EQ(shown()->currentPage(), 0);
    // Read as the document it is, by its title; a nameless one is still "Document".
    QAccessibleInterface *pages = QAccessible::queryAccessibleInterface(shown()->pdfView());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->role(), QAccessible::Document);
    EXPECT_EQ(pages->text(QAccessible::Name), "Terms and Conditions of Use");
    // The name is taken away only to see the fallback; it is put back two lines below.
    shown()->pdfView()->setAccessibleName(QString());
    EXPECT_EQ(pages->text(QAccessible::Name), "Document");
    shown()->pdfView()->setAccessibleName(shown()->title()->text());

    harness.clickAt(shown()->nextButton());
    EXPECT_EQ(shown()->currentPage(), 1);
    harness.clickAt(shown()->nextButton()); // the last page stays
    EXPECT_EQ(shown()->currentPage(), 1);
    harness.clickAt(shown()->previousButton());
    EXPECT_EQ(shown()->currentPage(), 0);
    // Stepping back from the first page stays on page 0, as stepping on from the last stays on
    // page 1.
    harness.clickAt(shown()->previousButton());
    EXPECT_EQ(shown()->currentPage(), 0);

    close();
    EXPECT_EQ(harness.navigator().current(), harness.home);
    openTOS(app());
    // Checked without waiting: a document already downloaded in this run is on screen when openTOS
    // returns.
    EXPECT_TRUE(showsPages()) << "the second opening waits for nothing";
    EXPECT_EQ(shown()->currentPage(), 0);
    // Opened on top of the terms, which are still showing.
    openPrivacyPolicy(app());
    ASSERT_TRUE(waitUntil([this] { return showsPages(); }));

    const auto requests = server.requestLog();
    // Three openings, two requests: the second opening of the terms must not appear in the log.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/terms-of-service/en/20210621.pdf");
    EXPECT_EQ(requests[1].path, "/privacy-policy/en/2023-07-24.pdf");
}

TEST_F(Viewer, TheFrenchInterfaceReadsTheFrenchDocumentsUnderTheirFrenchTitles) {
    // Set before the first opening, because the language decides both the title and the path that
    // is requested.
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::French, QLocale::France));
    openTOS(app());
    EXPECT_EQ(shown()->title()->text(), "Conditions Générales d'Utilisation");
    ASSERT_TRUE(waitUntil([this] { return showsPages(); }));
    openPrivacyPolicy(app());
    EXPECT_EQ(shown()->title()->text(), "Charte de données personnelles");
    ASSERT_TRUE(waitUntil([this] { return showsPages(); }));
    EXPECT_EQ(shown()->retryButton()->text(), "Réessayer");

    const auto requests = server.requestLog();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/terms-of-service/fr/20210621.pdf");
    EXPECT_EQ(requests[1].path, "/privacy-policy/fr/2023-07-24.pdf");
}

// A plain test and not the fixture: the server lives through all the rows, while each row needs a
// fresh window.
TEST(ViewerFailure, StaysForTheRunUntilRetrySucceeds) {
    WebHost web;
    auto &server = web.server;
    const QByteArray &pdf = web.pdf;
    const QString path = QStringLiteral("/terms-of-service/en/20210621.pdf");
    const struct {
        const char *what;
        HttpFault fault;
    } cases[] = {
        {"an error answer", HttpFault::status(404)},
        {"bytes that are not a PDF",
         HttpFault::respond(HttpResponse::text(200, "<html>no</html>"))},
        {"a truncated PDF",
         HttpFault::respond(HttpResponse::text(200, pdf.left(pdf.size() / 3), "application/pdf"))},
        {"a lost connection", HttpFault::dropBeforeHandling()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // What is remembered about a failed download ends with the device, so one row's failure
        // cannot show up in the next.
        Device device; // a new run
        // The log outlives the device; clearing it lets each row count its own requests from zero.
        server.clearRequestLog();
        // The fault hits the first request for this path. The request that Retry sends gets the
        // real PDF, although the faults are cleared only at the end of the row.
        server.injectFault(path, c.fault);

        openTOS(device.app());
        ASSERT_TRUE(waitUntil([&] { return device.showsFailure(); }));
        auto *text =
            device.shown()->failurePage()->findChild<QLabel *>(QStringLiteral("pdfViewErrorText"));
        EXPECT_EQ(text->text(), "The document could not be downloaded.");
        EXPECT_EQ(device.shown()->retryButton()->text(), "Retry");

        // Opening it again shows the same failure without a new download.
        device.close();
        openTOS(device.app());
        EXPECT_TRUE(device.showsFailure());
        // Two openings but one request, so the failure is remembered like a success would be.
        EXPECT_EQ(server.requestLog(path).size(), 1);

        device.harness.clickAt(device.shown()->retryButton());
        // Looked at right after the click, before the event loop can bring the answer.
        EXPECT_TRUE(device.shows(&PDFView::loadingPage));
        ASSERT_TRUE(waitUntil([&] { return device.showsPages(); }));
        EXPECT_EQ(device.shown()->pdfView()->document()->pageCount(), 2);
        // One failed download and one from Retry.
        EXPECT_EQ(server.requestLog(path).size(), 2);
        server.clearFaults();
    }
}

} // namespace
} // namespace trelvane::app
