#include "features/csv/keepass_xml_import.h"

#include "exceptions/trelvane_core_exception.h"

#include <pugixml.hpp>

#include <QHash>

#include <cstring>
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

// Every text and character-data node below `element`, in document order.
QString textOf(const pugi::xml_node &element) {
    const pugi::xml_node first = element.first_child();
    // The usual shape: a single text node.
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return QString::fromUtf8(first.value());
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

CSVParseResult entryOf(const pugi::xml_node &entry, const QString &path) {
    QHash<QString, QString> strings;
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
        strings.insert(textOf(key), textOf(value));
    }
    return CSVParseResult::internetAccount(
        strings.value(QStringLiteral("Title")), strings.value(QStringLiteral("URL")),
        strings.value(QStringLiteral("UserName")), strings.value(QStringLiteral("Password")),
        strings.value(QStringLiteral("Notes")), path);
}

} // namespace

QList<CSVParseResult> parseKeepassXML(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    // The document's own byte-order mark, if the file reader kept it.
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        utf8.remove(0, 3);
    }
    // Parsed in place: `utf8` outlives `document`. Whitespace-only values are kept: a password of
    // blanks is still a password.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        utf8.data(), static_cast<size_t>(utf8.size()), pugi::parse_default | pugi::parse_ws_pcdata,
        pugi::encoding_utf8);
    if (!parsed) {
        throw XmlParseError(parsed.description(), parsed.offset);
    }
    const pugi::xml_node keepassFile = document.child("KeePassFile");
    if (!keepassFile) {
        throw NotKeepassFileException();
    }
    const pugi::xml_node root = keepassFile.child("Root");
    QList<CSVParseResult> results;
    if (!root) {
        return results;
    }

    // Depth-first in document order, without recursion so that deep nesting cannot exhaust the
    // stack. Each frame is the next child to visit and the path of the group being walked.
    struct Frame {
        pugi::xml_node next;
        QString path;
    };
    std::vector<Frame> stack;
    stack.push_back({root.first_child(), QString()});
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
            QString childPath = frame.path;
            if (const pugi::xml_node name = node.child("Name")) {
                const QString groupName = textOf(name).replace(QLatin1Char('/'), QLatin1Char('\\'));
                if (!childPath.isEmpty()) {
                    childPath += QLatin1Char('/');
                }
                childPath += groupName;
            }
            // `frame` is invalid once the stack grows.
            stack.push_back({node.first_child(), std::move(childPath)});
        } else if (hasLocalName(node, "Entry")) {
            results.append(entryOf(node, frame.path));
        }
    }
    return results;
}

} // namespace trelvane
