/*
 * Goes through a record list once, in order, and settles each repeated id by comparing the item
 * with the first one kept under that id. One template serves both record types, and the
 * isDuplicate overload for the type decides what counts as equal.
 */
#include "model/vault_content/duplicate_id_repair.h"

#include <QHash>

#include <algorithm>

namespace trelvane {
namespace {

// Takes copies, so sorting leaves the records' own order alone. Repeats count: a, a, b differs
// from a, b, b.
bool sameUrls(QStringList a, QStringList b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool isDuplicate(const InternetAccountDTO &a, const InternetAccountDTO &b) {
    return a.name() == b.name() && a.login() == b.login() && a.password() == b.password() &&
           a.note() == b.note() && sameUrls(a.urls(), b.urls());
}

bool isDuplicate(const SecureCodeDTO &a, const SecureCodeDTO &b) {
    return a.name() == b.name() && a.code() == b.code() && a.note() == b.note();
}

template <class Record>
QList<Record> repair(const QList<Record> &list, const std::function<QString()> &nextId) {
    QList<Record> result;
    result.reserve(list.size());
    // Position in `result` of the first kept item of each id.
    QHash<QString, qsizetype> firstById;
    for (const Record &item : list) {
        const auto seen = firstById.constFind(item.id());
        if (seen == firstById.constEnd()) {
            // Stored before the append, when size() is still the index the item will get.
            firstById.insert(item.id(), result.size());
            result.append(item);
            continue;
        }
        if (isDuplicate(item, result.at(*seen))) {
            continue;
        }
        auto fields = item.fields();
        // The new id is not added to firstById, so nextId must return ids the list does not use.
        // With A, B, B under one id, A keeps it and each B gets its own.
        fields.id = nextId();
        result.append(Record(std::move(fields)));
    }
    return result;
}

} // namespace

QList<InternetAccountDTO> fixSameIdInInternetAccountList(const QList<InternetAccountDTO> &list,
                                                         const std::function<QString()> &nextId) {
    return repair(list, nextId);
}

QList<SecureCodeDTO> fixSameIdInSecureCodeList(const QList<SecureCodeDTO> &list,
                                               const std::function<QString()> &nextId) {
    return repair(list, nextId);
}

} // namespace trelvane
