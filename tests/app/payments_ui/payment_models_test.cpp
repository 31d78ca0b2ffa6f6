// The payment items' rules without screens: the number and IBAN groupings and hidden forms, the
// search, the look-ups, the forms' checks, the expiry-year window, and the fields an edition sends.
#include "app/features/payments/credit_card_form.h"
#include "app/features/payments/iban_form.h"
#include "app/features/payments/payment_element.h"
#include "app/utils/input_formatters.h"
#include "app/utils/validators.h"
#include "tests/app/texts/interface_language.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvane::app::payment_models_test {
namespace {

// Every card gets the id "card-1". The look-up test relies on this to make duplicates, so a test
// that needs distinct cards must not use this helper.
std::shared_ptr<const CreditCard> card(const QString &number, OptionalText cvv = std::nullopt,
                                       const QString &title = QStringLiteral("Visa")) {
    return CreditCard::fromState(CreditCardDTO({.id = QStringLiteral("card-1"),
                                                .cardTitle = title,
                                                .cardNumber = number,
                                                .nameOnCard = QStringLiteral("MR SMITH JOHN"),
                                                .expiryDate = *DateTime::local(2027, 5, 1),
                                                .postalCode = QStringLiteral("75001"),
                                                .cvv = std::move(cvv)}));
}

// The id is fixed here as well. The BIC and the holder's name are empty unless given, which the
// debug text test shows as labels with nothing after them.
std::shared_ptr<const Iban> iban(const QString &number,
                                 const QString &title = QStringLiteral("Bank"),
                                 const QString &bic = QString()) {
    return Iban::fromState(IbanDTO({.id = QStringLiteral("iban-1"),
                                    .ibanTitle = title,
                                    .ibanNumber = number,
                                    .bic = bic,
                                    .holderName = QString()}));
}

TEST(CreditCardModel, KeepsTheDigitsAndGroupsAndHidesThem) {
    // Separators are dropped first, then the digits are grouped in fours from the left. Hiding
    // leaves the last group readable, however short: 13 digits end in a group of one, so only "4"
    // shows. An empty number stays empty in all forms.
    const struct {
        const char *stored;
        const char *digits;
        const char *grouped;
        const char *hidden;
    } cases[] = {
        {"1234 5678 9123 4567", "1234567891234567", "1234 5678 9123 4567", "**** **** **** 4567"},
        {"1234-5678-9123-4", "1234567891234", "1234 5678 9123 4", "**** **** **** 4"},
        {"123456781234", "123456781234", "1234 5678 1234", "**** **** 1234"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        const auto model = card(QString::fromLatin1(c.stored));
        // The model keeps digits only, whether blanks or hyphens were stored.
        EXPECT_EQ(model->cardNumber(), QString::fromLatin1(c.digits)) << c.stored;
        EXPECT_EQ(model->formattedCardNumber(), QString::fromLatin1(c.grouped)) << c.stored;
        EXPECT_EQ(model->formattedHiddenCardNumber(), QString::fromLatin1(c.hidden)) << c.stored;
    }
}

TEST(CreditCardModel, ExpiryCvvAndDebugText) {
    const auto withCvv = card(QStringLiteral("4970 1012 3456 7890"), QStringLiteral("0427"));
    EXPECT_EQ(withCvv->formattedExpiryDate(), QStringLiteral("05/27"));
    EXPECT_EQ(withCvv->hiddenCVV(), OptionalText(QStringLiteral("****")));
    // No CVV stays absent; it does not become an empty or starred text.
    EXPECT_EQ(card(QStringLiteral("1"))->hiddenCVV(), std::nullopt);
    // A date stored in UTC reads its month in UTC.
    const auto utc = CreditCard::fromState(CreditCardDTO({.id = QStringLiteral("c"),
                                                          .cardTitle = QString(),
                                                          .cardNumber = QString(),
                                                          .nameOnCard = QString(),
                                                          .expiryDate = *DateTime::utc(2031, 12, 1),
                                                          .postalCode = QString(),
                                                          .cvv = std::nullopt}));
    // In a zone west of Greenwich, midnight UTC on 1 December is still 30 November. Converting to
    // local time first would give 11/31 there.
    EXPECT_EQ(utc->formattedExpiryDate(), QStringLiteral("12/31"));
    // The number appears as the kept digits, without the typed blanks. The date part is taken from
    // the model, so this check does not fix how a date is written.
    EXPECT_EQ(
        withCvv->toString(),
        QStringLiteral("CreditCard(id: card-1, cardTitle: Visa, cardNumber: 4970101234567890, "
                       "nameOnCard: MR SMITH JOHN, expiryDate: ") +
            withCvv->expiryDate().toString() + QStringLiteral(", cvv: 0427, postalCode: 75001)"));
}

TEST(IbanModel, GroupsEveryCharacterAndHidesTheBlanksToo) {
    const auto model = iban(QStringLiteral("DE89370400440532013000"));
    // 22 characters make five groups of four and one of two, so five blanks are added.
    EXPECT_EQ(model->prettyIbanNumber(), QStringLiteral("DE89 3704 0044 0532 0130 00"));
    // 22 characters and 5 blanks give 27 stars: the hidden form is as long as the grouped one and
    // does not show where the groups end.
    EXPECT_EQ(model->hiddenIbanNumber(), QString(27, QLatin1Char('*')));
    EXPECT_EQ(model->toString(), QStringLiteral("Iban(id: iban-1, ibanTitle: Bank, ibanNumber: "
                                                "DE89370400440532013000, bic: , holderName: )"));
}

TEST(PaymentSearch, CardsFirstThenIbansWhoseTitleHoldsTheSearchInAnyCase) {
    // "Visa" stands in the middle or at the end of the titles, never at the start, so a search on
    // the beginning alone would fail.
    const CreditCardList cards = {
        card(QStringLiteral("1"), std::nullopt, QStringLiteral("Ma carte Visa")),
        card(QStringLiteral("2"), std::nullopt, QStringLiteral("Amex"))};
    const IbanList ibans = {iban(QStringLiteral("FR"), QStringLiteral("A Visa account"))};
    // Collects titles in the order of the result, so each comparison checks the order as well as
    // the choice.
    const auto titles = [&](const QString &search) {
        QStringList found;
        for (const auto &item : filterPayments(cards, ibans, search)) {
            found.append(item->title());
        }
        return found;
    };
    const QStringList visa = {QStringLiteral("Ma carte Visa"), QStringLiteral("A Visa account")};
    EXPECT_EQ(titles(QStringLiteral("visa")), visa);
    EXPECT_EQ(titles(QStringLiteral("VISA")), visa);
    EXPECT_EQ(titles(QStringLiteral("Visa")), visa);
    // An empty search keeps everything: the cards in their own order, then the IBAN.
    EXPECT_EQ(titles(QString()),
              (QStringList{QStringLiteral("Ma carte Visa"), QStringLiteral("Amex"),
                           QStringLiteral("A Visa account")}));
    EXPECT_TRUE(titles(QStringLiteral("mastercard")).isEmpty());
    // The items are the lists' own objects.
    EXPECT_EQ(filterPayments(cards, ibans, QString()).first(), cards.first());
}

TEST(PaymentLookUp, AMissingIdThrowsAndADuplicateIsReportedNotShown) {
    // Both cards have the helper's id "card-1" and differ only in their number.
    const CreditCardList cards = {card(QStringLiteral("1")), card(QStringLiteral("2"))};
    QStringList reported;
    const PaymentProblemReport report = [&](const QString &text) { reported.append(text); };
    // The first match is returned and the duplicate goes to the callback; the caller gets a card,
    // not an exception.
    EXPECT_EQ(findCreditCard(cards, QStringLiteral("card-1"), report), cards.first());
    EXPECT_EQ(reported, QStringList{QStringLiteral("Several credit cards with same ID card-1")});
    try {
        (void)findIban({}, QStringLiteral("x"), report);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error &error) {
        // The text is compared exactly: the message must name the kind of item and the id that was
        // asked for.
        EXPECT_STREQ(error.what(), "No iban with id x");
    }
}

TEST(CreditCardFormRules, RefusesAsTheFieldsSay) {
    const QString required = QStringLiteral("This field is required");
    const QString digits = QStringLiteral("Card number should contain between 12 and 19 digits.");
    const QString format = QStringLiteral("Invalid format");
    // An empty optional means that no error is expected. Digits are counted without blanks: 12 and
    // 19 pass, 11 and 20 do not. The CVV may be left out, but two digits are refused while three,
    // four and five pass. The expiry needs two digits on each side and a month from 01 to 12.
    const struct {
        const char *number;
        const char *expiry;
        const char *cvv;
        std::optional<QString> numberError;
        std::optional<QString> expiryError;
        std::optional<QString> cvvError;
    } cases[] = {
        {"1234 5678 9123 4567", "05/27", "", {}, {}, {}},
        {"1234 5678 9123", "12/30", "1234", {}, {}, {}},
        {"1234 5678 9123 4567 123", "01/00", "12345", {}, {}, {}},
        {"1234 5678 901", "05/27", "123", digits, {}, {}},
        {"1234 5678 9123 4567 1234", "05/27", "123", digits, {}, {}},
        {"", "", "", required, required, {}},
        {"1234 5678 9123", "13/27", "12", {}, format, format},
        {"1234 5678 9123", "5/27", "", {}, format, {}},
        {"1234 5678 9123", "05/2", "", {}, format, {}},
        {"1234 5678 9123", "00/27", "", {}, format, {}},
    };
    for (const auto &c : cases) {
        // The title and the name are filled in, so an error can come only from the three fields
        // that vary.
        const CreditCardFormErrors errors = validateCreditCardForm(
            QStringLiteral("Visa"), QString::fromLatin1(c.number), QStringLiteral("ANN"),
            QString::fromLatin1(c.expiry), QString::fromLatin1(c.cvv));
        EXPECT_EQ(errors.cardNumber, c.numberError) << c.number;
        EXPECT_EQ(errors.expiryDate, c.expiryError) << c.expiry;
        EXPECT_EQ(errors.cvv, c.cvvError) << c.cvv;
    }
    // The number and the expiry are right here, so the form is refused for the two missing texts
    // alone.
    const CreditCardFormErrors empty =
        validateCreditCardForm({}, QStringLiteral("123456789012"), {}, QStringLiteral("01/30"), {});
    EXPECT_EQ(empty.cardTitle, required);
    EXPECT_EQ(empty.nameOnCard, required);
    EXPECT_FALSE(empty.isValid());
}

TEST(CreditCardFormRules, TwoDigitYearsFallInTheHundredYearsEndingTwentyYearsAhead) {
    // The engine's rule for converted cards, written out: this century's year, less a hundred
    // beyond twenty years ahead, plus a hundred at eighty years back or more.
    const auto engineYear = [](int thisYear, int yy) {
        // Starts in the current century: for 2026, "46" gives 2046.
        int year = thisYear - thisYear % 100 + yy;
        // 2046 is exactly twenty years ahead and stays; "47" gives 2047, which is beyond, and
        // becomes 1947.
        if (year > thisYear + 20) {
            year -= 100;
        } else if (year <= thisYear - 80) {
            // Reached only when the current year is late in its century: in 2080, "00" first gives
            // 2000, exactly eighty years back, and becomes 2100.
            year += 100;
        }
        return year;
    };
    // 2079 and 2080 stand on either side of the point where the second correction begins. In 2099
    // it moves "00" to "19" into the next century, while "20" stays 2020.
    for (const int thisYear : {2026, 2079, 2080, 2099}) {
        const QDate today(thisYear, 12, 16);
        for (int yy = 0; yy < 100; ++yy) {
            // The year is padded to two digits, so 5 is sent as "05"; a single digit would be
            // refused. The current day is passed in, so the result does not depend on the clock.
            const auto parsed = TrelvaneFormatters::parseExpiryDate(
                QStringLiteral("07/%1").arg(yy, 2, 10, QLatin1Char('0')), today);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->year(), engineYear(thisYear, yy)) << thisYear << " " << yy;
            // The text names no day; the first of the month is taken.
            EXPECT_EQ(*parsed, QDate(parsed->year(), 7, 1));
        }
    }
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("05/46"), QDate(2026, 12, 16)),
              QDate(2046, 5, 1));
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("05/47"), QDate(2026, 12, 16)),
              QDate(1947, 5, 1));
    // Local midnight of the first day of the month.
    const DateTime stored = expiryDateTime(QDate(2027, 5, 1));
    // The month is read in the zone the date is stored in, so a local date must not be marked as
    // UTC.
    EXPECT_FALSE(stored.isUtc());
    EXPECT_EQ(stored, *DateTime::local(2027, 5, 1));
}

TEST(CreditCardEditionRules, SendsOnlyWhatThePersonChanged) {
    // Builds the stored card. Only the CVV and the expiry vary; the other texts match `same`
    // below.
    const auto stored = [](OptionalText cvv, DateTime expiry) {
        return CreditCard::fromState(
            CreditCardDTO({.id = QStringLiteral("c1"),
                           .cardTitle = QStringLiteral("Visa"),
                           .cardNumber = QStringLiteral("1234 5678 9123 4567"),
                           .nameOnCard = QStringLiteral("ANN"),
                           .expiryDate = expiry,
                           .postalCode = QStringLiteral("75001"),
                           .cvv = std::move(cvv)}));
    };
    const DateTime may27 = *DateTime::local(2027, 5, 1);
    // What the form submits when nothing was touched. The number has no blanks, and a missing CVV
    // arrives as an empty text, which must not count as a change.
    const CreditCardSubmission same{.cardNumber = QStringLiteral("1234567891234567"),
                                    .cardTitle = QStringLiteral("Visa"),
                                    .cvv = QString(),
                                    .expiryDate = QDate(2027, 5, 1),
                                    .nameOnCard = QStringLiteral("ANN"),
                                    .postalCode = QStringLiteral("75001")};
    // An unset field in the edits means untouched. A removed CVV is therefore sent as an empty
    // text, not left unset. The expiry counts as a date, not an instant: 10:00 UTC on 1 May 2027
    // is no change against a submitted 1 May.
    const struct {
        const char *what;
        OptionalText cvv;
        DateTime expiry;
        std::function<void(CreditCardSubmission &)> change;
        std::function<bool(const CreditCardEdits &)> expected;
    } cases[] = {
        {"nothing, no CVV stored", std::nullopt, may27, [](auto &) {},
         [](const auto &e) { return e.isEmpty(); }},
        {"nothing, an empty CVV stored", QString(), may27, [](auto &) {},
         [](const auto &e) { return e.isEmpty(); }},
        {"the number retyped in groups", std::nullopt, may27,
         [](auto &s) { s.cardNumber = QStringLiteral("1234 5678 9123 4567"); },
         [](const auto &e) { return e.isEmpty(); }},
        {"an expiry stored in UTC at another hour", std::nullopt, *DateTime::utc(2027, 5, 1, 10),
         [](auto &) {}, [](const auto &e) { return e.isEmpty(); }},
        {"the postal code alone", std::nullopt, may27,
         [](auto &s) { s.postalCode = QStringLiteral("69002"); },
         [](const auto &e) {
             // The other fields must be unset, not filled with their old values.
             return e.postalCode == QStringLiteral("69002") && !e.cardTitle && !e.cardNumber &&
                    !e.nameOnCard && !e.expiryDate && !e.cvv;
         }},
        {"a new number keeps its blanks", std::nullopt, may27,
         [](auto &s) { s.cardNumber = QStringLiteral("1234 5678 9123 4568"); },
         [](const auto &e) {
             // Blanks are ignored when comparing, but a number that did change is passed on as it
             // was typed.
             return e.cardNumber == QStringLiteral("1234 5678 9123 4568") && !e.postalCode;
         }},
        {"a CVV emptied", QStringLiteral("123"), may27, [](auto &) {},
         [](const auto &e) { return e.cvv == QString() && !e.cardNumber; }},
        {"a CVV added", std::nullopt, may27, [](auto &s) { s.cvv = QStringLiteral("987"); },
         [](const auto &e) { return e.cvv == QStringLiteral("987"); }},
        {"another month", std::nullopt, may27, [](auto &s) { s.expiryDate = QDate(2027, 6, 1); },
         [](const auto &e) { return e.expiryDate == QDate(2027, 6, 1) && !e.cvv; }},
    };
    for (const auto &c : cases) {
        // Each row changes its own copy, so no change reaches the next row.
        CreditCardSubmission submitted = same;
        c.change(submitted);
        EXPECT_TRUE(c.expected(creditCardEdits(*stored(c.cvv, c.expiry), submitted))) << c.what;
    }
}

TEST(IbanFormRules, ChecksTheIbanAndTheBicAndSendsThemWithoutBlanks) {
    // Each refused row breaks one rule. The last digit turned from 0 to 1 fails the check digits,
    // 20 characters are too few for DE, XX is no known country, and small letters are refused, not
    // converted. A BIC passes with 8 or 11 characters once its blanks are removed.
    const struct {
        const char *iban;
        const char *bic;
        std::optional<QString> ibanError;
        std::optional<QString> bicError;
    } cases[] = {
        {"DE89 3704 0044 0532 0130 00", "", {}, {}},
        {"DE89370400440532013000", "COBADEFF", {}, {}},
        {"DE89370400440532013000", "COBA DEFF 370", {}, {}},
        {"DE89370400440532013000", " COBADEFFXXX ", {}, {}},
        {"DE89370400440532013001", "", QStringLiteral("Invalid IBAN (control key)"), {}},
        {"DE89 3704 0044 0532 0130", "", QStringLiteral("Invalid length for country code DE"), {}},
        {"XX89370400440532013000", "", QStringLiteral("Unsupported country code XX"), {}},
        {"de89370400440532013000", "", QStringLiteral("Invalid character(s) in iban"), {}},
        {"DE89370400440532013000", "12345", {}, QStringLiteral("Invalid BIC")},
        {"", "", QStringLiteral("This field is required"), {}},
    };
    for (const auto &c : cases) {
        const IbanFormErrors errors = validateIbanForm(
            QStringLiteral("Bank"), QString::fromUtf8(c.iban), QString::fromUtf8(c.bic));
        // The expected value is the whole optional, so an error on the wrong field fails the row
        // too.
        EXPECT_EQ(errors.ibanNumber, c.ibanError) << c.iban;
        EXPECT_EQ(errors.bic, c.bicError) << c.bic;
    }
    // Whatever is typed, the check answers with a message.
    for (const char *odd : {"DE89 3704 0044 0532 0130 0é", "DE\t89370400440532013000", "FR", "D",
                            "DE89-3704-0044-0532-0130-00", "DE89370400440532013-00",
                            "DE893704004405320130000000000000000"}) {
        // Text too short to hold a country code, letters outside ASCII, tabs, hyphens and excess
        // length must all end in a refusal; an exception would reach the form while the person is
        // typing.
        EXPECT_NO_THROW(EXPECT_FALSE(isIbanValid(QString::fromUtf8(odd)).isValid()) << odd);
    }
    // Only the number and the BIC lose their blanks. The title and the holder keep theirs, even at
    // the ends, and the tab as well.
    const IbanSubmission sent =
        ibanSubmission(QStringLiteral(" My bank "), QStringLiteral("DE89 3704 0044 0532 0130 00"),
                       QStringLiteral("COBA DE FF"), QStringLiteral("ANN\tSMITH "));
    EXPECT_EQ(sent.ibanNumber, QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(sent.bic, QStringLiteral("COBADEFF"));
    EXPECT_EQ(sent.ibanTitle, QStringLiteral(" My bank "));
    EXPECT_EQ(sent.holderName, QStringLiteral("ANN\tSMITH "));
}

TEST(IbanEditionRules, ComparesTheTextsWithoutTheBlanksTheFormRemoves) {
    const auto stored = iban(QStringLiteral("DE89370400440532013000"), QStringLiteral("Bank"),
                             QStringLiteral("COBADEFF"));
    // The title is the same on both sides, so it can never be the reason for an edit. The typed
    // values go through ibanSubmission first, as the comparison expects texts without blanks.
    const auto edits = [&](const char *number, const char *bic, const char *holder) {
        return ibanEdits(*stored,
                         ibanSubmission(QStringLiteral("Bank"), QString::fromLatin1(number),
                                        QString::fromLatin1(bic), QString::fromLatin1(holder)));
    };
    // Grouping alone is no change: both texts equal the stored ones once the blanks are gone.
    EXPECT_TRUE(edits("DE89 3704 0044 0532 0130 00", "COBA DEFF", "").isEmpty());
    const IbanEdits holder = edits("DE89370400440532013000", "COBADEFF", "ANN");
    EXPECT_EQ(holder.holderName, QStringLiteral("ANN"));
    // Tests whether the fields are set at all, so an old value sent again would fail here.
    EXPECT_FALSE(holder.bic || holder.ibanNumber || holder.ibanTitle);
    // An emptied BIC must be sent as an empty text. An unset field would not compare equal and
    // would leave the old BIC in place.
    EXPECT_EQ(edits("DE89370400440532013000", "", "").bic, QString());
}

TEST(PaymentFormRules, FrenchMessagesAndTheIbanMessagesKeptInEnglish) {
    // The language holds for the whole process, so it must be set before the checks run and put
    // back at the end.
    test_support::useFrench();
    const IbanFormErrors iban = validateIbanForm(
        QString(), QStringLiteral("DE89 3704 0044 0532 0130 01"), QStringLiteral("12345"));
    // The IBAN check keeps its English message while the required field and the BIC follow the
    // language.
    EXPECT_EQ(iban.ibanNumber, QStringLiteral("Invalid IBAN (control key)"));
    EXPECT_EQ(iban.ibanTitle, QStringLiteral("Ce champ est requis"));
    EXPECT_EQ(iban.bic, QStringLiteral("BIC invalide"));
    const CreditCardFormErrors card =
        validateCreditCardForm(QStringLiteral("Visa"), QStringLiteral("1234 5678 901"),
                               QStringLiteral("ANN"), QStringLiteral("13/27"), QString());
    // 11 digits, one short of the minimum, so the French text for the length is the one expected.
    EXPECT_EQ(card.cardNumber,
              QStringLiteral("Le numéro de carte doit comporter entre 12 et 19 chiffres."));
    EXPECT_EQ(card.expiryDate, QStringLiteral("Format incorrect"));
    // The checks above are not fatal, so this line is reached even when one fails and later tests
    // get English again. A fatal check added above it would return first.
    test_support::useEnglish();
}

} // namespace
} // namespace trelvane::app::payment_models_test
