// The strength bar as the credentials tab places it, and the filter sheet over it: a vault with
// accounts of every strength.
#include "api/local_persistors/local_storage.h"
#include "app/features/credentials/credential_filters.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/shield_statistics.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QResizeEvent>

#include <memory>

namespace trelvane::app::gallery {
namespace {

struct FixtureAccount {
    const char *name;
    const char *password;
    Strength strength;
};

// Rated by the fixture, not by the estimator: the pictures show the same shares on every run.
constexpr FixtureAccount kAccounts[] = {
    {"Bank", "azerty", Strength::weak},
    {"Forum", "Summer2024", Strength::medium},
    {"Mail", "kT7#qLp!92vXz@Wm", Strength::strong},
    {"Shop", "Rb4$hN8&uE1^cY6s", Strength::strong},
    {"Travel", "Gq3%wZ7*eJ5!pD2k", Strength::strong},
    {"Old forum", "", Strength::unknown},
};

// A professional vault opened read-only on this run's content alone: known to no vault list, so
// the scenes after these still see the registry as they expect.
std::int64_t strengthVault(AppContext &app) {
    return galleryProfessionalVault(app, 1300, true, [] {
        RawRedEvoraContent content;
        for (const FixtureAccount &account : kAccounts) {
            content.internetAccountList.append(
                InternetAccountDTO({.id = content.nextElementID(),
                                    .parentID = QStringLiteral("0_0"),
                                    .name = QString::fromUtf8(account.name),
                                    .urls = {},
                                    .login = QStringLiteral("ann.martin"),
                                    .password = QString::fromUtf8(account.password),
                                    .note = std::nullopt,
                                    .totpV2 = std::nullopt}));
        }
        return content;
    });
}

// What the credentials tab holds for these pictures: the lists, its state, and the bar where the
// tab places it (64 from the left and right, 6 from the top).
class StrengthPage : public Screen {
  public:
    explicit StrengthPage(AppContext &app)
        : m_items(std::make_unique<ItemLists>(app)),
          m_state(std::make_unique<CredentialsTabState>(*m_items, QStringLiteral("Root folder"),
                                                        app.core(),
                                                        LocalStorage::of(app.core()).settings)) {
        m_items->setRater([](const InternetAccountState &account, int) {
            for (const FixtureAccount &fixture : kAccounts) {
                if (account.password() == QString::fromUtf8(fixture.password)) {
                    return fixture.strength;
                }
            }
            return Strength::unknown;
        });
        m_bar = new ShieldStatistics(*m_items, this);
    }

    ItemLists &items() { return *m_items; }
    CredentialsTabState &state() { return *m_state; }

  protected:
    void resizeEvent(QResizeEvent *event) override {
        Screen::resizeEvent(event);
        m_bar->setGeometry(64, 6, std::max(0, width() - 128), ShieldStatistics::kBarHeight);
    }

  private:
    std::unique_ptr<ItemLists> m_items;
    std::unique_ptr<CredentialsTabState> m_state;
    ShieldStatistics *m_bar = nullptr;
};

StrengthPage *openPage(MainWindow &window) {
    AppContext &app = window.app();
    app.setCurrentVault({true, strengthVault(app)});
    auto *page = new StrengthPage(app);
    window.navigator().push(page);
    return page;
}

void openSheet(MainWindow &window, StrengthPage *page) {
    // The sheet's flow is awaited by nobody here: the window's closing ends it.
    [[maybe_unused]] auto flow =
        showCredentialFilters(window.app(), page, page->state(), page->items());
}

TRELVANE_GALLERY_SCENES({
    {"credential_filters_strength_bar", [](MainWindow &window, Fixtures &) { openPage(window); }},
    {"credential_filters_sheet",
     [](MainWindow &window, Fixtures &) {
         StrengthPage *page = openPage(window);
         page->state().setFilter({.hideRootElements = true});
         page->state().setFilter(strengthToggle(page->state().filter(), Strength::medium, true));
         page->state().setFilter(strengthToggle(page->state().filter(), Strength::weak, true));
         openSheet(window, page);
     }},
    {"credential_filters_sheet_small_window",
     [](MainWindow &window, Fixtures &) {
         window.resize(360, 480);
         StrengthPage *page = openPage(window);
         page->state().setFilter({.credentialTypeFilter = CredentialTypeFilter::connectorAccounts});
         openSheet(window, page);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
