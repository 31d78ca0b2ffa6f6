#pragma once
// The page of a screen that this version does not have yet: its title, one sentence and the way
// back. Every such screen is reached through notAvailableYet, so that each is replaced in one
// place when it is built.

#include "app/shell/navigator.h"

namespace trelvane::app {

class NotAvailablePage : public Screen {
    Q_OBJECT
  public:
    explicit NotAvailablePage(const QString &title, QWidget *parent = nullptr);
};

// `title`: the screen's own title, already translated.
Screen *notAvailableYet(const QString &title);

} // namespace trelvane::app
