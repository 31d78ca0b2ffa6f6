#include "features/csv/csv_import.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_reader.h"
#include "features/csv/import_limits.h"
#include "features/csv/keepass_xml_import.h"
#include "utils/worker.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>

namespace trelvane {

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

bool isTrimmed(QChar c) {
    return c.isSpace() || c == kByteOrderMark;
}

bool keepsFirstCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'"' || u == u'\'';
}

// Header names tried for each field, in order.
const std::array<const char16_t *, 3> kNameColumns{u"name", u"title", u"account"};
const std::array<const char16_t *, 3> kUrlColumns{u"url", u"web site", u"login_uri"};
const std::array<const char16_t *, 4> kLoginColumns{u"username", u"login", u"login name",
                                                    u"login_username"};
const std::array<const char16_t *, 3> kPasswordColumns{u"password", u"pwd", u"login_password"};
const std::array<const char16_t *, 3> kNoteColumns{u"note", u"comments", u"notes"};
const std::array<const char16_t *, 1> kFolderColumns{u"folder"};

// Position in the row of the first synonym present in the header; for a repeated header name,
// the later column wins.
template <size_t N>
std::optional<qsizetype> columnOf(const QHash<QString, qsizetype> &header,
                                  const std::array<const char16_t *, N> &names) {
    for (const char16_t *name : names) {
        const auto it = header.constFind(QString::fromUtf16(name));
        if (it != header.constEnd()) {
            return it.value();
        }
    }
    return std::nullopt;
}

// The header, a "Column" line before it, and the entries.
constexpr qsizetype kMaxRows = kMaxImportEntries + 2;

[[noreturn]] void tooManyEntries() {
    throw ImportTooLargeException(
        QStringLiteral("The file holds more than %1 entries").arg(kMaxImportEntries));
}

struct Detection {
    QList<QStringList> rows;
    bool done = false;
    ParsePosition *position = nullptr;
};

// One reading of the whole text; success needs two rows and a first row of two cells. A reader
// failure leaves the current rows unchanged. Too many rows end the import: the line end, and so
// the rows, are the same whatever the delimiter.
void attempt(Detection &d, QStringView text, QChar delimiter, QChar lineEnd) {
    try {
        d.rows = readCsvRows(text, {delimiter, QLatin1Char('"'), lineEnd, kMaxRows}, d.position);
    } catch (const CsvReadError &) {
        return;
    } catch (const CsvTooManyRowsError &) {
        tooManyEntries();
    }
    d.done = d.rows.size() >= 2 && d.rows.first().size() >= 2;
}

QList<QStringList> detectAndRead(QStringView text, ParsePosition *position) {
    Detection d;
    d.position = position;
    QChar lineEnd = QLatin1Char('\n');
    attempt(d, text, QLatin1Char(','), lineEnd);
    if (d.done) {
        return d.rows;
    }
    if (d.rows.size() == 1) {
        lineEnd = QLatin1Char('\r');
        attempt(d, text, QLatin1Char(','), lineEnd);
        if (d.done) {
            return d.rows;
        }
    }
    if (d.rows.size() == 1) {
        throw CSVEmptyException();
    }
    for (QChar delimiter : {QLatin1Char(';'), QLatin1Char('\t')}) {
        attempt(d, text, delimiter, lineEnd);
        if (d.done) {
            return d.rows;
        }
    }
    throw std::runtime_error("No suitable delimiter could be found");
}

QStringList headerOf(const QStringList &row) {
    QStringList names;
    names.reserve(row.size());
    for (const QString &cell : row) {
        names.append(trimImportCell(cell).toLower());
    }
    return names;
}

// No export holds NUL: it is a binary file, or a UTF-16 one, whose every other byte is NUL. A
// password with a NUL left in (or taken out) would not be the person's password.
void refuseNul(const QString &text) {
    const qsizetype at = text.indexOf(QChar(0));
    if (at < 0) {
        return;
    }
    const QChar lineEnd = text.contains(QLatin1Char('\n')) ? QLatin1Char('\n') : QLatin1Char('\r');
    const qsizetype line = QStringView(text).first(at).count(lineEnd) + 1;
    throw std::runtime_error(
        QStringLiteral("Line %1 holds a NUL character: the file is not a UTF-8 text export")
            .arg(line)
            .toStdString());
}

QList<CSVParseResult> parseRows(const QString &text, ParsePosition *position) {
    refuseNul(text);
    const QStringView body = !text.isEmpty() && !keepsFirstCharacter(text.front())
                                 ? QStringView(text).sliced(1)
                                 : QStringView(text);
    const QList<QStringList> rows = detectAndRead(body, position);

    qsizetype first = 0;
    QStringList header = headerOf(rows[first++]);
    if (header.first().startsWith(QLatin1String("column"))) {
        header = headerOf(rows[first++]);
    }
    if (first >= rows.size()) {
        throw CSVEmptyException();
    }
    if (rows.size() - first > kMaxImportEntries) {
        tooManyEntries();
    }

    QHash<QString, qsizetype> columns;
    for (qsizetype i = 0; i < header.size(); ++i) {
        columns.insert(header[i], i);
    }
    const auto nameColumn = columnOf(columns, kNameColumns);
    const auto urlColumn = columnOf(columns, kUrlColumns);
    const auto loginColumn = columnOf(columns, kLoginColumns);
    const auto passwordColumn = columnOf(columns, kPasswordColumns);
    const auto noteColumn = columnOf(columns, kNoteColumns);
    const auto folderColumn = columnOf(columns, kFolderColumns);
    // Without a name or an address column no row could ever be imported: the first line is not
    // a header we know (or the file has none). Say so rather than import nothing.
    if (!nameColumn && !urlColumn) {
        throw std::runtime_error("The first line holds no known column name (such as name, url, "
                                 "username, password, note or folder)");
    }

    QList<CSVParseResult> results;
    results.reserve(rows.size() - first);
    for (qsizetype r = first; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        if (row.size() < header.size()) {
            // Counts only: the cells may hold passwords.
            throw std::runtime_error(QStringLiteral("Line %1 has %2 fields where the header has %3")
                                         .arg(r + 1)
                                         .arg(row.size())
                                         .arg(header.size())
                                         .toStdString());
        }
        const auto cell = [&row](const std::optional<qsizetype> &column) {
            return column ? trimImportCell(row[*column]) : QString();
        };
        QString name = cell(nameColumn);
        QString url = cell(urlColumn);
        QString login = cell(loginColumn);
        QString password = cell(passwordColumn);
        QString note = cell(noteColumn);
        QString folder = cell(folderColumn);
        if (!url.isEmpty() || (!name.isEmpty() && !login.isEmpty())) {
            results.append(CSVParseResult::internetAccount(std::move(name), std::move(url),
                                                           std::move(login), std::move(password),
                                                           std::move(note), std::move(folder)));
        } else if (!name.isEmpty() && (!password.isEmpty() || !note.isEmpty())) {
            QString code = password.isEmpty() ? note : password;
            results.append(CSVParseResult::secureCode(std::move(name), std::move(code),
                                                      std::move(note), std::move(folder)));
        }
    }
    return results;
}

} // namespace

QString trimImportCell(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return begin == 0 && end == text.size() ? text : text.sliced(begin, end - begin);
}

QList<CSVParseResult> parseCSV(const QString &text, ParsePosition *position) {
    if (text.isEmpty()) {
        throw CSVEmptyException();
    }
    if (text.size() > kMaxImportFileBytes) {
        throw ImportTooLargeException(
            QStringLiteral("The file is larger than %1 bytes").arg(kMaxImportFileBytes));
    }
    try {
        return parseRows(text, position);
    } catch (const CSVEmptyException &) {
        throw;
    } catch (const ImportTooLargeException &) {
        throw;
    } catch (const std::exception &e) {
        throw CSVWrongFormatException(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<CSVParseResult>> parseImportText(ImportText text, bool isKeepassXml,
                                                   std::shared_ptr<ImportProgress> progress) {
    // The worker gets the text, the format and the position it advances; never the progress
    // object, which lives on this thread.
    std::shared_ptr<ParsePosition> position =
        progress ? progress->startParsing(text.size()) : nullptr;
    auto parse = [text = std::move(text), isKeepassXml, position]() mutable {
        if (isKeepassXml) {
            return text.isUtf8() ? parseKeepassXMLUtf8(text.takeUtf8())
                                 : parseKeepassXML(text.text());
        }
        return parseCSV(text.isUtf8() ? decodeImportText(text.utf8()) : text.text(),
                        position.get());
    };
    QList<CSVParseResult> entries = co_await runOnWorker(std::move(parse));
    if (progress) {
        progress->startAdding(entries.size());
    }
    co_return entries;
}

QString decodeImportText(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw CSVWrongFormatException(QStringLiteral("The file is not UTF-8 encoded"));
    }
    return text;
}

} // namespace trelvane
