#pragma once
// The events that moves and deletions queue, whatever the vault. A copy is the creation event
// that puts an element into another place under a new id (moves across vaults, folder sharing);
// it carries the current values only: a password history stays with the old id.

#include "model/states/element_states.h"
#include "model/trelvane_event.h"

#include <QString>

namespace trelvane {

TrelvaneEvent copyOf(const InternetAccountState &account, QString id, QString parent);
TrelvaneEvent copyOf(const SecureCodeState &code, QString id, QString parent);
TrelvaneEvent copyOf(const ConnectorAccountState &account, QString id, QString parent);
TrelvaneEvent copyOf(const FolderState &folder, QString id, QString parent);

// The move of an element of `kind` (one of the four move kinds) under `parent`, dated now;
// std::logic_error for any other kind.
TrelvaneEvent moveEvent(EventKind kind, QString elId, QString parent);
// The deletion of an element of `kind` (one of the deletion kinds); std::logic_error otherwise.
TrelvaneEvent deletionEvent(EventKind kind, QString elId);

} // namespace trelvane
