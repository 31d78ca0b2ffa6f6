#include "app/utils/web_addresses.h"

#include "exceptions/trelvane_core_exception.h"
#include "utils/lenient_uri.h"

#include <QDesktopServices>
#include <QStringList>

namespace trelvane::app {

namespace {

QString makerAddress(const QString &path) {
    return QStringLiteral("https://") + QString::fromUtf16(kMakerWebHost) + path;
}

// Like JavaScript's encodeURIComponent: only A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay as they are.
QString encodeUriComponent(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

} // namespace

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

QUrl urlWithQuery(const QString &url, const std::optional<QueryParameters> &queryParameters) {
    QString text = parseUnsafeUri(url).toString();
    if (queryParameters) {
        // The written form holds "#" only before the fragment and "?" only before the query.
        const qsizetype fragmentAt = text.indexOf(QLatin1Char('#'));
        const QString fragment = fragmentAt < 0 ? QString() : text.mid(fragmentAt);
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
