#pragma once
// The ten password-quality counters that every upload of a professional vault or of one of its
// shared vaults carries, so that the organisation can follow password hygiene without seeing a
// secret.

#include "features/password_strength/account_password_strength.h"
#include "model/vault_content/element_records.h"
#include "model/vault_stats.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>

namespace trelvane {

class CoreContext;

// How many internet accounts of a vault's current state (its shared vaults' included) use each
// password.
using PasswordCounts = QHash<QString, int>;

// Rates every account with a password without and with the reuse penalty (duplicate count: the
// password's uses in `passwordCounts` minus one, 0 when absent); counts distinct passwords
// used more than once over `passwordCounts`. Accounts whose rating fails count as having no
// password; each failure goes to `report` (never the password). Pure otherwise; slow on large
// vaults, so the engine calls it off the event loop through computeVaultStatsInBackground.
[[nodiscard]] VaultStats computeVaultStats(const QList<InternetAccountDTO> &accounts,
                                           qsizetype codeCount,
                                           const PasswordCounts &passwordCounts,
                                           const RatingFailureReport &report = {});

// computeVaultStats on a worker, with copies of its inputs; rating failures are sent to the
// context's error reporter once the worker is done.
[[nodiscard]] QCoro::Task<VaultStats>
computeVaultStatsInBackground(CoreContext &context, QList<InternetAccountDTO> accounts,
                              qsizetype codeCount, PasswordCounts passwordCounts);

} // namespace trelvane
