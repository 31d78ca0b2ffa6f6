/*
 * Draws the people button of a shared vault, as a picture inside another widget's row or as a
 * widget of its own, and opens the members' screen. Badge and texts are computed from ownership
 * and recipient count alone, so a painted row and the widget agree when given the same two values.
 * The widget keeps the last count it read: refresh() reads it again and hands over to
 * updateTexts(), which renews tooltip, accessible texts and picture. Until the first refresh() the
 * count is 0, which for an owner reads as being alone.
 */
#include "app/features/credentials/credential_accesses_button.h"

#include "app/features/credentials/item_menu_look.h"
#include "app/features/sharing/perso_shared_vault_infos_screen.h"
#include "app/features/sharing/pro_shared_vault_infos_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"

#include <QPainter>
#include <QPainterPath>

namespace trelvane::app {

namespace {

QFont accessesCountFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

} // namespace

QString accessesTooltip(bool isOwner) {
    return isOwner ? CredentialAccessesButton::tr("Manage access")
                   : CredentialAccessesButton::tr("See accesses");
}

QString accessesBadge(bool isOwner, int recipients) {
    if (!isOwner) {
        return {};
    }
    // The count includes the owner, so 0 and 1 both mean nobody else has access. A count of 3
    // gives "+2".
    if (recipients < 2) {
        return QStringLiteral(" ! ");
    }
    return QStringLiteral("+%1").arg(recipients - 1);
}

QString accessesRowDescription(bool isOwner, int recipients) {
    const QString badge = accessesBadge(isOwner, recipients);
    const QString tooltip = accessesTooltip(isOwner);
    // The two-value arg() fills both places in one pass, so a percent sign in a translated tooltip
    // is not taken for a place marker.
    return badge.isEmpty() ? tooltip : QStringLiteral("%1 (%2)").arg(tooltip, badge);
}

void paintAccessesButton(QPainter &painter, const QRect &rect, bool isOwner, int recipients,
                         const QColor &color, bool hovered) {
    // The painter may belong to a list that goes on drawing: save() and restore() give back its
    // pen, brush, font and render hints unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        // The shade is the icon's own colour at an alpha of 36 out of 255, so it suits a white
        // icon on a blue header as well as a dark one on white. A radius of half the height makes
        // a pill.
        QColor shade(color);
        shade.setAlpha(36);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0,
                                rect.height() / 2.0);
    }
    // In a 48x32 area the 24-pixel icon starts 4 below the top and covers x offsets 2 to 25; the
    // count then has offsets 27 to 47.
    const int top = rect.top() + (rect.height() - accesses::kIconSize) / 2;
    const QRect icon(rect.left() + 2, top, accesses::kIconSize, accesses::kIconSize);
    menuIcons::group(color).paint(&painter, icon);
    const QString badge = accessesBadge(isOwner, recipients);
    // The warning is recognised by the exact string accessesBadge() returns, spaces included, so
    // the two literals must change together.
    if (badge == QStringLiteral(" ! ")) {
        // The orange badge sits on the icon's upper right corner.
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        const QRect text(icon.right() - 6, icon.top() - 5, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(accesses::kWarningOrange));
        painter.drawEllipse(text);
        painter.setPen(Qt::white);
        painter.drawText(text, Qt::AlignCenter, QStringLiteral("!"));
    } else if (!badge.isEmpty()) {
        painter.setFont(accessesCountFont(painter.font()));
        painter.setPen(color);
        const QRect text(QPoint(icon.right() + 2, rect.top()), rect.bottomRight());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, badge);
    }
    painter.restore();
}

void openSharedVaultAccesses(AppContext &app, const QString &elementId,
                             const std::optional<QString> &name) {
    if (app.currentVault().isPro) {
        app.navigator().push(new ProSharedVaultInfosScreen(app, elementId, name));
    } else {
        app.navigator().push(new PersoSharedVaultInfosScreen(app, elementId, name));
    }
}

CredentialAccessesButton::CredentialAccessesButton(AppContext &app, QString id, bool isOwner,
                                                   std::optional<QString> name, QColor color,
                                                   QWidget *parent)
    : QAbstractButton(parent), m_app(app), m_id(std::move(id)), m_isOwner(isOwner),
      m_name(std::move(name)), m_color(std::move(color)) {
    setObjectName(QStringLiteral("credentialAccessesButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The lambda reads m_id and m_name at the click, so setElement() takes effect without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this,
            [this] { openSharedVaultAccesses(m_app, m_id, m_name); });
    // A professional list arriving (or loading again) changes the count.
    connect(&ProSharedVaultRecipientLists::of(app.core()), &ProSharedVaultRecipientLists::changed,
            this, &CredentialAccessesButton::refresh);
    updateTexts();
}

void CredentialAccessesButton::setElement(QString id, std::optional<QString> name) {
    m_id = std::move(id);
    m_name = std::move(name);
    refresh();
}

void CredentialAccessesButton::setOwner(bool isOwner) {
    if (m_isOwner != isOwner) {
        m_isOwner = isOwner;
        updateTexts();
    }
}

void CredentialAccessesButton::setRecipientCount(std::function<int(const QString &)> count) {
    m_count = std::move(count);
    refresh();
}

void CredentialAccessesButton::refresh() {
    // A function given by setRecipientCount() replaces the default source entirely; passing an
    // empty one brings the default back.
    m_recipients = m_count ? m_count(m_id) : sharedVaultRecipientAmount(m_app, m_id);
    updateTexts();
}

void CredentialAccessesButton::updateTexts() {
    const QString tooltip = accessesTooltip(m_isOwner);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAccessibleDescription(badge());
    update();
}

void CredentialAccessesButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Being pressed or holding the keyboard focus gives the same highlight as the mouse.
    paintAccessesButton(painter, rect(), m_isOwner, m_recipients, m_color,
                        m_hovered || isDown() || hasFocus());
}

void CredentialAccessesButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void CredentialAccessesButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

} // namespace trelvane::app
