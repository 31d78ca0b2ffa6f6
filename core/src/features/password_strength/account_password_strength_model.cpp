/*
 * Rates an account held either as a state or as a DTO: both entry points pass the same five values
 * to one helper, which supplies the host parser and the error report that the rating itself takes
 * as callbacks.
 */
#include "features/password_strength/account_password_strength.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "model/states/element_states.h"
#include "model/vault_content/element_records.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"

#include <QPointer>

namespace trelvane {

namespace {

Strength rate(CoreContext &context, const QString &password, const QStringList &urls,
              const QString &login, const QString &name, std::optional<int> duplicateCount) {
    // Called inside the rating's try block, so an exception from the parser makes the result
    // unknown instead of reaching the caller.
    const HostOfAddress hostOf = [](const QString &address) {
        return parseUnsafeUri(address).host();
    };
    // Capturing the context by reference is enough, because the rating calls this before it
    // returns and keeps no copy. Without a registered reporter the failure goes unreported, and
    // the rating is still unknown.
    const RatingFailureReport report = [&context](std::exception_ptr error) {
        if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
            // Rating is synchronous; the report completes on its own.
            auto pending = reporter->reportException(traceHere(), error);
            Q_UNUSED(pending);
        }
    };
    return _getAccountPasswordStrength(password, urls, login, name, duplicateCount, hostOf, report);
}

} // namespace

Strength getAccountStatePasswordStrength(CoreContext &context, const InternetAccountState &account,
                                         std::optional<int> duplicateCount) {
    return rate(context, account.password(), account.urls(), account.login(), account.name(),
                duplicateCount);
}

Strength getAccountDTOPasswordStrength(CoreContext &context, const InternetAccountDTO &account,
                                       std::optional<int> duplicateCount) {
    return rate(context, account.password(), account.urls(), account.login(), account.name(),
                duplicateCount);
}

} // namespace trelvane
