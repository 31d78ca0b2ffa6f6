#pragma once
// What the credential screens show of password strength: the number of accounts of each
// strength, the colours, the advice texts and the strength bar's tooltips.

#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"

#include <QColor>
#include <QList>
#include <QString>

namespace trelvane::app {

// The accounts with a non-empty password whose strength is `strength`, over the whole vault.
[[nodiscard]] int accountCount(const QList<InternetAccountState> &accounts, Strength strength);

struct StrengthX {
    // Red, orange, teal, grey: the shields, the bar and the advice boxes.
    [[nodiscard]] static QColor color(Strength strength);
    // The advice text of the strength, in the interface language.
    [[nodiscard]] static QString description(Strength strength);
    // Red for weak, orange for medium, transparent otherwise.
    [[nodiscard]] static QColor bgColor(Strength strength);
};

// The tooltip of a strength's share of the bar with n accounts ("No weak password", "1 weak
// password", "3 weak passwords"); unknown has none.
[[nodiscard]] QString strengthBarTooltip(Strength strength, int n);

} // namespace trelvane::app
