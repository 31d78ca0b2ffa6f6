#pragma once
// What an expanded secure code shows: the code, in clear, with its copy, and the note.

#include "model/record_fields.h"

#include <QString>
#include <QWidget>

namespace trelvane::app {

class SecureCodeTileContent : public QWidget {
    Q_OBJECT
  public:
    SecureCodeTileContent(QString code, OptionalText note, QWidget *parent = nullptr);

    // The code changed while the tile is expanded.
    void setCode(QString code, OptionalText note);

  private:
    QString m_code;
    OptionalText m_note;
};

} // namespace trelvane::app
