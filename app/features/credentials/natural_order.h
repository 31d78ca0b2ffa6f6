#pragma once
// The order of names in the credential list: numbers inside names compare by value
// ("bank 9" before "Bank 9b" before "Bank 10" once lower-cased), everything else by UTF-16 unit.

#include <QString>

namespace trelvane::app {

// Negative, zero or positive as `a` comes before, equals or comes after `b`. Zero only for
// identical texts: of two equal numbers, the one with fewer leading zeros comes first.
[[nodiscard]] int naturalCompare(const QString &a, const QString &b);

// naturalCompare with the capitals A to Z taken as small letters. For texts that are ASCII or
// already lower-cased it gives what naturalCompare gives for their lower-cased forms, without
// making them.
[[nodiscard]] int naturalCompareIgnoringAsciiCase(const QString &a, const QString &b);

// The key a name is sorted by with naturalCompareIgnoringAsciiCase: the name itself when it is
// ASCII (no copy), else its lower-cased form.
[[nodiscard]] QString naturalSortKey(const QString &name);

} // namespace trelvane::app
