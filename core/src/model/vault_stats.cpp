/*
 * Expands the record's definition macro over the counters' field list.
 */
#include "model/vault_stats.h"

namespace trelvane {
TRELVANE_RECORD_DEFINITION(VaultStats, TRELVANE_VAULT_STATS_FIELDS)
} // namespace trelvane
