/*
 * Draws the entries of the credential list in two ways: as rows painted directly with a QPainter,
 * and as CredentialTile, a widget with live buttons and content. A painted row takes its
 * rectangles from itemRowGeometry() and its icons from a TileIcons made beforehand; the widget
 * builds a matching header from labels and buttons and adds the item's content below it. Both
 * share the same helpers for the shield, the name's font and the check box. In the widget, the
 * item, the owner flag, the wish for a menu and the shared selection all feed syncSelection(),
 * which alone decides whether the check box or a menu shows.
 */
#include "app/features/credentials/credential_tiles.h"
#include "app/features/connector/connector_account_tile.h"
#include "app/features/credentials/credential_accesses_button.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/shared_credential_action_menu.h"
#include "app/features/internet_account/internet_account_tile_content.h"
#include "app/features/secure_code/secure_code_tile_content.h"

#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/strength_display.h"
#include "app/theme/assets.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/folder_icon.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

namespace {

// Fills a ticked box and outlines an empty one.
const QColor kCheckBoxFill(0xF0, 0xF0, 0xF0);

// The shield and group drawings use a square of side 24.
QIcon drawnOn24(std::function<void(QPainter &)> drawing) {
    // The drawing is captured by value because the icon may call it long after this function has
    // returned. The scale maps 24 units onto the unit square of drawnIcon(), so x = 12 lands at
    // 0.5, and pen widths shrink with it. The white passed here is ignored: the drawings choose
    // their own colours.
    return controlIcons::drawnIcon(Qt::white, [drawing](QPainter &painter, const QColor &) {
        painter.scale(1 / 24.0, 1 / 24.0);
        drawing(painter);
    });
}

QPainterPath shieldPath() {
    QPainterPath path;
    // Runs clockwise from the top middle. The left side mirrors the right around x = 12, so
    // matching x values add up to 24, such as 20 and 4 or 16.6 and 7.4; a change on one side needs
    // its counterpart on the other.
    path.moveTo(12, 2);
    path.lineTo(20, 5.2);
    path.lineTo(20, 11);
    path.cubicTo(20, 16.2, 16.6, 20.4, 12, 22);
    path.cubicTo(7.4, 20.4, 4, 16.2, 4, 11);
    path.lineTo(4, 5.2);
    path.closeSubpath();
    return path;
}

void drawShield(QPainter &painter, Strength strength) {
    const QColor color = StrengthX::color(strength);
    // An unknown strength gets an outline without a mark. The return also means that the `unknown`
    // case of the switch below has nothing left to draw.
    if (strength == Strength::unknown) {
        painter.setPen(controlIcons::roundPen(color, 1.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shieldPath());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(shieldPath());
    // The marks are white strokes on the filled shield: a cross for weak, a question mark for
    // medium, a tick for strong.
    painter.setPen(controlIcons::roundPen(Qt::white, 1.9));
    painter.setBrush(Qt::NoBrush);
    switch (strength) {
    case Strength::weak:
        painter.drawLine(QPointF(9.5, 9), QPointF(14.5, 14));
        painter.drawLine(QPointF(14.5, 9), QPointF(9.5, 14));
        break;
    case Strength::medium: {
        QPainterPath question;
        question.moveTo(9.9, 9.4);
        question.cubicTo(9.9, 6.6, 14.3, 6.6, 14.3, 9.3);
        question.cubicTo(14.3, 11.0, 12.1, 11.2, 12.1, 13.2);
        painter.drawPath(question);
        // The dot is filled with the pen off. With the 1.9 wide pen still on, its radius would
        // grow from 1.1 to about 2.05.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(12.1, 16.0), 1.1, 1.1);
        break;
    }
    case Strength::strong:
        painter.drawPolyline(QList<QPointF>{{8.8, 11.8}, {11.2, 14.2}, {15.4, 9.4}});
        break;
    case Strength::unknown:
        break;
    }
}

// Two people side by side: the items of a shared vault.
void drawGroup(QPainter &painter, const QColor &color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(9, 8), 3.2, 3.2);
    painter.drawEllipse(QPointF(16.5, 8.8), 2.6, 2.6);
    QPainterPath body;
    body.moveTo(3, 19);
    body.cubicTo(3, 14.5, 6, 13, 9, 13);
    body.cubicTo(12, 13, 15, 14.5, 15, 19);
    body.closeSubpath();
    painter.drawPath(body);
    QPainterPath second;
    second.moveTo(16, 13.2);
    // The second body starts beside the first and curves around it, so the two do not overlap.
    // With the half transparent white of sharedGroupIcon(), an overlap would show as a brighter
    // patch.
    second.cubicTo(19, 13.2, 21, 14.8, 21, 18.5);
    second.lineTo(16.4, 18.5);
    second.cubicTo(16.4, 16.4, 15.8, 14.6, 14.6, 13.5);
    second.closeSubpath();
    painter.drawPath(second);
}

QFont headerNameFont(const QFont &base) {
    // Keeps the family of `base` and replaces its size and weight. The painted row and the widget
    // both use it, so a name looks the same in either.
    QFont font = base;
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

QColor halfWhite() {
    QColor color(Qt::white);
    color.setAlphaF(0.5);
    return color;
}

} // namespace

QIcon credentialElementIcon(const CredentialElement &item) {
    // The visitor has one overload per kind and no general one, so a new kind added to the variant
    // stops the build here until it gets an icon.
    struct Pick {
        QIcon operator()(const InternetAccountState &) const {
            return Assets::icons::website.icon(QColor(Qt::white));
        }
        QIcon operator()(const SecureCodeState &) const {
            return Assets::icons::digicode.icon(QColor(Qt::white));
        }
        QIcon operator()(const ConnectorAccountState &) const {
            return Assets::icons::logoMargin.icon(QColor(Qt::white));
        }
    };
    return std::visit(Pick{}, item);
}

QIcon strengthShieldIcon(Strength strength) {
    return drawnOn24([strength](QPainter &painter) { drawShield(painter, strength); });
}

std::optional<Strength> shieldStrength(const CredentialElement &item) {
    const auto *account = std::get_if<InternetAccountState>(&item);
    // No value means that no shield is drawn: the item is not an internet account, or its password
    // is empty. A password whose strength is not set yet counts as unknown and gets the outlined
    // shield.
    if (!account || account->password().isEmpty()) {
        return std::nullopt;
    }
    return account->strength().value_or(Strength::unknown);
}

QIcon sharedGroupIcon() {
    return drawnOn24([](QPainter &painter) { drawGroup(painter, halfWhite()); });
}

bool showsSharedGroupMark(const CredentialElementState &item) {
    // A one-item shared vault is left out because its header carries the accesses button in the
    // same place.
    return !item.isOneElementSharedVault() && item.id().contains(QLatin1Char('/'));
}

bool isSelectable(const CredentialElementState &item, bool owner) {
    // Ticking needs ownership, except for a one-item shared vault, which can be ticked whoever
    // owns it.
    return owner || item.isOneElementSharedVault();
}

QList<QRect> depthBarRects(int left, int top, int depth, int height) {
    QList<QRect> bars;
    bars.reserve(depth);
    for (int level = 0; level < depth; ++level) {
        // One bar, 2 pixels wide, per level. With `left` at 0 and a depth of 2, the bars stand at
        // x = 11 and x = kDepthStep + 11; a depth of 0 gives no bar.
        bars.append(QRect(left + level * tiles::kDepthStep + 11, top, 2, height));
    }
    return bars;
}

// Works from both ends of the header: the icon is placed from the left, the check box and then the
// accesses button or group mark from the right, and the name gets what remains. Rectangles of
// parts not asked for stay null. Code that finds what lies under the mouse has to pass the same
// flags as the painting, or the rectangles differ.
ItemRowGeometry itemRowGeometry(const QRect &row, int depth, bool groupMark, bool checkBox,
                                bool accesses) {
    ItemRowGeometry g;
    // The extra 8 pixels separate the tile from the last depth bar; at depth 0 there is no bar and
    // the tile starts at the row's edge.
    const int left = row.left() + (depth > 0 ? depth * tiles::kDepthStep + 8 : 0);
    const int top = row.top() + 2;
    const int height = tiles::kHeaderHeight + 2 * tiles::kBorderWidth;
    g.shield = QRect(left, top + (height - tiles::kShieldWidth) / 2, tiles::kShieldWidth,
                     tiles::kShieldWidth);
    // A QRect built from two points includes the second one, hence the - 1: with `top` at 2 and a
    // height of 40 the last line is 41.
    g.box = QRect(QPoint(left + tiles::kShieldWidth, top), QPoint(row.right(), top + height - 1));
    g.header = g.box.adjusted(tiles::kBorderWidth, tiles::kBorderWidth, -tiles::kBorderWidth,
                              -tiles::kBorderWidth);
    const int middle = g.header.center().y();
    const int iconTop = middle - tiles::kHeaderIconSize / 2 + 1;
    int x = g.header.left() + tiles::kHeaderPadding;
    g.icon = QRect(x, iconTop, tiles::kHeaderIconSize, tiles::kHeaderIconSize);
    x += tiles::kHeaderIconSize + 8;
    // `right` is the first column past the free space, hence the + 1. With header.right() at 299
    // and a padding of 8 it is 292, and the last free column is 291. Each control then subtracts
    // its width and starts at the new value.
    int right = g.header.right() - tiles::kHeaderPadding + 1;
    if (checkBox) {
        right -= tiles::kCheckBoxArea;
        g.checkBox = QRect(right, middle - tiles::kCheckBoxArea / 2 + 1, tiles::kCheckBoxArea,
                           tiles::kCheckBoxArea);
    }
    // The accesses button wins when both flags are set, as in the widget's header.
    if (accesses) {
        right -= accesses::kWidth;
        g.accesses =
            QRect(right, middle - accesses::kHeight / 2 + 1, accesses::kWidth, accesses::kHeight);
        right -= 4;
    } else if (groupMark) {
        right -= tiles::kHeaderIconSize;
        g.groupMark = QRect(right, iconTop, tiles::kHeaderIconSize, tiles::kHeaderIconSize);
        right -= 4;
    }
    // In a very narrow row `right` can fall below `x`; the maximum keeps the rectangle one pixel
    // wide instead of turning it inside out.
    g.name = QRect(QPoint(x, g.header.top()), QPoint(std::max(x, right - 1), g.header.bottom()));
    return g;
}

TileIcons TileIcons::make() {
    TileIcons icons;
    icons.website = Assets::icons::website.icon(QColor(Qt::white));
    icons.digicode = Assets::icons::digicode.icon(QColor(Qt::white));
    icons.logo = Assets::icons::logoMargin.icon(QColor(Qt::white));
    for (Strength strength :
         {Strength::weak, Strength::medium, Strength::strong, Strength::unknown}) {
        // The enumerator's number is the index, and shield() reads with the same number limited to
        // 0 to 3. The four values of Strength must therefore keep the numbers 0 to 3.
        icons.shields[int(strength)] = strengthShieldIcon(strength);
    }
    icons.group = sharedGroupIcon();
    return icons;
}

const QIcon &TileIcons::kind(const CredentialElement &item) const {
    if (std::holds_alternative<InternetAccountState>(item)) {
        return website;
    }
    // Whatever is neither an internet account nor a secure code gets the logo, the icon of
    // connector accounts.
    return std::holds_alternative<SecureCodeState>(item) ? digicode : logo;
}

const QIcon &TileIcons::shield(Strength strength) const {
    // The clamp keeps a number outside the enumeration from reading past the icons: 7 would give
    // shields[3].
    return shields[std::clamp(int(strength), 0, 3)];
}

void paintTileCheckBox(QPainter &painter, const QRect &rect, bool checked) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by 4 on each side: a 24 pixel area gives a box of 16, and the area around
    // it still takes clicks.
    const QRectF box = QRectF(rect).adjusted(4, 4, -4, -4);
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCheckBoxFill);
        painter.drawRoundedRect(box, 2, 2);
        painter.setPen(controlIcons::roundPen(QColor(tiles::kPrimary), 2));
        painter.setBrush(Qt::NoBrush);
        // The tick's points are fractions of the box's width, so it scales with it. For a box of
        // 16 they lie at about (3.5, 8.3), (6.7, 11.5) and (12.8, 4.8) from its corner.
        const qreal s = box.width();
        painter.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(0.22 * s, 0.52 * s),
                                            box.topLeft() + QPointF(0.42 * s, 0.72 * s),
                                            box.topLeft() + QPointF(0.8 * s, 0.3 * s)});
    } else {
        painter.setPen(QPen(kCheckBoxFill, 2));
        painter.setBrush(Qt::NoBrush);
        // Half of a 2 pixel pen falls outside the line it follows. Shrinking the box by 1 makes
        // the outer edge the same as that of the filled box, so the box keeps its size when
        // ticked.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter.restore();
}

void paintItemTile(QPainter &painter, const QRect &rect, const CredentialElement &item,
                   const ItemTileLook &look, const TileIcons &icons) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QRect &bar :
         depthBarRects(rect.left(), rect.top(), look.depth, tiles::kItemRowHeight)) {
        painter.fillRect(bar, QColor(tiles::kBarColor));
    }
    // The flags come from `look`, so a control is painted below exactly where its rectangle was
    // reserved.
    const ItemRowGeometry g =
        itemRowGeometry(rect, look.depth, look.groupMark, look.checkBox, look.accesses.has_value());
    if (const auto strength = shieldStrength(item)) {
        icons.shield(*strength).paint(&painter, g.shield);
    }
    QPainterPath box;
    box.addRoundedRect(QRectF(g.box), tiles::kBorderRadius, tiles::kBorderRadius);
    painter.fillPath(box, QColor(tiles::kPrimary));
    icons.kind(item).paint(&painter, g.icon);
    // Set before the name is shortened: fontMetrics() measures with the painter's current font,
    // and the bold header font is wider than the normal one.
    painter.setFont(headerNameFont(painter.font()));
    painter.setPen(Qt::white);
    const QString name =
        painter.fontMetrics().elidedText(elementState(item).name(), Qt::ElideRight, g.name.width());
    painter.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (look.accesses) {
        paintAccessesButton(painter, g.accesses, look.accesses->isOwner, look.accesses->recipients,
                            Qt::white, look.accesses->hovered);
    } else if (look.groupMark) {
        icons.group.paint(&painter, g.groupMark);
    }
    if (look.checkBox) {
        paintTileCheckBox(painter, g.checkBox, look.checked);
    }
    painter.restore();
}

void paintFolderTile(QPainter &painter, const QRect &rect, const FolderForDisplay &folder,
                     const FolderTileLook &look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int height = tiles::kFolderRowHeight;
    // Centres the drawing in a rectangle taller than the row: with 10 pixels to spare, it starts 5
    // lower.
    const int top = rect.top() + (rect.height() - height) / 2;
    for (const QRect &bar : depthBarRects(rect.left(), top, look.depth, height)) {
        painter.fillRect(bar, QColor(tiles::kBarColor));
    }
    const int left = rect.left() + look.depth * tiles::kDepthStep;
    const QColor color = look.disabled ? QColor(tiles::kDisabledGrey) : QColor(tiles::kPrimary);
    // The row's content: 8 above and below, a 24 high line.
    const int lineTop = top + 8;
    const QRect chevron(left, lineTop, 24, 24);
    painter.save();
    // The origin moves to the chevron's centre so that the rotation turns it in place. One icon
    // thus serves both states: pointing right when folded, down when unfolded. The inner save and
    // restore keep this transform away from the icon and text drawn next.
    painter.translate(QRectF(chevron).center());
    if (!look.folded) {
        painter.rotate(90);
    }
    controlIcons::chevronRight(color).paint(&painter, QRect(-12, -12, 24, 24));
    painter.restore();
    const QRect icon(chevron.right() + 1, lineTop, FolderIcon::kDefaultSize,
                     FolderIcon::kDefaultSize);
    const QColor iconColor =
        FolderIcon::colorFor(folder.id(), folder.isSharedVault(), look.disabled);
    if (folder.isSharedVault()) {
        controlIcons::sharedFolder(iconColor).paint(&painter, icon);
    } else if (QFile::exists(Assets::icons::folder.resource())) {
        // The folder image is used when its resource exists; otherwise the drawn icon below takes
        // its place, so a folder is not left without one.
        Assets::icons::folder.paint(painter, QRectF(icon), iconColor);
    } else {
        controlIcons::folder(iconColor).paint(&painter, icon);
    }
    if (!look.folded) {
        // Starts the line that leads to the children. Its offset of 11 is the one used by
        // depthBarRects(), so it stands in the same column as the bar of rows one level deeper.
        painter.fillRect(QRect(left + 11, top + 24, 2, 26), QColor(tiles::kBarColor));
    }
    const QRect text(
        QPoint(icon.right() + 1 + 8, lineTop),
        QPoint(std::max(icon.right() + 9, rect.right() - look.trailingWidth), lineTop + 23));
    painter.setPen(color);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(folder.nameWithChildrenCount(),
                                                      Qt::ElideRight, text.width()));
    painter.restore();
}

QWidget *makeCredentialTileContent(AppContext &app, const CredentialElement &item,
                                   QWidget *parent) {
    // The new widget belongs to `parent`. updateCredentialTileContent() has to know the same pairs
    // of kind and widget, or a tile would rebuild its content at each update.
    if (const auto *account = std::get_if<InternetAccountState>(&item)) {
        return new InternetAccountTileContent(app, *account, parent);
    }
    if (const auto *code = std::get_if<SecureCodeState>(&item)) {
        return new SecureCodeTileContent(code->code(), code->note(), parent);
    }
    if (const auto *connector = std::get_if<ConnectorAccountState>(&item)) {
        return new ConnectorAccountTile(app, *connector, parent);
    }
    auto *text = new QLabel(CredentialTile::tr("This screen is not available yet."), parent);
    text->setObjectName(QStringLiteral("credentialTileContent"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(8, 16, 8, 16);
    text->setStyleSheet(QStringLiteral("color: #2C5384;"));
    return text;
}

bool updateCredentialTileContent(QWidget *content, const CredentialElement &item) {
    // Succeeds when the widget shown fits the item's kind, and then keeps that widget and hands it
    // the new values. If a secure code's content is shown and the item is now an internet account,
    // the cast gives null, nothing is changed and the caller has to build new content.
    if (const auto *account = std::get_if<InternetAccountState>(&item)) {
        if (auto *shown = qobject_cast<InternetAccountTileContent *>(content)) {
            shown->setAccount(*account);
            return true;
        }
        return false;
    }
    if (const auto *code = std::get_if<SecureCodeState>(&item)) {
        if (auto *shown = qobject_cast<SecureCodeTileContent *>(content)) {
            shown->setCode(code->code(), code->note());
            return true;
        }
    }
    if (const auto *connector = std::get_if<ConnectorAccountState>(&item)) {
        if (auto *shown = qobject_cast<ConnectorAccountTile *>(content)) {
            shown->setAccount(*connector);
            return true;
        }
    }
    return false;
}

TileCheckBox::TileCheckBox(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TileCheckBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The whole widget is the area, so the inset and the tick match those of a painted row.
    paintTileCheckBox(painter, rect(), isChecked());
}

// Which of the accesses button, group mark and shared menu exist is settled here by the item's
// sharing; their pointers stay null otherwise and are tested before use. `selection` is not owned
// and may go away before the tile.
CredentialTile::CredentialTile(AppContext &app, SelectedCredentials &selection,
                               CredentialElement item, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_app(app), m_selection(&selection), m_item(std::move(item)),
      m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("credentialTile"));
    const CredentialElementState &state = elementState(m_item);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);

    m_shield = new QLabel(this);
    m_shield->setObjectName(QStringLiteral("credentialTile.shield"));
    m_shield->setFixedWidth(tiles::kShieldWidth);
    m_shield->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Puts the shield at mid-height of the header, as itemRowGeometry() does. The 4 is the box's 2
    // pixel border above and below the header.
    m_shield->setContentsMargins(0, (tiles::kHeaderHeight + 4 - tiles::kShieldWidth) / 2, 0, 0);
    row->addWidget(m_shield);

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("credentialTileBox"));
    box->setStyleSheet(QStringLiteral("QFrame#credentialTileBox { border: 2px solid #2C5384; "
                                      "border-radius: 4px; background: white; }"));
    auto *column = new QVBoxLayout(box);
    m_column = column;
    // The margins keep the header and the content off the border that the style sheet draws.
    column->setContentsMargins(tiles::kBorderWidth, tiles::kBorderWidth, tiles::kBorderWidth,
                               tiles::kBorderWidth);
    column->setSpacing(0);
    row->addWidget(box, 1);

    m_header = new QWidget(box);
    m_header->setObjectName(QStringLiteral("credentialTile.header"));
    m_header->setAccessibleName(state.name());
    m_header->setFixedHeight(tiles::kHeaderHeight);
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setStyleSheet(QStringLiteral("background: #2C5384;"));
    if (m_onTap) {
        m_header->setCursor(Qt::PointingHandCursor);
    }
    // The header is a plain widget without a click signal, so eventFilter() makes taps out of its
    // mouse events. Clicks on its labels reach it too, as labels pass them to their parent, while
    // the check box and the buttons keep their own.
    m_header->installEventFilter(this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(tiles::kHeaderPadding, 0, tiles::kHeaderPadding, 0);
    headerRow->setSpacing(0);
    auto *icon = new QLabel(m_header);
    icon->setPixmap(credentialElementIcon(m_item).pixmap(
        QSize(tiles::kHeaderIconSize, tiles::kHeaderIconSize), devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerRow->addSpacing(8);
    m_name = new QLabel(state.name(), m_header);
    m_name->setObjectName(QStringLiteral("credentialTile.name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(headerNameFont(font()));
    m_name->setStyleSheet(QStringLiteral("color: white;"));
    // With its own width ignored, a long name takes the space the row leaves it and cannot widen
    // the tile.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_name, 1);
    if (state.isOneElementSharedVault()) {
        // The list tells the owner flag (setOwner) before the tile is shown.
        m_accesses = new CredentialAccessesButton(app, state.id(), m_owner, state.name(),
                                                  QColor(Qt::white), m_header);
        headerRow->addSpacing(4);
        headerRow->addWidget(m_accesses);
    } else if (showsSharedGroupMark(state)) {
        m_groupMark = new QLabel(m_header);
        m_groupMark->setObjectName(QStringLiteral("credentialTile.shared"));
        m_groupMark->setPixmap(sharedGroupIcon().pixmap(
            QSize(tiles::kHeaderIconSize, tiles::kHeaderIconSize), devicePixelRatioF()));
        m_groupMark->setToolTip(tr("Shared"));
        m_groupMark->setAccessibleName(tr("Shared"));
        headerRow->addSpacing(4);
        headerRow->addWidget(m_groupMark);
    }
    m_checkBox = new TileCheckBox(m_header);
    m_checkBox->setObjectName(QStringLiteral("credentialTile.check"));
    m_checkBox->setAccessibleName(state.name());
    headerRow->addWidget(m_checkBox);
    // Made for all tiles, even those that also get the shared menu; syncSelection() picks the one
    // that shows.
    m_menu = new CredentialActionMenu(app, m_item, m_header);
    m_menu->hide();
    headerRow->addWidget(m_menu);
    if (state.isOneElementSharedVault()) {
        m_sharedMenu = new SharedCredentialActionMenu(app, m_item, m_header);
        m_sharedMenu->hide();
        headerRow->addWidget(m_sharedMenu);
    }
    // `clicked` comes from the user alone. `toggled` would also fire when syncSelection() calls
    // setChecked() and would change the selection again.
    connect(m_checkBox, &QAbstractButton::clicked, this, [this] {
        if (!m_selection) {
            return;
        }
        // The selection is asked, not the box, which has already flipped itself when the signal
        // arrives. The change then comes back through syncSelection(), which sets the box to what
        // the selection holds.
        if (m_selection->isSelected(elementState(m_item))) {
            m_selection->unselect(elementState(m_item));
        } else {
            m_selection->select(m_item);
        }
    });
    column->addWidget(m_header);

    m_content = makeCredentialTileContent(app, m_item, box);
    column->addWidget(m_content);
    refreshShield();

    connect(&selection, &SelectedCredentials::changed, this, &CredentialTile::syncSelection);
    // Comes last, since it uses the check box and the menus without testing that they were made.
    syncSelection();
}

void CredentialTile::refreshShield() {
    if (const auto strength = shieldStrength(m_item)) {
        m_shield->setPixmap(strengthShieldIcon(*strength).pixmap(
            QSize(tiles::kShieldWidth, tiles::kShieldWidth), devicePixelRatioF()));
    } else {
        // Clearing the picture leaves the column at its fixed width, so the headers of tiles with
        // and without a shield stay aligned.
        m_shield->clear();
    }
}

void CredentialTile::setItem(CredentialElement item) {
    // Done first: everything below, including the final syncSelection(), reads m_item, and `state`
    // refers into it.
    m_item = std::move(item);
    const CredentialElementState &state = elementState(m_item);
    m_header->setAccessibleName(state.name());
    m_name->setText(state.name());
    m_checkBox->setAccessibleName(state.name());
    m_menu->setItem(m_item);
    // The parts that depend on sharing are updated when they exist; none is added or removed here.
    if (m_sharedMenu) {
        m_sharedMenu->setItem(m_item);
    }
    if (m_accesses) {
        m_accesses->setElement(state.id(), state.name());
    }
    refreshShield();
    if (!updateCredentialTileContent(m_content, m_item)) {
        QWidget *content = makeCredentialTileContent(m_app, m_item, m_content->parentWidget());
        // The layout hands back the item that held the old content: it is ours to delete.
        delete m_column->replaceWidget(m_content, content);
        // Deleted later and not at once, because the change may have been set off by an event that
        // the old content is still handling.
        m_content->deleteLater();
        m_content = content;
    }
    syncSelection();
}

void CredentialTile::setMenuShown(bool shown) {
    // Records a wish and not the visibility itself: a menu asked for during selection mode stays
    // hidden and appears once the mode ends.
    m_menuShown = shown;
    syncSelection();
}

void CredentialTile::setOwner(bool owner) {
    // The flag is kept here as well as passed on, because it decides whether the item can be
    // ticked: an item of a shared vault with several items shows no check box unless the user owns
    // the vault.
    m_owner = owner;
    if (m_accesses) {
        m_accesses->setOwner(owner);
    }
    if (m_sharedMenu) {
        m_sharedMenu->setOwner(owner);
    }
    syncSelection();
}

void CredentialTile::refreshAccesses(const std::function<int(const QString &)> &count) {
    if (m_accesses) {
        m_accesses->setRecipientCount(count);
    }
}

void CredentialTile::syncSelection() {
    // `on` is false when the selection is gone, and the && below then stops before the pointer is
    // used.
    const bool on = m_selection && m_selection->selectionModeEnabled() &&
                    isSelectable(elementState(m_item), m_owner);
    m_checkBox->setVisible(on);
    m_checkBox->setChecked(on && m_selection->isSelected(elementState(m_item)));
    const bool selectionMode = m_selection && m_selection->selectionModeEnabled();
    // The menu and the check box exclude each other by the mode. In selection mode an item that
    // cannot be ticked shows neither.
    const bool menu = m_menuShown && !selectionMode && CredentialActionMenu::offers(m_item);
    // A one-item shared vault uses its own menu and keeps the ordinary one hidden, so two menus do
    // not stand side by side.
    if (m_sharedMenu) {
        m_sharedMenu->setVisible(menu);
        m_menu->setVisible(false);
    } else {
        m_menu->setVisible(menu);
    }
}

bool CredentialTile::eventFilter(QObject *watched, QEvent *event) {
    // Without a tap handler the events take their normal course, and the header shows no hand
    // cursor either.
    if (watched == m_header && m_onTap) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // A tap needs a left press and a release, both on the header. Returning true keeps the
            // press from going on to the widgets behind it.
            m_pressed = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_pressed) {
            // Cleared wherever the release falls, so pressing, dragging off the header and letting
            // go cancels the tap and leaves nothing behind for the next release.
            m_pressed = false;
            if (m_header->rect().contains(
                    static_cast<QMouseEvent *>(event)->position().toPoint())) {
                // The tap may delete this tile (the list collapses it): run it last.
                const auto onTap = m_onTap;
                // Called through the local copy: if the tile goes away during the call, m_onTap
                // goes with it while the copy lives on. No member may be touched after this line.
                onTap();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace trelvane::app
