/*
 * Turns the stored cards and accounts of a vault into read-only display objects and keeps them up
 * to date. PaymentLists connects to the personal or professional controller and passes each
 * published state to take, which rebuilds both lists through the fromState functions and then
 * emits changed. The look-ups by id share findFirst, which throws when nothing matches and reports
 * duplicates through a callback. Display texts are computed from the stored fields at each call,
 * with groupByFour as the common base for card numbers and IBANs.
 */
#include "app/features/payments/payment_element.h"

#include "app/features/payments/credit_card_tile_content.h"
#include "app/features/payments/iban_tile_content.h"
#include "app/shell/detached.h"
#include "app/theme/assets.h"
#include "app/utils/input_formatters.h"
#include "app/utils/text_utils.h"
#include "app/widgets/control_icons.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/text_conversions.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace trelvane::app {

namespace payment_element_parts {

// The reporter takes an exception, so the message is wrapped in one that is not thrown. Without a
// registered reporter the problem is dropped. The message is taken by value so that it lives as
// long as the coroutine.
QCoro::Task<void> reportProblem(CoreContext &core, QString message) {
    if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(
            traceHere(), std::make_exception_ptr(std::runtime_error(message.toStdString())));
    }
}

// Goes through the whole list even after a match, in order to count duplicates. With the ids a, b,
// b and a search for b, the first b is returned and one report is made. An empty list throws.
template <typename T>
std::shared_ptr<const T> findFirst(const QList<std::shared_ptr<const T>> &list, const QString &id,
                                   const QString &missing, const QString &several,
                                   const PaymentProblemReport &report) {
    std::shared_ptr<const T> first;
    int count = 0;
    for (const auto &item : list) {
        if (item->id() == id) {
            if (!first) {
                first = item;
            }
            ++count;
        }
    }
    if (!first) {
        throw std::runtime_error((missing + id).toStdString());
    }
    // The report may be an empty function, and calling that would throw.
    if (count > 1 && report) {
        report(several + id);
    }
    return first;
}

} // namespace payment_element_parts

// Counts characters of any sort, blanks included, so the input should hold no separators. A text
// of 22 characters gets five blanks and becomes 27 long, ending with a group of two.
QString groupByFour(const QString &text) {
    QString grouped;
    grouped.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        grouped += text[i];
        // The second test avoids a blank at the end: 8 characters get one after the fourth and
        // none after the eighth.
        if ((i + 1) % 4 == 0 && i + 1 < text.size()) {
            grouped += QLatin1Char(' ');
        }
    }
    return grouped;
}

QDate expiryMonth(const DateTime &date) {
    const QDateTime value = date.toQDateTime();
    // Read in the date's own zone. Midnight UTC on 1 March, read in a local time behind UTC, would
    // fall in February and show the wrong month.
    const QDate day = date.isUtc() ? value.toUTC().date() : value.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

DateTime expiryDateTime(const QDate &month) {
    if (const std::optional<DateTime> midnight = DateTime::local(month.year(), month.month(), 1)) {
        return *midnight;
    }
    // Midnight skipped by a change of clock: the first moment of that day.
    return DateTime::fromQDateTime(QDate(month.year(), month.month(), 1).startOfDay());
}

// ---- cards

CreditCard::CreditCard(Fields fields) : PaymentElement(fields.id), m_f(std::move(fields)) {}

// The separators go here because groupByFour would count them as characters: a stored "1234-5678"
// becomes "12345678" and is then shown as "1234 5678".
std::shared_ptr<const CreditCard> CreditCard::fromState(const CreditCardDTO &card) {
    return std::make_shared<const CreditCard>(
        Fields{.id = card.id(),
               .cardTitle = card.cardTitle(),
               .cardNumber = removeNonNumericCharacters(card.cardNumber()),
               .nameOnCard = card.nameOnCard(),
               .expiryDate = card.expiryDate(),
               .cvv = card.cvv(),
               .postalCode = card.postalCode()});
}

QIcon CreditCard::icon() const {
    return Assets::icons::creditCard.icon(QColor(Qt::white));
}

QWidget *CreditCard::tileContent(QWidget *parent) const {
    return new CreditCardTileContent(*this, parent);
}

QString CreditCard::formattedCardNumber() const {
    return groupByFour(m_f.cardNumber);
}

// Masks every group but the last, which keeps its own length: 15 digits make groups of 4, 4, 4 and
// 3, so three masks are followed by the last three digits.
QString CreditCard::formattedHiddenCardNumber() const {
    const QString grouped = formattedCardNumber();
    if (grouped.isEmpty()) {
        return grouped;
    }
    const QStringList groups = grouped.split(QLatin1Char(' '));
    return QStringLiteral("**** ").repeated(groups.size() - 1) + groups.last();
}

QString CreditCard::formattedExpiryDate() const {
    return TrelvaneFormatters::formatExpiryDate(expiryMonth(m_f.expiryDate));
}

// A card without a CVV gives no value, which callers can tell from an empty text.
OptionalText CreditCard::hiddenCVV() const {
    if (!m_f.cvv) {
        return std::nullopt;
    }
    return StringX::hideCharacters(*m_f.cvv);
}

QString CreditCard::toString() const {
    return QStringLiteral("CreditCard(id: ") + id() + QStringLiteral(", cardTitle: ") +
           m_f.cardTitle + QStringLiteral(", cardNumber: ") + m_f.cardNumber +
           QStringLiteral(", nameOnCard: ") + m_f.nameOnCard + QStringLiteral(", expiryDate: ") +
           m_f.expiryDate.toString() + QStringLiteral(", cvv: ") +
           m_f.cvv.value_or(QStringLiteral("null")) + QStringLiteral(", postalCode: ") +
           m_f.postalCode + QStringLiteral(")");
}

// ---- bank accounts

Iban::Iban(Fields fields) : PaymentElement(fields.id), m_f(std::move(fields)) {}

// The number is kept as stored. An IBAN contains letters, so the digit filter used for cards would
// damage it.
std::shared_ptr<const Iban> Iban::fromState(const IbanDTO &iban) {
    return std::make_shared<const Iban>(Fields{.id = iban.id(),
                                               .ibanTitle = iban.ibanTitle(),
                                               .ibanNumber = iban.ibanNumber(),
                                               .bic = iban.bic(),
                                               .holderName = iban.holderName()});
}

QIcon Iban::icon() const {
    return digitsIcon(QColor(Qt::white));
}

QWidget *Iban::tileContent(QWidget *parent) const {
    return new IbanTileContent(*this, parent);
}

QString Iban::prettyIbanNumber() const {
    return groupByFour(m_f.ibanNumber);
}

// Masks the grouped text, so the result is as long as what it replaces: 22 characters give 27
// asterisks.
QString Iban::hiddenIbanNumber() const {
    return StringX::hideCharacters(prettyIbanNumber());
}

QString Iban::toString() const {
    return QStringLiteral("Iban(id: ") + id() + QStringLiteral(", ibanTitle: ") + m_f.ibanTitle +
           QStringLiteral(", ibanNumber: ") + m_f.ibanNumber + QStringLiteral(", bic: ") + m_f.bic +
           QStringLiteral(", holderName: ") + m_f.holderName + QStringLiteral(")");
}

QIcon digitsIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QFont font;
        // The size only sets the precision of the outline, since the path is scaled to fit
        // afterwards.
        font.setPixelSize(100);
        font.setBold(true);
        QPainterPath digits;
        digits.addText(0, 0, font, QStringLiteral("123"));
        // Fitted across the square, centred.
        const QRectF box = digits.boundingRect();
        // The longer side takes nine tenths of a square of side 1. A box of 180 by 75 gives 0.005,
        // so the digits become 0.9 by 0.375.
        const qreal scale = 0.9 / std::max(box.width(), box.height());
        // QTransform applies the last call first: the box is centred on the origin, then scaled,
        // then moved to the middle of the square. Another order would put the digits off centre.
        QTransform fit;
        fit.translate(0.5, 0.5);
        fit.scale(scale, scale);
        fit.translate(-box.center().x(), -box.center().y());
        painter.fillPath(fit.map(digits), c);
    });
}

std::shared_ptr<const CreditCard> findCreditCard(const CreditCardList &list, const QString &id,
                                                 const PaymentProblemReport &report) {
    return payment_element_parts::findFirst(list, id, QStringLiteral("No credit card with id "),
                                            QStringLiteral("Several credit cards with same ID "),
                                            report);
}

std::shared_ptr<const Iban> findIban(const IbanList &list, const QString &id,
                                     const PaymentProblemReport &report) {
    return payment_element_parts::findFirst(list, id, QStringLiteral("No iban with id "),
                                            QStringLiteral("Several ibans with same ID "), report);
}

// Both sides are put in lower case before comparing. An empty search is contained in every title,
// so it keeps all the items.
QList<PaymentElementPtr> filterPayments(const CreditCardList &cards, const IbanList &ibans,
                                        const QString &search) {
    const QString wanted = search.toLower();
    QList<PaymentElementPtr> kept;
    const auto keep = [&](const PaymentElementPtr &item) {
        if (item->title().toLower().contains(wanted)) {
            kept.append(item);
        }
    };
    for (const auto &card : cards) {
        keep(card);
    }
    for (const auto &iban : ibans) {
        keep(iban);
    }
    return kept;
}

// ---- lists

PaymentLists::PaymentLists(CoreContext &core, CurrentVault vault, QObject *parent)
    : QObject(parent), m_core(core), m_vault(vault) {
    // Captures the core and not this object, so a report still running does not depend on these
    // lists.
    m_report = [&core](const QString &message) {
        runDetached(core, payment_element_parts::reportProblem(core, message));
    };
    TrelvaneCore &engine = TrelvaneCore::instance(m_core);
    try {
        if (m_vault.isPro) {
            m_pro = engine.redEvora(m_vault.index);
            // The signal brings later publications only, so the current value is taken by hand
            // just below.
            m_connection = connect(m_pro.get(), &RedEvoraOrchestrator::valueChanged, this,
                                   [this](const RedEvoraState &value) { take(value.unlocked()); });
            take(m_pro->value().unlocked());
        } else {
            m_perso = engine.personalVault(m_vault.index);
            m_connection =
                connect(m_perso.get(), &PersoVaultOrchestrator::valueChanged, this,
                        [this](const PersoVaultState &value) { take(value.unlocked()); });
            take(m_perso->value().unlocked());
        }
    } catch (const std::out_of_range &) {
        // No such vault (removed meanwhile): empty lists.
    }
}

// Members are destroyed before the QObject base drops its connections, so the link is cut first.
// Otherwise a publication in between would reach take with the lists already gone.
PaymentLists::~PaymentLists() {
    disconnect(m_connection);
}

// Rebuilds everything from the state; a null one, for a vault that is not unlocked, leaves both
// lists empty. Items handed out earlier stay valid through their shared pointers. It is a template
// because the two vault kinds publish different types with the same accessors.
template <typename Unlocked> void PaymentLists::take(const Unlocked *state) {
    m_cards.clear();
    m_ibans.clear();
    if (state) {
        for (const CreditCardDTO &card : state->creditCards()) {
            m_cards.append(CreditCard::fromState(card));
        }
        for (const IbanDTO &iban : state->ibans()) {
            m_ibans.append(Iban::fromState(iban));
        }
    }
    // Sent once both lists are filled, so a listener does not see new cards beside old accounts.
    // It is also sent when the lists end up empty.
    emit changed();
}

std::shared_ptr<const CreditCard> PaymentLists::creditCard(const QString &id) const {
    return findCreditCard(m_cards, id, m_report);
}

std::shared_ptr<const Iban> PaymentLists::iban(const QString &id) const {
    return findIban(m_ibans, id, m_report);
}

} // namespace trelvane::app
