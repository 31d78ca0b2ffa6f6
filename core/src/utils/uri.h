#pragma once
// A URI reference read by the grammar of RFC 3986, characters beyond ASCII accepted where RFC 3987
// accepts them (so typed addresses such as "https://bücher.de/é" parse). Components are kept in
// their written (percent-encoded) form; the scheme and the host are normalised to lower case.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace trelvane {

class Uri {
  public:
    // Nothing when the text is not a URI reference.
    [[nodiscard]] static std::optional<Uri> tryParse(QStringView text);
    // An absolute URI with an authority made of `host` only ("http://localhost").
    [[nodiscard]] static Uri fromSchemeAndHost(const QString &scheme, const QString &host);

    // Lower case; empty for a relative reference.
    const QString &scheme() const { return m_scheme; }
    bool hasScheme() const { return !m_scheme.isEmpty(); }
    // True when the text holds "//" and an authority, even an empty one ("https://").
    bool hasAuthority() const { return m_hasAuthority; }
    // The authority as written ("user@host:8080"), empty without one.
    QString authority() const;
    // Decoded user information; empty when there is none.
    QString userInfo() const;
    bool hasUserInfo() const { return m_userInfo.has_value(); }
    // Decoded host, without the brackets of an IPv6 address; empty when there is none.
    QString host() const;
    bool isIpLiteralHost() const { return m_ipLiteral; }
    bool hasPort() const { return m_port.has_value(); }
    // The written port, else the scheme's default port (80, 443, ...), else 0.
    int port() const;
    // The path as written (percent-encoded) and decoded.
    const QString &encodedPath() const { return m_path; }
    QString path() const;
    // The decoded segments of the path, without the leading "/"; empty for an empty path.
    QStringList pathSegments() const;
    bool hasQuery() const { return m_query.has_value(); }
    QString encodedQuery() const;
    // Members of the query decoded as form data ("+" is a blank), in order.
    QList<QPair<QString, QString>> queryItems() const;
    // The first member of that name, or nothing.
    std::optional<QString> queryParameter(const QString &name) const;
    bool hasFragment() const { return m_fragment.has_value(); }

    // The same URI with `encodedUserInfo` as its user information; gives it an (empty) authority
    // when it had none.
    [[nodiscard]] Uri withEncodedUserInfo(const QString &encodedUserInfo) const;

    // The text form (RFC 3986 section 5.3).
    QString toString() const;

    static int defaultPortOfScheme(const QString &scheme);

    friend bool operator==(const Uri &, const Uri &) = default;

  private:
    Uri() = default;

    QString m_scheme;
    bool m_hasAuthority = false;
    std::optional<QString> m_userInfo;
    QString m_host; // without brackets
    bool m_ipLiteral = false;
    std::optional<int> m_port;
    QString m_path;
    std::optional<QString> m_query;
    std::optional<QString> m_fragment;
};

} // namespace trelvane
