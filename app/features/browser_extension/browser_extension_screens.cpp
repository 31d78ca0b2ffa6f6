/*
 * Two screens around the extension server: one lists the authorized browsers and revokes them, the
 * other shows a setup code and waits for the pairing to end. The list is rebuilt from the server's
 * value whenever that value changes, so revoking does not remove the row itself. Setup runs from
 * startPairing through awaitPairing to finishPairing, which swaps the page for the list. The
 * coroutines can outlast their page, so they look at a QPointer after a wait before touching
 * members. The setup page's m_wait must exist before awaitPairing starts, and the page's
 * destructor ends it first.
 */
#include "app/features/browser_extension/browser_extension_screens.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/migration/current_row_buttons.h"
#include "app/features/vault_list/vault_names.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/relative_time.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"
#include "features/browser_extension_channel/browser_extension_event.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "trelvane_core.h"
#include "utils/timer_source.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <coroutine>

namespace trelvane::app {

namespace {

// The plain text format shows markup characters in a text as they are instead of rendering them.
// Vertical centring is added to whatever horizontal alignment the caller passes.
QLabel *paragraph(const QString &text, const QString &objectName, QWidget *parent,
                  Qt::Alignment alignment = Qt::AlignLeft) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Waits for `ended` of a PairingWait. Resumed at once, on the emitting call: a queued
// resumption would be lost when the wait is ended by its own destruction.
class PairingEnd {
  public:
    // The wait is borrowed, not owned: it must be alive when the coroutine suspends, because
    // await_suspend connects to its signal.
    explicit PairingEnd(PairingWait *wait) : m_wait(wait) {}
    // Suspends each time. An end emitted before the await would go unnoticed, so the await has to
    // follow closely on the creation of the wait.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_connection = QObject::connect(m_wait, &PairingWait::ended, [this, waiting](bool paired) {
            // Cut before resuming: the destructor of PairingWait emits `ended(false)` even after
            // an `ended(true)`, and a second call here would resume a coroutine that has already
            // moved on.
            QObject::disconnect(m_connection);
            m_paired = paired;
            // Comes last, after m_paired is stored, because await_resume reads the result inside
            // this call. The coroutine may run to its end here and take this object, which lives
            // in its frame, with it.
            waiting.resume();
        });
    }
    bool await_resume() const noexcept { return m_paired; }

  private:
    PairingWait *m_wait;
    QMetaObject::Connection m_connection;
    bool m_paired = false;
};

// Turns a failure to get the server into a null pointer. The list screen accepts null: it then
// skips the signal connection and shows the empty state.
std::shared_ptr<TrelvaneSocketServer> serverOf(AppContext &app) {
    try {
        return TrelvaneCoreBrowserExtension::socketServer(app.core());
    } catch (...) {
        // An engine started without the channel: nothing is paired and no port is bound.
        return nullptr;
    }
}

// The base loses its trailing slash because one is added back before the locale: a base path of
// /web/ with the locale fr gives /web/fr/download/, without a doubled slash.
QString downloadPageUrl() {
    return makerWebBase().toString(QUrl::StripTrailingSlash) + QStringLiteral("/") + localeName() +
           QStringLiteral("/download/");
}

} // namespace

// --- the rows ------------------------------------------------------------------------------------

QRect AuthorizedBrowserDelegate::revokeButtonRect(const QRect &row) {
    // Painting and the real button laid over the current row both take the place from here, so the
    // bin and the clickable area stay on the same spot.
    return squareAtRightEnd(row, 40);
}

// Draws a row by hand in three parts: the name, the subtitle under it and the bin at the right.
// The texts come from the model's roles, so refreshSubtitles must have filled kSubtitleRole for
// the second line to show.
void AuthorizedBrowserDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const {
    // The view uses the same painter for its other rows, so the font and pen set here are undone
    // by the restore at the end.
    painter->save();
    const QRect row = option.rect;
    if (option.state & QStyle::State_HasFocus) {
        painter->fillRect(row, QColor(0x2C, 0x53, 0x84, 20));
    }
    const QRect button = revokeButtonRect(row);
    const int left = row.left() + 16;
    // Room for the texts: 16 px are kept free at the left and 8 px before the button. With the row
    // starting at 0 and the button at 340, the texts start at 16 and get 316 px.
    const int width = button.left() - left - 8;
    QFont title = option.font;
    title.setPixelSize(16);
    QFont subtitle = option.font;
    subtitle.setPixelSize(13);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);
    // Centres the two lines as one block. In a row 60 px high, with lines of 19 and 15 px, the
    // block starts (60 - 34) / 2 = 13 px below the row's top.
    const int top =
        row.top() + (row.height() - titleMetrics.height() - subtitleMetrics.height()) / 2;
    painter->setFont(title);
    painter->setPen(colors::primary);
    // Elided to the width of its own rectangle, so a long name ends in an ellipsis instead of
    // running under the button.
    painter->drawText(
        QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(subtitle);
    painter->setPen(QColor(0x5F, 0x63, 0x68));
    painter->drawText(
        QRect(left, top + titleMetrics.height(), width, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, width));
    controlIcons::paintBin(*painter, QRectF(button).adjusted(8, 8, -8, -8), colors::error);
    painter->restore();
}

// --- the list screen -----------------------------------------------------------------------------

BrowserExtensionListScreen::BrowserExtensionListScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Authorized browsers"), parent), m_server(serverOf(app)) {
    setObjectName(QStringLiteral("browserExtensionListScreen"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("browserExtensionListScroll"));
    // The outer area does the scrolling for the whole page. The list inside it has its scroll bars
    // off and is given a fixed height that fits its rows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(16);

    layout->addWidget(paragraph(tr("Trelvane can auto-fill forms when you browse the internet."),
                                QStringLiteral("browserExtensionIntro"), content));
    layout->addWidget(paragraph(tr("For this to work, you must download the Trelvane extension in "
                                   "your browser, then follow the extension's instructions to "
                                   "authorize your browser."),
                                QStringLiteral("browserExtensionHowTo"), content));
    auto *download = new QPushButton(tr("Go to the extensions download page"), content);
    download->setObjectName(QStringLiteral("browserExtensionDownload"));
    download->setAccessibleName(download->text());
    download->setCursor(Qt::PointingHandCursor);
    // Outlined, in the secondary colour.
    download->setStyleSheet(
        QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid "
                       "%1; border-radius: 4px; padding: 8px 16px; }"
                       "QPushButton:hover { background-color: rgba(0, 171, 169, 20); }")
            .arg(colors::secondary.name()));
    connect(download, &QPushButton::clicked, this, [] {
        // The address is built inside the try as well, so a failure to build it is notified just
        // like a failure to open it.
        try {
            openUrl(downloadPageUrl());
        } catch (...) {
            TrelvaneNotifications::error(
                TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        }
    });
    layout->addWidget(download, 0, Qt::AlignHCenter);
    layout->addWidget(paragraph(tr("These are your currently authorized browsers on this device:"),
                                QStringLiteral("browserExtensionListHeader"), content,
                                Qt::AlignHCenter));

    m_model = new QStandardItemModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("authorizedBrowsers"));
    m_list->setAccessibleName(tr("Authorized browsers"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are not selectable. The current index alone says which row the Delete key and the real
    // revoke button act on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Lets the view measure one row and apply the result to the others. This holds as long as the
    // rows share one height, which rebuild also assumes when it sizes the list.
    m_list->setUniformItemSizes(true);
    auto *delegate = new AuthorizedBrowserDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &AuthorizedBrowserDelegate::buttonPressed, this,
            &BrowserExtensionListScreen::revokeRow);
    // Key presses reach the list widget, not this screen, so they are caught on their way by
    // eventFilter.
    m_list->installEventFilter(this);
    // The row number becomes an index only when the action runs, so it is read against the model
    // as it stands then.
    setAccessibleRows(m_list, {.more = {{tr("Revoke this browser"),
                                         [this](int row) { revokeRow(m_model->index(row, 0)); }}}});
    layout->addWidget(m_list);
    // A real button over the current row's painted one: the way to revoke by Tab and Space, and
    // for assistive technologies, which do not see painted buttons.
    auto *revokeButton = new QPushButton(content);
    revokeButton->setObjectName(QStringLiteral("revokeBrowserButton"));
    revokeButton->setAccessibleName(tr("Revoke this browser"));
    revokeButton->setToolTip(tr("Revoke this browser"));
    revokeButton->setCursor(Qt::PointingHandCursor);
    revokeButton->setFocusPolicy(Qt::StrongFocus);
    revokeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; } "
                       "QPushButton:focus { border: 2px solid %1; border-radius: 6px; }")
            .arg(colors::primary.name()));
    connect(revokeButton, &QPushButton::clicked, this,
            [this] { revokeRow(m_list->currentIndex()); });
    // The two callbacks give the button's place within a row and the text that names the row, here
    // the browser's name.
    new CurrentRowButtons(
        m_list, content, {revokeButton},
        [](const QRect &row, int) { return AuthorizedBrowserDelegate::revokeButtonRect(row); },
        [this](int row) { return m_model->index(row, 0).data(Qt::DisplayRole).toString(); });

    m_empty = paragraph(tr("No authorized browsers yet."), QStringLiteral("noAuthorizedBrowsers"),
                        content, Qt::AlignHCenter);
    layout->addWidget(m_empty);
    layout->addStretch();
    scroll->setWidget(content);
    body()->addWidget(scroll, 1);

    m_portBar = new QWidget(this);
    m_portBar->setObjectName(QStringLiteral("browserExtensionPortBar"));
    m_portBar->setAttribute(Qt::WA_StyledBackground);
    m_portBar->setStyleSheet(QStringLiteral("QWidget#browserExtensionPortBar { background-color: "
                                            "%1; }")
                                 .arg(colors::surface.name()));
    auto *bar = new QHBoxLayout(m_portBar);
    bar->setContentsMargins(16, 10, 16, 10);
    bar->setSpacing(12);
    auto *icon = new QLabel(m_portBar);
    icon->setPixmap(controlIcons::info(colors::primary).pixmap(24, 24));
    icon->setFixedSize(24, 24);
    bar->addWidget(icon, 0, Qt::AlignVCenter);
    m_portText = paragraph(QString(), QStringLiteral("browserExtensionPort"), m_portBar);
    // Room for two lines of text and 4 px more: a line spacing of 17 gives a maximum of 38 px.
    m_portText->setMaximumHeight(2 * m_portText->fontMetrics().lineSpacing() + 4);
    bar->addWidget(m_portText, 1);
    body()->addWidget(m_portBar);

    // There may be no server, and then the list stays as the first rebuild leaves it.
    if (m_server) {
        connect(m_server.get(), &TrelvaneSocketServer::valueChanged, this,
                &BrowserExtensionListScreen::rebuild);
    }
    // A vault renamed or removed changes the rows' vault names.
    connect(&TrelvaneCore::instance(app.core()).vaultList(), &VaultListOrchestrator::valueChanged,
            this, &BrowserExtensionListScreen::refreshSubtitles);
    // The signals above only report later changes, so the present state is read once by hand.
    rebuild();
    scheduleRefresh();
}

// Defined here because the header only forward-declares OneShotTimer, and deleting m_refresh needs
// the complete type.
BrowserExtensionListScreen::~BrowserExtensionListScreen() = default;

// Makes the whole page follow the server's state: rows, empty message, list height and port bar.
// The rows are dropped and made anew each time, so indexes taken earlier are no longer valid
// afterwards.
void BrowserExtensionListScreen::rebuild() {
    // A missing server is read as the empty state, which takes the same path as a server with no
    // browsers and no port.
    const TrelvaneSocketServerState state =
        m_server ? m_server->value() : TrelvaneSocketServerState::none();
    m_model->clear();
    for (const AuthorizedSocketClient &client : state.authorizedSocketClients) {
        auto *item = new QStandardItem(client.name);
        item->setData(client.authorizationId, AuthorizedBrowserDelegate::kAuthorizationIdRole);
        item->setData(client.creationDate.toQDateTime(),
                      AuthorizedBrowserDelegate::kCreationDateRole);
        // The cast fixes the type stored in the variant, as std::int64_t is not the same type as
        // qlonglong on every platform. refreshSubtitles reads it back with toLongLong.
        item->setData(static_cast<qlonglong>(client.authorizerVaultIndex),
                      AuthorizedBrowserDelegate::kVaultIndexRole);
        item->setToolTip(tr("Revoke this browser"));
        m_model->appendRow(item);
    }
    // Must come after the rows are appended, as it walks the model and writes into the items found
    // there.
    refreshSubtitles();
    const bool any = !state.authorizedSocketClients.isEmpty();
    if (any) {
        // The revoke button stands over the current row: there always is one.
        m_list->setCurrentIndex(m_model->index(0, 0));
    }
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    // With its scroll bars off, the list has to be exactly as tall as its rows: three browsers
    // need 3 * 60 = 180 px, plus the frame on both sides.
    m_list->setFixedHeight(static_cast<int>(state.authorizedSocketClients.size()) *
                               AuthorizedBrowserDelegate::kRowHeight +
                           2 * m_list->frameWidth());
    // The port is optional. Without one the bar is hidden, and its old text may stay since it
    // cannot be seen.
    m_portBar->setVisible(state.usedPort.has_value());
    if (state.usedPort) {
        m_portText->setText(tr("Trelvane uses port %1 to communicate with browser extensions")
                                .arg(*state.usedPort));
    }
}

// Rewrites only the derived texts from the date and vault index kept in each item. The items
// themselves stay, so the current row is not lost when a minute passes or a vault is renamed.
void BrowserExtensionListScreen::refreshSubtitles() {
    const VaultListOrchestrator &registry = TrelvaneCore::instance(app().core()).vaultList();
    // Taken once, so that the rows are all measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        const QString added = relativeTimePhrase(
            item->data(AuthorizedBrowserDelegate::kCreationDateRole).toDateTime(), now);
        const QString vault = vaultNameWithId(
            registry, item->data(AuthorizedBrowserDelegate::kVaultIndexRole).toLongLong());
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // two chained calls, a \"%2\" inside the first value would be replaced by the second.
        const QString subtitle = tr("Added %1 with vault \"%2\"").arg(added, vault);
        item->setData(subtitle, AuthorizedBrowserDelegate::kSubtitleRole);
        // The subtitle is drawn, not held by a widget, so it is given to assistive technologies
        // here along with the action the row offers.
        item->setData(subtitle + QStringLiteral(", ") + tr("Revoke this browser"),
                      Qt::AccessibleDescriptionRole);
    }
}

// A chain of one-shot timers: each run rewrites the subtitles and then arms the next one, once
// every 60 seconds. The new timer takes the place of the old one in m_refresh.
void BrowserExtensionListScreen::scheduleRefresh() {
    m_refresh = app().timers().startOneShot(std::chrono::milliseconds(kRefreshMs), [this] {
        refreshSubtitles();
        scheduleRefresh();
    });
}

bool BrowserExtensionListScreen::eventFilter(QObject *watched, QEvent *event) {
    // Delete on the current row is the keyboard's way to its revoke button.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        m_list->currentIndex().isValid()) {
        revokeRow(m_list->currentIndex());
        // The key is used up here, so the list does not handle it as well.
        return true;
    }
    return AppBarScreen::eventFilter(watched, event);
}

// The way in for the Delete key, the real button and the accessible action. An invalid index
// yields no data and so an empty id, and nothing happens.
void BrowserExtensionListScreen::revokeRow(const QModelIndex &index) {
    const QString authorizationId =
        index.data(AuthorizedBrowserDelegate::kAuthorizationIdRole).toString();
    if (!authorizationId.isEmpty()) {
        runDetached(app().core(), revoke(authorizationId));
    }
}

// Takes the id by value: the server may change and rebuild the rows while the dialog is open, and
// an index would then point to nothing or to another browser.
QCoro::Task<void> BrowserExtensionListScreen::revoke(QString authorizationId) {
    QPointer<BrowserExtensionListScreen> self = this;
    // Fetched before the first wait, so that later steps need not go through the page to reach it.
    CoreContext &core = app().core();
    QString message = tr("This browser will no longer be allowed to access your vaults.");
    QString title = tr("Revoke this browser?");
    const bool confirmed =
        co_await showDeletionConfirmationDialog(this, std::move(message), std::move(title));
    // Both cases end quietly: the person declined, or the page went away while the dialog was
    // open.
    if (!confirmed || !self) {
        co_return;
    }
    auto revoking = TrelvaneCoreBrowserExtension::revokeBrowser(core, authorizationId);
    const Outcome<void> outcome = co_await runWithLoading(std::move(revoking));
    if (!self) {
        co_return;
    }
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            tr("Browser revocation error: ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    // The row is not removed here. It goes when the server's changed value triggers rebuild.
    TrelvaneNotifications::success(tr("Browser revoked"));
}

// --- the set-up screen ---------------------------------------------------------------------------

PairingWait::PairingWait(const std::shared_ptr<Completer> &completion) {
    // `ended(true)` only says that the completer has completed; awaitPairing then asks it whether
    // this was a success. Without a completer, the wait can end only through its destruction.
    if (completion) {
        connect(completion.get(), &Completer::completed, this, [this] { emit ended(true); });
    }
}

// Emitting here still reaches the listeners, because connections are cut later, by the destructor
// of QObject.
PairingWait::~PairingWait() {
    // The waiting flow resumes and ends with its page.
    emit ended(false);
}

BrowserSetupScreen::BrowserSetupScreen(AppContext &app, QString name, QString authorizationId,
                                       QString secretKey, std::int64_t vaultIndex, QWidget *parent)
    : AppBarScreen(app, tr("Browser setup"), parent), m_name(std::move(name)),
      m_authorizationId(std::move(authorizationId)), m_secretKey(std::move(secretKey)),
      m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("browserSetupScreen"));

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    layout->addStretch();
    layout->addWidget(
        paragraph(tr("Type the following code in your browser extension to authorize it."),
                  QStringLiteral("browserSetupInstruction"), content, Qt::AlignHCenter));

    // Shown to the person only: never selectable, copied or offered in a menu.
    m_code = new QLabel(content);
    m_code->setObjectName(QStringLiteral("browserSetupCode"));
    m_code->setTextFormat(Qt::PlainText);
    m_code->setTextInteractionFlags(Qt::NoTextInteraction);
    m_code->setContextMenuPolicy(Qt::NoContextMenu);
    m_code->setAlignment(Qt::AlignCenter);
    QFont codeFont = m_code->font();
    codeFont.setBold(true);
    codeFont.setPixelSize(40);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_code->setFont(codeFont);
    m_code->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    layout->addWidget(m_code);

    layout->addWidget(paragraph(tr("For safety reason, this code cannot be copied to the "
                                   "clipboard. You have to type it by hand."),
                                QStringLiteral("browserSetupNoCopy"), content, Qt::AlignHCenter));
    auto *spinner = new Loading(colors::primary, content);
    spinner->setObjectName(QStringLiteral("browserSetupSpinner"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(paragraph(tr("Waiting for browser extension..."),
                                QStringLiteral("browserSetupWaiting"), content, Qt::AlignHCenter));
    layout->addStretch();
    body()->addWidget(content, 1);

    // Comes last because it writes the code into m_code, which must already exist.
    startPairing();
}

// The reset emits `ended(false)` and awaitPairing resumes within this call. Its QPointer is still
// set at that point, as only the base destructors clear it, so it is the false result that makes
// the flow return.
BrowserSetupScreen::~BrowserSetupScreen() {
    // Ends the waiting flow now, while this page is still whole.
    m_wait.reset();
}

// Asks for a code, shows it and starts waiting. When no code can be made, the error is notified
// and m_wait and m_completion stay null, which askToLeave takes to mean that there is nothing to
// cancel.
void BrowserSetupScreen::startPairing() {
    try {
        BrowserSetup setup = TrelvaneCoreBrowserExtension::generateBrowserSetupCode(
            app().core(), m_name, m_authorizationId, m_secretKey, m_vaultIndex);
        m_code->setText(setup.code);
        m_completion = std::move(setup.completion);
    } catch (...) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        return;
    }
    // Must be set before awaitPairing is called: that coroutine takes the raw pointer as soon as
    // it starts.
    m_wait = std::make_unique<PairingWait>(m_completion);
    runDetached(app().core(), awaitPairing());
}

// Waits in two steps: first for the pairing to end in whatever way, then on the completer for its
// outcome. Only a success schedules finishPairing.
QCoro::Task<void> BrowserSetupScreen::awaitPairing() {
    QPointer<BrowserSetupScreen> self = this;
    PairingEnd end(m_wait.get());
    const bool paired = co_await end;
    if (!self || !paired) {
        co_return;
    }
    try {
        // Completed already: only tells whether it succeeded.
        co_await Completer::wait(m_completion);
    } catch (...) {
        // The server tells the extension why; this page keeps waiting.
        co_return;
    }
    if (!self) {
        co_return;
    }
    // After the current frame, as the completion may arrive in the middle of one.
    QTimer::singleShot(0, this, &BrowserSetupScreen::finishPairing);
}

// Tells whether the navigator still holds this page. The object can outlive its place among the
// pages, so being alive is not enough.
bool BrowserSetupScreen::isMounted() {
    return app().navigator().pages().contains(this);
}

// The person may have left between the scheduling of this call and now; the list is then not
// pushed over whatever is shown instead.
void BrowserSetupScreen::finishPairing() {
    if (!isMounted()) {
        return;
    }
    // Taken before the page is removed, so that the steps after the removal do not go through this
    // page's members.
    AppContext &context = app();
    context.navigator().removeIf([this](Screen *page) { return page == this; });
    context.navigator().push(new BrowserExtensionListScreen(context));
    TrelvaneNotifications::success(tr("Browser successfully authorized"));
}

// Refuses every time. Leaving is done by askToLeave, which removes the page itself once the person
// agrees, and m_asking keeps repeated back requests from stacking dialogs.
bool BrowserSetupScreen::mayPop() {
    if (!m_asking) {
        runDetached(app().core(), askToLeave());
    }
    return false;
}

QCoro::Task<void> BrowserSetupScreen::askToLeave() {
    QPointer<BrowserSetupScreen> self = this;
    // Set before the first wait, so a back request made while the dialog is open finds it.
    m_asking = true;
    QString stay = tr("Stay on page");
    QString message = tr("If you leave this page, the browser setup will be cancelled.");
    QString leave = tr("Leave page");
    const bool leaving = co_await showConfirmationDialog(this, std::move(stay), std::move(message),
                                                         std::move(leave));
    if (!self) {
        co_return;
    }
    m_asking = false;
    if (!leaving) {
        co_return;
    }
    // A null completion means that startPairing failed. The cancellation comes before the removal,
    // while the page still leads to the core.
    if (m_completion) {
        TrelvaneCoreBrowserExtension::cancelBrowserSetup(app().core());
    }
    // The pairing may have succeeded while the dialog was open, in which case finishPairing has
    // already taken this page away.
    if (isMounted()) {
        app().navigator().removeIf([this](Screen *page) { return page == this; });
    }
}

} // namespace trelvane::app
