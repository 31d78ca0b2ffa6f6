/*
 * A card for an item's note and the flow that shows the note in a dialog. The card keeps its own
 * copy of the text; pressing the tile or its button runs the same closure, which starts the dialog
 * flow detached with the text of that moment. The title label is a free function, so that other
 * cards can use the same look.
 */
#include "app/features/items/note_card.h"

#include "app/dialogs/shared_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/tile_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace trelvane::app {

namespace {

// A sheet with a folded corner and three lines of text.
QIcon openFileIcon(const QColor &color) {
    // Drawn in a unit square, so lengths are fractions of the icon's side: at the 20 pixels used
    // below, the 0.08 pen is 1.6 pixels wide.
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPen pen(c, 0.08);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath sheet;
        sheet.moveTo(0.2, 0.08);
        sheet.lineTo(0.6, 0.08);
        sheet.lineTo(0.82, 0.3);
        sheet.lineTo(0.82, 0.92);
        sheet.lineTo(0.2, 0.92);
        sheet.closeSubpath();
        painter.drawPath(sheet);
        // The fold's two ends meet the ends of the sheet's cut corner, (0.6, 0.08) and (0.82,
        // 0.3), and so close a triangle.
        painter.drawPolyline(QList<QPointF>{{0.6, 0.08}, {0.6, 0.3}, {0.82, 0.3}});
        for (const qreal y : {0.48, 0.62, 0.76}) {
            painter.drawLine(QPointF(0.33, y), QPointF(0.69, y));
        }
    });
}

} // namespace

QLabel *tileCardTitle(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("tileCardTitle"));
    // Without this, QLabel would guess the format and could render text that looks like markup.
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(12);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: #5C7599;"));
    return title;
}

NoteCard::NoteCard(QString note, QWidget *parent) : QWidget(parent), m_note(std::move(note)) {
    setObjectName(QStringLiteral("noteCard"));
    const QString title = tr("Note");
    m_see = new QPushButton;
    m_see->setObjectName(QStringLiteral("noteCard.see"));
    m_see->setAutoDefault(false);
    m_see->setCursor(Qt::PointingHandCursor);
    m_see->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    m_see->setIcon(openFileIcon(colors::primary));
    m_see->setIconSize(QSize(20, 20));
    m_see->setFixedSize(40, 40);
    m_see->setToolTip(tr("See the note"));
    m_see->setAccessibleName(tr("See the note"));
    // The flow reads the note when it starts: a later change shows the next time.
    auto open = [this] { runDetached(globalAppRef().core(), showNoteDialog(this, m_note)); };
    connect(m_see, &QPushButton::clicked, this, open);
    m_card = new TileCard(tileCardTitle(title), nullptr, open, {m_see}, this);
    m_card->area()->setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
}

// Nothing needs repainting, because the card does not show the text itself. A dialog already open
// keeps the note it was given.
void NoteCard::setNote(QString note) {
    m_note = std::move(note);
}

// The note is held by value, so it does not depend on the card while the dialog is open. Texts go
// through NoteCard::tr because a free function has no translation context of its own.
QCoro::Task<void> showNoteDialog(QWidget *owner, QString note) {
    auto *dialog = new SharedDialog(NoteCard::tr("Note"));
    dialog->setObjectName(QStringLiteral("noteDialog"));
    QLabel *text = dialog->addParagraph(note);
    text->setObjectName(QStringLiteral("noteDialogText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dialog->addButton(NoteCard::tr("Close"), true, QStringLiteral("noteDialogClose"));
    co_await globalAppRef().layers().open(dialog, owner);
}

} // namespace trelvane::app
