#pragma once
// Reading the CSV exports of other password managers and browsers into import entries.

#include "features/csv/csv_parse_result.h"
#include "features/csv/import_progress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace trelvane {

// The entries of a CSV text, one per imported row, in row order. The line end and the field
// delimiter (",", ";" or tab) are detected; columns are recognised by their usual names.
// Raises CSVEmptyException when there is nothing to import (empty text, a single line, a header
// without rows), ImportTooLargeException beyond the bounds of import_limits.h (reading stops
// there) and CSVWrongFormatException, carrying the cause, for anything it cannot read, a NUL
// character included. Nothing is returned partially. `position`, when given, follows the reading.
[[nodiscard]] QList<CSVParseResult> parseCSV(const QString &text,
                                             ParsePosition *position = nullptr);

// What an import reads: a text, or the bytes of a file as read (UTF-8), which a KeePass export is
// parsed from as they are: a document of tens of megabytes then needs no UTF-16 copy and back.
class ImportText {
  public:
    // Whatever makes a QString: the callers' texts as they were.
    template <class T>
    requires std::is_constructible_v<QString, T> ImportText(T &&text)
        : m_text(std::forward<T>(text)) {}
    // `utf8` must be valid UTF-8 (the file reader checks it); a CSV file is decoded on the worker.
    static ImportText fromUtf8(QByteArray utf8) {
        ImportText text{QString()};
        text.m_utf8 = std::move(utf8);
        text.m_isUtf8 = true;
        return text;
    }
    bool isUtf8() const { return m_isUtf8; }
    const QString &text() const { return m_text; }
    const QByteArray &utf8() const { return m_utf8; }
    // The bytes handed over, so that their reader holds the only copy.
    QByteArray takeUtf8() { return std::exchange(m_utf8, QByteArray()); }
    qsizetype size() const { return m_isUtf8 ? m_utf8.size() : m_text.size(); }

  private:
    QString m_text;
    QByteArray m_utf8;
    bool m_isUtf8 = false;
};

// The parsing step of an import, off the event-loop thread (a file of tens of megabytes takes
// seconds to read into entries, while the window must go on answering): `parseKeepassXML(text)`
// when `isKeepassXml`, else `parseCSV(text)`, run on a worker with its own copy of the text,
// raising what they raise. `progress`, when given, shows the parsing, then the number of entries
// the vault is about to take.
QCoro::Task<QList<CSVParseResult>> parseImportText(ImportText text, bool isKeepassXml,
                                                   std::shared_ptr<ImportProgress> progress);

// The text of an import file read from disk. Import files must be UTF-8; anything else raises
// CSVWrongFormatException instead of importing mangled names and passwords.
[[nodiscard]] QString decodeImportText(const QByteArray &bytes);

// Trimming applied to header names and cells: Unicode white space and U+FEFF at both ends.
[[nodiscard]] QString trimImportCell(const QString &text);

} // namespace trelvane
