#pragma once
// Repair of record lists in which two items share an id (content written by older versions):
// a later item equal to the first kept item of its id is dropped, any other one is kept under a
// fresh id.

#include "model/vault_content/element_records.h"

#include <QList>
#include <QString>

#include <functional>

namespace trelvane {

// Accounts compare by name, login, password, note and urls as a multiset (order aside); parent
// and TOTP are not compared. `nextId` is called once per item kept under a new id.
QList<InternetAccountDTO> fixSameIdInInternetAccountList(const QList<InternetAccountDTO> &list,
                                                         const std::function<QString()> &nextId);
// Codes compare by name, code and note.
QList<SecureCodeDTO> fixSameIdInSecureCodeList(const QList<SecureCodeDTO> &list,
                                               const std::function<QString()> &nextId);

} // namespace trelvane
