// Addresses: the strict URI reader (RFC 3986 with the characters RFC 3987 allows) and the lenient
// reader of typed or imported addresses, with the helpers built on them. The input is the address,
// then optionally a NUL, a login, a NUL and a password for the basic-authentication address.

#include "fuzz/fuzz_support.h"

#include "utils/lenient_uri.h"
#include "utils/uri.h"

using namespace trelvane;

namespace {

// Every reading of a parsed URI; its text form must read back to the same URI.
void exercise(const Uri &uri) {
    (void)uri.authority();
    (void)uri.userInfo();
    (void)uri.host();
    (void)uri.port();
    (void)uri.path();
    (void)uri.pathSegments();
    (void)uri.encodedQuery();
    (void)uri.queryItems();
    (void)uri.queryParameter(QStringLiteral("secret"));
    const std::optional<Uri> again = Uri::tryParse(uri.toString());
    fuzz::check(again.has_value(), "a URI's text form is a URI");
    fuzz::check(*again == uri, "a URI's text form reads back to the same URI");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::size_t first = bytes.find('\0');
    const QString text = fuzz::textOf(bytes.substr(0, first));
    QString login;
    QString password;
    if (first != std::string_view::npos) {
        const std::string_view credentials = bytes.substr(first + 1);
        const std::size_t second = credentials.find('\0');
        login = fuzz::textOf(credentials.substr(0, second));
        if (second != std::string_view::npos) {
            password = fuzz::textOf(credentials.substr(second + 1));
        }
    }

    if (const std::optional<Uri> strict = Uri::tryParse(text)) {
        exercise(*strict);
    }
    const Uri lenient = parseUnsafeUri(text);
    exercise(lenient);
    (void)urlWithCleanEnd(text);
    (void)urlWithouSensitiveData(text);
    (void)getNonEmptyName(std::nullopt, text, QStringLiteral("default"));

    const Uri basic = buildHttpBasicUrl(lenient, login, password);
    exercise(basic);
    fuzz::check(basic.userInfo() == login + u':' + password,
                "the basic-authentication address carries the login and password unchanged");
    fuzz::check(Uri::tryParse(buildHttpBasicUrlString(text, login, password)) == basic,
                "the basic-authentication text is that address");
    return 0;
}
