/*
 * Turns an account's state into a column of cards and keeps that column in step when the account
 * changes. Each new state goes through one pass, follow(), which creates, updates or drops cards
 * one by one and then lays the survivors out again in a fixed order, so a card that stays keeps
 * its own state. Clicks leave the cards as copies to the clipboard or as detached coroutines,
 * which outlive the click and may outlive the card; they therefore hold QPointers and copied
 * strings. A restored password is displayed first and reaches the account state later, so the
 * password card remembers both the value it was given and the one it displays.
 */
#include "app/features/internet_account/internet_account_tile_content.h"

#include "app/desktop/clipboard_copy.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/strength_display.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/internet_account/link_opening.h"
#include "app/features/internet_account/password_history.h"
#include "app/features/internet_account/totp_card.h"
#include "app/features/items/item_operations.h"
#include "app/features/items/note_card.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/text_utils.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace trelvane::app {

namespace {

constexpr int kActionIconSize = 20;

// An icon button of a card's trailing actions, named for assistive technologies by its tooltip.
QPushButton *cardIconButton(const QIcon &icon, const QString &tooltip, const QString &objectName) {
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    // In a dialog, an auto-default button could be pressed by the Enter key; this one answers only
    // when it is activated itself.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    button->setIcon(icon);
    button->setIconSize(QSize(kActionIconSize, kActionIconSize));
    // The button is 20 pixels wider and higher than its icon, a 40 by 40 square that leaves 10
    // pixels on each side.
    button->setFixedSize(kActionIconSize + 20, kActionIconSize + 20);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// A clock face with an arrow turning back round it: earlier values.
QIcon historyIcon(const QColor &color) {
    // The coordinates are fractions of the icon's side, from 0 at the left or top to 1 at the
    // right or bottom.
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 215 degrees, at the lower left, and the negative span sweeps 320 degrees
        // clockwise, which leaves a 40 degree gap for the arrow head drawn below.
        painter.drawArc(QRectF(0.18, 0.14, 0.72, 0.72), 215 * 16, -320 * 16);
        painter.drawPolyline(QList<QPointF>{{0.54, 0.3}, {0.54, 0.52}, {0.7, 0.62}});
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        QPainterPath head;
        head.moveTo(0.06, 0.56);
        head.lineTo(0.3, 0.56);
        head.lineTo(0.18, 0.74);
        head.closeSubpath();
        painter.drawPath(head);
    });
}

// The right half goes down to the tip at (0.5, 0.92) and the left half mirrors it back up, each x
// becoming 1 - x, so 0.84 answers to 0.16. Closing the path draws the last edge, from (0.16, 0.21)
// to the top.
QPainterPath shieldOutline() {
    QPainterPath path;
    path.moveTo(0.5, 0.08);
    path.lineTo(0.84, 0.21);
    path.lineTo(0.84, 0.46);
    path.cubicTo(0.84, 0.68, 0.69, 0.86, 0.5, 0.92);
    path.cubicTo(0.31, 0.86, 0.16, 0.68, 0.16, 0.46);
    path.lineTo(0.16, 0.21);
    path.closeSubpath();
    return path;
}

// The outlined shield of a strength: a cross (weak), a question mark (medium), a tick (strong),
// nothing (unknown).
QIcon adviceShield(Strength strength, const QColor &color) {
    // The strength is captured by value, so the drawing does not depend on this call still being
    // on the stack.
    return controlIcons::drawnIcon(color, [strength](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.07));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shieldOutline());
        switch (strength) {
        case Strength::weak:
            painter.drawLine(QPointF(0.4, 0.38), QPointF(0.6, 0.58));
            painter.drawLine(QPointF(0.6, 0.38), QPointF(0.4, 0.58));
            break;
        case Strength::medium: {
            QPainterPath question;
            question.moveTo(0.41, 0.39);
            question.cubicTo(0.41, 0.27, 0.6, 0.27, 0.6, 0.38);
            question.cubicTo(0.6, 0.46, 0.5, 0.47, 0.5, 0.55);
            painter.drawPath(question);
            // The dot is filled without a pen; the outline's pen would add half its width to the
            // radius of 0.045.
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(QPointF(0.5, 0.67), 0.045, 0.045);
            break;
        }
        case Strength::strong:
            painter.drawPolyline(QList<QPointF>{{0.37, 0.49}, {0.46, 0.58}, {0.64, 0.39}});
            break;
        case Strength::unknown:
            break;
        }
    });
}

// The colours and the padding that an advice tile takes besides its text and background.
struct AdviceLook {
    QColor icon;
    QColor text;
    int padding;
};

// Weak and medium share white on the strength's background colour. Unknown leaves the switch and
// takes the grey icon returned at the end, as would a value outside the enumeration.
AdviceLook adviceLook(Strength strength) {
    const QColor blue(0x2C, 0x53, 0x84);
    switch (strength) {
    case Strength::weak:
    case Strength::medium:
        return {Qt::white, Qt::white, 8};
    case Strength::strong:
        return {QColor(0x00, 0xAB, 0xA9), blue, 0};
    case Strength::unknown:
        break;
    }
    return {QColor(0x9E, 0x9E, 0x9E), blue, 8};
}

// Restores `password` as the account's password and synchronises the vault at once. The edit
// only queues its event, so that a failure here is a refusal (a locked vault): a synchronisation
// that fails once the event is queued and saved is the synchronisation button's to show, not a
// failed restore. The card and the history may be gone by the time the engine answers.
QCoro::Task<void> restorePassword(AppContext &app, QString id, QString password,
                                  QPointer<PasswordCard> card, QPointer<PasswordHistory> history) {
    // The id and the password are taken by value because the coroutine goes on after its caller
    // has returned; references to the caller's strings could dangle after the first suspension.
    const VaultItemOps ops = VaultItemOps::current(app);
    auto editing = thenSaveEdits(ops, ops.editInternetAccountPassword(id, password, false));
    auto outcome = co_await runWithLoading(std::move(editing));
    if (outcome.isFailure()) {
        // A refusal leaves the card and the history page as they are, so another entry can still
        // be chosen.
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    // The synchronisation is started without being awaited, so the success message and the card do
    // not wait for it.
    ops.startFullSynchro();
    TrelvaneNotifications::success(PasswordCard::tr("Account edited"));
    // The pointers are read only here, after the wait, since a card or page destroyed in the
    // meantime has turned them null.
    if (card) {
        card->showRestoredPassword(password);
    }
    if (history) {
        Screen *page = history.data();
        // The page is matched by identity, not by being on top, so another screen opened over it
        // is left alone.
        app.navigator().removeIf([page](Screen *shown) { return shown == page; });
    }
}

// Takes a card out of the content for good.
template <typename T> void dropCard(QVBoxLayout *layout, QPointer<T> &card) {
    // Hiding and unparenting take the card off the screen at once, while deleteLater leaves the
    // object alive until control is back in the event loop, in case one of its own handlers is
    // still running. Clearing the pointer makes cards() skip it and lets follow() create a fresh
    // one later. A null pointer passes through unchanged.
    if (card) {
        layout->removeWidget(card);
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    card = nullptr;
}

} // namespace

// --- login ---------------------------------------------------------------------------------------

LoginCard::LoginCard(QString login, QWidget *parent) : QWidget(parent), m_login(std::move(login)) {
    setObjectName(QStringLiteral("loginCard"));
    const QString title = tr("Login/email for this website");
    m_subtitle = new TileCardTextSubtitle(m_login);
    m_subtitle->setObjectName(QStringLiteral("loginCard.login"));
    m_copy = new ClipboardButton(m_login, title, true);
    // The tile's action reads m_login when it is clicked, so it copies the current login without
    // being connected again. The copy button holds a value of its own instead.
    m_card = new TileCard(
        tileCardTitle(title), m_subtitle, [this, title] { copyToClipboard(m_login, title, true); },
        {m_copy}, this);
    m_card->area()->setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

// The subtitle and the copy button each keep a value, so both are updated together with m_login;
// missing one would show one login and copy another.
void LoginCard::setLogin(QString login) {
    m_login = std::move(login);
    m_subtitle->setFullText(m_login);
    m_copy->setValue(m_login);
}

// --- password ------------------------------------------------------------------------------------

PasswordCard::PasswordCard(AppContext &app, QString password, QString elementId, QWidget *parent)
    : QWidget(parent), m_app(app), m_given(password), m_displayed(std::move(password)),
      m_elementId(std::move(elementId)), m_hidden(new BoolNotifier(true, this)) {
    // m_given is copied from the parameter before m_displayed moves it away. This relies on the
    // fields being declared in that order, since members are initialised in declaration order.
    setObjectName(QStringLiteral("passwordCard"));
    const QString title = tr("Password");
    // The subtitle starts empty and the refresh() that ends the constructor fills it, already
    // masked because m_hidden starts true.
    m_subtitle = new TileCardTextSubtitle(QString());
    m_subtitle->setObjectName(QStringLiteral("passwordCard.password"));
    // The button shares m_hidden with the card: a change of the notifier comes back through
    // changed() and redraws the text.
    m_obscure = new ObscureTextButton(m_hidden, kActionIconSize, title.toLower());
    m_copy = new ClipboardButton(m_displayed, title, true);
    QList<QWidget *> actions{m_obscure, m_copy};
    // A vault shown read-only (a legacy vault during its migration) changes nothing.
    if (!isVaultReadOnly(app.core(), app.currentVault())) {
        m_history = cardIconButton(historyIcon(colors::primary), tr("Password history"),
                                   QStringLiteral("passwordCard.history"));
        connect(m_history, &QPushButton::clicked, this, &PasswordCard::openHistory);
        actions.append(m_history);
    }
    m_card = new TileCard(
        tileCardTitle(title), m_subtitle,
        [this, title] { copyToClipboard(m_displayed, title, true); }, actions, this);
    m_card->area()->setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    connect(m_hidden, &BoolNotifier::changed, this, [this] { refresh(); });
    refresh();
}

// The comparison is with the last password given, not with the one displayed. Say the account gave
// A and B was restored: an update that still carries A returns here and B stays on screen; when
// the account brings B, it becomes the given value. Comparing with m_displayed would put A back
// for a moment.
void PasswordCard::setPassword(QString password) {
    if (password == m_given) {
        return;
    }
    m_given = password;
    m_displayed = std::move(password);
    refresh();
}

// m_given is left alone on purpose, since setPassword() needs it to recognise the account's
// earlier value.
void PasswordCard::showRestoredPassword(QString password) {
    m_displayed = std::move(password);
    refresh();
}

bool PasswordCard::isPasswordHidden() const {
    return m_hidden->value();
}

// Only the visible text and its accessible name are masked. The copy button receives the real
// password even while it is hidden, so copying does not require showing it.
void PasswordCard::refresh() {
    const QString shown = m_hidden->value() ? StringX::hideCharacters(m_displayed) : m_displayed;
    m_subtitle->setFullText(shown);
    // The label may be shrunk or cut; assistive technologies read the whole text.
    m_subtitle->setAccessibleName(shown);
    m_copy->setValue(m_displayed);
}

void PasswordCard::openHistory() {
    // The restore action can run after this card is gone, so it captures copies of these locals
    // and not the card's fields.
    AppContext *app = &m_app;
    const QString id = m_elementId;
    QList<PasswordHistoryEntry> entries;
    // The history is read before any page is made, so a failure ends in a notification and nothing
    // is pushed.
    try {
        entries = VaultItemOps::current(*app).passwordEditionHistory(id);
    } catch (...) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        return;
    }
    // The page is made after its restore action: the action finds it through this pointer.
    auto page = std::make_shared<QPointer<PasswordHistory>>();
    // The card is held weakly, so an open history page does not depend on the card below it still
    // existing.
    QPointer<PasswordCard> card(this);
    // The shared pointer is read when an entry is chosen, by which time it has been filled in
    // below. What it holds is a QPointer, so the action does not own the page and the two do not
    // keep each other alive.
    auto restore = [app, id, card, page](const QString &password) {
        runDetached(app->core(), restorePassword(*app, id, password, card, *page));
    };
    auto *history = new PasswordHistory(*app, std::move(entries), restore);
    *page = history;
    app->navigator().push(history);
}

// --- strength advice -----------------------------------------------------------------------------

PasswordAdvice::PasswordAdvice(Strength strength, QWidget *parent)
    : QWidget(parent), m_strength(strength) {
    setObjectName(QStringLiteral("passwordAdvice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // m_strength already equals the argument here, but m_tile is still null, so the early return
    // is not taken and the first tile gets built.
    setStrength(strength);
}

// The tile is replaced rather than modified, because icon, colours, padding and text all depend on
// the strength. An unchanged strength keeps the existing tile.
void PasswordAdvice::setStrength(Strength strength) {
    if (m_tile && strength == m_strength) {
        return;
    }
    m_strength = strength;
    // Deleting a widget also removes it from its layout, so the new tile takes the place of the
    // old one. Deleting null, on the first call, does nothing.
    delete m_tile;
    const AdviceLook look = adviceLook(strength);
    m_tile = new AdviceTile(StrengthX::bgColor(strength), adviceShield(strength, look.icon),
                            StrengthX::description(strength), look.text, look.padding, this);
    m_tile->setAccessibleName(StrengthX::description(strength));
    layout()->addWidget(m_tile);
}

// --- web addresses -------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(QString text, QWidget *parent) : QLabel(parent) {
    // Plain text keeps an address that happens to look like markup from being rendered as rich
    // text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(12);
    setFont(bold);
    // The ignored horizontal policy lets the layout give the label whatever width is left, so a
    // long address is cut instead of widening the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(std::move(text));
}

// The accessible name and the tooltip carry the whole text, since the label itself may display
// only its beginning.
void ElidedLabel::setFullText(QString text) {
    m_text = std::move(text);
    setAccessibleName(m_text);
    setToolTip(m_text);
    elide();
}

// QLabel's own hint would follow its text; a width of zero lets the label shrink freely.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

// Measured on the whole text and not on the cut one, so the hint does not shrink along with what
// is displayed.
QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

// The cut is made again from m_text at each resize, so the hidden end comes back when the label
// widens.
void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width()));
}

// Clicking the tile opens the address, unlike the login and password cards, where the same click
// copies. The account is kept beside the address because opening needs its login and password.
LinkButton::LinkButton(AppContext &app, QString address, InternetAccountState account,
                       QWidget *parent)
    : QWidget(parent), m_app(app), m_address(std::move(address)), m_account(std::move(account)) {
    setObjectName(QStringLiteral("linkButton"));
    const QString title = tr("Url");
    m_subtitle = new ElidedLabel(m_address);
    m_subtitle->setObjectName(QStringLiteral("linkButton.address"));
    m_open = cardIconButton(controlIcons::launch(colors::primary), tr("Open this url in browser"),
                            QStringLiteral("linkButton.open"));
    connect(m_open, &QPushButton::clicked, this, &LinkButton::open);
    // An address is not a secret: an ordinary copy.
    m_copy = new ClipboardButton(m_address, title, false);
    m_card = new TileCard(
        tileCardTitle(title), m_subtitle, [this] { open(); }, {m_open, m_copy}, this);
    m_card->area()->setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

// The coroutine receives a weak pointer to this button, which lets it stop if the button
// disappears while the address is being checked. The login and password are those of the latest
// setAccount().
void LinkButton::open() {
    runDetached(m_app.core(), openAccountAddress(m_app, QPointer<QWidget>(this), m_address,
                                                 m_account.login(), m_account.password()));
}

// --- the whole content ---------------------------------------------------------------------------

InternetAccountTileContent::InternetAccountTileContent(AppContext &app,
                                                       InternetAccountState account,
                                                       QWidget *parent)
    : QWidget(parent), m_app(app), m_account(std::move(account)), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("internetAccountTileContent"));
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(6);
    follow();
}

void InternetAccountTileContent::setAccount(InternetAccountState account) {
    m_account = std::move(account);
    follow();
}

// Defined here and not in the header, which only forward-declares the card: converting the
// QPointer to a plain pointer needs the complete type.
TotpCard *InternetAccountTileContent::totpCard() const {
    return m_totp;
}

NoteCard *InternetAccountTileContent::noteCard() const {
    return m_note;
}

QList<LinkButton *> InternetAccountTileContent::linkButtons() const {
    QList<LinkButton *> links;
    for (const QPointer<LinkButton> &link : m_links) {
        if (link) {
            links.append(link);
        }
    }
    return links;
}

// This order is also the layout order, since follow() lays the cards out from this list. The casts
// give the four different card types one common pointer type for the loop.
QList<QWidget *> InternetAccountTileContent::cards() const {
    QList<QWidget *> shown;
    for (QWidget *card : {static_cast<QWidget *>(m_login), static_cast<QWidget *>(m_password),
                          static_cast<QWidget *>(m_advice), static_cast<QWidget *>(m_totp)}) {
        if (card) {
            shown.append(card);
        }
    }
    for (LinkButton *link : linkButtons()) {
        shown.append(link);
    }
    if (m_note) {
        shown.append(m_note);
    }
    return shown;
}

void InternetAccountTileContent::follow() {
    const InternetAccountState &account = m_account;

    // An empty value drops its card, an existing card is updated in place, and a missing one is
    // created. Updating in place is what preserves a card's own state.
    if (account.login().isEmpty()) {
        dropCard(m_layout, m_login);
    } else if (m_login) {
        m_login->setLogin(account.login());
    } else {
        m_login = new LoginCard(account.login(), this);
    }

    // The advice describes the password, so both cards go when the password is empty.
    if (account.password().isEmpty()) {
        dropCard(m_layout, m_password);
        dropCard(m_layout, m_advice);
    } else {
        // An account without a computed strength is displayed as unknown rather than left without
        // advice.
        const Strength strength = account.strength().value_or(Strength::unknown);
        if (m_password) {
            m_password->setPassword(account.password());
        } else {
            m_password = new PasswordCard(m_app, account.password(), account.id(), this);
        }
        if (m_advice) {
            m_advice->setStrength(strength);
        } else {
            m_advice = new PasswordAdvice(strength, this);
        }
    }

    if (!account.totp()) {
        dropCard(m_layout, m_totp);
        // Forgetting the key along with the card keeps m_totpKey describing a card that exists.
        m_totpKey.reset();
    } else if (!m_totp) {
        m_totp = new TotpCard(*account.totp(), this);
        m_totpKey = account.totp();
    } else if (m_totpKey != account.totp()) {
        // The same key keeps the card as it is, its code included.
        m_totp->setTotp(*account.totp());
        m_totpKey = account.totp();
    }

    // Empty addresses get no button: the list A, empty, B gives A and B. A repeated address gets
    // one button for each occurrence.
    QStringList addresses;
    for (const QString &address : account.urls()) {
        if (!address.isEmpty()) {
            addresses.append(address);
        }
    }
    // A change in content, order or number rebuilds every button, as each is bound to its address
    // when constructed. The size check also rebuilds when the buttons and the remembered addresses
    // are out of step.
    if (addresses != m_linkAddresses || m_links.size() != addresses.size()) {
        for (QPointer<LinkButton> &link : m_links) {
            dropCard(m_layout, link);
        }
        m_links.clear();
        for (const QString &address : addresses) {
            m_links.append(new LinkButton(m_app, address, account, this));
        }
        m_linkAddresses = addresses;
    } else {
        // With the same addresses the buttons stay and only take the new account, so a changed
        // password is used at the next opening.
        for (const QPointer<LinkButton> &link : m_links) {
            if (link) {
                link->setAccount(account);
            }
        }
    }

    // A missing note and an empty one are treated alike.
    if (!account.note() || account.note()->isEmpty()) {
        dropCard(m_layout, m_note);
    } else if (m_note) {
        m_note->setNote(*account.note());
    } else {
        m_note = new NoteCard(*account.note(), this);
    }

    // The cards in their order, new ones at their place.
    for (QWidget *card : cards()) {
        // addWidget() appends, so removing and adding each card in turn ends with the list's
        // order: with password and advice in place and a new login, the layout finishes as login,
        // password, advice.
        m_layout->removeWidget(card);
        m_layout->addWidget(card);
        // A child created once its parent is visible stays hidden until it is shown explicitly.
        card->show();
    }
}

} // namespace trelvane::app
