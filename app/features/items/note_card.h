#pragma once
// The note of an expanded item: a card that opens the note in a dialog; and the title of the
// cards of expanded items.

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace trelvane::app {

class TileCard;

// The title line of a card of an expanded item.
[[nodiscard]] QLabel *tileCardTitle(const QString &text, QWidget *parent = nullptr);

class NoteCard : public QWidget {
    Q_OBJECT
  public:
    explicit NoteCard(QString note, QWidget *parent = nullptr);

    void setNote(QString note);
    const QString &note() const { return m_note; }

    TileCard *card() const { return m_card; }
    QPushButton *seeButton() const { return m_see; }

  private:
    QString m_note;
    TileCard *m_card;
    QPushButton *m_see;
};

// The note in a dialog layer: "Note", the note as selectable text (scrolling when long) and
// CLOSE. Ends when the dialog closes, also when `owner` goes away.
QCoro::Task<void> showNoteDialog(QWidget *owner, QString note);

} // namespace trelvane::app
