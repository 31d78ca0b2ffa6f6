#pragma once
// Reading the XML export of KeePass (and KeePassXC) into import entries.

#include "features/csv/csv_parse_result.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace trelvane {

// The XML parser's own failure: the text is not well-formed XML.
class XmlParseError : public std::runtime_error {
  public:
    XmlParseError(std::string description, std::ptrdiff_t offset);
    // What the parser said, without any of the document's content.
    const std::string &description() const { return m_description; }
    // Position of the fault, in bytes of the document's UTF-8 form.
    std::ptrdiff_t offset() const { return m_offset; }

  private:
    std::string m_description;
    std::ptrdiff_t m_offset;
};

// A "String" of an entry without its "Key" or "Value" child.
class XmlNoSuchElementError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Groups nested deeper than kKeepassMaxGroupDepth: every entry carries its whole path, so such a
// file would make the result grow with the square of its size. No real database comes close.
class XmlNestingTooDeepError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kKeepassMaxGroupDepth = 256;

// Every entry of the export as an internet account, in document order, with the path of the
// groups holding it (the database's top group first). An entry's history is not imported.
// Raises NotKeepassFileException when the top element is not "KeePassFile", XmlParseError for
// malformed XML (a NUL character, raw or as a character reference, included: XML does not allow
// it), XmlNoSuchElementError for a "String" without "Key" or "Value", XmlNestingTooDeepError for
// groups nested beyond kKeepassMaxGroupDepth and ImportTooLargeException beyond the bounds of
// import_limits.h.
[[nodiscard]] QList<CSVParseResult> parseKeepassXML(const QString &text);
// The same from the export's bytes as read from its file (UTF-8, checked by the reader): the
// parser reads them as they are, without a UTF-16 copy of the document.
[[nodiscard]] QList<CSVParseResult> parseKeepassXMLUtf8(QByteArray utf8);

} // namespace trelvane
