#pragma once
// A small CSV reader with the settings the import's detection needs: one field delimiter, one
// quote character and one line-end character per call. Cells come back exactly as written
// (untrimmed, unconverted); a doubled quote inside a quoted cell stands for one quote.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <limits>
#include <stdexcept>

namespace trelvane {

struct CsvReaderSettings {
    QChar fieldDelimiter = QLatin1Char(',');
    QChar textDelimiter = QLatin1Char('"');
    QChar lineEnd = QLatin1Char('\n');
    // Reading stops with CsvTooManyRowsError beyond this many rows.
    qsizetype maxRows = std::numeric_limits<qsizetype>::max();
};

// A quoted cell still open at the end of the text.
class CsvReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// More rows than the settings allow: the rest of the text is not read.
class CsvTooManyRowsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Rows of `text`. An empty line inside the text is a row with one empty cell; nothing after the
// last line end gives no row. Characters between a closing quote and the next delimiter are kept
// as part of the cell. `position`, when given, follows the reading: the characters read so far.
[[nodiscard]] QList<QStringList> readCsvRows(QStringView text, const CsvReaderSettings &settings,
                                             std::atomic<qsizetype> *position = nullptr);

} // namespace trelvane
