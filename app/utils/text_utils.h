#pragma once
// Small text operations of the forms and lists: the normalisation the credential search compares,
// the change test of the partner-account editor, hidden texts, and the e-mail addresses of
// partner accounts.

#include "utils/strict_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace trelvane {
class ConnectorAccountState;
}

namespace trelvane::app {

// Lower case, accented and ligature forms of a, e, i, o, u, y, c and n folded to the plain letter,
// then everything but a-z and 0-9 removed: "Œuvre n°1" gives "ouvren1".
[[nodiscard]] QString prepareForSearchMatch(const QString &text);

// True when `a` equals `b`, or when `b` is absent and `a` is empty.
[[nodiscard]] bool areEqualOrBothEmptyOrNull(const QString &a, const std::optional<QString> &b);

namespace StringX {
// One "*" per UTF-16 unit of the text.
[[nodiscard]] QString hideCharacters(const QString &text);
} // namespace StringX

namespace EmailExtractorExtension {
// The non-empty addresses of the e-mail fields of the accounts' partner data, in order of first
// appearance and without repeats. A field of a kind this version does not know is skipped.
[[nodiscard]] QStringList extractEmails(const QList<ConnectorAccountState> &accounts);
} // namespace EmailExtractorExtension

namespace SharedFieldStructureX {
// The value of an e-mail field sent to a partner: {"address": address}.
[[nodiscard]] Json generateEmailValue(const QString &address);
} // namespace SharedFieldStructureX

} // namespace trelvane::app
