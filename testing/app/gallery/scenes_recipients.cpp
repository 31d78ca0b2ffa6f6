// The addition of recipients to a professional shared vault: the page as it opens, a query too
// short, results with a current recipient greyed, picked addresses with the floating button, no
// result, a failed search, and the question before the invitations. The search is the scene's own:
// no vault is made.
#include "app/features/sharing/pro_shared_vault_recipient_addition_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/gallery/gallery.h"

#include <QLineEdit>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::recipients_scenes {
namespace {

struct Addresses {
    QString marie, martin, marc, maxime;
};

Addresses addresses(Fixtures &fx) {
    const auto same = [&fx](const char *text) {
        return fx(QString::fromLatin1(text), QString::fromLatin1(text));
    };
    return {
        same("marie.dubois@acme-industries.example"), same("martin.leroy@acme-industries.example"),
        same("marc.petit@acme-industries.example"), same("maxime.roux@acme-industries.example")};
}

// The page for the shared folder "Contracts", whose current recipients include Marie; the search
// answers `found` at once, or fails.
ProSharedVaultRecipientAdditionScreen *openPage(MainWindow &window, Fixtures &fx, QStringList found,
                                                bool failing = false) {
    const Addresses known = addresses(fx);
    auto *page = new ProSharedVaultRecipientAdditionScreen(
        window.app(), fx(QStringLiteral("Contracts"), QStringLiteral("Contrats")), 12,
        {known.marie}, false);
    page->candidates().setSearch([found, failing](QString) -> QCoro::Task<QStringList> {
        if (failing) {
            throw V5CompatModeUnimplementedException();
        }
        co_return found;
    });
    window.navigator().push(page);
    return page;
}

void search(ProSharedVaultRecipientAdditionScreen *page, Fixtures &fx, const char *query) {
    const QString text = fx(QString::fromLatin1(query), QString::fromLatin1(query));
    page->searchField()->setText(text);
    page->candidates().setQuery(text);
}

TRELVANE_GALLERY_SCENES({
    {"recipients_addition_empty",
     [](MainWindow &window, Fixtures &fx) { openPage(window, fx, {}); }},
    {"recipients_addition_short_query",
     [](MainWindow &window, Fixtures &fx) { search(openPage(window, fx, {}), fx, "ma"); }},
    {"recipients_addition_results",
     [](MainWindow &window, Fixtures &fx) {
         const Addresses a = addresses(fx);
         search(openPage(window, fx, {a.marie, a.martin, a.marc, a.maxime}), fx, "mar");
     }},
    {"recipients_addition_selection",
     [](MainWindow &window, Fixtures &fx) {
         const Addresses a = addresses(fx);
         auto *page = openPage(window, fx, {a.marie, a.martin, a.marc, a.maxime});
         search(page, fx, "mar");
         page->toggle(2);
         page->toggle(1);
     }},
    {"recipients_addition_one_selected",
     [](MainWindow &window, Fixtures &fx) {
         const Addresses a = addresses(fx);
         auto *page = openPage(window, fx, {a.marie, a.martin, a.marc, a.maxime});
         search(page, fx, "mar");
         page->toggle(3);
     }},
    {"recipients_addition_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         const Addresses a = addresses(fx);
         auto *page = openPage(window, fx, {a.marie, a.martin, a.marc, a.maxime});
         search(page, fx, "mar");
         page->toggle(2);
         page->toggle(1);
         runDetached(window.app().core(), page->submit());
     }},
    {"recipients_addition_no_result",
     [](MainWindow &window, Fixtures &fx) { search(openPage(window, fx, {}), fx, "zoe"); }},
    {"recipients_addition_failure",
     [](MainWindow &window, Fixtures &fx) { search(openPage(window, fx, {}, true), fx, "mar"); }},
});

} // namespace
} // namespace trelvane::app::gallery::recipients_scenes
