// The expanded internet account: every card of a full account with the password hidden and
// shown, the advice of each strength, the note dialog, the warning before an unencrypted address
// with credentials, and the password history.
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/internet_account/internet_account_tile_content.h"
#include "app/features/internet_account/link_opening.h"
#include "app/features/internet_account/password_history.h"
#include "app/features/items/note_card.h"
#include "app/l10n/translations.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/widgets/obscure_text_button.h"
#include "testing/app/gallery/gallery.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

InternetAccountState fullAccount(Fixtures &fx, Strength strength) {
    const QString address = fx(QStringLiteral("https://www.springfield-bank.example/login"),
                               QStringLiteral("https://www.banque-springfield.example/connexion"));
    const QString second =
        fx(QStringLiteral("https://m.springfield-bank.example/very/long/path/to/the/mobile/"
                          "sign-in/page?with=query&and=more"),
           QStringLiteral("https://m.banque-springfield.example/un/tres/long/chemin/vers/la/"
                          "page/mobile?avec=requete&et=plus"));
    fx(QStringLiteral("ann.martin@example.org"), QStringLiteral("ann.martin@example.org"));
    fx(QStringLiteral("Bank of Springfield"), QStringLiteral("Banque de Springfield"));
    return InternetAccountState(
        {.id = QStringLiteral("acc"),
         .parentID = QStringLiteral("0_0"),
         .name = fx(QStringLiteral("Bank of Springfield"), QStringLiteral("Banque de Springfield")),
         .urls = {address, QString(), second},
         .login = QStringLiteral("ann.martin@example.org"),
         .password = fx(QStringLiteral("Tr0ub4dor&3"), QStringLiteral("Tr0ub4dor&3")),
         .note = fx(QStringLiteral("Customer number 0042-1187"),
                    QStringLiteral("Numéro client 0042-1187")),
         .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP")),
         .strength = strength,
         .isOneElementSharedVault = false});
}

// The expanded tile of `account` as the credential list shows it.
CredentialTile *tilePage(MainWindow &window, const InternetAccountState &account) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryAccountTile"));
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *tile = new CredentialTile(
        window.app(), *selection, account, [] {}, page);
    tile->setMenuShown(true);
    layout->addWidget(tile);
    layout->addStretch(1);
    window.navigator().push(page);
    return tile;
}

InternetAccountTileContent *contentOf(CredentialTile *tile) {
    return qobject_cast<InternetAccountTileContent *>(tile->content());
}

TRELVANE_GALLERY_SCENES({
    {"account_tile",
     [](MainWindow &window, Fixtures &fx) { tilePage(window, fullAccount(fx, Strength::weak)); }},
    {"account_tile_shown",
     [](MainWindow &window, Fixtures &fx) {
         CredentialTile *tile = tilePage(window, fullAccount(fx, Strength::medium));
         if (auto *content = contentOf(tile)) {
             content->passwordCard()->obscureButton()->click();
         }
     }},
    {"account_tile_advice",
     [](MainWindow &window, Fixtures &) {
         auto *page = new Screen;
         page->setObjectName(QStringLiteral("galleryPasswordAdvice"));
         auto *layout = new QVBoxLayout(page);
         layout->setContentsMargins(16, 16, 16, 16);
         layout->setSpacing(12);
         for (const Strength strength :
              {Strength::weak, Strength::medium, Strength::strong, Strength::unknown}) {
             layout->addWidget(new PasswordAdvice(strength));
         }
         layout->addStretch(1);
         window.navigator().push(page);
     }},
    {"account_tile_note",
     [](MainWindow &window, Fixtures &fx) {
         CredentialTile *tile = tilePage(window, fullAccount(fx, Strength::strong));
         const QString note = fx(
             QStringLiteral("Customer number 0042-1187\nAdvisor: Paul Durand, 555-0147.\n") +
                 QStringLiteral("Security questions: first pet Rex; born in Lyon. ").repeated(12),
             QStringLiteral("Numéro client 0042-1187\nConseiller : Paul Durand, 555-0147.\n") +
                 QStringLiteral("Questions secrètes : premier animal Rex ; né à Lyon. ")
                     .repeated(12));
         runDetached(window.app().core(), showNoteDialog(tile, note));
     }},
    {"account_tile_warning",
     [](MainWindow &window, Fixtures &fx) {
         const QString address = fx(QStringLiteral("http://ann:secret@intranet.example/"),
                                    QStringLiteral("http://ann:secret@intranet.example/"));
         CredentialTile *tile = tilePage(window, fullAccount(fx, Strength::strong));
         runDetached(window.app().core(),
                     openAccountAddress(window.app(), QPointer<QWidget>(tile), address,
                                        QStringLiteral("ann"), QStringLiteral("secret")));
     }},
    {"password_history",
     [](MainWindow &window, Fixtures &fx) {
         const struct {
             const char *password;
             int day;
             int hour;
         } former[] = {{"summer2019", 3, 9}, {"Tr0ub4dor&3", 14, 15}, {"k7#Qv9!zR2@pLm4$", 28, 21}};
         QList<PasswordHistoryEntry> entries;
         for (const auto &entry : former) {
             const DateTime date = *DateTime::local(2024, 2, entry.day, entry.hour, 7);
             const QString shown = passwordHistoryDate(date.toQDateTime(), localeName());
             fx(shown, shown);
             fx(QString::fromLatin1(entry.password), QString::fromLatin1(entry.password));
             entries.append(PasswordHistoryEntry({.elementID = QStringLiteral("acc"),
                                                  .password = QString::fromLatin1(entry.password),
                                                  .date = date}));
         }
         auto *page = new PasswordHistory(window.app(), entries, [](const QString &) {});
         window.navigator().push(page);
         const auto tiles = page->findChildren<PasswordHistoryTile *>();
         if (tiles.size() > 1) {
             tiles[1]->obscureButton()->click();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
