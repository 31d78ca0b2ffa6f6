#pragma once
// Addresses typed by users or imported from elsewhere, read leniently: no scheme, blanks around
// them, an IPv6 address without brackets, a stray colon. None of these operations fails.

#include "utils/uri.h"

#include <QString>

#include <optional>

namespace trelvane {

// The text as a URI, repaired where it can be; "http://localhost" when nothing makes sense of it.
[[nodiscard]] Uri parseUnsafeUri(const QString &text);
// The same reading without that last resort: nothing when no repair makes sense of the text.
// For addresses that secrets are sent to, where a made-up address must never stand in.
[[nodiscard]] std::optional<Uri> tryParseUnsafeUri(const QString &text);

// The text without surrounding blanks, then without one "/" at its end (a server base address
// before paths are appended).
[[nodiscard]] QString urlWithCleanEnd(const QString &text);

// Scheme, "://" and host of the address: no user, password, port, path, query or fragment.
[[nodiscard]] QString urlWithouSensitiveData(const QString &text);

// A copy of `uri` whose user information is `login`, ":" and `password`, each percent-encoded
// where the user information of a URI does not allow a character (":" is allowed).
[[nodiscard]] Uri buildHttpBasicUrl(const Uri &uri, const QString &login, const QString &password);
[[nodiscard]] QString buildHttpBasicUrlString(const QString &text, const QString &login,
                                              const QString &password);

// The display name of an imported account: the name when it is not empty, else the host (with
// its port when that is not the scheme's default) of the first of the comma-separated addresses,
// else `defaultName`.
[[nodiscard]] QString getNonEmptyName(const std::optional<QString> &name,
                                      const std::optional<QString> &urls,
                                      const QString &defaultName);

} // namespace trelvane
