/*
 * Counts the accounts of one strength and turns a strength into what the screens show for it:
 * colours, an advice text and a tooltip. The functions keep no state, so their answers follow from
 * the arguments and, for the texts, from the interface language. A count from accountCount can
 * serve as the n of strengthBarTooltip, which asks pluralForm for the form and then picks the
 * sentence. The switches over a strength have no default: unknown breaks out of them to the return
 * at the end.
 */
#include "app/features/credentials/strength_display.h"

#include "app/l10n/translations.h"

namespace trelvane::app {

int accountCount(const QList<InternetAccountState> &accounts, Strength strength) {
    int count = 0;
    for (const InternetAccountState &account : accounts) {
        // An empty password has no strength worth showing, whatever the list carries.
        if (!account.password().isEmpty() && account.strength() == strength) {
            ++count;
        }
    }
    return count;
}

QColor StrengthX::color(Strength strength) {
    switch (strength) {
    case Strength::weak:
        // This QColor constructor takes a QRgb and ignores its alpha byte, so changing the leading
        // FF would not make the colour translucent.
        return QColor(0xFFB00020);
    case Strength::medium:
        return QColor(0xFFF6A400);
    case Strength::strong:
        return QColor(0xFF00ABA9);
    case Strength::unknown:
        break;
    }
    return QColor(Qt::gray);
}

QString StrengthX::description(Strength strength) {
    switch (strength) {
    case Strength::weak:
        return tr("The password associated with this account is very weak or used in many other "
                  "accounts in your vault. We advise you to change it as soon as possible.");
    case Strength::medium:
        return tr("The password associated with this account is not very strong or not unique. It "
                  "would be better to change it.");
    case Strength::strong:
        return tr("The password associated with this account is strong and unique. That's "
                  "perfect!");
    case Strength::unknown:
        break;
    }
    return tr("The password strength could not be evaluated. Please contact us.");
}

QColor StrengthX::bgColor(Strength strength) {
    switch (strength) {
    case Strength::weak:
    case Strength::medium:
        // Taken from color() so that a background cannot drift from the colour of its own
        // strength.
        return color(strength);
    case Strength::strong:
    case Strength::unknown:
        break;
    }
    return QColor(Qt::transparent);
}

PluralForm pluralForm(int n, const QString &language) {
    // Tested before any language rule: 0 gives zero in French too, while 1 gives one and 2 gives
    // other in both languages.
    if (n == 0) {
        return PluralForm::zero;
    }
    // English takes the singular for 1 alone, French for 0 and 1; any other language is shown
    // in English.
    const bool singular = language == QLatin1String("fr") ? (n == 0 || n == 1) : n == 1;
    return singular ? PluralForm::one : PluralForm::other;
}

QString strengthBarTooltip(Strength strength, int n) {
    const PluralForm form = pluralForm(n, localeName());
    switch (strength) {
    case Strength::weak:
        switch (form) {
        case PluralForm::zero:
            return StrengthX::tr("No weak password");
        case PluralForm::one:
            return StrengthX::tr("1 weak password");
        case PluralForm::other:
            // The number goes in after the translation, so a single source text serves counts such
            // as 2 and 300.
            return StrengthX::tr("%1 weak passwords").arg(n);
        }
        break;
    case Strength::medium:
        switch (form) {
        case PluralForm::zero:
            return StrengthX::tr("No medium password");
        case PluralForm::one:
            return StrengthX::tr("1 medium password");
        case PluralForm::other:
            return StrengthX::tr("%1 medium passwords").arg(n);
        }
        break;
    case Strength::strong:
        switch (form) {
        case PluralForm::zero:
            return StrengthX::tr("No strong password");
        case PluralForm::one:
            return StrengthX::tr("1 strong password");
        case PluralForm::other:
            return StrengthX::tr("%1 strong passwords").arg(n);
        }
        break;
    case Strength::unknown:
        break;
    }
    // A null string, reached for unknown.
    return {};
}

} // namespace trelvane::app
