/*
 * Builds the maker's page addresses by joining fixed paths to one base, and puts a query on an
 * address before handing it to the desktop. The base and the excluded partner address each have a
 * static override that a test program may fill; the getters look at it on every call, so a change
 * takes effect at once. Opening an address goes through the same query rewriting that callers can
 * use alone.
 */
#include "app/utils/web_addresses.h"

#include "app/start/app_start_error.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/lenient_uri.h"

#include <QDesktopServices>
#include <QStringList>

namespace trelvane::app {

namespace {

QUrl &testBase() {
    static QUrl base;
    return base;
}

// An optional, so that even an empty text set by a test counts as an override; for the base above,
// empty means none.
std::optional<QString> &testExcludedPartner() {
    static std::optional<QString> url;
    return url;
}

// Plain joining: the base ends without a slash, so `path` must begin with one.
QString makerAddress(const QString &path) {
    return makerWebBase().toString(QUrl::FullyEncoded) + path;
}

} // namespace

QUrl makerWebBase() {
    if (!testBase().isEmpty()) {
        return testBase();
    }
    return QUrl(QStringLiteral("https://") + QString::fromUtf16(kMakerWebHost));
}

void setMakerWebBaseForTests(const QUrl &base) {
    // Only the origin: a path or query left in would land in the middle of every address.
    testBase() = base.isEmpty() ? QUrl()
                                : base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString excludedPartnerUrl() {
    return testExcludedPartner().value_or(QString::fromUtf16(kExcludedPartnerUrl));
}

void setExcludedPartnerUrlForTests(const std::optional<QString> &url) {
    testExcludedPartner() = url;
}

QString encodeUriComponent(const QString &text) {
    // Qt already leaves letters, digits and "-._~" alone; the second argument adds the rest of
    // JavaScript's exceptions. The result is pure ASCII, so Latin-1 loses nothing: "é" becomes
    // "%C3%A9".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString getTermsOfServiceUrl(const QString &locale) {
    return makerAddress(QStringLiteral("/terms-of-service/") + locale +
                        QStringLiteral("/20210621.pdf"));
}

QString getPrivacyPolicyUrl(const QString &locale) {
    return makerAddress(QStringLiteral("/privacy-policy/") + locale +
                        QStringLiteral("/2023-07-24.pdf"));
}

QString getDownloadPageUrl() {
    return makerAddress(QStringLiteral("/download"));
}

QString getReleaseNotesUrl() {
    return makerAddress(QStringLiteral("/version-notes"));
}

QString getMigrationInstructionsUrl() {
    return makerAddress(QStringLiteral("/migration_6_0_4/"));
}

QString supportEmailAddress() {
    return QString::fromLatin1(kContactAddress);
}

QUrl urlWithQuery(const QString &url, const std::optional<QueryParameters> &queryParameters) {
    QString text = parseUnsafeUri(url).toString();
    // No value keeps the address's own query, while an empty list replaces it with a bare "?".
    if (queryParameters) {
        // The written form holds "#" only before the fragment and "?" only before the query.
        const qsizetype fragmentAt = text.indexOf(QLatin1Char('#'));
        const QString fragment = fragmentAt < 0 ? QString() : text.mid(fragmentAt);
        // The fragment is set aside first, so that a "?" inside it is not taken for the query.
        // With a = "b c", "/p?x=1#f" becomes "/p?a=b%20c#f".
        QString base = fragmentAt < 0 ? text : text.left(fragmentAt);
        const qsizetype queryAt = base.indexOf(QLatin1Char('?'));
        if (queryAt >= 0) {
            base.truncate(queryAt);
        }
        QStringList members;
        for (const auto &[key, value] : *queryParameters) {
            members.append(encodeUriComponent(key) + QLatin1Char('=') + encodeUriComponent(value));
        }
        text = base + QLatin1Char('?') + members.join(QLatin1Char('&')) + fragment;
    }
    return QUrl(text, QUrl::TolerantMode);
}

void openUrl(const QString &url, const std::optional<QueryParameters> &queryParameters) {
    if (!QDesktopServices::openUrl(urlWithQuery(url, queryParameters))) {
        throw UnhandledException(QStringLiteral("The address could not be opened."));
    }
}

} // namespace trelvane::app
