/*
 * Expands the field list into the record's operations, and builds an entry by copying three
 * members out of an account history event.
 */
#include "model/password_history_entry.h"

namespace trelvane {

TRELVANE_RECORD_DEFINITION(PasswordHistoryEntry, TRELVANE_PASSWORD_HISTORY_ENTRY_FIELDS)

PasswordHistoryEntry PasswordHistoryEntry::fromEvent(const InternetAccountHistoryEvent &event) {
    return PasswordHistoryEntry(
        {.elementID = event.elId(), .password = event.pwd(), .date = event.date()});
}

} // namespace trelvane
