/*
 * Text helpers without shared state, apart from a folding table built on first use. Search texts
 * are reduced to plain letters and digits by lower-casing, folding and then filtering. E-mail
 * addresses are collected from loosely structured JSON, where each level is checked before it is
 * read, so that an entry of an unexpected shape is skipped and the rest still count.
 */
#include "app/utils/text_utils.h"

#include "features/connector/connector_records.h"
#include "model/states/element_states.h"

#include <array>
#include <string_view>

namespace trelvane::app {

namespace {

// Accented and ligature forms, after lower-casing, and the plain letter each one becomes.
struct Folding {
    char16_t letter;
    std::u16string_view forms;
};
constexpr Folding kFoldings[] = {
    {u'a', u"àâªæáäãåā"}, {u'e', u"éèêëęėeē"}, {u'i', u"îïìíįī"}, {u'o', u"ôœºöòóõøoō"},
    {u'u', u"ûùüúū"},     {u'y', u"ÿ"},        {u'c', u"çćč"},    {u'n', u"ñń"},
};
// Every form above is below this code point.
constexpr char16_t kFoldedRange = 0x0180;

// The plain letter of a character, or the character itself.
char16_t folded(char16_t c) {
    static const std::array<char16_t, kFoldedRange> table = [] {
        std::array<char16_t, kFoldedRange> letters{};
        for (char16_t i = 0; i < kFoldedRange; ++i) {
            letters[i] = i;
        }
        for (const Folding &folding : kFoldings) {
            for (const char16_t form : folding.forms) {
                // Indexed by the form itself: a form added at or above `kFoldedRange` would write
                // outside the table, so the range must grow with it.
                letters[form] = folding.letter;
            }
        }
        return letters;
    }();
    return c < kFoldedRange ? table[c] : c;
}

bool isPlainLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString prepareForSearchMatch(const QString &text) {
    // Lower-casing comes first because the table lists small forms only. "Œ" becomes "œ" and then
    // "o", while "°" folds to itself and is dropped by the filter. A text wholly in another
    // script, such as Greek, gives an empty string.
    const QString lower = text.toLower();
    QString prepared;
    prepared.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t kept = folded(c.unicode());
        if (isPlainLetterOrDigit(kept)) {
            prepared += QChar(kept);
        }
    }
    return prepared;
}

bool areEqualOrBothEmptyOrNull(const QString &a, const std::optional<QString> &b) {
    // Qt treats a null and an empty string as equal, so a null `a` also equals a `b` that is
    // present but empty.
    return b ? a == *b : a.isEmpty();
}

namespace StringX {
QString hideCharacters(const QString &text) {
    return QString(text.size(), QLatin1Char('*'));
}
} // namespace StringX

namespace EmailExtractorExtension {
QStringList extractEmails(const QList<ConnectorAccountState> &accounts) {
    QStringList addresses;
    for (const ConnectorAccountState &account : accounts) {
        for (const Json &field : account.accountData()) {
            if (!field.is_object()) {
                continue;
            }
            const Json *type = json::find(field, "type");
            if (!type || !type->is_string()) {
                continue;
            }
            try {
                // `fieldFromString` throws for a kind it does not know; catching that inside the
                // loop skips one field instead of losing the addresses of all the accounts.
                if (fieldFromString(json::toQString(type->get<std::string>())) !=
                    RequestableField::email) {
                    continue;
                }
            } catch (const UnmanagedValueError &) {
                // Written by a newer version: not an address this one knows how to read.
                continue;
            }
            const Json *value = json::find(field, "value");
            if (!value || !value->is_object()) {
                continue;
            }
            const Json *address = json::find(*value, "address");
            if (!address || !address->is_string()) {
                continue;
            }
            const QString text = json::toQString(address->get<std::string>());
            // The comparison is exact, so two spellings that differ only in case are both kept.
            if (!text.isEmpty() && !addresses.contains(text)) {
                addresses.append(text);
            }
        }
    }
    return addresses;
}
} // namespace EmailExtractorExtension

namespace SharedFieldStructureX {
Json generateEmailValue(const QString &address) {
    Json value = Json::object();
    value["address"] = json::text(address);
    return value;
}
} // namespace SharedFieldStructureX

} // namespace trelvane::app
