/*
 * Gives both kinds of import entry one interface over the variant they are stored in. The
 * accessors visit whichever kind is held and return references into the entry, valid only while it
 * lives unchanged. Text output masks secrets, and hashing goes through when(), so that entries can
 * be keys of a QHash.
 */
#include "features/csv/csv_parse_result.h"

namespace trelvane {

namespace {
// Shown in place of a secret in text forms.
QString masked(const QString &secret) {
    // The mask's length is fixed: it shows that a secret is set, not how long it is.
    return secret.isEmpty() ? QString() : QStringLiteral("********");
}
} // namespace

const QString &CSVParseResult::displayName() const {
    // The explicit reference return type matters: a deduced one would copy the text and leave the
    // caller a dangling reference.
    return std::visit([](const auto &v) -> const QString & { return v.displayName; }, m_value);
}

const QString &CSVParseResult::note() const {
    return std::visit([](const auto &v) -> const QString & { return v.note; }, m_value);
}

const QString &CSVParseResult::path() const {
    return std::visit([](const auto &v) -> const QString & { return v.path; }, m_value);
}

QString CSVParseResult::toString() const {
    if (const auto *a = std::get_if<InternetAccount>(&m_value)) {
        return QStringLiteral("CSVParseResult.internetAccount(displayName: ") + a->displayName +
               QStringLiteral(", url: ") + a->url + QStringLiteral(", login: ") + a->login +
               QStringLiteral(", password: ") + masked(a->password) + QStringLiteral(", note: ") +
               a->note + QStringLiteral(", path: ") + a->path + QLatin1Char(')');
    }
    const auto &c = std::get<SecureCode>(m_value);
    return QStringLiteral("CSVParseResult.secureCode(displayName: ") + c.displayName +
           QStringLiteral(", code: ") + masked(c.code) + QStringLiteral(", note: ") + c.note +
           QStringLiteral(", path: ") + c.path + QLatin1Char(')');
}

size_t qHash(const CSVParseResult &result, size_t seed) noexcept {
    return result.when(
        [seed](const QString &displayName, const QString &url, const QString &login,
               const QString &password, const QString &note, const QString &path) {
            // Every field that operator== compares is hashed, so equal entries hash alike; the
            // leading 0 or 1 separates the kinds.
            return qHashMulti(seed, 0, displayName, url, login, password, note, path);
        },
        [seed](const QString &displayName, const QString &code, const QString &note,
               const QString &path) { return qHashMulti(seed, 1, displayName, code, note, path); });
}

} // namespace trelvane
