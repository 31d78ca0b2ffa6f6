// The global settings screen, the privacy-policy row of the new-vault screen, and the document
// viewer while it loads, after a failed download and showing a page, its documents served by a
// loopback web host of the gallery's own.
#include "app/features/documents/document_viewer.h"
#include "app/features/settings/global_settings.h"
#include "app/l10n/translations.h"
#include "app/shell/navigator.h"
#include "app/utils/web_addresses.h"
#include "testing/app/gallery/gallery.h"
#include "testing/http/loopback_http_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

using testing::HttpFault;
using testing::HttpRequest;
using testing::HttpResponse;

// `document` answers 200 with the PDF and `missing` answers 404. `never` shares the 404 branch,
// but openTerms delays it by 30 seconds, so the viewer is still waiting when the picture is taken.
enum class HostAnswer { document, missing, never };

// A two-page document drawn for the gallery.
QByteArray galleryPdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and the writer must be gone before the buffer is read, because the end of
        // the PDF is written when painting finishes. The block sees to this, destroying the
        // painter first and then the writer.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        // Positions below are in dots at this resolution: x = 120 is 120 / 150 = 0.8 inch from the
        // painting origin.
        writer.setResolution(150);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(18);
        painter.setFont(font);
        painter.drawText(QPointF(120, 200), QStringLiteral("Terms and Conditions - 1"));
        font.setPointSize(10);
        // The painter holds its own copy of the font, so a new size takes effect with setFont.
        painter.setFont(font);
        for (int line = 0; line < 30; ++line) {
            painter.drawText(QPointF(120, 300 + line * 40),
                             QStringLiteral("Lorem ipsum dolor sit amet, line %1.").arg(line + 1));
        }
        writer.newPage();
        painter.drawText(QPointF(120, 200), QStringLiteral("Terms and Conditions - 2"));
    }
    return buffer.data();
}

// The maker's web host of the gallery, answering as the scene wants.
HostAnswer &answer() {
    // One value shared by openTerms, which writes it through the reference, and the host's route,
    // which reads it at each request; a scene can thus change the answer without a new route.
    static HostAnswer value = HostAnswer::document;
    return value;
}

// Started at the first call and reused by later scenes; the application object owns it.
testing::LoopbackHttpServer &host() {
    static testing::LoopbackHttpServer *server = nullptr;
    if (server) {
        return *server;
    }
    server = new testing::LoopbackHttpServer(QCoreApplication::instance());
    [[maybe_unused]] const bool listening = server->listen();
    // Static, so that the route's lambda can use it without a capture and it outlives this call.
    static const QByteArray pdf = galleryPdf();
    server->addRoute(QStringLiteral("/"), [](const HttpRequest &) {
        switch (answer()) {
        case HostAnswer::document:
            return HttpResponse::text(200, pdf, "application/pdf");
        case HostAnswer::missing:
        case HostAnswer::never:
            break;
        }
        return HttpResponse::text(404, "not found");
    });
    return *server;
}

// Runs the event loop until the viewer's document reaches `status`. It gives up after 10 seconds
// without an error, and returns at once if the current page is not a PDFView.
void waitFor(MainWindow &window, DocumentStatus status) {
    auto *viewer = qobject_cast<PDFView *>(window.navigator().current());
    QElapsedTimer clock;
    clock.start();
    while (viewer && DocumentStore::of(window.app()).status(viewer->address()) != status &&
           clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void openTerms(MainWindow &window, HostAnswer hostAnswer, DocumentStatus shown) {
    testing::LoopbackHttpServer &server = host();
    // The address, the answer and the faults are set before openTOS, so that its request meets
    // them.
    setMakerWebBaseForTests(server.baseUrl());
    answer() = hostAnswer;
    // The host is shared between scenes: a delay left by the loading scene would hold back the
    // next one's document.
    server.clearFaults();
    if (hostAnswer == HostAnswer::never) {
        // The answer comes long after the picture: the viewer keeps turning.
        const QUrl address(getTermsOfServiceUrl(localeName()));
        server.injectFault(address.path(), HttpFault::delayed(std::chrono::seconds(30)),
                           HttpFault::kAlways);
    }
    openTOS(window.app());
    // With `never` the status is not waited for, so the value in `shown` has no effect.
    if (hostAnswer != HostAnswer::never) {
        waitFor(window, shown);
    }
}

TRELVANE_GALLERY_SCENES({
    {"settings_global",
     [](MainWindow &window, Fixtures &fx) {
         // A fixed identifier, set before the screen is built, keeps the picture the same from run
         // to run.
         window.app().setDeviceUuid(fx(QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1"),
                                       QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1")));
         window.navigator().push(new SettingsScreen(window.app()));
     }},
    {"settings_focus_privacy_policy_link",
     [](MainWindow &window, Fixtures &fx) {
         window.app().setDeviceUuid(fx(QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1"),
                                       QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1")));
         window.navigator().push(new SettingsScreen(window.app()));
         focusWhenShown(window, "privacyPolicyLink/clickableArea");
     }},
    {"settings_focus_terms_link",
     [](MainWindow &window, Fixtures &fx) {
         window.app().setDeviceUuid(fx(QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1"),
                                       QStringLiteral("6c1f2a9e-0d3b-4c55-9a7e-2b8f10e4d7c1")));
         window.navigator().push(new SettingsScreen(window.app()));
         focusWhenShown(window, "termsOfServiceLink/clickableArea");
     }},
    {"settings_privacy_policy_tile",
     [](MainWindow &window, Fixtures &) {
         auto *page = new Screen;
         auto *column = new QVBoxLayout(page);
         column->setContentsMargins(24, 24, 24, 24);
         column->addWidget(new PrivacyPolicyTile(window.app(), page));
         column->addStretch();
         window.navigator().push(page);
     }},
    {"settings_document_loading",
     [](MainWindow &window, Fixtures &) {
         openTerms(window, HostAnswer::never, DocumentStatus::loading);
     }},
    {"settings_document_failed",
     [](MainWindow &window, Fixtures &) {
         openTerms(window, HostAnswer::missing, DocumentStatus::failed);
     }},
    {"settings_document_page",
     [](MainWindow &window, Fixtures &) {
         openTerms(window, HostAnswer::document, DocumentStatus::ready);
     }},
    {"settings_document_second_page",
     [](MainWindow &window, Fixtures &) {
         openTerms(window, HostAnswer::document, DocumentStatus::ready);
         // The page is turned after openTerms has waited for the document; a current page of
         // another type makes the cast null, and nothing is turned.
         if (auto *viewer = qobject_cast<PDFView *>(window.navigator().current())) {
             viewer->showNextPage();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
