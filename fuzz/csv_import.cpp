// CSV import: the UTF-8 check, the detection of delimiter and line end, the column mapping, and
// the plain reader under every setting the detection tries.

#include "fuzz/fuzz_support.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_import.h"
#include "features/csv/csv_reader.h"

using namespace trelvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = fuzz::byteArrayOf(fuzz::bytesOf(data, size));
    QString text;
    try {
        text = decodeImportText(bytes);
    } catch (const CSVWrongFormatException &) {
        // Refused files are still read as Qt would decode them: the detection must hold either way.
        text = QString::fromUtf8(bytes);
    }
    try {
        const QList<CSVParseResult> entries = parseCSV(text);
        for (const CSVParseResult &entry : entries) {
            fuzz::check(entry.isInternetAccount() != entry.isSecureCode(), "one kind per entry");
            (void)trimImportCell(entry.displayName());
        }
    } catch (const CSVEmptyException &) {
    } catch (const CSVWrongFormatException &) {
    }
    for (const QChar delimiter : {u',', u';', u'\t'}) {
        for (const QChar lineEnd : {u'\n', u'\r'}) {
            CsvReaderSettings settings;
            settings.fieldDelimiter = delimiter;
            settings.lineEnd = lineEnd;
            try {
                (void)readCsvRows(text, settings);
            } catch (const CsvReadError &) {
            }
        }
    }
    return 0;
}
