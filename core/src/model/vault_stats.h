/*
 * Declares a record of ten 64-bit counters from one field list. The same list feeds the
 * declaration macro here and the definition macro in the source file, so a counter is added or
 * renamed in one place. toMap() only forwards to toJson(), which the record macros supply.
 */
#pragma once
// The counters that a professional vault upload carries as "vaultStats".

#include "model/record_fields.h"

namespace trelvane {

// Order matters here: toMap() promises the counters in declaration order, so moving an entry
// changes the order of the JSON.
#define TRELVANE_VAULT_STATS_FIELDS(F)                                                             \
    F(std::int64_t, nbAccounts, Shown)                                                             \
    F(std::int64_t, nbCodes, Shown)                                                                \
    F(std::int64_t, nbAccountsStrong, Shown)                                                       \
    F(std::int64_t, nbAccountsMedium, Shown)                                                       \
    F(std::int64_t, nbAccountsWeak, Shown)                                                         \
    F(std::int64_t, nbAccountsWithDuplicatedPassword, Shown)                                       \
    F(std::int64_t, nbAccountsWithNoPassword, Shown)                                               \
    F(std::int64_t, nbAccountsRed, Shown)                                                          \
    F(std::int64_t, nbAccountsOrange, Shown)                                                       \
    F(std::int64_t, nbAccountsGreen, Shown)

class VaultStats {
    TRELVANE_RECORD_DECLARATION(VaultStats, TRELVANE_VAULT_STATS_FIELDS)
  public:
    // The ten counters as a JSON object, in declaration order.
    Json toMap() const { return toJson(); }
};

} // namespace trelvane
