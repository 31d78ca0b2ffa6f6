/*
 * Pins how one website entry is read from and written to JSON, and what the built-in list of
 * entries holds. The first tests pass records through fromJson, toJson and toString and check
 * which inputs are refused. The last test takes the list from persoWebsites() and fixes its size,
 * the names at chosen positions and the form of its addresses, so an edit to the list must be
 * matched here.
 */
#include "features/suggestion_uri_list/perso_websites.h"
#include "features/suggestion_uri_list/website_config.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace trelvane;
using json = nlohmann::ordered_json;

TEST(WebsiteConfigTest, JsonRoundTripAndTextForm) {
    const json in = json::parse(R"({"name":"Caissse d’Épargne","url":"https://x.example/login"})");
    const WebsiteConfig site = WebsiteConfig::fromJson(in);
    EXPECT_EQ(site.name(), QString::fromUtf16(u"Caissse d\u2019Épargne"));
    EXPECT_EQ(site.url(), "https://x.example/login");
    // ordered_json keeps members in insertion order, so comparing dumps also fixes name before
    // url.
    EXPECT_EQ(site.toJson().dump(), in.dump());
    EXPECT_EQ(WebsiteConfig(QStringLiteral("N"), QStringLiteral("https://n.example")).toString(),
              "WebsiteConfig(name: N, url: https://n.example)");
    // Unknown members are ignored.
    EXPECT_EQ(WebsiteConfig::fromJson(json::parse(R"({"url":"u","extra":1,"name":"n"})")),
              WebsiteConfig(QStringLiteral("n"), QStringLiteral("u")));
}

TEST(WebsiteConfigTest, MissingOrNonTextMembersAreTypeErrors) {
    for (const char *text :
         {R"({"name":"n"})", R"({"url":"u"})", R"({"name":null,"url":"u"})",
          R"({"name":"n","url":3})", R"({"name":["n"],"url":"u"})", R"("n")", "null"}) {
        EXPECT_THROW((void)WebsiteConfig::fromJson(json::parse(text)), json::type_error) << text;
    }
}

TEST(PersoWebsitesTest, TheBuiltInListInItsOrder) {
    const QList<WebsiteConfig> &sites = persoWebsites();
    ASSERT_EQ(sites.size(), 185);
    // Compares addresses, not contents: both calls must return the same list object.
    EXPECT_EQ(&sites, &persoWebsites());

    struct Position {
        int index; // 1-based, as the list is shown
        const char16_t *name;
    } positions[] = {
        {1, u"Fnac"},
        {19, u"Google (Youtube, Gmail, \u2026)"},
        {20, u"Microsoft (Live, Hotmail, Outlook, \u2026)"},
        {50, u"L\u2019Équipe"},
        {61, u"PayPal"},
        {72, u"Caissse d\u2019Épargne"},
        {89, u"Vélib\u2019 Métropole"},
        {98, u"Ryannair"},
        {112, u"n\u2019py (nouvelles pyrénées)"},
        {149, u"MAC Comestics"},
        {153, u"Tape à l\u2019Oeil"},
        {181, u"Paypal"},
        {185, u"Crédit du Nord"},
    };
    for (const auto &p : positions) {
        // Position 1 reads sites[0] and 185 reads sites[184]; the size assertion above keeps these
        // indexes in range.
        EXPECT_EQ(sites[p.index - 1].name(), QString::fromUtf16(p.name)) << p.index;
    }
    // The two spellings of one site: both kept, one login page.
    EXPECT_EQ(sites[60].url(), sites[180].url());

    QSet<QString> names;
    for (const WebsiteConfig &site : sites) {
        names.insert(site.name());
        // StrictMode makes QUrl reject a malformed address instead of repairing it.
        const QUrl url(site.url(), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.scheme() == QLatin1String("https") &&
                    !url.host().isEmpty())
            << site.url().toStdString();
    }
    // QString equality is case-sensitive, so "PayPal" and "Paypal" count as two names.
    EXPECT_EQ(names.size(), 185);
}
