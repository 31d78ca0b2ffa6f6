/*
 * Builds the global settings page, its rows and the links to the legal documents, and composes the
 * feedback mail. SettingsScreen puts a GlobalSettingsView and the links in a scroll area under a
 * bar with a back button. The feedback row starts sendFeedbackMail as a detached coroutine, which
 * waits first for the device information and then for the mail program, checking after each wait
 * that the application context is still the current one. The widgets keep a reference or a plain
 * pointer to that context, so it has to outlive them.
 */
#include "app/features/settings/global_settings.h"

#include "app/desktop/screen_capture_widget.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/features/documents/document_viewer.h"
#include "app/features/vault_list/presentation/version_with_hidden_actions.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/not_available_page.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/start/app_start_error.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/tile_card.h"
#include "exceptions/trelvane_core_exception.h"
#include "trelvane_core.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

namespace trelvane::app {

namespace {

QString contactAddress() {
    return QString::fromLatin1(kContactAddress);
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return line;
}

// A row of the list: its title on the whole width, pressed anywhere.
QPushButton *settingsRow(const QString &title, const QString &name, QWidget *parent) {
    auto *row = new QPushButton(title, parent);
    row->setObjectName(name);
    // In a dialog, an auto-default button can be pressed by Enter from another field; the rows opt
    // out of that.
    row->setAutoDefault(false);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; "
                                      "color: %1; border: none; border-radius: 0; padding: 16px; "
                                      "font-weight: normal; }"
                                      "QPushButton:hover { background: #F0F0F0; }"
                                      "QPushButton:focus { background: #E8E8E8; }")
                           .arg(colors::primary.name()));
    return row;
}

// The bold underlined text of a document link, on one line: as wide as its text at full size
// where there is room, shrinking to fit where there is not.
class LinkText : public TileCardTextSubtitle {
  public:
    LinkText(const QString &text, QWidget *parent) : TileCardTextSubtitle(text, parent) {
        // Centred under the rows: the layout gives it the width of its text when there is room.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
};

// The label is built first because the clickable area wraps it. Both get the text as accessible
// name, so a screen reader announces the link whichever of the two it reaches.
ClickableArea *linkArea(const QString &text, std::function<void()> onTap, QWidget *parent) {
    auto *label = new LinkText(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; text-decoration: underline;").arg(colors::primary.name()));
    label->setAccessibleName(text);
    auto *area = new ClickableArea(std::move(onTap), label, QString(), parent);
    area->setOpensLink(true);
    area->setAccessibleName(text);
    return area;
}

// The mail's first line names the system family the maker's support sorts mails by.
QString systemFamily() {
    return QSysInfo::kernelType();
}

// A coroutine although it awaits nothing, so that runWithLoading can run it and turn the exception
// into a failed outcome. The address is taken by value and so lives in the coroutine's own frame.
QCoro::Task<void> openMailAddress(QString address) {
    // Strict mode makes a badly encoded address an invalid URL instead of letting Qt correct it.
    // The conversion to Latin-1 suits an address whose free text is already percent-encoded, as
    // feedbackMailAddress does.
    const QUrl url = QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
        throw UnhandledException(QStringLiteral("The mail address could not be opened."));
    }
    co_return;
}

} // namespace

// ---- the feedback mail

QString feedbackMailAddress(const DeviceInfo &info, const QString &osFamily,
                            const QString &deviceUuid) {
    // These are free functions, so they borrow the translation context of GlobalSettingsView.
    // Moving a text to another class's tr would make its lookup use another context.
    const QString subject = GlobalSettingsView::tr("About Trelvane");
    // The lines are joined while still plain text and encoded together afterwards. With the family
    // "linux" the first line is "[OS: linux]", and the line break after it becomes %0A in the
    // address. Encoding also keeps an "&" or "#" in a version name from ending the body early.
    const QString body =
        QStringLiteral("[OS: ") + osFamily + QStringLiteral("]\n") +
        GlobalSettingsView::tr("[OS version: ") + info.osNameAndVersion + QStringLiteral("]\n") +
        GlobalSettingsView::tr("[Trelvane version: ") + info.appVersion + QStringLiteral("]\n") +
        GlobalSettingsView::tr("[Device identifier: ") + deviceUuid + QStringLiteral("]");
    return QStringLiteral("mailto:") + contactAddress() + QStringLiteral("?subject=") +
           encodeUriComponent(subject) + QStringLiteral("&body=") + encodeUriComponent(body);
}

QCoro::Task<void> sendFeedbackMail(AppContext &app) {
    TrelvaneCore &engine = TrelvaneCore::instance(app.core());
    auto info = co_await runWithLoading(engine.getDeviceInfo());
    // The window (and its context) may have gone while the engine answered.
    if (tryGlobalAppRef() != &app) {
        co_return;
    }
    if (info.isFailure()) {
        TrelvaneNotifications::error(
            GlobalSettingsView::tr("Unable to retrieve device info:") + u'\n' +
            TrelvaneCoreExceptionTranslations::t(info.failure().pointer()));
        co_return;
    }
    // The context is used again only after the check above, since the reference may dangle once
    // the window has gone.
    const QString address = feedbackMailAddress(info.value(), systemFamily(), app.deviceUuid());
    auto opened = co_await runWithLoading(openMailAddress(address));
    // A successful opening shows nothing, as the mail program itself is the answer. The context is
    // compared again because the window may also have closed during this second wait.
    if (opened.isFailure() && tryGlobalAppRef() == &app) {
        TrelvaneNotifications::error(
            GlobalSettingsView::tr("Unable to open mailto link:") + u'\n' +
            TrelvaneCoreExceptionTranslations::t(opened.failure().pointer()));
    }
}

// ---- the rows

GlobalSettingsView::GlobalSettingsView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("globalSettingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_browsers = settingsRow(tr("Filling in browsers"), QStringLiteral("browsersRow"), this);
    connect(m_browsers, &QPushButton::clicked, this,
            [this] { m_app.navigator().push(new BrowserExtensionListScreen(m_app)); });
    layout->addWidget(m_browsers);
    layout->addWidget(divider(this));

    auto *capture = new ScreenCapturePreferenceWidget(this);
    capture->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(capture);
    layout->addWidget(divider(this));

    m_feedback = settingsRow(tr("Send feedback (") + contactAddress() + QStringLiteral(")"),
                             QStringLiteral("feedbackRow"), this);
    // The coroutine receives the application context and not this view, so it can go on after the
    // view is closed.
    connect(m_feedback, &QPushButton::clicked, this,
            [this] { runDetached(m_app.core(), sendFeedbackMail(m_app)); });
    layout->addWidget(m_feedback);
    layout->addWidget(divider(this));

    // No web view is built into the program: the notes open in the person's browser.
    m_releaseNotes = settingsRow(tr("Release notes"), QStringLiteral("releaseNotesRow"), this);
    // Qt does not support exceptions leaving a slot, so whatever is thrown while finding or
    // opening the address is caught here and told in a toast.
    connect(m_releaseNotes, &QPushButton::clicked, this, [] {
        try {
            openUrl(getReleaseNotesUrl());
        } catch (...) {
            TrelvaneNotifications::error(
                TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        }
    });
    layout->addWidget(m_releaseNotes);
    layout->addWidget(divider(this));

    layout->addWidget(new DeviceUuidTile(app.deviceUuid(), this));
}

DeviceUuidTile::DeviceUuidTile(const QString &identifier, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deviceUuidTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    auto *lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto *title = new QLabel(tr("Device identifier"), this);
    title->setObjectName(QStringLiteral("deviceUuidTitle"));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    lines->addWidget(title);
    m_identifier = new TileCardTextSubtitle(identifier, this);
    m_identifier->setObjectName(QStringLiteral("deviceUuidValue"));
    m_identifier->setAccessibleName(identifier);
    lines->addWidget(m_identifier);
    // The stretch gives the spare width to the text, and the copy button keeps its own width at
    // the right.
    row->addLayout(lines, 1);
    m_copy = new ClipboardButton(identifier, tr("Device identifier"), false, std::nullopt, this);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
}

// ---- the document links

PrivacyPolicyLink::PrivacyPolicyLink(AppContext &app, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("privacyPolicyLink"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The handler holds this plain pointer and does not extend the context's life.
    AppContext *context = &app;
    // The title comes from the translation context of PDFView, not of this class.
    m_area = linkArea(
        PDFView::tr("Privacy policy"), [context] { openPrivacyPolicy(*context); }, this);
    layout->addWidget(m_area);
}

TermsOfServiceLink::TermsOfServiceLink(AppContext &app, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("termsOfServiceLink"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AppContext *context = &app;
    m_area = linkArea(
        PDFView::tr("Terms and Conditions of Use"), [context] { openTOS(*context); }, this);
    layout->addWidget(m_area);
}

PrivacyPolicyTile::PrivacyPolicyTile(AppContext &app, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("privacyPolicyTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("privacyPolicyTileIcon"));
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    // The size is in logical pixels. On a screen with a ratio of 2 the icon is asked for at 48 by
    // 48 device pixels, which keeps it sharp.
    icon->setPixmap(controlIcons::info(colors::primary).pixmap(QSize(24, 24), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = new PrivacyPolicyTileText(tr("You can also read our "), tr("privacy policy"), this);
    AppContext *context = &app;
    // The text widget has to exist before the area that wraps it, and its accessible name, the
    // lead and the words together, becomes the name of the whole area.
    m_area = new ClickableArea([context] { openPrivacyPolicy(*context); }, m_text, QString(), this);
    m_area->setOpensLink(true);
    m_area->setAccessibleName(m_text->accessibleName());
    row->addWidget(m_area, 1);
}

PrivacyPolicyTileText::PrivacyPolicyTileText(const QString &lead, const QString &words,
                                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("privacyPolicyTileText"));
    setAccessibleName(lead + words);
    // Qt's default document margin would otherwise be counted in the height and shift the text
    // away from the icon.
    m_document.setDocumentMargin(0);
    // The default style sheet applies to HTML set after it, so this has to come before setHtml.
    m_document.setDefaultStyleSheet(
        QStringLiteral("body { color: %1; }").arg(colors::primary.name()));
    // Both parts are escaped because they are translated text: a "<" or "&" in them must show as a
    // character and not be read as markup.
    m_document.setHtml(QStringLiteral("<body>") + lead.toHtmlEscaped() + QStringLiteral("<b><u>") +
                       words.toHtmlEscaped() + QStringLiteral("</u></b></body>"));
    // A font whose size is set in points reports a pixel size of -1; QFontInfo then gives the size
    // really used. This has to be known before the first fit, which starts from it.
    m_fullSize = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A provisional fit, so that the size hint is usable before the layout has set a width.
    // resizeEvent fits the text again at the real one.
    fit(width() > 0 ? width() : 400);
}

// Counts the wrapped lines of the document's current layout, adding up its blocks. The result
// depends on the font and text width that fit set last.
int PrivacyPolicyTileText::lineCount() const {
    int lines = 0;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        lines += block.layout() ? block.layout()->lineCount() : 0;
    }
    return lines;
}

// Tries sizes from the full one downwards and stops at the first that takes at most kLines lines.
// From 14 it may try 14, 13 and so on to 8; if 8 still needs three lines, the text stays at 8 with
// three lines. Starting from the full size at each call lets the text grow back when the widget
// gets wider.
void PrivacyPolicyTileText::fit(int width) {
    QFont shown = font();
    for (int size = m_fullSize; size >= kSmallestSize; --size) {
        shown.setPixelSize(size);
        m_document.setDefaultFont(shown);
        m_document.setTextWidth(width);
        if (lineCount() <= kLines) {
            break;
        }
    }
    // Rounded up, as a fraction of a pixel cut off could clip the last line. A document 33.2 high
    // asks for 34.
    setMinimumHeight(qCeil(m_document.size().height()));
    // The hint comes from the document, which has just changed, so the parent layout must ask for
    // it again.
    updateGeometry();
    update();
}

// The ideal width is what the wrapped text really takes up, which may be less than the width given
// to fit.
QSize PrivacyPolicyTileText::sizeHint() const {
    return {qCeil(m_document.idealWidth()), qCeil(m_document.size().height())};
}

// fit depends on the width alone. If the new minimum height causes another resize at the same
// width, it reaches the same size again and things settle.
void PrivacyPolicyTileText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fit(width());
}

void PrivacyPolicyTileText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Centres the text vertically: in a height of 48, a document 34 high starts at 7. When the
    // document is taller than the widget the offset stays at 0, so the first line remains visible.
    const qreal top = std::max(0.0, (height() - m_document.size().height()) / 2);
    painter.translate(0, top);
    m_document.drawContents(&painter, QRectF(0, 0, width(), height()));
}

// ---- the screen

SettingsScreen::SettingsScreen(AppContext &app, QWidget *parent) : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    bar->setAutoFillBackground(true);
    // The selector names the bar, so the background is not passed on to the button and title
    // inside it.
    bar->setStyleSheet(
        QStringLiteral("#settingsAppBar { background: %1; }").arg(colors::surface.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setIcon(controlIcons::arrowBack(colors::primary));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    // maybePop acts on the navigator's stack and not on this screen. Without the check, a press
    // that arrives when another page is current could close that page.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_app.navigator().current() == this) {
            m_app.navigator().maybePop();
        }
    });
    barRow->addWidget(back);
    auto *title = new QLabel(tr("Global settings"), bar);
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Lets the page follow the width of the viewport, so the rows fill it and the texts that
    // shrink to fit get a real width to fit into.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    m_view = new GlobalSettingsView(app, page);
    column->addWidget(m_view);
    column->addSpacing(24);
    // With an alignment the link gets the width of its size hint instead of the whole column, so
    // the area that reacts to a press is about as wide as the text.
    column->addWidget(new PrivacyPolicyLink(app, page), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(new TermsOfServiceLink(app, page), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // Unlocking the hidden settings changes nothing here.
    column->addWidget(new VersionWithHiddenActions([] {}, nullptr, nullptr, page), 0,
                      Qt::AlignHCenter);
    // Takes up the spare height, which keeps the rows at the top of a tall window.
    column->addStretch();
    // Qt asks for the page's layout to be in place before this call. The scroll area owns the page
    // from here on.
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
}

} // namespace trelvane::app
