#pragma once
// The payment items of the current vault as the payment tab shows them: credit cards and bank
// accounts (IBANs), their display texts, the lists that follow the current vault's controller,
// the look-ups by id and the tab's search.
//
// Card numbers, CVVs and IBANs are secrets: `toString` is a debugging text that holds them and
// must never be written to a log or a report.

#include "app/shell/app_context.h"
#include "model/record_fields.h"
#include "model/vault_content/element_records.h"
#include "utils/date_time.h"

#include <QDate>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace trelvane {
class PersoVaultOrchestrator;
class PersoVaultState;
class RedEvoraOrchestrator;
class RedEvoraState;
} // namespace trelvane

namespace trelvane::app {

// What both kinds of payment item give the tab. Items are new objects at every computation of
// the lists: two items are the same item only when they are the same object.
class PaymentElement {
  public:
    enum class Kind { creditCard, iban };

    virtual ~PaymentElement() = default;
    PaymentElement(const PaymentElement &) = delete;
    PaymentElement &operator=(const PaymentElement &) = delete;

    const QString &id() const { return m_id; }
    virtual Kind kind() const = 0;
    // The card's or account's title, shown in its header and searched.
    virtual const QString &title() const = 0;
    // The kind's icon, in white, for the header.
    virtual QIcon icon() const = 0;
    // What the tile shows when expanded.
    virtual QWidget *tileContent(QWidget *parent) const = 0;

  protected:
    explicit PaymentElement(QString id) : m_id(std::move(id)) {}

  private:
    QString m_id;
};
using PaymentElementPtr = std::shared_ptr<const PaymentElement>;

// The digits in groups of four separated by one blank, none at the end.
[[nodiscard]] QString groupByFour(const QString &text);
// The calendar year and month of an expiry date, as the date itself reads them (a UTC date in
// UTC, a local one in local time).
[[nodiscard]] QDate expiryMonth(const DateTime &date);
// Local midnight of the first day of the month of `month`.
[[nodiscard]] DateTime expiryDateTime(const QDate &month);

class CreditCard final : public PaymentElement {
  public:
    struct Fields {
        QString id;
        QString cardTitle;
        QString cardNumber;
        QString nameOnCard;
        DateTime expiryDate;
        OptionalText cvv;
        QString postalCode;
    };
    explicit CreditCard(Fields fields);
    // The stored card; its number keeps only its digits.
    [[nodiscard]] static std::shared_ptr<const CreditCard> fromState(const CreditCardDTO &card);

    Kind kind() const override { return Kind::creditCard; }
    const QString &title() const override { return m_f.cardTitle; }
    QIcon icon() const override;
    QWidget *tileContent(QWidget *parent) const override;

    const QString &cardTitle() const { return m_f.cardTitle; }
    const QString &cardNumber() const { return m_f.cardNumber; }
    const QString &nameOnCard() const { return m_f.nameOnCard; }
    const DateTime &expiryDate() const { return m_f.expiryDate; }
    const OptionalText &cvv() const { return m_f.cvv; }
    const QString &postalCode() const { return m_f.postalCode; }

    // "1234 5678 9123 4567"
    QString formattedCardNumber() const;
    // "**** **** **** 4567"
    QString formattedHiddenCardNumber() const;
    // "MM/yy"
    QString formattedExpiryDate() const;
    // One "*" per character; none without a CVV.
    OptionalText hiddenCVV() const;
    // Debugging only: holds the number and the CVV.
    QString toString() const;

  private:
    Fields m_f;
};

class Iban final : public PaymentElement {
  public:
    struct Fields {
        QString id;
        QString ibanTitle;
        QString ibanNumber;
        QString bic;
        QString holderName;
    };
    explicit Iban(Fields fields);
    [[nodiscard]] static std::shared_ptr<const Iban> fromState(const IbanDTO &iban);

    Kind kind() const override { return Kind::iban; }
    const QString &title() const override { return m_f.ibanTitle; }
    QIcon icon() const override;
    QWidget *tileContent(QWidget *parent) const override;

    const QString &ibanTitle() const { return m_f.ibanTitle; }
    const QString &ibanNumber() const { return m_f.ibanNumber; }
    const QString &bic() const { return m_f.bic; }
    const QString &holderName() const { return m_f.holderName; }

    // Every character in groups of four.
    QString prettyIbanNumber() const;
    // One "*" per character of the grouped number, blanks included.
    QString hiddenIbanNumber() const;
    // Debugging only: holds the account number.
    QString toString() const;

  private:
    Fields m_f;
};

// The white icon of bank accounts: the digits 1, 2, 3.
[[nodiscard]] QIcon digitsIcon(const QColor &color);

using CreditCardList = QList<std::shared_ptr<const CreditCard>>;
using IbanList = QList<std::shared_ptr<const Iban>>;

// Receives a problem nobody is shown (duplicate ids).
using PaymentProblemReport = std::function<void(const QString &message)>;

// The first card (or account) with that id; throws std::runtime_error naming the id when there is
// none. Several with the id are reported (never shown).
[[nodiscard]] std::shared_ptr<const CreditCard>
findCreditCard(const CreditCardList &list, const QString &id, const PaymentProblemReport &report);
[[nodiscard]] std::shared_ptr<const Iban> findIban(const IbanList &list, const QString &id,
                                                   const PaymentProblemReport &report);

// Cards first, then accounts, each in vault order, whose title contains the search in any case.
[[nodiscard]] QList<PaymentElementPtr> filterPayments(const CreditCardList &cards,
                                                      const IbanList &ibans, const QString &search);

// The cards and accounts of one vault, computed again at every publication of its controller; a
// vault that is not unlocked (or gone) gives empty lists.
class PaymentLists : public QObject {
    Q_OBJECT
  public:
    PaymentLists(CoreContext &core, CurrentVault vault, QObject *parent = nullptr);
    ~PaymentLists() override;

    const CurrentVault &currentVault() const { return m_vault; }
    const CreditCardList &creditCards() const { return m_cards; }
    const IbanList &ibans() const { return m_ibans; }

    std::shared_ptr<const CreditCard> creditCard(const QString &id) const;
    std::shared_ptr<const Iban> iban(const QString &id) const;
    // Where duplicate ids go; the error reporter by default.
    void setProblemReport(PaymentProblemReport report) { m_report = std::move(report); }

  signals:
    void changed();

  private:
    template <typename Unlocked> void take(const Unlocked *state);

    CoreContext &m_core;
    CurrentVault m_vault;
    std::shared_ptr<PersoVaultOrchestrator> m_perso;
    std::shared_ptr<RedEvoraOrchestrator> m_pro;
    QMetaObject::Connection m_connection;
    PaymentProblemReport m_report;
    CreditCardList m_cards;
    IbanList m_ibans;
};

} // namespace trelvane::app
