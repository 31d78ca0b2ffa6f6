#include "utils/lenient_uri.h"

#include <QUrl>

namespace trelvane {

namespace {

bool hasSchemeAndAuthority(const Uri &uri) {
    return uri.hasScheme() && !uri.authority().isEmpty();
}

// An IPv6 address typed without brackets: "http://2001:db8::1/path".
std::optional<Uri> withBracketedHost(const QString &text) {
    const qsizetype sep = text.indexOf(u"://");
    const QString scheme = text.left(sep);
    QString rest = text.mid(sep + 3);
    const qsizetype second = rest.indexOf(u"://");
    if (second >= 0) {
        rest.truncate(second);
    }
    const qsizetype slash = rest.indexOf(u'/');
    QString candidate =
        scheme + QStringLiteral("://[") + (slash < 0 ? rest : rest.left(slash)) + u']';
    if (slash >= 0) {
        candidate += rest.mid(slash);
    }
    return Uri::tryParse(candidate);
}

QString withDefaultScheme(const QString &text) {
    if (text.startsWith(u"://")) {
        return QStringLiteral("https") + text;
    }
    if (text.startsWith(u':')) {
        return QStringLiteral("https://") + text.mid(1);
    }
    // A colon may end a scheme or precede a port, so text such as "host:8080" is left unchanged
    // here.
    if (!text.contains(u':')) {
        return QStringLiteral("https://") + text;
    }
    return text;
}

QString encodeUserInfoPart(const QString &part) {
    // Unreserved characters are never encoded; sub-delimiters and ":" are allowed as well.
    return QString::fromLatin1(QUrl::toPercentEncoding(part, "!$&'()*+,;=:"));
}

} // namespace

std::optional<Uri> tryParseUnsafeUri(const QString &text) {
    const QString trimmed = text.trimmed();
    QString current = trimmed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            current = QStringLiteral("https://") + trimmed;
        }
        if (auto uri = Uri::tryParse(current); uri && hasSchemeAndAuthority(*uri)) {
            return *uri;
        }
        if (current.startsWith(u"http://") || current.startsWith(u"https://")) {
            if (auto uri = withBracketedHost(current)) {
                return *uri;
            }
        }
        // Unlike the first try, this result is taken without requiring a scheme and authority.
        if (auto uri = Uri::tryParse(withDefaultScheme(current))) {
            return *uri;
        }
    }
    return std::nullopt;
}

Uri parseUnsafeUri(const QString &text) {
    if (std::optional<Uri> uri = tryParseUnsafeUri(text)) {
        return *std::move(uri);
    }
    return Uri::fromSchemeAndHost(QStringLiteral("http"), QStringLiteral("localhost"));
}

QString urlWithCleanEnd(const QString &text) {
    QString out = text.trimmed();
    // Only one slash is removed: "a//" becomes "a/".
    if (out.endsWith(u'/')) {
        out.chop(1);
    }
    return out;
}

QString urlWithouSensitiveData(const QString &text) {
    const Uri uri = parseUnsafeUri(text);
    // Port, path, query and user info are left out by rebuilding from scheme and host alone.
    return uri.scheme() + QStringLiteral("://") + uri.host();
}

Uri buildHttpBasicUrl(const Uri &uri, const QString &login, const QString &password) {
    // Each part is encoded before joining, so an "@" or "/" in a password becomes %40 or %2F and
    // cannot end the user info early.
    return uri.withEncodedUserInfo(encodeUserInfoPart(login) + u':' + encodeUserInfoPart(password));
}

QString buildHttpBasicUrlString(const QString &text, const QString &login,
                                const QString &password) {
    return buildHttpBasicUrl(parseUnsafeUri(text), login, password).toString();
}

QString getNonEmptyName(const std::optional<QString> &name, const std::optional<QString> &urls,
                        const QString &defaultName) {
    if (name && !name->isEmpty()) {
        return *name;
    }
    if (!urls || urls->isEmpty()) {
        return defaultName;
    }
    // Only the first of the comma-separated addresses supplies the name. Port 8443 under https
    // gives "host:8443", while 443 gives just the host; schemes other than http and https never
    // show a port.
    const Uri uri = parseUnsafeUri(urls->section(u',', 0, 0));
    const bool otherPort = (uri.scheme() == u"https" && uri.port() != 443) ||
                           (uri.scheme() == u"http" && uri.port() != 80);
    const QString host = uri.host();
    if (otherPort) {
        return host + u':' + QString::number(uri.port());
    }
    return host.isEmpty() ? uri.toString() : host;
}

} // namespace trelvane
