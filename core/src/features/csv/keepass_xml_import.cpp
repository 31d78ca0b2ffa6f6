#include "features/csv/keepass_xml_import.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/import_limits.h"
#include "utils/huge_pages.h"
#include "utils/parts.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace trelvane {

XmlParseError::XmlParseError(std::string description, std::ptrdiff_t offset)
    : std::runtime_error(description + " at offset " + std::to_string(offset)),
      m_description(std::move(description)), m_offset(offset) {}

namespace {

// Group and Entry may carry a namespace prefix; only their local part counts.
bool hasLocalName(const pugi::xml_node &node, const char *localName) {
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}

bool isNamed(const pugi::xml_node &node, const char *name) {
    return std::strcmp(node.name(), name) == 0;
}

// Raised by the reading of a document parsed without its blanks between elements (see
// parseKeepassXML) when a text it reads might have held some of them.
struct BlanksNeeded {};

// Every text and character-data node below `element`, in document order. `blanksDropped`: the
// document was parsed without the blank texts that have siblings, so only an element holding a
// single text node, or nothing, is sure to read as it is written.
QString textOf(const pugi::xml_node &element, bool blanksDropped) {
    const pugi::xml_node first = element.first_child();
    // Parsed without its blanks, the document also keeps an element's first text in the element
    // itself (see parseKeepassXML): alone, it is the whole text; beside other nodes, the text
    // is read again from the full parse.
    if (const char *embedded = element.value(); blanksDropped && *embedded) {
        if (first) {
            throw BlanksNeeded{};
        }
        return QString::fromUtf8(embedded);
    }
    // The usual shape: a single text node.
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        if (blanksDropped && first.type() != pugi::node_pcdata) {
            throw BlanksNeeded{};
        }
        return QString::fromUtf8(first.value());
    }
    if (blanksDropped && first) {
        throw BlanksNeeded{};
    }
    std::string text;
    pugi::xml_node node = first;
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != element) {
            node = node.parent();
        }
        if (!node || node == element) {
            break;
        }
        node = node.next_sibling();
    }
    return QString::fromStdString(text);
}

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Where the document holds a character reference that the parser would decode to NUL: "&#0;",
// "&#x0;" and those whose value wraps to 0 in 32 bits. The parser's text ends at that NUL, so a
// password would silently lose its tail. Character data sections and comments keep their text as
// written: a reference inside them is no reference.
std::optional<qsizetype> nulReference(const QByteArray &utf8) {
    // Most documents hold no reference that could decode to NUL at all: only those are scanned
    // for where their references lie.
    bool possible = false;
    const char *const data = utf8.constData();
    for (const char *amp = data; !possible;) {
        amp = static_cast<const char *>(std::memchr(amp, '&', utf8.size() - (amp - data)));
        if (amp == nullptr) {
            break;
        }
        const qsizetype at = amp - data;
        ++amp;
        if (at + 1 >= utf8.size() || utf8[at + 1] != '#') {
            continue;
        }
        qsizetype j = at + 2;
        const bool hex = j < utf8.size() && utf8[j] == 'x';
        if (hex) {
            ++j;
        }
        quint32 value = 0;
        const qsizetype firstDigit = j;
        for (int digit; j < utf8.size() && (digit = digitValue(utf8[j], hex)) >= 0; ++j) {
            value = value * (hex ? 16U : 10U) + static_cast<quint32>(digit);
        }
        possible = j > firstDigit && j < utf8.size() && utf8[j] == ';' && value == 0;
    }
    if (!possible) {
        return std::nullopt;
    }
    const qsizetype n = utf8.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = utf8[i];
        if (c == '<') {
            const auto skip = [&](const char *open, const char *close) {
                if (!QByteArrayView(utf8).sliced(i).startsWith(open)) {
                    return false;
                }
                const qsizetype end = utf8.indexOf(close, i + qsizetype(std::strlen(open)));
                i = end < 0 ? n : end + qsizetype(std::strlen(close));
                return true;
            };
            if (!skip("<![CDATA[", "]]>") && !skip("<!--", "-->")) {
                ++i;
            }
            continue;
        }
        if (c != '&' || i + 1 >= n || utf8[i + 1] != '#') {
            ++i;
            continue;
        }
        qsizetype j = i + 2;
        const bool hex = j < n && utf8[j] == 'x';
        if (hex) {
            ++j;
        }
        quint32 value = 0;
        const qsizetype firstDigit = j;
        for (int digit; j < n && (digit = digitValue(utf8[j], hex)) >= 0; ++j) {
            value = value * (hex ? 16U : 10U) + static_cast<quint32>(digit);
        }
        if (j > firstDigit && j < n && utf8[j] == ';' && value == 0) {
            return i;
        }
        i = j;
    }
    return std::nullopt;
}

// Whether the parse without blanks (see parseKeepassXMLUtf8) is sure to read `utf8` whole: every
// element a text is read from ("Key", "Value", "Name") holds text alone, and the document has no
// comment, character data section, document type or processing instruction (its XML declaration
// aside). Then no text read can be missing a blank, and the bytes need no second parse.
bool readsWithoutBlanks(const QByteArray &utf8) {
    const char *const begin = utf8.constData();
    const char *const end = begin + utf8.size();
    const auto isNameEnd = [](char c) {
        return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    for (const char *at = begin; at < end;) {
        at = static_cast<const char *>(std::memchr(at, '<', end - at));
        if (at == nullptr || at + 1 >= end) {
            return true;
        }
        const char next = at[1];
        if (next == '!' || (next == '?' && at != begin)) {
            return false;
        }
        if (next == '/' || next == '?') {
            at += 2;
            continue;
        }
        const char *name = at + 1;
        const char *nameEnd = name;
        while (nameEnd < end && !isNameEnd(*nameEnd)) {
            ++nameEnd;
        }
        const std::string_view element(name, nameEnd - name);
        if (element != "Key" && element != "Value" && element != "Name") {
            at = nameEnd;
            continue;
        }
        // The tag's end, past any quoted attribute value (which may hold '>').
        const char *tagEnd = nameEnd;
        while (tagEnd < end && *tagEnd != '>') {
            if (*tagEnd == '"' || *tagEnd == '\'') {
                const void *close = std::memchr(tagEnd + 1, *tagEnd, end - tagEnd - 1);
                if (close == nullptr) {
                    return false;
                }
                tagEnd = static_cast<const char *>(close);
            }
            ++tagEnd;
        }
        if (tagEnd >= end) {
            return false;
        }
        if (tagEnd[-1] == '/') {
            at = tagEnd + 1;
            continue;
        }
        // Text alone: the next tag closes this element.
        const char *closing =
            static_cast<const char *>(std::memchr(tagEnd + 1, '<', end - tagEnd - 1));
        if (closing == nullptr || end - closing < 2 + static_cast<qsizetype>(element.size()) ||
            closing[1] != '/' || std::string_view(closing + 2, element.size()) != element) {
            return false;
        }
        const char *after = closing + 2 + element.size();
        while (after < end &&
               (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r')) {
            ++after;
        }
        if (after >= end || *after != '>') {
            return false;
        }
        at = after + 1;
    }
    return true;
}

// The keys an entry's texts are taken from, in the order of `Strings`.
constexpr std::array<const char *, 5> kEntryKeys = {"Title", "URL", "UserName", "Password",
                                                    "Notes"};

// Which of kEntryKeys `key` holds, if any. A key written as a single text, as usual, is compared
// as it lies in the document, without building its text.
std::optional<std::size_t> entryKeyOf(const pugi::xml_node &key, bool blanksDropped) {
    const pugi::xml_node first = key.first_child();
    // The single text: kept in the element itself by the parse without blanks, else its only
    // child.
    const char *single = nullptr;
    if (blanksDropped && *key.value() && !first) {
        single = key.value();
    } else if (!*key.value() && first && !first.next_sibling() &&
               first.type() == pugi::node_pcdata) {
        single = first.value();
    }
    if (single) {
        for (std::size_t i = 0; i < kEntryKeys.size(); ++i) {
            if (std::strcmp(single, kEntryKeys[i]) == 0) {
                return i;
            }
        }
        return std::nullopt;
    }
    const QString text = textOf(key, blanksDropped);
    for (std::size_t i = 0; i < kEntryKeys.size(); ++i) {
        if (text == QLatin1String(kEntryKeys[i])) {
            return i;
        }
    }
    return std::nullopt;
}

CSVParseResult entryOf(const pugi::xml_node &entry, const QString &path, bool blanksDropped) {
    // A later String with the same key replaces an earlier one; other keys are not read.
    std::array<QString, kEntryKeys.size()> strings;
    for (const pugi::xml_node &child : entry.children()) {
        if (child.type() != pugi::node_element || !isNamed(child, "String")) {
            continue;
        }
        const pugi::xml_node key = child.child("Key");
        if (!key) {
            throw XmlNoSuchElementError("An entry holds a String element without Key");
        }
        const pugi::xml_node value = child.child("Value");
        if (!value) {
            throw XmlNoSuchElementError("An entry holds a String element without Value");
        }
        if (const std::optional<std::size_t> at = entryKeyOf(key, blanksDropped)) {
            strings[*at] = textOf(value, blanksDropped);
        }
    }
    return CSVParseResult::internetAccount(std::move(strings[0]), std::move(strings[1]),
                                           std::move(strings[2]), std::move(strings[3]),
                                           std::move(strings[4]), path);
}

// An entry found by the walk, and the path of the groups holding it.
struct FoundEntry {
    pugi::xml_node node;
    const QString *path;
};

// The entries of found[begin, end) in their order, or what entryOf raised for the first that
// failed.
struct ReadEntries {
    QList<CSVParseResult> entries;
    std::exception_ptr failure;
};
ReadEntries entriesOf(const std::vector<FoundEntry> &found, std::size_t begin, std::size_t end,
                      bool blanksDropped) {
    ReadEntries read;
    try {
        read.entries.reserve(static_cast<qsizetype>(end - begin));
        for (std::size_t i = begin; i < end; ++i) {
            read.entries.append(entryOf(found[i].node, *found[i].path, blanksDropped));
        }
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

// Below this many entries, the texts are read on the calling thread alone.
constexpr std::size_t kEntriesPerWorker = 2'000;

// The entries of a parsed document; `blanksDropped` as for textOf.
QList<CSVParseResult> entriesOf(const pugi::xml_document &document, bool blanksDropped) {
    const pugi::xml_node keepassFile = document.child("KeePassFile");
    if (!keepassFile) {
        throw NotKeepassFileException();
    }
    const pugi::xml_node root = keepassFile.child("Root");
    if (!root) {
        return {};
    }

    // Depth-first in document order, without recursion so that deep nesting cannot exhaust the
    // stack. Each frame is the next child to visit and the path of the group being walked. The
    // walk only finds the entries; their texts are read afterwards, on several threads for a
    // large file.
    struct Frame {
        pugi::xml_node next;
        const QString *path;
    };
    // Every group's path, at a fixed place (a deque does not move what it holds).
    std::deque<QString> paths(1);
    std::vector<FoundEntry> found;
    // A fault the walk met: raised unless an entry before it fails first.
    std::exception_ptr walkFailure;
    try {
        std::vector<Frame> stack;
        stack.push_back({root.first_child(), &paths.front()});
        while (!stack.empty()) {
            Frame &frame = stack.back();
            const pugi::xml_node node = frame.next;
            if (!node) {
                stack.pop_back();
                continue;
            }
            frame.next = node.next_sibling();
            if (node.type() != pugi::node_element) {
                continue;
            }
            if (hasLocalName(node, "Group")) {
                if (stack.size() > static_cast<size_t>(kKeepassMaxGroupDepth)) {
                    throw XmlNestingTooDeepError("Groups are nested more than " +
                                                 std::to_string(kKeepassMaxGroupDepth) + " deep");
                }
                QString childPath = *frame.path;
                if (const pugi::xml_node name = node.child("Name")) {
                    const QString groupName =
                        textOf(name, blanksDropped).replace(QLatin1Char('/'), QLatin1Char('\\'));
                    if (!childPath.isEmpty()) {
                        childPath += QLatin1Char('/');
                    }
                    childPath += groupName;
                }
                paths.push_back(std::move(childPath));
                // `frame` is invalid once the stack grows.
                stack.push_back({node.first_child(), &paths.back()});
            } else if (hasLocalName(node, "Entry")) {
                if (found.size() >= static_cast<std::size_t>(kMaxImportEntries)) {
                    throw ImportTooLargeException(
                        QStringLiteral("The file holds more than %1 entries")
                            .arg(kMaxImportEntries));
                }
                found.push_back({node, frame.path});
            }
        }
    } catch (...) {
        walkFailure = std::current_exception();
    }

    // Parts read side by side; a failure is the first in document order, as a reading from start
    // to end meets it. The document is only read meanwhile.
    const std::size_t parts = partCount(found.size(), kEntriesPerWorker);
    std::vector<ReadEntries> partsRead(parts);
    runInParts(found.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        partsRead[part] = entriesOf(found, begin, end, blanksDropped);
    });
    ReadEntries read = std::move(partsRead.front());
    if (!read.failure) {
        read.entries.reserve(static_cast<qsizetype>(found.size()));
    }
    for (std::size_t part = 1; part < parts && !read.failure; ++part) {
        if (partsRead[part].failure) {
            read.failure = partsRead[part].failure;
            break;
        }
        for (CSVParseResult &entry : partsRead[part].entries) {
            read.entries.append(std::move(entry));
        }
        partsRead[part].entries = {};
    }
    if (read.failure) {
        std::rethrow_exception(read.failure);
    }
    if (walkFailure) {
        std::rethrow_exception(walkFailure);
    }
    return std::move(read.entries);
}

// The tree of a large export is tens of megabytes of nodes written once: parsed, its pages come
// from the huge-page arena. Only the parses below use it; the parser's other memory, and any
// other parse of the process, stays with malloc.
thread_local bool t_treeInArena = false;

void *allocateTreePage(size_t size) {
    if (t_treeInArena) {
        if (void *piece = allocateInHugePageArena(size)) {
            return piece;
        }
    }
    return std::malloc(size);
}

void releaseTreePage(void *piece) {
    if (!releaseToHugePageArena(piece)) {
        std::free(piece);
    }
}

class TreeInArena {
  public:
    TreeInArena() {
        static std::once_flag installed;
        std::call_once(installed, [] {
            pugi::set_memory_management_functions(allocateTreePage, releaseTreePage);
        });
        t_treeInArena = true;
    }
    ~TreeInArena() { t_treeInArena = false; }
    TreeInArena(const TreeInArena &) = delete;
    TreeInArena &operator=(const TreeInArena &) = delete;
};

// A parse whose tree is in the arena.
pugi::xml_parse_result loadInPlace(pugi::xml_document &document, QByteArray &bytes,
                                   unsigned int options) {
    const TreeInArena inArena;
    return document.load_buffer_inplace(bytes.data(), static_cast<size_t>(bytes.size()), options,
                                        pugi::encoding_utf8);
}

} // namespace

QList<CSVParseResult> parseKeepassXML(const QString &text) {
    if (text.size() > kMaxImportFileBytes) {
        throw ImportTooLargeException(
            QStringLiteral("The file is larger than %1 bytes").arg(kMaxImportFileBytes));
    }
    return parseKeepassXMLUtf8(text.toUtf8());
}

QList<CSVParseResult> parseKeepassXMLUtf8(QByteArray utf8) {
    if (utf8.size() > kMaxImportFileBytes) {
        throw ImportTooLargeException(
            QStringLiteral("The file is larger than %1 bytes").arg(kMaxImportFileBytes));
    }
    // The document's own byte-order mark, if the reader kept it, is not part of the XML.
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        utf8.remove(0, 3);
    }
    // A raw NUL would end the parser's text early and be reported as some other fault.
    if (const qsizetype at = utf8.indexOf('\0'); at >= 0) {
        throw XmlParseError("NUL character, which XML does not allow", at);
    }
    if (const auto at = nulReference(utf8)) {
        throw XmlParseError("Character reference to NUL, which XML does not allow", *at);
    }
    // Nearly half the nodes of an indented export are the blanks between its elements, and
    // building them costs as much as the rest. So the document is first parsed without the blank
    // texts that have siblings; comments and processing instructions become nodes, so that no
    // text can lose a blank unseen. Only when a text read is not a single text node, or the
    // parser refuses the document, is it parsed again keeping every blank, as below, which also
    // raises the parser's own errors. That first parse also keeps each element's first text in
    // the element rather than in a node of its own: an export's tree is then half as large.
    constexpr unsigned int withoutBlanks = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                           pugi::parse_comments | pugi::parse_pi |
                                           pugi::parse_embed_pcdata;
    // A document whose every text is sure to read whole is parsed in the only copy of its bytes
    // (a file of tens of megabytes is not copied); the parser's errors are then the same as the
    // second parse's below, which differs only in the blanks it keeps.
    if (utf8.isDetached() && readsWithoutBlanks(utf8)) {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = loadInPlace(document, utf8, withoutBlanks);
        if (!parsed) {
            throw XmlParseError(parsed.description(), parsed.offset);
        }
        try {
            return entriesOf(document, true);
        } catch (const BlanksNeeded &) {
            throw std::logic_error("a text read without its blanks was not checked first");
        }
    }
    {
        // The parser writes into its buffer: a copy of the bytes, kept for the second parse.
        QByteArray first = utf8;
        pugi::xml_document document;
        if (loadInPlace(document, first, withoutBlanks)) {
            try {
                return entriesOf(document, true);
            } catch (const BlanksNeeded &) {
            }
        }
    }
    // Parsed in place: `utf8` outlives `document`. Whitespace-only values are kept: a password of
    // blanks is still a password.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        loadInPlace(document, utf8, pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        throw XmlParseError(parsed.description(), parsed.offset);
    }
    return entriesOf(document, false);
}

} // namespace trelvane
