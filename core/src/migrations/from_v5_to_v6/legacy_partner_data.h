#pragma once
// The details of a legacy partner (connector) account point by id into the vault's identity
// lists; a current connector account holds the details themselves.

#include "migrations/from_v5_to_v6/legacy_perso_content.h"

namespace trelvane {

// The account's details as {"type", "key", "value"} objects in their order, each reference
// resolved against `content` (the first present entry with that id and a value). `data`: the
// account's legacy details ({"type", "key", "value" = identity id}), or none. A detail that is
// malformed, of an unknown type or unresolved is dropped without report: never fails.
[[nodiscard]] JsonObjectList migrateConnectorAccountData(const std::optional<JsonObjectList> &data,
                                                         const ConnnectorAccountData &content);

} // namespace trelvane
