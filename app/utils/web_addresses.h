#pragma once
// Addresses on the maker's web host, and opening an address in the user's browser.

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace trelvane::app {

// The maker's web host (documents, download and set-up pages): a setting of the build.
inline constexpr char16_t kMakerWebHost[] = u"www.trelvane.app";

// The maker's domain: its web host's parent, which professional set-up links may also name.
inline constexpr char16_t kMakerDomain[] = u"trelvane.app";

// The one partner address whose connector links are turned away for the time being (the partner
// is being reworked): a setting of the build.
inline constexpr char16_t kExcludedPartnerUrl[] = u"https://connect.partner-redesign.example/";
// The address above, unless a test program set another one.
[[nodiscard]] QString excludedPartnerUrl();
// Test programs only: another excluded partner address; no value restores the built-in one.
void setExcludedPartnerUrlForTests(const std::optional<QString> &url);

// Where the maker's pages are read from: "https://" and the host above, unless a test program
// pointed them elsewhere. Scheme, host and port only.
[[nodiscard]] QUrl makerWebBase();
// Test programs only (tests, the journey program): points every maker address at `base` (scheme,
// host and port, such as a loopback server); an empty address restores the built-in host. The
// production program never calls it.
void setMakerWebBaseForTests(const QUrl &base);

// The host of the web links that carry a trusted-contact invitation: a setting of the build.
inline constexpr char16_t kInvitationWebHost[] = u"www.trelvane.app";

// The invitation's web link: always the secure scheme, the path "/contact-protocol", then "?name="
// and the inviter's name and "&code=" and the code, both as they are (the receiving page reads
// them unencoded).
[[nodiscard]] inline QString contactInvitationWebLink(const QString &myName, const QString &code) {
    return QStringLiteral("https://") + QString::fromUtf16(kInvitationWebHost) +
           QStringLiteral("/contact-protocol?name=") + myName + QStringLiteral("&code=") + code;
}

// The terms of service and the privacy policy in a language ("en" or "fr").
[[nodiscard]] QString getTermsOfServiceUrl(const QString &locale);
[[nodiscard]] QString getPrivacyPolicyUrl(const QString &locale);
// The page from which the application is downloaded and installed.
[[nodiscard]] QString getDownloadPageUrl();
// The notes of each version.
[[nodiscard]] QString getReleaseNotesUrl();
// The instructions for migrating vaults of the previous major version on a device where the
// version that prepared their keys was never installed.
[[nodiscard]] QString getMigrationInstructionsUrl();

// The maker's support e-mail address: a setting of the build.
[[nodiscard]] QString supportEmailAddress();

// Like JavaScript's encodeURIComponent: only A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay as they are.
[[nodiscard]] QString encodeUriComponent(const QString &text);

// Query members in the order they are written.
using QueryParameters = std::vector<std::pair<QString, QString>>;

// The address read leniently; with `queryParameters`, its query replaced by them, each key and
// value encoded as one URI component ("a b" gives "a%20b").
[[nodiscard]] QUrl urlWithQuery(const QString &url,
                                const std::optional<QueryParameters> &queryParameters);

// Opens the address (see `urlWithQuery`) in the application the desktop registered for it, the
// browser for a web address. Raises `UnhandledException` when the desktop refuses it.
void openUrl(const QString &url, const std::optional<QueryParameters> &queryParameters = {});

} // namespace trelvane::app
