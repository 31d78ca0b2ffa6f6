/*
 * Turns a password into a strength level in three steps: the estimator's guess count, a level from
 * fixed thresholds, then a possible lowering for passwords shared with other accounts. Very long
 * and empty passwords skip the estimator but not the last step. A failure in the evaluation ends
 * in unknown.
 */
#include "features/password_strength/account_password_strength.h"

#include "estimator/zxcvbn.h"

#include <cmath>
#include <stdexcept>

namespace trelvane {

QString strengthText(Strength strength) {
    switch (strength) {
    case Strength::weak:
        return QStringLiteral("Strength.weak");
    case Strength::medium:
        return QStringLiteral("Strength.medium");
    case Strength::strong:
        return QStringLiteral("Strength.strong");
    case Strength::unknown:
        break;
    }
    return QStringLiteral("Strength.unknown");
}

Strength strengthForGuessesLog10(double guessesLog10) {
    // NaN would fail both comparisons below and pass for weak, and infinity would pass for strong.
    // Throwing lets the rating's handler turn either into unknown.
    if (!std::isfinite(guessesLog10)) {
        throw std::domain_error("the password's guess count is not finite");
    }
    // Rounds halves up before comparing: 7.5 becomes 8 and is medium, 7.4 becomes 7 and is weak,
    // and strong starts at 12.5.
    const double rounded = std::floor(guessesLog10 + 0.5);
    if (rounded >= 13) {
        return Strength::strong;
    }
    if (rounded >= 8) {
        return Strength::medium;
    }
    return Strength::weak;
}

Strength applyDuplicateRule(Strength strength, std::optional<int> duplicateCount) {
    if (!duplicateCount || strength == Strength::unknown) {
        return strength;
    }
    // The order of the tests matters: three or more duplicates give weak whatever the level, while
    // one or two only bring strong down to medium.
    if (*duplicateCount >= 3 || strength == Strength::weak) {
        return Strength::weak;
    }
    if (*duplicateCount >= 1 || strength == Strength::medium) {
        return Strength::medium;
    }
    return Strength::strong;
}

Strength _getAccountPasswordStrength(const QString &password, const QStringList &urls,
                                     const QString &login, const QString &name,
                                     std::optional<int> duplicateCount, const HostOfAddress &hostOf,
                                     const RatingFailureReport &report) {
    // The duplicate rule still applies here, so a 50-character password shared with one other
    // account is medium.
    if (password.isEmpty() || password.size() >= kUnratedPasswordLength) {
        return applyDuplicateRule(Strength::strong, duplicateCount);
    }
    Strength strength;
    try {
        QStringList userInputs;
        for (const QString &url : urls) {
            userInputs.append(hostOf(url));
        }
        userInputs.append(name);
        // "ann@mail" adds "ann", a login without "@" is added whole, and an empty login adds
        // nothing.
        if (!login.isEmpty()) {
            const auto at = login.indexOf(u'@');
            userInputs.append(at < 0 ? login : login.left(at));
        }
        estimator::Zxcvbn zxcvbn;
        const estimator::Result result = zxcvbn.evaluate(password, userInputs);
        strength = strengthForGuessesLog10(result.guesses_log10);
    } catch (...) {
        if (report) {
            try {
                report(std::current_exception());
            } catch (...) {
                // A failing report must not turn a rating into a crash.
            }
        }
        return Strength::unknown;
    }
    return applyDuplicateRule(strength, duplicateCount);
}

} // namespace trelvane
