#pragma once
// The suggestion chips of the account form: known web sites whose name holds the typed title
// (creation only), and the e-mail addresses already used in the vault that hold the typed login.

#include "features/suggestion_uri_list/website_config.h"

#include <QString>
#include <QWidget>

namespace trelvane::app {

class AppContext;

// One row of chips, as wide as the screen, scrolling sideways; no room at all without a chip.
class WebsiteSuggestions : public QWidget {
    Q_OBJECT
  public:
    // The current vault's sites: the built-in list for a personal vault, the organisation's for a
    // professional one.
    explicit WebsiteSuggestions(AppContext &app, QWidget *parent = nullptr);

    // The title as typed.
    void setTitleText(const QString &title);

  signals:
    void chosen(const trelvane::WebsiteConfig &site);
};

class LoginSuggestions : public QWidget {
    Q_OBJECT
  public:
    // The candidates are read once, from the current vault's accounts.
    explicit LoginSuggestions(AppContext &app, QWidget *parent = nullptr);

    // The text of the field served.
    void setText(const QString &text);

  signals:
    void chosen(const QString &login);
};

} // namespace trelvane::app
