#pragma once
// How imported entries become vault events, the same for personal and professional vaults:
// the folders of their paths, each found again by name or created once, then one item per
// entry.

#include "features/csv/csv_parse_result.h"
#include "model/states/element_states.h"
#include "model/trelvane_event.h"

#include <QList>
#include <QString>

#include <functional>

namespace trelvane {

// Queues, without waiting, a "createFolder" for every folder of the entries' paths that
// `folders` lacks, then one "createInternetAccount" or "createSecureCode" per entry, in entry
// order. A path level reuses the last folder of `folders` with its name under the same parent;
// folders inside shared vaults are never reused, so everything lands in the vault itself.
// `nextElementID` gives each new element's id; `queuedItems` counts the items as `queue` takes
// them, so that a failure midway (raised) leaves a count of what was queued so far.
void queueImportEvents(const QList<CSVParseResult> &entries, const QList<FolderState> &folders,
                       const std::function<QString()> &nextElementID,
                       const std::function<void(TrelvaneEvent)> &queue, int &queuedItems);

} // namespace trelvane
