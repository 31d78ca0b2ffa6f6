/*
 * Shows an expanded secure code as a card with the code and a copy button, followed by a note card
 * when there is a note. The constructor and setCode store the new values before calling showNote,
 * which reads m_note. The code card stays the first item of the column, and showNote treats
 * whatever follows it as belonging to the note.
 */
#include "app/features/secure_code/secure_code_tile_content.h"

#include "app/desktop/clipboard_copy.h"
#include "app/features/items/note_card.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/tile_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

namespace secure_code_tile_parts {

// The spacing above and below the note card.
constexpr int kNoteSpacing = 4;

} // namespace secure_code_tile_parts

SecureCodeTileContent::SecureCodeTileContent(QString code, OptionalText note, QWidget *parent)
    : QWidget(parent), m_code(std::move(code)), m_note(std::move(note)) {
    setObjectName(QStringLiteral("secureCodeTileContent"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // "Code" reads the same in both languages.
    auto *title = tileCardTitle(tr("Code"));
    title->setObjectName(QStringLiteral("secureCodeCardTitle"));
    // Shown in clear, as a door code is read off the screen.
    m_codeText = new TileCardTextSubtitle(m_code);
    m_codeText->setObjectName(QStringLiteral("secureCodeCardCode"));
    m_copy = new ClipboardButton(m_code, tr("Code"), true);
    m_copy->setObjectName(QStringLiteral("secureCodeCopy"));
    // The press handler reads m_code when it runs, so it follows setCode by itself. The copy
    // button is given its own value and needs the explicit setValue there.
    m_card = new TileCard(
        title, m_codeText, [this] { copyCode(); }, {m_copy}, this);
    m_card->setObjectName(QStringLiteral("secureCodeCard"));
    m_card->area()->setAccessibleName(title->text());
    m_column->addWidget(m_card);
    showNote();
}

void SecureCodeTileContent::copyCode() const {
    copyToClipboard(m_code, tr("Code"), true);
}

void SecureCodeTileContent::setCode(QString code, OptionalText note) {
    m_code = std::move(code);
    m_note = std::move(note);
    m_codeText->setFullText(m_code);
    m_copy->setValue(m_code);
    showNote();
}

void SecureCodeTileContent::showNote() {
    const bool present = m_note && !m_note->isEmpty();
    if (!present) {
        if (m_noteCard) {
            // The note card and the spacing around it, everything under the code card.
            while (m_column->count() > 1) {
                // Deleting a layout item leaves its widget alive, so the card is deleted
                // separately below. With a note the column has four items, and the loop removes
                // the last three.
                delete m_column->takeAt(m_column->count() - 1);
            }
            delete m_noteCard;
            m_noteCard = nullptr;
        }
        return;
    }
    if (m_noteCard) {
        // The spacing is already in place, so changing the text is enough.
        m_noteCard->setNote(*m_note);
        return;
    }
    m_noteCard = new NoteCard(*m_note, this);
    m_noteCard->setObjectName(QStringLiteral("secureCodeNoteCard"));
    m_column->addSpacing(secure_code_tile_parts::kNoteSpacing);
    m_column->addWidget(m_noteCard);
    m_column->addSpacing(secure_code_tile_parts::kNoteSpacing);
}

} // namespace trelvane::app
