#pragma once
// The largest file an import takes. Every entry becomes an event, an item of the vault and a row
// on the screens, and the whole text is held in memory while it is parsed (twice its size as
// UTF-16, and for KeePass XML a document tree about six times its size): a file beyond these
// bounds is refused with its own message instead of freezing the program and exhausting memory.
//
// 100,000 entries is twice the largest vault the screens are measured with (50,000 accounts) and
// far more than any person's password list. 32 MiB holds 100,000 ordinary CSV rows (10 to 20 MB)
// and a KeePass XML export of 10,000 entries with some history (about 1.6 KB per entry and per
// kept version); it keeps the memory of an import at a few hundred megabytes at most.

#include "exceptions/trelvane_core_exception.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace trelvane {

inline constexpr qint64 kMaxImportFileBytes = qint64(32) * 1024 * 1024;
inline constexpr qsizetype kMaxImportEntries = 100'000;

// The file is larger than kMaxImportFileBytes, or holds more than kMaxImportEntries entries.
class ImportTooLargeException : public TrelvaneCoreException {
  public:
    explicit ImportTooLargeException(std::optional<QString> error = std::nullopt)
        : TrelvaneCoreException(std::move(error)) {}
    const char *typeName() const override { return "ImportTooLargeException"; }
};

} // namespace trelvane
