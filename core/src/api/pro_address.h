#pragma once
// Addresses of organisation and partner servers: how request addresses are built, and which
// addresses this client trusts with logins, passwords and identity fields.

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace trelvane {

// An address that cannot be used: it does not parse, or it would send secrets where an
// eavesdropper could read them. Not a core exception: it is a fault of the address itself.
class ServerAddressError : public std::runtime_error {
  public:
    explicit ServerAddressError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The clean base address, "/api2/" and the path, parsed strictly as an absolute address with a
// host; raises ServerAddressError when it does not parse or is neither https nor loopback http.
[[nodiscard]] QUrl proApiAddress(const QString &serverUrl, const QString &path);

// 127.0.0.0/8, ::1 (also as an IPv4-mapped address) and "localhost".
[[nodiscard]] bool isLoopbackHost(const QString &host);

// https anywhere, or http to this machine only (development servers and local stand-ins).
[[nodiscard]] bool isHttpsOrLoopback(const QUrl &address);

// Whether two server addresses name the same place once cleaned and parsed.
[[nodiscard]] bool sameServerAddress(const QString &a, const QString &b);

// Only web addresses may be handed to the browser.
[[nodiscard]] bool isWebAddress(const QString &address);

} // namespace trelvane
