/*
 * Builds the rows of an expanded card, each able to switch between a real text and a mask. In a
 * row, one BoolNotifier holds the hidden state: it is handed to the toggle button, and its change
 * signal makes refresh() rewrite the value on screen. The text to copy is kept apart from both, so
 * copying does not depend on what is shown.
 */
#include "app/features/payments/credit_card_tile_content.h"

#include "app/desktop/clipboard_copy.h"
#include "app/features/items/note_card.h"
#include "app/features/payments/payment_element.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"

#include <QLocale>
#include <QVBoxLayout>

namespace trelvane::app {

namespace payment_tile_parts {
constexpr int kObscureIconSize = 20;
} // namespace payment_tile_parts

// The presence of hiddenText decides whether the notifier and the toggle exist. Without it both
// stay null and the row shows its text permanently.
PaymentTileRow::PaymentTileRow(const QString &title, QString shownText,
                               std::optional<QString> hiddenText, QString copied, QWidget *parent,
                               std::optional<QString> toggleLabel)
    : QWidget(parent), m_title(title), m_shown(std::move(shownText)),
      m_hiddenText(std::move(hiddenText)), m_copied(std::move(copied)) {
    setObjectName(QStringLiteral("paymentTileRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> trailing;
    if (m_hiddenText) {
        // Starts at true, so the first refresh() already shows the mask.
        m_hidden = new BoolNotifier(true, this);
        m_obscure = new ObscureTextButton(m_hidden, payment_tile_parts::kObscureIconSize,
                                          toggleLabel.value_or(QLocale().toLower(m_title)));
        // The default name follows the user's locale: "Card number" becomes "card number".
        trailing.append(m_obscure);
        connect(m_hidden, &BoolNotifier::changed, this, [this] { refresh(); });
    }
    m_copy = new ClipboardButton(m_copied, m_title, true);
    trailing.append(m_copy);
    m_value = new TileCardTextSubtitle(QString());
    m_value->setObjectName(QStringLiteral("paymentTileRow.value"));
    auto *titleLabel = tileCardTitle(m_title);
    // A tap copies m_copied, not the displayed text, so a masked row still gives the full value.
    m_card = new TileCard(
        titleLabel, m_value, [this] { copyToClipboard(m_copied, m_title, true); }, trailing, this);
    m_card->area()->setAccessibleName(m_title);
    column->addWidget(m_card);
    // Comes last because it writes to m_value, which was created empty above.
    refresh();
}

bool PaymentTileRow::isHidden() const {
    return m_hidden && m_hidden->value();
}

// The dereference relies on isHidden() being true only when m_hidden exists, which requires
// m_hiddenText to be set.
QString PaymentTileRow::shownValue() const {
    return isHidden() ? *m_hiddenText : m_shown;
}

void PaymentTileRow::refresh() {
    m_value->setFullText(shownValue());
    // A hidden value is not read out either.
    m_value->setAccessibleName(shownValue());
}

// The card is read only here and the rows keep their own texts, so a changed card needs a new
// widget.
CreditCardTileContent::CreditCardTileContent(const CreditCard &card, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("creditCardTileContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shows the formatted number but copies the one from cardNumber().
    m_rows.append(new PaymentTileRow(tr("Card number"), card.formattedCardNumber(),
                                     card.formattedHiddenCardNumber(), card.cardNumber(), this));
    m_rows.append(new PaymentTileRow(tr("Expiry date (MM/YY)"), card.formattedExpiryDate(),
                                     QStringLiteral("**/**"), card.formattedExpiryDate(), this));
    // An absent CVV and an empty one are treated alike: the content then has two rows instead of
    // three.
    if (card.cvv() && !card.cvv()->isEmpty()) {
        m_rows.append(
            new PaymentTileRow(tr("CVV"), *card.cvv(), card.hiddenCVV(), *card.cvv(), this));
    }
    for (PaymentTileRow *row : m_rows) {
        column->addWidget(row);
    }
}

} // namespace trelvane::app
