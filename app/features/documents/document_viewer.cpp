/*
 * Downloads PDFs by address, opens them with Qt's PDF classes and shows them one page at a time. A
 * store that is a child of the main window keeps one entry per address, holding its status, bytes
 * and opened document, and viewers share that entry. A request runs from start through load and
 * open to settle, which records the outcome and emits a change signal. Each viewer answers that
 * signal by reading the store again and switching between its loading, failure and pages widgets.
 * Because downloading and opening suspend, an attempt number and guarded pointers decide whether a
 * resumed step may still touch the store.
 */
#include "app/features/documents/document_viewer.h"

#include "api/proxied_request.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/shell/completion.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/main_window.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/icon_buttons.h"
#include "utils/core_context.h"

#include <QAccessibleWidget>
#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace trelvane::app {

namespace {

// Both the name given to the store and the key it is looked up by, so the two uses must stay the
// same.
const QString kStoreName = QStringLiteral("documentStore");

// The document's own answer once it finished reading the bytes.
struct OpenResult {
    // False is also the answer when the document is destroyed before it reports anything.
    bool ready = false;
};

// The pages are read as a document, by its name (the page it shows is in the description).
class PdfPagesAccessible : public QAccessibleWidget {
  public:
    explicit PdfPagesAccessible(QWidget *view) : QAccessibleWidget(view, QAccessible::Document) {}

    // The view's own accessible name wins; the translated fallback is used only when that name is
    // empty, for instance when a viewer was built with an empty title.
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            text = PDFView::tr("Document");
        }
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

// Qt offers objects of other classes to an installed factory too. Returning null for anything that
// is not a PDF view leaves those objects to the other factories.
QAccessibleInterface *pdfPagesAccessible(const QString &, QObject *object) {
    auto *view = qobject_cast<QPdfView *>(object);
    return view ? new PdfPagesAccessible(view) : nullptr;
}

} // namespace

// ---- the documents of the run

DocumentStore &DocumentStore::of(AppContext &app) {
    // The window is both the parent and the registry: the first call creates the store as its
    // direct child, and later calls find that same object by name. This ties the store's lifetime
    // to the window without a global.
    QObject &owner = app.window();
    if (auto *store = owner.findChild<DocumentStore *>(kStoreName, Qt::FindDirectChildrenOnly)) {
        return *store;
    }
    auto *store = new DocumentStore(app.core(), &owner);
    store->setObjectName(kStoreName);
    return *store;
}

DocumentStore::DocumentStore(CoreContext &core, QObject *parent) : QObject(parent), m_core(core) {}

// An unknown address and a running download give the same answer, so a caller cannot tell from
// this alone whether a request was made.
DocumentStatus DocumentStore::status(const QUrl &address) const {
    const auto found = m_entries.constFind(address);
    return found == m_entries.constEnd() ? DocumentStatus::loading : found->status;
}

// The status is checked as well as the pointer, because open() stores the document before settle()
// marks the entry ready.
QPdfDocument *DocumentStore::document(const QUrl &address) const {
    const auto found = m_entries.constFind(address);
    if (found == m_entries.constEnd() || found->status != DocumentStatus::ready) {
        return nullptr;
    }
    return found->document;
}

// An entry in any state, even failed, stops a new download. Reopening a viewer after a failure
// therefore shows the error again until retry() is called.
void DocumentStore::request(const QUrl &address) {
    if (!m_entries.contains(address)) {
        start(address);
    }
}

void DocumentStore::retry(const QUrl &address) {
    const auto found = m_entries.constFind(address);
    if (found != m_entries.constEnd() && found->status == DocumentStatus::loading) {
        return; // already downloading
    }
    // Deletion is deferred to the event loop because views may still be showing this document. The
    // change signal below makes them let go of it first.
    if (found != m_entries.constEnd() && found->document) {
        found->document->deleteLater();
    }
    // The entry must be replaced before the signal is emitted: viewers read the status during the
    // signal and have to find it loading.
    start(address);
    emit changed(address);
}

// Inserting overwrites any earlier entry, so old bytes, document and status go together. Attempt
// numbers start at 1 and rise across all addresses, which keeps 0, the value of a default entry,
// from ever matching a real attempt. No signal is sent here; callers refresh the viewers
// themselves.
void DocumentStore::start(const QUrl &address) {
    Entry entry;
    entry.attempt = ++m_attempts;
    m_entries.insert(address, entry);
    runDetached(m_core, load(address, entry.attempt));
}

// The address is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first suspension.
QCoro::Task<void> DocumentStore::load(QUrl address, quint64 attempt) {
    QPointer<DocumentStore> self(this);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await ProxiedRequest::getBytes(m_core, address);
    } catch (...) {
        // No network, a refused request: the same error view as any other failure.
        bytes.reset();
    }
    // The store may have been destroyed during the download, so the guarded pointer is tested
    // before any member is read. value() gives a default entry with attempt 0 for a missing
    // address, which also ends the work here.
    if (!self || m_entries.value(address).attempt != attempt) {
        co_return;
    }
    // Stored before open() runs, since open() takes the bytes from the entry rather than as an
    // argument.
    m_entries[address].bytes = bytes;
    if (!bytes || bytes->isEmpty()) {
        settle(address, attempt, DocumentStatus::failed);
        co_return;
    }
    const bool opened = co_await open(address, attempt);
    // open() suspends as well, so the store's existence has to be checked a second time before
    // settle() uses it.
    if (!self) {
        co_return;
    }
    settle(address, attempt, opened ? DocumentStatus::ready : DocumentStatus::failed);
}

// Turns the document's status signals into one awaited answer. The document belongs to the store
// and the buffer to the document, so deleting the document frees both. The result is true only
// once the entry holds a document with at least one page.
QCoro::Task<bool> DocumentStore::open(QUrl address, quint64 attempt) {
    auto *document = new QPdfDocument(this);
    // The document reads its bytes from the device for as long as it lives.
    auto *buffer = new QBuffer(document);
    buffer->setData(*m_entries[address].bytes);
    buffer->open(QIODevice::ReadOnly);
    auto finished = Completion<OpenResult>::make();
    // Connected before load() is called, because the status can already change during that call
    // and the answer would be missed.
    connect(document, &QPdfDocument::statusChanged, document,
            [finished](QPdfDocument::Status status) {
                if (status == QPdfDocument::Status::Ready) {
                    finished->complete(OpenResult{true});
                } else if (status == QPdfDocument::Status::Error) {
                    finished->complete(OpenResult{false});
                }
            });
    // A document dropped before it finished reading gives up the opening.
    connect(document, &QObject::destroyed, [finished] { finished->complete(OpenResult{}); });
    document->load(buffer);
    QPointer<QPdfDocument> watched(document);
    const OpenResult result = co_await finished->wait();
    // A null pointer here means the document was destroyed while waiting, possibly along with the
    // store that owns it, so no member may be used past this point.
    if (!watched) {
        co_return false;
    }
    // A file that parses but has no pages counts as a failure, which spares the viewer an empty
    // pages view.
    const bool usable =
        result.ready && document->pageCount() > 0 && m_entries.value(address).attempt == attempt;
    if (!usable) {
        document->deleteLater();
        co_return false;
    }
    m_entries[address].document = document;
    co_return true;
}

// The last step of an attempt. Status is written before the signal because listeners query the
// store from inside it, and a result whose attempt number no longer matches the entry is dropped
// silently.
void DocumentStore::settle(const QUrl &address, quint64 attempt, DocumentStatus status) {
    auto found = m_entries.find(address);
    if (found == m_entries.end() || found->attempt != attempt) {
        return;
    }
    found->status = status;
    emit changed(address);
}

// ---- the two documents

namespace {

void pushViewer(AppContext &app, const QString &address, const QString &title) {
    app.navigator().push(new PDFView(app, QUrl(address), title));
}

} // namespace

// The language is read at each call, so a viewer opened after a language change can ask for
// another address, which gets its own entry in the store.
void openTOS(AppContext &app) {
    pushViewer(app, getTermsOfServiceUrl(localeName()), PDFView::tr("Terms and Conditions of Use"));
}

void openPrivacyPolicy(AppContext &app) {
    pushViewer(app, getPrivacyPolicyUrl(localeName()), PDFView::tr("Privacy policy"));
}

// ---- the viewer

PDFView::PDFView(AppContext &app, const QUrl &address, const QString &title, QWidget *parent)
    : Screen(parent), m_app(app), m_address(address) {
    setObjectName(QStringLiteral("pdfView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfViewAppBar"));
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(
        QStringLiteral("#pdfViewAppBar { background: %1; }").arg(colors::surface.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("pdfViewTitle"));
    // Keeps Qt from detecting markup in the title and rendering it as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(m_title, 1);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("pdfViewClose"));
    close->setIcon(controlIcons::close(colors::primary));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(tr("Close"));
    close->setAccessibleName(tr("Close"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Pops only when this viewer is on top; otherwise a click would remove whichever screen is
        // above it.
        if (m_app.navigator().current() == this) {
            m_app.navigator().pop();
        }
    });
    row->addWidget(close);
    layout->addWidget(bar);

    m_states = new QStackedWidget(this);
    m_states->setObjectName(QStringLiteral("pdfViewStates"));
    layout->addWidget(m_states, 1);

    m_loading = new QWidget(m_states);
    m_loading->setObjectName(QStringLiteral("pdfViewLoading"));
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new Loading(colors::primary, m_loading), 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_states->addWidget(m_loading);

    m_failure = new QWidget(m_states);
    m_failure->setObjectName(QStringLiteral("pdfViewFailure"));
    auto *failureLayout = new QVBoxLayout(m_failure);
    failureLayout->setSpacing(0);
    failureLayout->addStretch();
    auto *icon = new QLabel(m_failure);
    icon->setObjectName(QStringLiteral("pdfViewErrorIcon"));
    // Passing the device pixel ratio renders the 48 by 48 icon at the screen's real resolution, so
    // it is not blurred on a scaled display.
    icon->setPixmap(controlIcons::error(colors::error).pixmap(QSize(48, 48), devicePixelRatioF()));
    failureLayout->addWidget(icon, 0, Qt::AlignCenter);
    auto *message = new QLabel(tr("The document could not be downloaded."), m_failure);
    message->setObjectName(QStringLiteral("pdfViewErrorText"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setContentsMargins(16, 16, 16, 16);
    failureLayout->addWidget(message);
    failureLayout->addSpacing(8);
    m_retry = new QPushButton(tr("Retry"), m_failure);
    m_retry->setObjectName(QStringLiteral("pdfViewRetry"));
    connect(m_retry, &QPushButton::clicked, this,
            [this] { DocumentStore::of(m_app).retry(m_address); });
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch();
    m_states->addWidget(m_failure);

    m_pages = new QWidget(m_states);
    m_pages->setObjectName(QStringLiteral("pdfViewPages"));
    auto *pagesRow = new QHBoxLayout(m_pages);
    pagesRow->setContentsMargins(0, 0, 0, 0);
    pagesRow->setSpacing(0);
    m_previous = new BigIconButton(
        controlIcons::chevronLeft(Qt::white), [this] { showPreviousPage(); }, tr("Previous page"),
        m_pages);
    m_previous->setObjectName(QStringLiteral("pdfViewPrevious"));
    pagesRow->addWidget(m_previous, 0, Qt::AlignVCenter);
    // A static initialiser runs once per process, so opening more viewers does not install the
    // factory again. It comes before the view is created because Qt caches an object's accessible
    // interface once it has been made.
    static const bool accessible = [] {
        QAccessible::installFactory(pdfPagesAccessible);
        return true;
    }();
    (void)accessible;
    m_view = new QPdfView(m_pages);
    m_view->setObjectName(QStringLiteral("pdfViewPagesView"));
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    // Lets eventFilter() refit the page whenever the view changes size, including when the layout
    // first gives it its real size.
    m_view->installEventFilter(this);
    // The page is fitted to the view: nothing to scroll.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAccessibleName(title);
    // Which page is shown, for those who do not see it.
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            [this] { describePage(); });
    pagesRow->addWidget(m_view, 1);
    m_next = new BigIconButton(
        controlIcons::chevronRight(Qt::white), [this] { showNextPage(); }, tr("Next page"),
        m_pages);
    m_next->setObjectName(QStringLiteral("pdfViewNext"));
    pagesRow->addWidget(m_next, 0, Qt::AlignVCenter);
    m_states->addWidget(m_pages);

    DocumentStore &store = DocumentStore::of(app);
    // The store announces changes for all addresses, so those of other documents are filtered out.
    connect(&store, &DocumentStore::changed, this, [this](const QUrl &changed) {
        if (changed == m_address) {
            follow();
        }
    });
    // Connect first, then request, then follow(): a request for a settled address emits nothing,
    // so the explicit call is what shows a document that is already ready or failed.
    store.request(m_address);
    follow();
}

// Only observes: the event is passed on to the base class, so the view still handles its own
// resize.
bool PDFView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view && event->type() == QEvent::Resize) {
        fitPage();
    }
    return Screen::eventFilter(watched, event);
}

// The whole page in view. The toolkit's own "fit in view" leaves out the screen's resolution (a
// point is more than a pixel), so the page came out a third too large; the zoom is computed here.
void PDFView::fitPage() {
    QPdfDocument *document = m_view->document();
    if (!document || document->pageCount() == 0) {
        return;
    }
    const QSizeF points = document->pagePointSize(std::max(currentPage(), 0));
    if (points.isEmpty()) {
        return;
    }
    const qreal pixelsPerPoint = m_view->logicalDpiX() / 72.0;
    const QSize room = m_view->contentsRect().size().shrunkBy(m_view->documentMargins());
    // The smaller ratio makes both sides fit. At 96 dpi a point is 1.333 pixels, so a page of 595
    // by 842 points needs about 793 by 1123 pixels; in a room of 800 by 600 the ratios are about
    // 1.01 and 0.53, and 0.53 is used.
    const qreal zoom = std::min(room.width() / (points.width() * pixelsPerPoint),
                                room.height() / (points.height() * pixelsPerPoint));
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    // The lower bound keeps the factor positive when the view is smaller than its margins and the
    // room is zero or negative.
    m_view->setZoomFactor(std::max(zoom, 0.05));
}

int PDFView::currentPage() const {
    return m_view->pageNavigator()->currentPage();
}

void PDFView::showPreviousPage() {
    showPage(currentPage() - 1);
}

void PDFView::showNextPage() {
    showPage(currentPage() + 1);
}

// Clamping lets the buttons ask for a neighbour without checking: with 3 pages, -1 becomes 0 and 3
// becomes 2. The page is fitted again after the jump because pages of one document can differ in
// size.
void PDFView::showPage(int page) {
    QPdfDocument *document = m_view->document();
    if (!document || document->pageCount() == 0) {
        return;
    }
    m_view->pageNavigator()->jump(std::clamp(page, 0, document->pageCount() - 1), QPointF());
    fitPage();
}

void PDFView::describePage() {
    QPdfDocument *document = m_view->document();
    // The navigator counts from 0 and the text from 1: index 0 of 3 pages reads "Page 1 of 3".
    // Without a document the description is cleared.
    m_view->setAccessibleDescription(
        document ? tr("Page %1 of %2").arg(currentPage() + 1).arg(document->pageCount())
                 : QString());
}

// Brings the viewer in line with the store's present status. It can run repeatedly, but each run
// that finds the document ready goes back to the first page.
void PDFView::follow() {
    const DocumentStore &store = DocumentStore::of(m_app);
    switch (store.status(m_address)) {
    case DocumentStatus::loading:
        // Detaches the view from the old document, whose deferred deletion may be pending after a
        // retry.
        m_view->setDocument(nullptr);
        m_states->setCurrentWidget(m_loading);
        break;
    case DocumentStatus::failed:
        m_view->setDocument(nullptr);
        m_states->setCurrentWidget(m_failure);
        break;
    case DocumentStatus::ready:
        // The document is set before showPage(), which does nothing without one. describePage() is
        // called explicitly because a jump to page 0 need not signal a change when the navigator
        // is already there.
        m_view->setDocument(store.document(m_address));
        showPage(0);
        describePage();
        m_states->setCurrentWidget(m_pages);
        break;
    }
}

} // namespace trelvane::app
