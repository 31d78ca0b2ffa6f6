/*
 * Expands the field list into the vault list record's JSON, hash and text operations.
 */
#include "model/raw_vault_list.h"

namespace trelvane {
TRELVANE_RECORD_DEFINITION(RawVaultList, TRELVANE_RAW_VAULT_LIST_FIELDS)
} // namespace trelvane
