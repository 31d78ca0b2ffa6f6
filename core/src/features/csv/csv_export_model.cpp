/*
 * Copies the fields an export row or folder needs out of stored records and display states, so
 * that the CSV writer handles both through the same plain structures.
 */
#include "features/csv/csv_export_model.h"

namespace trelvane {

CsvExportItem csvExportItem(const InternetAccountDTO &account) {
    return CsvExportItem::internetAccount(account.name(), account.urls(), account.login(),
                                          account.password(), account.note(), account.parentID());
}

CsvExportItem csvExportItem(const InternetAccountState &account) {
    return CsvExportItem::internetAccount(account.name(), account.urls(), account.login(),
                                          account.password(), account.note(), account.parentID());
}

// The code travels in the item's `secret`, the member that holds the password for an account, and
// so lands in the password column.
CsvExportItem csvExportItem(const SecureCodeDTO &code) {
    return CsvExportItem::secureCode(code.name(), code.code(), code.note(), code.parentID());
}

CsvExportItem csvExportItem(const SecureCodeState &code) {
    return CsvExportItem::secureCode(code.name(), code.code(), code.note(), code.parentID());
}

// The order is kept because, for a repeated id, the path lookup uses the first folder in the list.
QList<CsvExportFolder> csvExportFolders(const QList<FolderState> &folders) {
    QList<CsvExportFolder> out;
    out.reserve(folders.size());
    for (const FolderState &folder : folders) {
        out.append({folder.id(), folder.name(), folder.parentID()});
    }
    return out;
}

} // namespace trelvane
