#include "app/features/internet_account/internet_account_tile_content.h"

namespace trelvane::app {

InternetAccountTileContent::InternetAccountTileContent(AppContext &app,
                                                       InternetAccountState account,
                                                       QWidget *parent)
    : QWidget(parent), m_app(app), m_account(std::move(account)) {}

void InternetAccountTileContent::setAccount(InternetAccountState account) {
    m_account = std::move(account);
}

} // namespace trelvane::app
