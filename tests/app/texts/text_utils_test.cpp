/*
 * Checks small text helpers: folding for search, comparing and masking strings, collecting email
 * addresses from partner accounts, and building and opening web addresses. Most tests are tables
 * of inputs and exact results. The last one registers a recorder with the desktop services, so
 * that openUrl() can be followed to its end without starting a browser.
 */
#include "opened_urls.h"

#include "app/utils/text_utils.h"
#include "app/utils/web_addresses.h"

#include "exceptions/trelvane_core_exception.h"
#include "model/states/element_states.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

using namespace trelvane;
using namespace trelvane::app;

namespace {

// Each accented letter folds to one plain letter, and so do ligatures: Œ gives o, not oe. Letters
// with no plain form in the folding, such as ß and ł, are dropped, so a text that is not empty can
// still prepare to an empty one.
TEST(TextUtilsTest, SearchMatchFoldsAccentsAndKeepsLettersAndDigits) {
    struct Case {
        const char *text;
        const char *prepared;
    } cases[] = {
        {"Élise Dupont-Gaël", "elisedupontgael"},
        {"Œuvre n°1", "ouvren1"},
        {"ÀÂªÆÁÄÃÅĀ", "aaaaaaaaa"},
        {"ÔŒºÖÒÓÕØŌ", "ooooooooo"},
        {"ÿ Ç ć č Ñ ń", "ycccnn"},
        {"https://www.Example.org/?q=1", "httpswwwexampleorgq1"},
        {"ß ł 日本", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(prepareForSearchMatch(QString::fromUtf8(c.text)), c.prepared) << c.text;
    }
}

TEST(TextUtilsTest, SmallTextOperations) {
    // A missing value and an empty one count as equal, while either of them differs from real
    // text.
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), std::nullopt));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), QString()));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QStringLiteral("a"), std::nullopt));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QString(), QStringLiteral("a")));

    // One star per UTF-16 unit: an emoji takes two.
    EXPECT_EQ(StringX::hideCharacters(QString::fromUtf8("pé😀")), "****");
    EXPECT_EQ(StringX::hideCharacters(QString()), "");

    EXPECT_EQ(SharedFieldStructureX::generateEmailValue(QStringLiteral("a@b.org")).dump(),
              R"({"address":"a@b.org"})");
}

// Only the id and the data vary, and no other field holds an email address, so whatever the
// extraction finds must come from the data.
ConnectorAccountState partnerAccount(const char *id, JsonObjectList data) {
    return ConnectorAccountState({.id = QString::fromUtf8(id),
                                  .parentID = QStringLiteral("0_0"),
                                  .name = QStringLiteral("Partner"),
                                  .url = QStringLiteral("https://partner.example"),
                                  .login = QStringLiteral("user"),
                                  .password = QStringLiteral("secret"),
                                  .note = std::nullopt,
                                  .accountData = std::move(data),
                                  .isOneElementSharedVault = false});
}

TEST(TextUtilsTest, EmailsOfPartnerAccountsInOrderWithoutRepeats) {
    const auto field = [](const char *type, Json value) {
        return Json{{"type", type}, {"key", "k"}, {"value", std::move(value)}};
    };
    // The second account repeats an address of the first, which must keep its first position and
    // appear once. The empty address, the value that is not an object and the entry without a type
    // must be skipped without stopping the extraction.
    const QList<ConnectorAccountState> accounts = {
        partnerAccount("a", {field("email", {{"address", "first@example.org"}}),
                             field("firstname", "John"), field("email", {{"address", ""}}),
                             // A kind of a newer version is skipped, not an error.
                             field("loyaltyCard", {{"address", "no@example.org"}}),
                             field("email", "not an object"), Json{{"key", "k"}}}),
        partnerAccount("b", {field("email", {{"address", "second@example.org"}}),
                             field("email", {{"address", "first@example.org"}})}),
    };
    EXPECT_EQ(
        EmailExtractorExtension::extractEmails(accounts),
        (QStringList{QStringLiteral("first@example.org"), QStringLiteral("second@example.org")}));
}

// The language code becomes a folder of the path. The document dates are part of the expected
// text, so a new edition has to be entered here as well.
TEST(TextUtilsTest, DocumentAddressesFollowTheLanguage) {
    EXPECT_EQ(getTermsOfServiceUrl(QStringLiteral("fr")),
              "https://www.trelvane.app/terms-of-service/fr/20210621.pdf");
    EXPECT_EQ(getPrivacyPolicyUrl(QStringLiteral("en")),
              "https://www.trelvane.app/privacy-policy/en/2023-07-24.pdf");
}

// Given parameters replace the old query and keep the fragment, while nullopt leaves the query
// alone. An address without a scheme gets https. Both & and = are escaped inside a key, since they
// would otherwise split it.
TEST(TextUtilsTest, QueryParametersReplaceTheQueryAsUriComponents) {
    struct Case {
        const char *url;
        std::optional<QueryParameters> parameters;
        const char *opened;
    } cases[] = {
        {"https://example.org/page?old=1#part",
         QueryParameters{{QStringLiteral("userId"), QStringLiteral("a b")}},
         "https://example.org/page?userId=a%20b#part"},
        {"https://example.org/page?old=1", std::nullopt, "https://example.org/page?old=1"},
        {"example.org/x", QueryParameters{{QStringLiteral("k&=y"), QStringLiteral("é/?'()!*~")}},
         "https://example.org/x?k%26%3Dy=%C3%A9%2F%3F'()!*~"},
        {"mailto:team@example.org",
         QueryParameters{{QStringLiteral("subject"), QStringLiteral("About Trelvane")},
                         {QStringLiteral("body"), QStringLiteral("[OS: linux]\n")}},
         "mailto:team@example.org?subject=About%20Trelvane&body=%5BOS%3A%20linux%5D%0A"},
    };
    for (const Case &c : cases) {
        // The fully encoded form is needed because QUrl's default one turns escapes such as %20
        // back into readable characters.
        EXPECT_EQ(urlWithQuery(QString::fromUtf8(c.url), c.parameters).toString(QUrl::FullyEncoded),
                  c.opened)
            << c.url;
    }
}

TEST(TextUtilsTest, OpenUrlHandsTheAddressToTheDesktop) {
    test_support::OpenedUrls opened;
    // Qt calls the slot by its name, so renaming open() in the recorder would compile and break
    // this test only at run time.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    openUrl(QStringLiteral("https://example.org/a?b=c"),
            QueryParameters{{QStringLiteral("userId"), QStringLiteral("a b")}});
    // Unregistered before the first ASSERT: a failure there leaves the function and destroys the
    // recorder, and the process-wide handler would still point to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // An ASSERT, because the next line reads the first element and needs it to exist.
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toString(QUrl::FullyEncoded), "https://example.org/a?userId=a%20b");
}

} // namespace
