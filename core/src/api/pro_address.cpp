/*
 * Builds request addresses for the organisation server and answers questions about addresses.
 * proApiAddress joins and parses the text, then lets isHttpsOrLoopback decide on the scheme, which
 * asks isLoopbackHost about the host when the scheme is http. sameServerAddress and isWebAddress
 * stand apart from that path, and no state is kept between calls.
 */
#include "api/pro_address.h"

#include "utils/lenient_uri.h"

#include <QHostAddress>

namespace trelvane {

QUrl proApiAddress(const QString &serverUrl, const QString &path) {
    const QString text = urlWithCleanEnd(serverUrl) + QStringLiteral("/api2/") + path;
    QUrl address(text, QUrl::StrictMode);
    // A text without a scheme can parse as a valid relative address, so isValid alone would let it
    // through.
    if (!address.isValid() || address.isRelative() || address.host().isEmpty()) {
        throw ServerAddressError(QStringLiteral("Invalid server address: ") + text);
    }
    // Every address reaches here, whoever gave it (the user, a link, the machine policy, a move):
    // logins, password proofs and vault contents never travel in clear over the network.
    if (!isHttpsOrLoopback(address)) {
        throw ServerAddressError(QStringLiteral("Organisation server address must be https: ") +
                                 text);
    }
    return address;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    // setAddress takes only literal addresses and looks up no names, so a host name other than
    // localhost ends here as not loopback.
    if (!address.setAddress(host)) {
        return false;
    }
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        // The top byte decides: 0x7F000001 shifted right by 24 gives 127, while 0x80000001 gives
        // 128 and is refused.
        return (ipv4 >> 24) == 127;
    }
    return address.isLoopback();
}

bool isHttpsOrLoopback(const QUrl &address) {
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return !address.host().isEmpty();
    }
    return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

bool sameServerAddress(const QString &a, const QString &b) {
    const QUrl left(urlWithCleanEnd(a));
    const QUrl right(urlWithCleanEnd(b));
    // Resolves "." and ".." in both paths, so "/a/../b" equals "/b".
    return left.adjusted(QUrl::NormalizePathSegments) ==
           right.adjusted(QUrl::NormalizePathSegments);
}

bool isWebAddress(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace trelvane
