#pragma once
// Reading the CSV exports of other password managers and browsers into import entries.

#include "features/csv/csv_parse_result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace trelvane {

// The entries of a CSV text, one per imported row, in row order. The line end and the field
// delimiter (",", ";" or tab) are detected; columns are recognised by their usual names.
// Raises CSVEmptyException when there is nothing to import (empty text, a single line, a header
// without rows) and CSVWrongFormatException, carrying the cause, for anything it cannot read.
// Nothing is returned partially.
[[nodiscard]] QList<CSVParseResult> parseCSV(const QString &text);

// The text of an import file read from disk. Import files must be UTF-8; anything else raises
// CSVWrongFormatException instead of importing mangled names and passwords.
[[nodiscard]] QString decodeImportText(const QByteArray &bytes);

// Trimming applied to header names and cells: Unicode white space and U+FEFF at both ends.
[[nodiscard]] QString trimImportCell(const QString &text);

} // namespace trelvane
