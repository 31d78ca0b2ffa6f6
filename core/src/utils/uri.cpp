/*
 * Splits a URI reference into its components, checks each against the characters allowed there,
 * and joins them back into text. tryParse goes through the text from left to right (scheme,
 * authority, path, query, fragment) and gives nothing at the first malformed part. Components are
 * stored percent-encoded and decoded only when a method asks for decoded text, so a separator
 * hidden in an escape is not mistaken for a real one. An absent query or fragment is kept apart
 * from an empty one, so "a?" and "a" stay different.
 */
#include "utils/uri.h"

#include <QByteArray>

namespace trelvane {

namespace {

bool isAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHex(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUnreserved(char16_t c) {
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelim(char16_t c) {
    switch (c) {
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}
// Characters beyond ASCII that an internationalised address may hold as they are.
bool isInternational(char16_t c) {
    // The test is on UTF-16 units: a character above 0xFFFF arrives as two surrogates, both beyond
    // 0xA0, and passes. The control characters 0x80 to 0x9F are refused.
    return c >= 0xA0;
}

// Every character is unreserved, a sub-delimiter, international, one of `extra`, or part of a
// well-formed percent escape.
bool holdsOnly(QStringView s, std::u16string_view extra) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'%') {
            // Both digits must lie inside the text: in "a%4" the sign is at 1 and i + 2 equals the
            // size 3, so it is refused before reading past the end.
            if (i + 2 >= s.size() || !isHex(s[i + 1].unicode()) || !isHex(s[i + 2].unicode())) {
                return false;
            }
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || isInternational(c) ||
            extra.find(c) != std::u16string_view::npos) {
            continue;
        }
        return false;
    }
    return true;
}

bool isScheme(QStringView s) {
    if (s.isEmpty() || !isAlpha(s[0].unicode())) {
        return false;
    }
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return true;
}

bool isDecOctet(QStringView s) {
    if (s.isEmpty() || s.size() > 3) {
        return false;
    }
    for (QChar c : s) {
        if (!isDigit(c.unicode())) {
            return false;
        }
    }
    // "0" alone is an octet, but "01" is not.
    if (s.size() > 1 && s[0] == u'0') {
        return false;
    }
    // At most three digits get here, so the conversion cannot overflow; 256 to 999 are refused.
    return s.toInt() <= 255;
}

bool isIpv4(QStringView s) {
    const auto parts = s.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    for (QStringView part : parts) {
        if (!isDecOctet(part)) {
            return false;
        }
    }
    return true;
}

// Counts the 16-bit groups of one side of "::"; -1 when malformed. `mayEndWithIpv4`: the last
// group may be a dotted IPv4 address, worth two groups.
int ipv6Groups(QStringView side, bool mayEndWithIpv4) {
    if (side.isEmpty()) {
        return 0;
    }
    const auto groups = side.split(u':');
    int count = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView group = groups[i];
        const bool last = i == groups.size() - 1;
        if (last && mayEndWithIpv4 && group.contains(u'.')) {
            if (!isIpv4(group)) {
                return -1;
            }
            count += 2;
            continue;
        }
        // A stray single colon shows up as an empty group: "1:" splits into "1" and "", and is
        // refused.
        if (group.isEmpty() || group.size() > 4) {
            return -1;
        }
        for (QChar c : group) {
            if (!isHex(c.unicode())) {
                return -1;
            }
        }
        ++count;
    }
    return count;
}

bool isIpv6(QStringView s) {
    const qsizetype gap = s.indexOf(u"::");
    if (gap < 0) {
        // Without "::" all eight groups must be written out.
        return ipv6Groups(s, true) == 8;
    }
    // Searching from gap + 1 also catches three colons in a row: in "1:::2" the gap is at 1 and a
    // second match is found at 2.
    if (s.indexOf(u"::", gap + 1) >= 0) {
        return false;
    }
    const int left = ipv6Groups(s.left(gap), false);
    const int right = ipv6Groups(s.mid(gap + 2), true);
    return left >= 0 && right >= 0 && left + right <= 7;
}

bool isIpFuture(QStringView s) {
    if (s.size() < 4 || (s[0] != u'v' && s[0] != u'V')) {
        return false;
    }
    const qsizetype dot = s.indexOf(u'.');
    // Index 0 is the "v", so a dot before index 2 leaves no version digit. In "v1.a" the dot is at
    // 2, the version is "1" and the rest is "a".
    if (dot < 2) {
        return false;
    }
    for (QChar c : s.mid(1, dot - 1)) {
        if (!isHex(c.unicode())) {
            return false;
        }
    }
    const QStringView rest = s.mid(dot + 1);
    if (rest.isEmpty()) {
        return false;
    }
    for (QChar ch : rest) {
        const char16_t c = ch.unicode();
        if (!isUnreserved(c) && !isSubDelim(c) && c != u':') {
            return false;
        }
    }
    return true;
}

// Lower case outside percent escapes, whose hexadecimal digits keep their case.
QString lowerHost(QStringView host) {
    QString out;
    out.reserve(host.size());
    for (qsizetype i = 0; i < host.size(); ++i) {
        // An escape is copied as three characters at once, so "EX%C3%89" becomes "ex%C3%89".
        if (host[i] == u'%' && i + 2 < host.size()) {
            out.append(host.mid(i, 3));
            i += 2;
        } else {
            out.append(host[i].toLower());
        }
    }
    return out;
}

QString percentDecoded(QStringView encoded) {
    if (!encoded.contains(u'%')) {
        return encoded.toString();
    }
    // The escapes are turned into bytes first and read as UTF-8 afterwards, since one character
    // may span several of them: "%C3%A9" is a single "é".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
}

QString formDecoded(QStringView encoded) {
    QString plus = encoded.toString();
    // This must come before the percent decoding, or an escaped plus would turn into a blank too:
    // "a+b%2Bc" gives "a b+c".
    plus.replace(u'+', u' ');
    return percentDecoded(plus);
}

// Gives the size of the text when no stop is found, so callers can cut up to the result without a
// special case.
qsizetype indexOfAny(QStringView s, qsizetype from, std::u16string_view stops) {
    for (qsizetype i = from; i < s.size(); ++i) {
        if (stops.find(s[i].unicode()) != std::u16string_view::npos) {
            return i;
        }
    }
    return s.size();
}

// Digits only, at most 65535; empty means no port.
bool readPort(QStringView digits, std::optional<int> &port) {
    if (digits.isEmpty()) {
        port.reset();
        return true;
    }
    int value = 0;
    for (QChar c : digits) {
        if (!isDigit(c.unicode())) {
            return false;
        }
        value = value * 10 + (c.unicode() - u'0');
        // Tested after each digit, so the value never goes beyond 655359 and cannot overflow
        // however long the text is. Leading zeros are accepted: "0080" is 80.
        if (value > 65535) {
            return false;
        }
    }
    port = value;
    return true;
}

} // namespace

std::optional<Uri> Uri::tryParse(QStringView text) {
    Uri uri;
    const qsizetype n = text.size();
    qsizetype pos = 0;

    // A ":" before any "/", "?" or "#" ends the scheme; a relative reference may not hold one
    // there.
    const qsizetype firstStop = indexOfAny(text, 0, u":/?#");
    // In "a/b:c" the first stop is "/", so there is no scheme and the colon belongs to the path.
    // In "1a:b" the colon comes first but "1a" is no scheme, so the whole text is refused.
    if (firstStop < n && text[firstStop] == u':') {
        const QStringView scheme = text.left(firstStop);
        if (!isScheme(scheme)) {
            return std::nullopt;
        }
        uri.m_scheme = scheme.toString().toLower();
        pos = firstStop + 1;
    }

    if (text.mid(pos).startsWith(u"//")) {
        pos += 2;
        const qsizetype end = indexOfAny(text, pos, u"/?#");
        QStringView authority = text.mid(pos, end - pos);
        uri.m_hasAuthority = true;
        // The user information ends at the first "@"; a second one lands in the host or port and
        // is refused there.
        const qsizetype at = authority.indexOf(u'@');
        if (at >= 0) {
            const QStringView userInfo = authority.left(at);
            if (!holdsOnly(userInfo, u":")) {
                return std::nullopt;
            }
            uri.m_userInfo = userInfo.toString();
            authority = authority.mid(at + 1);
        }
        QStringView portText;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0) {
                return std::nullopt;
            }
            const QStringView literal = authority.mid(1, close - 1);
            if (!isIpv6(literal) && !isIpFuture(literal)) {
                return std::nullopt;
            }
            // The brackets are dropped here, and m_ipLiteral tells authority() to put them back.
            uri.m_host = literal.toString().toLower();
            uri.m_ipLiteral = true;
            const QStringView rest = authority.mid(close + 1);
            if (!rest.isEmpty()) {
                if (rest[0] != u':') {
                    return std::nullopt;
                }
                portText = rest.mid(1);
            }
        } else {
            // The host ends at the first colon, and further ones fall into the port, which takes
            // digits only. An IPv6 address without brackets is refused that way.
            const qsizetype colon = authority.indexOf(u':');
            const QStringView host = colon < 0 ? authority : authority.left(colon);
            if (!holdsOnly(host, u"")) {
                return std::nullopt;
            }
            uri.m_host = lowerHost(host);
            if (colon >= 0) {
                portText = authority.mid(colon + 1);
            }
        }
        // portText is still empty when no colon was found, so "host" and "host:" both end up
        // without a port.
        if (!readPort(portText, uri.m_port)) {
            return std::nullopt;
        }
        pos = end;
    }

    const qsizetype pathEnd = indexOfAny(text, pos, u"?#");
    const QStringView path = text.mid(pos, pathEnd - pos);
    if (!holdsOnly(path, u":@/")) {
        return std::nullopt;
    }
    uri.m_path = path.toString();
    pos = pathEnd;

    if (pos < n && text[pos] == u'?') {
        const qsizetype end = indexOfAny(text, pos + 1, u"#");
        const QStringView query = text.mid(pos + 1, end - pos - 1);
        if (!holdsOnly(query, u":@/?")) {
            return std::nullopt;
        }
        uri.m_query = query.toString();
        pos = end;
    }
    if (pos < n && text[pos] == u'#') {
        const QStringView fragment = text.mid(pos + 1);
        // "#" is not among the allowed characters, so a second one makes the parse fail.
        if (!holdsOnly(fragment, u":@/?")) {
            return std::nullopt;
        }
        uri.m_fragment = fragment.toString();
    }
    return uri;
}

Uri Uri::fromSchemeAndHost(const QString &scheme, const QString &host) {
    Uri uri;
    uri.m_scheme = scheme.toLower();
    uri.m_hasAuthority = true;
    // A colon marks an IPv6 address, which must be given without brackets because authority() adds
    // them.
    uri.m_ipLiteral = host.contains(u':');
    uri.m_host = lowerHost(host);
    return uri;
}

QString Uri::authority() const {
    if (!m_hasAuthority) {
        return {};
    }
    QString out;
    if (m_userInfo) {
        out += *m_userInfo + u'@';
    }
    out += m_ipLiteral ? QStringLiteral("[") + m_host + u']' : m_host;
    if (m_port) {
        out += u':' + QString::number(*m_port);
    }
    return out;
}

QString Uri::userInfo() const {
    return m_userInfo ? percentDecoded(*m_userInfo) : QString();
}

QString Uri::host() const {
    return percentDecoded(m_host);
}

int Uri::port() const {
    return m_port ? *m_port : defaultPortOfScheme(m_scheme);
}

QString Uri::path() const {
    return percentDecoded(m_path);
}

QStringList Uri::pathSegments() const {
    QStringView path = m_path;
    if (path.isEmpty()) {
        return {};
    }
    // Only one "/" is dropped, so "/a//b/" gives "a", "", "b" and "", and "/" alone gives one
    // empty segment.
    if (path.startsWith(u'/')) {
        path = path.mid(1);
    }
    QStringList segments;
    // Split before decoding: "a%2Fb" stays one segment, "a/b".
    for (QStringView segment : path.split(u'/')) {
        segments.append(percentDecoded(segment));
    }
    return segments;
}

QString Uri::encodedQuery() const {
    return m_query.value_or(QString());
}

QList<QPair<QString, QString>> Uri::queryItems() const {
    QList<QPair<QString, QString>> items;
    if (!m_query) {
        return items;
    }
    // Split on "&" and "=" while still encoded, so "%26" and "%3D" can be part of a name or value.
    for (QStringView member : QStringView(*m_query).split(u'&')) {
        if (member.isEmpty()) {
            continue;
        }
        // Only the first "=" separates: "a=b=c" is the name "a" with the value "b=c".
        const qsizetype eq = member.indexOf(u'=');
        if (eq < 0) {
            items.append({formDecoded(member), QString()});
        } else {
            items.append({formDecoded(member.left(eq)), formDecoded(member.mid(eq + 1))});
        }
    }
    return items;
}

std::optional<QString> Uri::queryParameter(const QString &name) const {
    // The query is decoded anew on each call; a caller that needs several parameters does less
    // work with one queryItems(). A name written without "=" gives an empty text, not nothing.
    for (const auto &[key, value] : queryItems()) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

Uri Uri::withEncodedUserInfo(const QString &encodedUserInfo) const {
    Uri copy = *this;
    // Stored as given and written out unchanged by authority(), so reserved characters such as "@"
    // must already be escaped.
    copy.m_userInfo = encodedUserInfo;
    copy.m_hasAuthority = true;
    if (!copy.m_path.isEmpty() && !copy.m_path.startsWith(u'/')) {
        // After an authority a path must be empty or absolute.
        copy.m_path.prepend(u'/');
    }
    return copy;
}

QString Uri::toString() const {
    QString out;
    if (!m_scheme.isEmpty()) {
        out += m_scheme + u':';
    }
    if (m_hasAuthority) {
        out += QStringLiteral("//") + authority();
    }
    out += m_path;
    if (m_query) {
        out += u'?' + *m_query;
    }
    if (m_fragment) {
        out += u'#' + *m_fragment;
    }
    return out;
}

int Uri::defaultPortOfScheme(const QString &scheme) {
    // The comparison is case-sensitive; port() passes the stored scheme, which is already in lower
    // case.
    if (scheme == u"http" || scheme == u"ws") {
        return 80;
    }
    if (scheme == u"https" || scheme == u"wss") {
        return 443;
    }
    return 0;
}

} // namespace trelvane
