#pragma once
// The four-level rating of a stored internet account's password.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace trelvane {

// Positions 0 to 3, in this order; the model declares it ahead as `enum class Strength : int`.
enum class Strength : int { weak, medium, strong, unknown };

// "Strength." followed by the value's name, for instance "Strength.weak".
QString strengthText(Strength strength);

// Passwords this long or longer are rated strong without being evaluated.
inline constexpr qsizetype kUnratedPasswordLength = 50;

// The host of an account address as the lenient address parser reads it ("" when none).
using HostOfAddress = std::function<QString(const QString &address)>;
// Receives a failed evaluation (never the password itself).
using RatingFailureReport = std::function<void(std::exception_ptr error)>;

// The rating itself: user inputs are the addresses' hosts, the name and the login up to its
// first "@"; `duplicateCount` is the number of other accounts with the same password. A failed
// evaluation is reported once and rated unknown. Never throws.
Strength _getAccountPasswordStrength(const QString &password, const QStringList &urls,
                                     const QString &login, const QString &name,
                                     std::optional<int> duplicateCount, const HostOfAddress &hostOf,
                                     const RatingFailureReport &report);

// Level from a rounded guesses_log10, before the duplicate rule.
Strength strengthForGuessesLog10(double guessesLog10);
// The duplicate rule; unknown stays unknown.
Strength applyDuplicateRule(Strength strength, std::optional<int> duplicateCount);

} // namespace trelvane

namespace trelvane {

class CoreContext;
class InternetAccountDTO;
class InternetAccountState;

// The rating of a stored account, hosts read with the lenient address parser and failures sent
// to the context's error reporter.
Strength getAccountStatePasswordStrength(CoreContext &context, const InternetAccountState &account,
                                         std::optional<int> duplicateCount = std::nullopt);
Strength getAccountDTOPasswordStrength(CoreContext &context, const InternetAccountDTO &account,
                                       std::optional<int> duplicateCount = std::nullopt);

} // namespace trelvane
