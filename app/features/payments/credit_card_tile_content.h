#pragma once
// What an expanded card shows: its number, expiry date and CVV (when it has one), each hidden at
// first, each with its own show/hide button and a protected copy.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace trelvane::app {

class BoolNotifier;
class ClipboardButton;
class CreditCard;
class ObscureTextButton;
class TileCard;
class TileCardTextSubtitle;

// One row of a payment tile: a title, a bold one-line value, an optional show/hide toggle and a
// copy button; a tap on the row copies too. Copies are protected: the values are secrets.
class PaymentTileRow : public QWidget {
    Q_OBJECT
  public:
    // Without `hiddenText` the row has no toggle and always shows `shownText`. The toggle is
    // named after `toggleLabel`, by default the title in lower case.
    PaymentTileRow(const QString &title, QString shownText, std::optional<QString> hiddenText,
                   QString copied, QWidget *parent = nullptr,
                   std::optional<QString> toggleLabel = std::nullopt);

    const QString &title() const { return m_title; }
    bool isHidden() const;
    QString shownValue() const;
    TileCard *card() const { return m_card; }
    TileCardTextSubtitle *valueText() const { return m_value; }
    ObscureTextButton *obscureButton() const { return m_obscure; }
    ClipboardButton *copyButton() const { return m_copy; }

  private:
    void refresh();

    QString m_title;
    QString m_shown;
    std::optional<QString> m_hiddenText;
    QString m_copied;
    BoolNotifier *m_hidden = nullptr;
    TileCard *m_card = nullptr;
    TileCardTextSubtitle *m_value = nullptr;
    ObscureTextButton *m_obscure = nullptr;
    ClipboardButton *m_copy = nullptr;
};

class CreditCardTileContent : public QWidget {
    Q_OBJECT
  public:
    explicit CreditCardTileContent(const CreditCard &card, QWidget *parent = nullptr);

    // In order: number, expiry date, CVV when the card has a CVV that is not empty.
    const QList<PaymentTileRow *> &rows() const { return m_rows; }

  private:
    QList<PaymentTileRow *> m_rows;
};

} // namespace trelvane::app
