// Password strength in the credentials tab: the counts, the strength bar's shares and tooltips in
// both languages, and the filter sheet's rules over the real engine.
// The test support below uses the test macros.
#include <gtest/gtest.h>

#include "api/local_persistors/local_storage.h"
#include "app/features/credentials/credential_filters.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/shield_statistics.h"
#include "app/features/credentials/strength_display.h"
#include "app/shell/layer_host.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/texts/interface_language.h"
#include "tests/app/vault/vault_test_support.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>

namespace trelvane::app::strength_test {
namespace {

using test_support::useEnglish;
using test_support::useFrench;
using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

// Accounts 1 and 2 carry the same strength and differ only in the password, so a count of 1 for
// weak shows that the empty password is left out.
TEST(StrengthCounts, OnlyAccountsWithAPasswordCount) {
    // An empty password may still carry a strength from an earlier rating: it counts nowhere.
    const QList<InternetAccountState> accounts{
        tree_test::account("1", "a", "0_0", "pw", Strength::weak),
        tree_test::account("2", "b", "0_0", "", Strength::weak),
        tree_test::account("3", "c", "0_0", "", std::nullopt),
        tree_test::account("4", "d", "0_0", "pw", Strength::strong),
        tree_test::account("5", "e", "0_0", "pw", std::nullopt),
    };
    EXPECT_EQ(accountCount(accounts, Strength::weak), 1);
    EXPECT_EQ(accountCount(accounts, Strength::medium), 0);
    EXPECT_EQ(accountCount(accounts, Strength::strong), 1);
    // Account 5 has a password but no rating. A missing strength isn't counted as unknown, so that
    // account appears in none of the four counts.
    EXPECT_EQ(accountCount(accounts, Strength::unknown), 0);
}

// Each share is rounded down by itself, so the three may add up to less than 100: 1 of 3 gives 33
// and 2 of 3 gives 66, 99 in all.
TEST(StrengthBar, SharesAreWholePercentagesRoundedDown) {
    struct Case {
        int weak, medium, strong;
        std::array<int, 3> shares;
    };
    // Three zeros must give zero shares and not divide by the total. With 1, 2 and 997 the exact
    // shares are 0.1, 0.2 and 99.7, so the first two vanish and the last stays at 99.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},   {1, 0, 2, {33, 0, 66}},  {1, 1, 1, {33, 33, 33}},
        {0, 0, 5, {0, 0, 100}}, {1, 2, 997, {0, 0, 99}}, {3, 1, 0, {75, 25, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShieldStatistics::shares(c.weak, c.medium, c.strong), c.shares)
            << c.weak << "/" << c.medium << "/" << c.strong;
    }
}

// Zero has a wording of its own in both languages, one takes the singular and larger numbers the
// plural.
TEST(StrengthBar, TooltipsTakeTheZeroOneAndOtherFormsOfEachLanguage) {
    struct Case {
        bool french;
        Strength strength;
        int n;
        const char *text;
    };
    const Case cases[] = {
        {false, Strength::weak, 0, "No weak password"},
        {false, Strength::weak, 1, "1 weak password"},
        {false, Strength::weak, 2, "2 weak passwords"},
        {false, Strength::medium, 0, "No medium password"},
        {false, Strength::medium, 1, "1 medium password"},
        {false, Strength::medium, 12, "12 medium passwords"},
        {false, Strength::strong, 0, "No strong password"},
        {false, Strength::strong, 1, "1 strong password"},
        {false, Strength::strong, 1000, "1000 strong passwords"},
        {true, Strength::weak, 0, "Pas de mot de passe faible"},
        {true, Strength::weak, 1, "1 mot de passe faible"},
        {true, Strength::weak, 2, "2 mots de passe faibles"},
        {true, Strength::medium, 0, "Pas de mot de passe moyen"},
        {true, Strength::medium, 1, "1 mot de passe moyen"},
        {true, Strength::medium, 3, "3 mots de passe moyens"},
        {true, Strength::strong, 0, "Pas de mot de passe fort"},
        {true, Strength::strong, 1, "1 mot de passe fort"},
        {true, Strength::strong, 40, "40 mots de passe forts"},
    };
    for (const Case &c : cases) {
        // The interface language outlives the call, so each case sets its own instead of relying
        // on the order of the table.
        c.french ? useFrench() : useEnglish();
        EXPECT_EQ(strengthBarTooltip(c.strength, c.n), QString::fromUtf8(c.text))
            << (c.french ? "fr " : "en ") << c.n;
    }
    // The table ends in French; this switches back for the check below and for tests that run
    // later in the same process.
    useEnglish();
    // The unknown strength has no text even with a count of 3, in keeping with the bar, which has
    // no segment for it.
    EXPECT_TRUE(strengthBarTooltip(Strength::unknown, 3).isEmpty());
}

TEST(StrengthAdvice, TextsAndColoursOfEachStrength) {
    useFrench();
    EXPECT_EQ(StrengthX::description(Strength::strong),
              QString::fromUtf8("Le mot de passe associé à ce compte est fort et unique. "
                                "C'est parfait !"));
    EXPECT_EQ(StrengthX::description(Strength::unknown),
              QString::fromUtf8("La force du mot de passe n'a pas pu être évaluée. Veuillez "
                                "nous contacter."));
    useEnglish();
    EXPECT_EQ(StrengthX::description(Strength::medium),
              "The password associated with this account is not very strong or not unique. It "
              "would be better to change it.");
    // Only weak and medium have a colour. For strong and unknown the alpha of 0 is what counts,
    // since the other channels of a fully transparent colour aren't seen.
    EXPECT_EQ(StrengthX::bgColor(Strength::weak), QColor(0xB0, 0x00, 0x20));
    EXPECT_EQ(StrengthX::bgColor(Strength::medium), QColor(0xF6, 0xA4, 0x00));
    EXPECT_EQ(StrengthX::bgColor(Strength::strong).alpha(), 0);
    EXPECT_EQ(StrengthX::bgColor(Strength::unknown).alpha(), 0);
}

// The rule behind the table: strengths are kept only together with the internet accounts type.
// Ticking a strength moves to that type, choosing another type empties the set, and unticking the
// last strength goes back to no type filter.
TEST(FilterSheetRules, EachChoiceAndStrengthMakesTheNextFilter) {
    using S = std::set<Strength>;
    using T = CredentialTypeFilter;
    struct Case {
        const char *what;
        CredentialFilter before;
        std::function<CredentialFilter::Changes(const CredentialFilter &)> change;
        T type;
        S strengths;
    };
    // Sets hideRootElements in every starting filter, so that the loop can tell whether a change
    // carries it over.
    const auto filter = [](T type, S strengths) {
        CredentialFilter f;
        f.credentialTypeFilter = type;
        f.passwordStrengthFilter = std::move(strengths);
        f.hideRootElements = true;
        return f;
    };
    // The current filter is ignored because a type choice doesn't depend on it. Keeping medium
    // when internet accounts is chosen again therefore means that the returned changes leave the
    // strengths out, and copyWith keeps the old set.
    const auto choose = [](T type) {
        return [type](const CredentialFilter &) { return credentialTypeChoice(type); };
    };
    // A toggle needs the current filter, since it adds to or removes from the set already there:
    // weak plus a ticked strong gives both.
    const auto tick = [](Strength s, bool checked) {
        return [s, checked](const CredentialFilter &f) { return strengthToggle(f, s, checked); };
    };
    // The last strength unticked gives the type none and not internetAccounts, while with weak and
    // medium ticked, removing weak leaves medium and the type unchanged.
    const Case cases[] = {
        {"medium while secure codes",
         filter(T::secureCodes, {}),
         tick(Strength::medium, true),
         T::internetAccounts,
         {Strength::medium}},
        {"second strength",
         filter(T::internetAccounts, {Strength::weak}),
         tick(Strength::strong, true),
         T::internetAccounts,
         {Strength::weak, Strength::strong}},
        {"last strength unticked",
         filter(T::internetAccounts, {Strength::weak}),
         tick(Strength::weak, false),
         T::none,
         {}},
        {"one of two unticked",
         filter(T::internetAccounts, {Strength::weak, Strength::medium}),
         tick(Strength::weak, false),
         T::internetAccounts,
         {Strength::medium}},
        {"internet accounts keep strengths",
         filter(T::internetAccounts, {Strength::medium}),
         choose(T::internetAccounts),
         T::internetAccounts,
         {Strength::medium}},
        {"internet accounts from connectors",
         filter(T::connectorAccounts, {}),
         choose(T::internetAccounts),
         T::internetAccounts,
         {}},
        {"all clears strengths",
         filter(T::internetAccounts, {Strength::strong}),
         choose(T::none),
         T::none,
         {}},
        {"secure codes clear strengths",
         filter(T::internetAccounts, {Strength::strong}),
         choose(T::secureCodes),
         T::secureCodes,
         {}},
    };
    for (const Case &c : cases) {
        // The change is computed from the filter before and applied to that same filter, so the
        // case covers both the rule and its merge.
        const CredentialFilter after = c.before.copyWith(c.change(c.before));
        EXPECT_EQ(after.credentialTypeFilter, c.type) << c.what;
        EXPECT_EQ(after.passwordStrengthFilter, c.strengths) << c.what;
        // The other settings are never touched.
        EXPECT_TRUE(after.hideRootElements) << c.what;
        EXPECT_FALSE(after.showOnlySharedElements) << c.what;
    }
}

// A vault whose accounts are rated by the start of their password: "weak…", "medium…", else
// strong.
struct RatedVault : ::testing::Test {
    // The order of these members matters: the vault comes from the engine, and the lists need the
    // engine's core and the vault's index. Destruction runs the other way round, lists first.
    EngineApp engine;
    std::shared_ptr<PersoVaultOrchestrator> vault = engine.addPersonalVault("Family");
    ItemLists lists{engine.core, {false, vault->vaultIndex()}};

    RatedVault() {
        // Makes ratings predictable, so that a test picks a strength by its password. An empty
        // password would fall through to strong; the expected counts show that it still counts
        // nowhere.
        lists.setRater([](const InternetAccountState &account, int) {
            if (account.password().startsWith(QLatin1String("weak"))) {
                return Strength::weak;
            }
            if (account.password().startsWith(QLatin1String("medium"))) {
                return Strength::medium;
            }
            return Strength::strong;
        });
    }
    // Adds an account at the root and returns only when the lists have seen it.
    void add(const QString &name, const QString &password) {
        // Taken before the creation, so that the wait below looks for growth and works however
        // many accounts were added earlier.
        const int before = static_cast<int>(lists.internetAccounts().size());
        await(vault->createInternetAccount(QStringLiteral("login"), name, std::nullopt,
                                           QStringLiteral("0_0"), password, std::nullopt,
                                           QStringList()));
        // The end of the creation task alone doesn't show that the lists have caught up, and
        // callers read counts right after this.
        EXPECT_TRUE(waitUntil([&] { return lists.internetAccounts().size() > before; }));
    }
};

// Four accounts, three of them with a password: the counts are 1 weak, 0 medium and 2 strong, and
// the one with an empty password takes no part.
TEST_F(RatedVault, BarSharesTheRowByStrengthAndFollowsTheVault) {
    useEnglish();
    add("bank", "weak1");
    add("mail", "strong-one");
    add("shop", "strong-two");
    add("forum", "");
    ShieldStatistics bar(lists);
    // A fixed odd width makes the expected pixels computable: 301 × 33 / 99 is about 100 and 301 ×
    // 66 / 99 about 200. The checks allow one pixel for rounding.
    bar.resize(301, ShieldStatistics::kBarHeight);
    bar.show();
    // Lets the pending layout run before any segment is measured.
    QCoreApplication::processEvents();
    QWidget *weak = bar.segment(Strength::weak);
    QWidget *medium = bar.segment(Strength::medium);
    QWidget *strong = bar.segment(Strength::strong);
    EXPECT_EQ(bar.segment(Strength::unknown), nullptr);
    // 33 and 66 of 99: a third and two thirds, the medium bar nowhere.
    EXPECT_NEAR(weak->width(), 100, 1);
    EXPECT_EQ(weak->x(), 0);
    // A share of zero hides the segment instead of leaving a sliver; its tooltip is still kept up
    // to date, as checked below.
    EXPECT_FALSE(medium->isVisible());
    EXPECT_NEAR(strong->width(), 200, 1);
    // QRect::right is left plus width minus 1, so 300 is the last column of a bar 301 wide: the
    // segments fill the row to its end.
    EXPECT_EQ(strong->geometry().right(), 300);
    EXPECT_EQ(weak->height(), 4);
    EXPECT_EQ(weak->toolTip(), "1 weak password");
    EXPECT_EQ(medium->toolTip(), "No medium password");
    EXPECT_EQ(strong->toolTip(), "2 strong passwords");
    EXPECT_EQ(strong->accessibleName(), "2 strong passwords");

    // The counts become 1, 1 and 2, which makes the shares 25, 25 and 50. The same segment
    // pointers are read again, so the bar has to update its segments in place.
    add("games", "medium1");
    QCoreApplication::processEvents();
    // 25 each for weak and medium, 50 for strong.
    EXPECT_TRUE(medium->isVisible());
    EXPECT_NEAR(medium->width(), 75, 1);
    EXPECT_NEAR(strong->width(), 150, 1);
    EXPECT_EQ(medium->toolTip(), "1 medium password");
}

// Adds the tab's state and the sheet opened over it. The tab is built on the lists of the base,
// which exist by then because base members are constructed first.
struct FilterSheet : RatedVault {
    CredentialsTabState tab{lists, QStringLiteral("Root folder"), engine.core,
                            LocalStorage::of(engine.core).settings};
    // The running coroutine of the sheet, empty until open is called. It stays pending while the
    // sheet is shown, so its readiness tells that the sheet has closed.
    std::optional<QCoro::Task<void>> sheet;

    // Closes whatever a test left open and finishes the coroutine while the tab and the lists it
    // was started with still exist; members are destroyed only after this body.
    ~FilterSheet() override {
        engine.layers().closeAll();
        if (sheet) {
            await(std::move(*sheet));
        }
    }
    // Opens the sheet on behalf of owner, whose deletion also closes it. The result is null when
    // the top layer holds no filter view, so callers assert on it first.
    CredentialFilters *open(QWidget *owner) {
        sheet.emplace(showCredentialFilters(engine.app(), owner, tab, lists));
        EXPECT_EQ(engine.layers().count(), 1);
        // Laid out and fitted, as a person would first see it.
        QTest::qWait(20);
        return engine.layers().top()->findChild<CredentialFilters *>();
    }
    template <typename T> T *child(CredentialFilters *view, const char *name) {
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // In the order all, internet accounts, secure codes. Connector accounts have no choice here,
    // so three times false is a valid state and not a missing selection.
    std::vector<bool> choices(CredentialFilters *view) {
        return {view->typeChoice(CredentialTypeFilter::none)->isChecked(),
                view->typeChoice(CredentialTypeFilter::internetAccounts)->isChecked(),
                view->typeChoice(CredentialTypeFilter::secureCodes)->isChecked()};
    }
};

// The sheet has no confirm step: the tab's filter is read straight after each click. The view has
// to follow changes in the other direction too, made to the vault or to the tab.
TEST_F(FilterSheet, ClicksApplyAtOnceWithLiveCountsOfTheWholeVault) {
    useEnglish();
    add("bank", "weak1");
    add("mail", "medium1");
    add("shop", "strong1");
    add("forum", "");
    CredentialFilters *view = open(engine.home);
    ASSERT_NE(view, nullptr);
    QCheckBox *medium = view->strengthBox(Strength::medium);
    // The labels are one step harsher than the enumerators: medium reads "Weak passwords" and weak
    // reads "Very weak passwords", unlike the bar's tooltips. The account without a password is in
    // none of the counts.
    EXPECT_EQ(view->strengthBox(Strength::strong)->text(), "Strong passwords (1)");
    EXPECT_EQ(medium->text(), "Weak passwords (1)");
    EXPECT_EQ(view->strengthBox(Strength::weak)->text(), "Very weak passwords (1)");
    EXPECT_EQ(choices(view), (std::vector<bool>{true, false, false}));

    engine.clickAt(view->typeChoice(CredentialTypeFilter::secureCodes));
    EXPECT_EQ(tab.filter().credentialTypeFilter, CredentialTypeFilter::secureCodes);
    EXPECT_EQ(choices(view), (std::vector<bool>{false, false, true}));
    // Choosing the chosen type again leaves it chosen.
    engine.clickAt(view->typeChoice(CredentialTypeFilter::secureCodes));
    EXPECT_EQ(choices(view), (std::vector<bool>{false, false, true}));

    // Ticking a strength while secure codes are chosen moves the type to internet accounts,
    // because secure codes have no password strength.
    engine.clickAt(medium);
    EXPECT_EQ(tab.filter().credentialTypeFilter, CredentialTypeFilter::internetAccounts);
    EXPECT_EQ(tab.filter().passwordStrengthFilter, std::set<Strength>{Strength::medium});
    EXPECT_EQ(choices(view), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(medium->isChecked());
    // The filter reaches the tab's list as well: of the four accounts only the one rated medium
    // remains.
    EXPECT_EQ(tree_test::dump(tab.filteredCredentials()), "mail");

    // The counts ignore the filter and follow the vault.
    add("games", "medium2");
    EXPECT_EQ(medium->text(), "Weak passwords (2)");
    // Strong accounts are filtered out at this point, yet their count stays 1.
    EXPECT_EQ(view->strengthBox(Strength::strong)->text(), "Strong passwords (1)");

    // Unticking the only strength leads to no type filter, not back to the secure codes chosen
    // before the tick.
    engine.clickAt(medium);
    EXPECT_EQ(tab.filter().credentialTypeFilter, CredentialTypeFilter::none);
    EXPECT_TRUE(tab.filter().passwordStrengthFilter.empty());
    EXPECT_EQ(choices(view), (std::vector<bool>{true, false, false}));

    engine.clickAt(child<QCheckBox>(view, "credentialFilters.hideRootElements"));
    EXPECT_TRUE(tab.filter().hideRootElements);
    engine.clickAt(child<QCheckBox>(view, "credentialFilters.showOnlySharedElements"));
    EXPECT_TRUE(tab.filter().showOnlySharedElements);
    // The second click undoes only its own box.
    engine.clickAt(child<QCheckBox>(view, "credentialFilters.hideRootElements"));
    EXPECT_FALSE(tab.filter().hideRootElements);

    // A filter set elsewhere shows at once; connector accounts select no choice.
    tab.setFilter({.credentialTypeFilter = CredentialTypeFilter::connectorAccounts});
    EXPECT_EQ(choices(view), (std::vector<bool>{false, false, false}));
    tab.resetFilter();
    // The box was ticked by a click and is cleared through the tab, so the view shows the tab's
    // filter and not a state of its own.
    EXPECT_FALSE(child<QCheckBox>(view, "credentialFilters.showOnlySharedElements")->isChecked());

    QToolButton *close = child<QToolButton>(view, "credentialFilters.close");
    EXPECT_EQ(close->toolTip(), "Close");
    engine.clickAt(close);
    // The coroutine may end only after the click has been handled, hence the wait before the
    // layers are counted.
    EXPECT_TRUE(waitUntil([&] { return sheet->isReady(); }));
    EXPECT_EQ(engine.layers().count(), 0);
}

// Opens the sheet over a widget of its own, so that the widget can be deleted while the window
// lives on.
TEST_F(FilterSheet, ClosesWhenTheTabGoesAwayAndSpeaksFrench) {
    useFrench();
    add("bank", "weak1");
    auto *tabWidget = new QWidget(engine.home);
    // The smallest window: the sheet takes the height it needs, more than a usual sheet's share.
    engine.window->resize(360, 480);
    // Opened after the window was made small, so that the sheet is fitted to that height from the
    // start.
    CredentialFilters *view = open(tabWidget);
    ASSERT_NE(view, nullptr);
    Layer *layer = engine.layers().top();
    // Nine sixteenths is the share a usual sheet gets: for an area 480 high that is 270, and this
    // sheet has to be taller.
    EXPECT_GT(layer->height(), engine.layers().height() * 9 / 16);
    // Together with the check before it: the sheet grows until its whole content fits, and by the
    // next check it still rests on the bottom edge.
    EXPECT_GE(layer->height(), view->sizeHint().height());
    EXPECT_EQ(layer->geometry().bottom(), engine.layers().rect().bottom());
    EXPECT_EQ(view->strengthBox(Strength::weak)->text(),
              QString::fromUtf8("Mot de passe très faible (1)"));
    EXPECT_EQ(view->typeChoice(CredentialTypeFilter::internetAccounts)->accessibleName(),
              "Comptes internet");
    // Nothing closes the sheet directly; the end of its owner must be enough to remove the layer
    // and finish the coroutine.
    delete tabWidget;
    EXPECT_TRUE(waitUntil([&] { return sheet->isReady(); }));
    EXPECT_EQ(engine.layers().count(), 0);
    // The language is shared with the tests that follow.
    useEnglish();
}

} // namespace
} // namespace trelvane::app::strength_test
