#pragma once
// One former password of an internet account: {"elementID", "password", "date"}.

#include "model/record_fields.h"
#include "model/trelvane_event.h"

namespace trelvane {

#define TRELVANE_PASSWORD_HISTORY_ENTRY_FIELDS(F)                                                  \
    F(QString, elementID, Shown)                                                                   \
    F(QString, password, Secret)                                                                   \
    F(DateTime, date, Shown)

class PasswordHistoryEntry {
    TRELVANE_RECORD_DECLARATION(PasswordHistoryEntry, TRELVANE_PASSWORD_HISTORY_ENTRY_FIELDS)
  public:
    // From an account creation or password edit: its element id, password and date.
    static PasswordHistoryEntry fromEvent(const InternetAccountHistoryEvent &event);
};

} // namespace trelvane

template <> struct std::hash<trelvane::PasswordHistoryEntry> {
    std::size_t operator()(const trelvane::PasswordHistoryEntry &v) const noexcept {
        return v.hash();
    }
};
