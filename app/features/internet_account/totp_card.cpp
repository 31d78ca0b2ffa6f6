#include "app/features/internet_account/totp_card.h"

namespace trelvane::app {

TotpCard::TotpCard(TotpUrlDescriptor totp, QWidget *parent)
    : QWidget(parent), m_totp(std::move(totp)) {}

void TotpCard::setTotp(TotpUrlDescriptor totp) {
    m_totp = std::move(totp);
}

} // namespace trelvane::app
