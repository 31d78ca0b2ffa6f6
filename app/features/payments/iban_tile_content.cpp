/*
 * Builds the expanded view of a bank account as a column of rows, made once from the account
 * passed in. The rows are gathered in m_rows first and laid out from it, so the list and the
 * screen keep the same order.
 */
#include "app/features/payments/iban_tile_content.h"

#include "app/features/payments/credit_card_tile_content.h"
#include "app/features/payments/payment_element.h"

#include <QVBoxLayout>

namespace trelvane::app {

IbanTileContent::IbanTileContent(const Iban &iban, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ibanTileContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString ibanLabel = tr("IBAN");
    // The number is shown in groups of four, but the value to copy is the ungrouped one, without
    // the added blanks.
    m_rows.append(new PaymentTileRow(ibanLabel, iban.prettyIbanNumber(), iban.hiddenIbanNumber(),
                                     iban.ibanNumber(), this, ibanLabel));
    if (!iban.bic().isEmpty()) {
        m_rows.append(new PaymentTileRow(tr("BIC"), iban.bic(), std::nullopt, iban.bic(), this));
    }
    if (!iban.holderName().isEmpty()) {
        m_rows.append(new PaymentTileRow(tr("Account holder name"), iban.holderName(), std::nullopt,
                                         iban.holderName(), this));
    }
    for (PaymentTileRow *row : m_rows) {
        column->addWidget(row);
    }
}

} // namespace trelvane::app
