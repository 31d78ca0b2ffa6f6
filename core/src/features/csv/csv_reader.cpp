#include "features/csv/csv_reader.h"

#include <utility>

namespace trelvane {

QList<QStringList> readCsvRows(QStringView text, const CsvReaderSettings &settings,
                               std::atomic<qsizetype> *position) {
    const QChar delimiter = settings.fieldDelimiter;
    const QChar quote = settings.textDelimiter;
    const QChar lineEnd = settings.lineEnd;
    const qsizetype n = text.size();

    QList<QStringList> rows;
    // Each row is a list and a text per cell, many times its size on disk: count them as they
    // come rather than after the whole text is in memory.
    const auto endRow = [&rows, &settings, position](QStringList row, qsizetype read) {
        if (rows.size() >= settings.maxRows) {
            throw CsvTooManyRowsError("More rows than an import takes");
        }
        rows.append(std::move(row));
        if (position) {
            position->store(read, std::memory_order_relaxed);
        }
    };
    QStringList row;
    QString cell;
    bool rowStarted = false; // something was read since the last line end
    qsizetype i = 0;
    while (i < n) {
        rowStarted = true;
        if (text[i] == quote) {
            // Quoted part: runs to the next lone quote; doubled quotes stand for one.
            ++i;
            while (true) {
                const qsizetype close = text.indexOf(quote, i);
                if (close < 0) {
                    throw CsvReadError("A quoted field is not closed before the end of the file");
                }
                cell += text.sliced(i, close - i);
                i = close + 1;
                if (i < n && text[i] == quote) {
                    cell += quote;
                    ++i;
                    continue;
                }
                break;
            }
        }
        // Unquoted run up to the next delimiter or line end (after a quoted part: its tail).
        qsizetype j = i;
        while (j < n && text[j] != delimiter && text[j] != lineEnd) {
            ++j;
        }
        cell += text.sliced(i, j - i);
        if (j >= n) {
            i = j;
            break;
        }
        row.append(std::exchange(cell, QString()));
        if (text[j] == lineEnd) {
            endRow(std::exchange(row, QStringList()), j + 1);
            rowStarted = false;
        }
        i = j + 1;
        // A delimiter always opens another cell, even at the end of the text.
        if (text[j] == delimiter && i >= n) {
            row.append(QString());
            endRow(std::exchange(row, QStringList()), n);
            rowStarted = false;
        }
    }
    if (rowStarted) {
        row.append(cell);
        endRow(std::move(row), n);
    }
    return rows;
}

} // namespace trelvane
