#pragma once
// The scan button beside the fields a code or an address is typed into. No camera is used here:
// it stays a disabled placeholder, the field beside it is the way in.

#include <QToolButton>

namespace trelvane::app {

class QRButton : public QToolButton {
    Q_OBJECT
  public:
    explicit QRButton(QWidget *parent = nullptr);
};

} // namespace trelvane::app
