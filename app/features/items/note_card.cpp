#include "app/features/items/note_card.h"

namespace trelvane::app {

NoteCard::NoteCard(QString note, QWidget *parent) : QWidget(parent), m_note(std::move(note)) {}

void NoteCard::setNote(QString note) {
    m_note = std::move(note);
}

} // namespace trelvane::app
