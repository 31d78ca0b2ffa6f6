#pragma once
// What an expanded bank account shows: the IBAN (hidden at first, with its show/hide button),
// then the BIC and the holder's name when given; every row copies its value, protected.

#include <QList>
#include <QWidget>

namespace trelvane::app {

class Iban;
class PaymentTileRow;

class IbanTileContent : public QWidget {
    Q_OBJECT
  public:
    explicit IbanTileContent(const Iban &iban, QWidget *parent = nullptr);

    // In order: IBAN, BIC when not empty, holder's name when not empty.
    const QList<PaymentTileRow *> &rows() const { return m_rows; }

  private:
    QList<PaymentTileRow *> m_rows;
};

} // namespace trelvane::app
