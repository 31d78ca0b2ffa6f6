// The questions of a TOTP link whose key matches accounts of the chosen vault.
#include "app/links/link_flows.h"
#include "model/states/element_states.h"
#include "testing/app/gallery/gallery.h"

#include <QPointer>

namespace trelvane::app::gallery {
namespace link_flows_scenes {
namespace {

// Opens, over the main window, the questions a TOTP link can lead to: one naming a single matching
// account, one offering a new account, and one for several matches. linkAccount builds each
// account in memory with only an id, a name and a login, and the result goes straight to the
// function that makes the message, so no vault has to hold it. Names pass through fx in English
// and French, while a login is the same in both.
InternetAccountState linkAccount(Fixtures &fx, const char *id, const QString &english,
                                 const QString &french, const QString &login) {
    InternetAccountState::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = fx(english, french);
    fields.login = fx(login, login);
    return InternetAccountState(fields);
}

TRELVANE_GALLERY_SCENES({
    {"link_totp_one_match",
     [](MainWindow &window, Fixtures &fx) {
         askLinkQuestion(QPointer<QWidget>(&window),
                         totpSingleMatchMessage(linkAccount(fx, "a", QStringLiteral("ACME mail"),
                                                            QStringLiteral("Messagerie ACME"),
                                                            QStringLiteral("ann@example.com"))));
     }},
    {"link_totp_new_account",
     [](MainWindow &window, Fixtures &) {
         askLinkQuestion(QPointer<QWidget>(&window),
                         LinkFlows::tr("Do you want to create a new account for this TOTP key?"));
     }},
    {"link_totp_several_matches",
     [](MainWindow &window, Fixtures &fx) {
         // The three accounts share one login and differ by id and name, so the names are what
         // tells them apart. The third name is a domain, hence the same text in both languages.
         askLinkQuestion(
             QPointer<QWidget>(&window),
             totpSeveralMatchesMessage(
                 {linkAccount(fx, "a", QStringLiteral("ACME mail"),
                              QStringLiteral("Messagerie ACME"), QStringLiteral("ann@example.com")),
                  linkAccount(fx, "b", QStringLiteral("ACME shop"), QStringLiteral("Boutique ACME"),
                              QStringLiteral("ann@example.com")),
                  linkAccount(fx, "c", QStringLiteral("acme.example"),
                              QStringLiteral("acme.example"), QStringLiteral("ann@example.com"))}));
     }},
});

} // namespace
} // namespace link_flows_scenes
} // namespace trelvane::app::gallery
