// The suggestion chips of the account form: which sites and logins are proposed, the rows that
// take no room without a chip, the choice handed back, and the organisation's list asked once per
// vault.
#include "app/features/internet_account/website_suggestions.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/suggestion_uri_list/perso_websites.h"
#include "testing/app/app_harness.h"
#include "testing/app/pending_operation.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace trelvane::app::extras_suggestions_test {
namespace {

using testing::AppHarness;

// Keeps list order, so comparing the result with expected names checks the order of the sites as
// well as which ones were picked.
QStringList namesOf(const QList<WebsiteConfig> &sites) {
    QStringList names;
    for (const WebsiteConfig &site : sites) {
        names.append(site.name());
    }
    return names;
}

// Reads the buttons made so far, not every text the row was given, so for a long row this is
// shorter than texts(). It also checks that a screen reader hears what the chip shows. That check
// is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value.
QStringList chipTexts(const SuggestionChips *chips) {
    QStringList texts;
    for (const QPushButton *chip : chips->chips()) {
        EXPECT_EQ(chip->accessibleName(), chip->text());
        texts.append(chip->text());
    }
    return texts;
}

TEST(SuggestionChips, ALongRowMakesItsChipsAsItIsScrolled) {
    AppHarness app;
    auto *chips = new SuggestionChips(QStringLiteral("chip"));
    app.home->layout()->addWidget(chips);
    QStringList texts;
    for (int i = 0; i < 100; ++i) {
        texts.append(QStringLiteral("user%1@mail.example").arg(i));
    }
    chips->setTexts(texts);
    QCoreApplication::processEvents();
    // The row knows all 100 texts at once; the buttons alone come in batches, and kBatch has to
    // stay below 100 for this test to scroll at all.
    EXPECT_EQ(chips->texts().size(), 100);
    ASSERT_EQ(chips->chips().size(), SuggestionChips::kBatch);
    // Scrolling to the end makes the next chips, in order, until every text has its chip.
    QScrollBar *bar = chips->findChild<QScrollArea *>()->horizontalScrollBar();
    // Ten rounds bound the loop, so a row that stops making chips fails at the assertion below
    // instead of hanging. Events run before each scroll because the bar's maximum grows only once
    // the new chips are laid out; setting a scroll bar to the value it already has emits no
    // signal.
    for (int i = 0; i < 10 && chips->chips().size() < 100; ++i) {
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum());
    }
    ASSERT_EQ(chips->chips().size(), 100);
    // The comparison sits inside EXPECT_TRUE so that a failure does not print two lists of a
    // hundred addresses.
    EXPECT_TRUE(chipTexts(chips) == texts);
}

TEST(WebsiteCandidates, NamesHoldingTheTitleInAnyCaseInListOrder) {
    const QList<WebsiteConfig> sites = {
        {QStringLiteral("Banque Populaire"), QStringLiteral("https://bp.example")},
        {QStringLiteral("Amazon"), QStringLiteral("https://amazon.example")},
        {QStringLiteral("Ubank"), QStringLiteral("https://ubank.example")},
        {QStringLiteral("BANANA"), QStringLiteral("https://banana.example")},
    };
    // A match may lie anywhere in the name: "ban" is at the start of "Banque Populaire" and inside
    // "Ubank", while "Amazon" lacks it. The title is not trimmed, so "amazon " with its trailing
    // space finds nothing, and an empty title keeps the whole list.
    const struct {
        const char *title;
        QStringList names;
    } cases[] = {
        {"ban", {"Banque Populaire", "Ubank", "BANANA"}},
        {"BaN", {"Banque Populaire", "Ubank", "BANANA"}},
        {"", {"Banque Populaire", "Amazon", "Ubank", "BANANA"}},
        {"amazon ", {}},
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(namesOf(websiteCandidates(sites, QString::fromUtf8(c.title))), c.names)
            << c.title;
    }

    // The built-in list: every site whose name holds "ban", whatever its case.
    const QList<WebsiteConfig> builtIn = websiteCandidates(persoWebsites(), QStringLiteral("ban"));
    // Without this an empty result would let the loop below pass having checked nothing.
    ASSERT_FALSE(builtIn.isEmpty());
    for (const WebsiteConfig &site : builtIn) {
        EXPECT_TRUE(site.name().contains(QStringLiteral("ban"), Qt::CaseInsensitive));
    }
    // A null title counts as an empty one: no site is filtered out.
    EXPECT_EQ(websiteCandidates(persoWebsites(), QString()).size(), persoWebsites().size());
}

TEST(LoginCandidates, AddressesOnceLoginsFirstPlainNamesNever) {
    const struct {
        QStringList logins;
        QStringList connectorEmails;
        QStringList expected;
    } cases[] = {
        // Two accounts with the same login give one chip; empty logins and user names none.
        {{"ann@example.org", "", "ann", "ann@example.org", "bob@example.org"},
         {},
         {"ann@example.org", "bob@example.org"}},
        // Connector addresses come after, those already met left out.
        {{"ann@example.org"},
         {"carl@example.org", "ann@example.org"},
         {"ann@example.org", "carl@example.org"}},
        // The pattern is written for lower-case addresses: capitals in the host do not match.
        {{"Ann@EXAMPLE.ORG", "Ann@example.org"}, {}, {"Ann@example.org"}},
        {{}, {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loginCandidates(c.logins, c.connectorEmails), c.expected)
            << c.logins.join(',').toStdString();
    }
}

TEST(MatchingLogins, HoldTheTextButAreNotExactlyIt) {
    const QStringList candidates = {"ann@example.org", "ann@example.org.uk", "bob@example.org"};
    const struct {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"", {"ann@example.org", "ann@example.org.uk", "bob@example.org"}},
        {"ANN", {"ann@example.org", "ann@example.org.uk"}},
        // Equal to a candidate: only that chip goes, the longer one stays.
        {"ann@example.org", {"ann@example.org.uk"}},
        // Equality is case-sensitive, containment is not.
        {"ANN@example.org", {"ann@example.org", "ann@example.org.uk"}},
        {"zed", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(matchingLogins(candidates, QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(LoginSuggestions, ChipsFollowTheTextAndAChoiceRemovesItsChip) {
    AppHarness app;
    auto *row = new LoginSuggestions({"ann@example.org", "ann@example.org.uk"});
    // Adding the row to the layout gives it to the home widget, which deletes it; the test must
    // not.
    app.home->layout()->addWidget(row);
    QSignalSpy chosen(row, &LoginSuggestions::chosen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->chips()->height(), SuggestionChips::kRowHeight);
    EXPECT_EQ(chipTexts(row->chips()), QStringList({"ann@example.org", "ann@example.org.uk"}));

    // The click is only reported through the signal. The row drops the chip later, when setText
    // brings the chosen login back to it.
    app.clickAt(row->chips()->chips().at(0));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "ann@example.org");
    // The form puts the choice in the field, which tells the row.
    row->setText(QStringLiteral("ann@example.org"));
    QCoreApplication::processEvents();
    EXPECT_EQ(chipTexts(row->chips()), QStringList({"ann@example.org.uk"}));

    row->setText(QStringLiteral("nobody"));
    // No events are run after setText: the row has to hide within the call itself.
    EXPECT_FALSE(row->isVisible()) << "no chip, no room";
    EXPECT_TRUE(row->chips()->chips().isEmpty());

    LoginSuggestions none(QStringList{});
    EXPECT_TRUE(none.isHidden());
}

TEST(LoginSuggestions, TheVaultsLoginsAndConnectorAddressesAreReadOnce) {
    vault_test::EngineApp engine;
    auto vault = engine.addPersonalVault(QStringLiteral("Family"));
    for (const char *login : {"ann@example.org", "ann", "ann@example.org", "bob@example.org"}) {
        testing::await(vault->createInternetAccount(
            QString::fromUtf8(login), QStringLiteral("Site"), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("pw"), std::nullopt, QStringList()));
    }
    // The vault has to be current before the row is built, because the row takes its logins from
    // the current vault at that moment. The false flag marks a personal vault.
    engine.app().setCurrentVault({false, vault->vaultIndex()});
    LoginSuggestions row(engine.app());
    EXPECT_EQ(row.candidates(), QStringList({"ann@example.org", "bob@example.org"}));
    // A login added later does not change the row already shown.
    testing::await(vault->createInternetAccount(
        QStringLiteral("carl@example.org"), QStringLiteral("Site"), std::nullopt,
        QStringLiteral("0_0"), QStringLiteral("pw"), std::nullopt, QStringList()));
    // The new login is an address and would qualify as a candidate, so its absence shows that the
    // list was taken when the row was built.
    EXPECT_EQ(row.candidates(), QStringList({"ann@example.org", "bob@example.org"}));
}

TEST(WebsiteSuggestions, APersonalVaultProposesTheBuiltInSites) {
    AppHarness app;
    app.window->app().setCurrentVault({false, 1});
    auto *row = new WebsiteSuggestions(app.window->app());
    app.home->layout()->addWidget(row);
    QList<WebsiteConfig> chosen;
    // Collecting the sites themselves lets the choice be compared whole with the expected site,
    // address included, and not just by name.
    QObject::connect(row, &WebsiteSuggestions::chosen,
                     [&chosen](const WebsiteConfig &site) { chosen.append(site); });
    QCoreApplication::processEvents();
    // Counts texts and not chips, since a long list has only its first batch of buttons until it
    // is scrolled.
    EXPECT_EQ(row->chips()->texts().size(), persoWebsites().size()) << "an empty title";
    row->setTitleText(QStringLiteral("ban"));
    QCoreApplication::processEvents();
    const QList<WebsiteConfig> expected = websiteCandidates(persoWebsites(), QStringLiteral("ban"));
    // Holds as long as the matches for "ban" fit in one batch: chipTexts sees only buttons already
    // made, and nothing scrolls here.
    EXPECT_EQ(chipTexts(row->chips()), namesOf(expected));
    // Guards the click on chip 0 and the reading of expected[0] below.
    ASSERT_FALSE(expected.isEmpty());
    app.clickAt(row->chips()->chips().at(0));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], expected[0]);

    row->setTitleText(QStringLiteral("no such site at all"));
    EXPECT_FALSE(row->isVisible());
}

TEST(WebsiteSuggestions, AProfessionalVaultAsksItsOrganisationOncePerVault) {
    // Each outcome gets its own harness, so the list remembered for vault 40 in the first round
    // cannot answer the second.
    for (const bool fails : {false, true}) {
        AppHarness app;
        testing::PendingOperation<QList<WebsiteConfig>> answer;
        QList<std::int64_t> asked;
        // The lists belong to the core, not to a row, which is how a second row can find the first
        // one's answer.
        ProfessionalWebsiteLists &lists = ProfessionalWebsiteLists::of(app.core);
        // Set before the vault is current and the row exists, so that the very first request
        // already goes through it. The answer stays open until the test calls succeed or fail, and
        // each request leaves its vault index in asked.
        lists.setFetch([&answer, &asked](std::int64_t index) {
            asked.append(index);
            return answer.run();
        });
        app.window->app().setCurrentVault({true, 40});
        auto *row = new WebsiteSuggestions(app.window->app());
        app.home->layout()->addWidget(row);
        QCoreApplication::processEvents();
        EXPECT_FALSE(row->isVisible()) << "nothing while the list is on its way";
        if (fails) {
            answer.fail(std::runtime_error("url-list refused"));
            // Waits on the pending flag because the row is hidden before and after a failure; its
            // visibility alone would pass before the failure had arrived.
            TRELVANE_TRY_VERIFY(!lists.isPending(40));
            EXPECT_FALSE(row->isVisible()) << "a failed list hides the row, no message";
        } else {
            answer.succeed(QList<WebsiteConfig>{
                {QStringLiteral("Intranet"), QStringLiteral("https://intranet.example")}});
            TRELVANE_TRY_VERIFY(row->isVisible());
            EXPECT_EQ(chipTexts(row->chips()), QStringList({"Intranet"}));
        }
        // Another screen of the same vault: no second request, even after a failure.
        WebsiteSuggestions again(app.window->app());
        // Looks at the texts because this second row is never laid out or shown. They are there as
        // soon as it is built, without running events, so they come from the remembered list.
        EXPECT_EQ(again.chips()->texts(), fails ? QStringList() : QStringList({"Intranet"}));
        EXPECT_EQ(asked, QList<std::int64_t>({40}));
    }
}

TEST(WebsiteSuggestions, AReadOnlyProfessionalVaultShowsNoRow) {
    vault_test::EngineApp engine;
    engine.addProfessionalVault(41, true);
    engine.app().setCurrentVault({true, 41});
    auto *row = new WebsiteSuggestions(engine.app());
    engine.home->layout()->addWidget(row);
    // Lets any request for this vault end first, then runs events, so that the row has had its
    // chance to appear before the checks that it did not.
    TRELVANE_TRY_VERIFY(!ProfessionalWebsiteLists::of(engine.core).isPending(41));
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    // No value at all, which is different from an organisation whose list is empty.
    EXPECT_EQ(ProfessionalWebsiteLists::of(engine.core).list(41), std::nullopt);
}

} // namespace
} // namespace trelvane::app::extras_suggestions_test
