/*
 * Sizes a text field to its content: fitHeight runs at construction, whenever the layout reports a
 * new document size, and after each resize, since another width wraps the lines differently.
 */
#include "app/widgets/growing_note_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>

#include <algorithm>

namespace trelvane::app {

GrowingNoteEdit::GrowingNoteEdit(std::function<void()> onSave, QWidget *parent)
    : QPlainTextEdit(parent), m_onSave(std::move(onSave)) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void GrowingNoteEdit::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        m_onSave();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingNoteEdit::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingNoteEdit::fitHeight() {
    // The plain-text layout measures its height in lines.
    const int lines =
        std::max(3, static_cast<int>(document()->documentLayout()->documentSize().height()));
    // With a line spacing of 16, a document margin of 4 and a frame of 1, three lines give 48 + 8
    // + 2 + 14 = 72.
    const int height = lines * fontMetrics().lineSpacing() +
                       static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth() + 14;
    // A new fixed height leads back here through resizeEvent; the comparison ends that round once
    // the height is right.
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

} // namespace trelvane::app
