#pragma once
// What the credential screens show of password strength: the number of accounts of each
// strength, the colours, the advice texts and the strength bar's tooltips.

#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"

#include <QColor>
#include <QCoreApplication>
#include <QList>
#include <QString>

namespace trelvane::app {

// The accounts with a non-empty password whose strength is `strength`, over the whole vault.
[[nodiscard]] int accountCount(const QList<InternetAccountState> &accounts, Strength strength);

struct StrengthX {
    Q_DECLARE_TR_FUNCTIONS(StrengthX)

  public:
    // Red, orange, teal, grey: the shields, the bar and the advice boxes.
    [[nodiscard]] static QColor color(Strength strength);
    // The advice text of the strength, in the interface language.
    [[nodiscard]] static QString description(Strength strength);
    // Red for weak, orange for medium, transparent otherwise.
    [[nodiscard]] static QColor bgColor(Strength strength);
};

// The grammatical number a count takes in a language. The zero form wins over the language's
// own rules for 0 (French would otherwise put 0 with 1).
enum class PluralForm { zero, one, other };
[[nodiscard]] PluralForm pluralForm(int n, const QString &language);

// The tooltip of a strength's share of the bar with n accounts ("No weak password", "1 weak
// password", "3 weak passwords"), in the interface language; unknown has none.
[[nodiscard]] QString strengthBarTooltip(Strength strength, int n);

} // namespace trelvane::app
