#pragma once
// The note of an expanded item: a card that opens the note in a dialog.

#include <QString>
#include <QWidget>

namespace trelvane::app {

class NoteCard : public QWidget {
    Q_OBJECT
  public:
    explicit NoteCard(QString note, QWidget *parent = nullptr);

    void setNote(QString note);
    const QString &note() const { return m_note; }

  private:
    QString m_note;
};

} // namespace trelvane::app
