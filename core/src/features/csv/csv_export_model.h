#pragma once
// The export's rows and folders taken from the vault's records and display states: the personal
// engine exports its states, the professional engine its stored records.

#include "features/csv/csv_export.h"
#include "model/states/element_states.h"
#include "model/vault_content/element_records.h"

namespace trelvane {

[[nodiscard]] CsvExportItem csvExportItem(const InternetAccountDTO &account);
[[nodiscard]] CsvExportItem csvExportItem(const InternetAccountState &account);
[[nodiscard]] CsvExportItem csvExportItem(const SecureCodeDTO &code);
[[nodiscard]] CsvExportItem csvExportItem(const SecureCodeState &code);
[[nodiscard]] QList<CsvExportFolder> csvExportFolders(const QList<FolderState> &folders);

// Accounts and codes in the given order; every other element gives no row.
[[nodiscard]] inline QString encodeCSV(const QList<CsvExportItem> &items,
                                       const QList<FolderState> &folders) {
    return encodeCSV(items, csvExportFolders(folders));
}

} // namespace trelvane
