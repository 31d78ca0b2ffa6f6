#pragma once
// What an expanded secure code shows: the code, in clear, with its copy, and the note.

#include "model/record_fields.h"

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace trelvane::app {

class ClipboardButton;
class NoteCard;
class TileCard;
class TileCardTextSubtitle;

class SecureCodeTileContent : public QWidget {
    Q_OBJECT
  public:
    SecureCodeTileContent(QString code, OptionalText note, QWidget *parent = nullptr);

    // The code changed while the tile is expanded.
    void setCode(QString code, OptionalText note);

    const QString &code() const { return m_code; }
    TileCard *codeCard() const { return m_card; }
    TileCardTextSubtitle *codeText() const { return m_codeText; }
    ClipboardButton *copyButton() const { return m_copy; }
    // Null while the code has no note (or an empty one).
    NoteCard *noteCard() const { return m_noteCard; }

  private:
    void copyCode() const;
    void showNote();

    QString m_code;
    OptionalText m_note;
    QVBoxLayout *m_column = nullptr;
    TileCard *m_card = nullptr;
    TileCardTextSubtitle *m_codeText = nullptr;
    ClipboardButton *m_copy = nullptr;
    NoteCard *m_noteCard = nullptr;
};

} // namespace trelvane::app
