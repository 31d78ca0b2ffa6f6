#include "app/features/internet_account/website_suggestions.h"

namespace trelvane::app {

WebsiteSuggestions::WebsiteSuggestions(AppContext &app, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(app);
    hide();
}

void WebsiteSuggestions::setTitleText(const QString &title) {
    Q_UNUSED(title);
}

LoginSuggestions::LoginSuggestions(AppContext &app, QWidget *parent) : QWidget(parent) {
    Q_UNUSED(app);
    hide();
}

void LoginSuggestions::setText(const QString &text) {
    Q_UNUSED(text);
}

} // namespace trelvane::app
