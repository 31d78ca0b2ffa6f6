#pragma once
// The creation event that copies an element into another place under a new id (moves across
// vaults, folder sharing). Copies carry the current values only: a password history stays with
// the old id.

#include "model/states/element_states.h"
#include "model/trelvane_event.h"

#include <QString>

namespace trelvane {

TrelvaneEvent copyOf(const InternetAccountState &account, QString id, QString parent);
TrelvaneEvent copyOf(const SecureCodeState &code, QString id, QString parent);
TrelvaneEvent copyOf(const ConnectorAccountState &account, QString id, QString parent);
TrelvaneEvent copyOf(const FolderState &folder, QString id, QString parent);

} // namespace trelvane
