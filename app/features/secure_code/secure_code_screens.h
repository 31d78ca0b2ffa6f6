#pragma once
// Secure codes (padlock, door code, Wi-Fi key): the creation and edition screens over one form.

#include "app/widgets/app_bar_screen.h"

#include <QString>

namespace trelvane::app {

// "New Code".
class SecureCodeCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit SecureCodeCreationScreen(AppContext &app, QWidget *parent = nullptr);
};

// "Code edition" of the code with that element id.
class SecureCodeEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    SecureCodeEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }

  private:
    QString m_elementId;
};

} // namespace trelvane::app
