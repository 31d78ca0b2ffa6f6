// The shared dialogs, the screen-capture duration picker and the screen-capture row.
#include "app/desktop/screen_capture_widget.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "model/states/element_states.h"
#include "testing/app/gallery/gallery.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// Fills in an id, a name and a login and leaves the other fields at their defaults. The name and
// the login are data, so fx gets the same text for both languages; the id does not go through it.
InternetAccountState account(Fixtures &fx, const char *id, const QString &name,
                             const QString &login) {
    InternetAccountState::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.name = fx(name, name);
    fields.login = fx(login, login);
    return InternetAccountState(fields);
}

TRELVANE_GALLERY_SCENES({
    {"dialog_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         // The texts are told apart by position alone, and the label that cancels comes first,
         // ahead of the question. Two of them swapped would still compile and show the wrong text
         // in the wrong place.
         showConfirmationDialog(
             &window, fx(QStringLiteral("Cancel"), QStringLiteral("Annuler")),
             fx(QStringLiteral("Leave the shared vault “Family”?"),
                QStringLiteral("Quitter le coffre partagé «\u00A0Family\u00A0»\u00A0?")),
             fx(QStringLiteral("Leave"), QStringLiteral("Quitter")),
             fx(QStringLiteral("Leave the vault"), QStringLiteral("Quitter le coffre")),
             fx(QStringLiteral("You will lose access to every item it holds, "
                               "on all your devices."),
                QStringLiteral("Vous perdrez l'accès à tous ses éléments, sur "
                               "tous vos appareils.")));
     }},
    {"dialog_deletion",
     [](MainWindow &window, Fixtures &fx) {
         // The no-break spaces keep the French quotation marks and the question mark from being
         // cut off at a line's end. The escape takes exactly four hexadecimal digits, so the "Ba"
         // of "Bank" that follows is not read as part of it.
         showDeletionConfirmationDialog(
             &window, fx(QStringLiteral("Delete the item “Bank”?"),
                         QStringLiteral("Supprimer l'élément «\u00A0Bank\u00A0»\u00A0?")));
     }},
    {"dialog_information",
     [](MainWindow &window, Fixtures &fx) {
         showInformationDialog(
             &window, fx(QStringLiteral("Invitation sent"), QStringLiteral("Invitation envoyée")),
             fx(QStringLiteral("Your contact will receive an e-mail."),
                QStringLiteral("Votre contact va recevoir un e-mail.")));
     }},
    {"dialog_text_edition",
     [](MainWindow &window, Fixtures &fx) {
         // The last text is what the field starts with; the next scene leaves it out.
         showTextEditionDialog(&window,
                               fx(QStringLiteral("Folder name"), QStringLiteral("Nom du dossier")),
                               fx(QStringLiteral("Bills"), QStringLiteral("Factures")));
     }},
    {"dialog_text_edition_required",
     [](MainWindow &window, Fixtures &fx) {
         showTextEditionDialog(&window,
                               fx(QStringLiteral("Folder name"), QStringLiteral("Nom du dossier")));
         // The dialog just shown is the top layer, so the button is searched for after the call
         // that opens it. The name must match the one the dialog gives its button: otherwise
         // nothing is clicked and the picture shows the dialog as it opened.
         if (auto *save = window.layers().top()->findChild<QPushButton *>(
                 QStringLiteral("textEditionSave"))) {
             // Saving with nothing typed is what sets this picture apart from the one before.
             save->click();
         }
     }},
    {"dialog_url",
     [](MainWindow &window, Fixtures &fx) {
         // The link is data, identical in both languages. The adjacent literals are joined into
         // one string.
         showUrlDialog(&window, fx(QStringLiteral("trelvane://device-protocol?code="
                                                  "7QJ2M4XK-P9W3ZR8T-C6N5H1LD"),
                                   QStringLiteral("trelvane://device-protocol?code="
                                                  "7QJ2M4XK-P9W3ZR8T-C6N5H1LD")));
     }},
    {"dialog_account_picker",
     [](MainWindow &window, Fixtures &fx) {
         // Both accounts bear the name "Bank", so only the login tells the two rows apart; the ids
         // differ as well.
         showInternetAccountPicker(
             &window,
             {account(fx, "a", QStringLiteral("Bank"), QStringLiteral("ann@example.com")),
              account(fx, "b", QStringLiteral("Bank"), QStringLiteral("bob@example.com"))});
     }},
    {"dialog_migration_warning", [](MainWindow &window, Fixtures &) { migrationWarning(&window); }},
    {"screen_capture_duration_picker",
     [](MainWindow &window, Fixtures &) { showScreenCaptureDurationPicker(&window); }},
    {"screen_capture_row",
     [](MainWindow &window, Fixtures &) {
         // The row is put on a bare page of its own and pushed once the page is complete.
         auto *page = new Screen;
         page->setObjectName(QStringLiteral("galleryScreenCapturePage"));
         auto *layout = new QVBoxLayout(page);
         // No margin at the sides, so the row spans the page's full width, with 16 pixels above
         // and below.
         layout->setContentsMargins(0, 16, 0, 16);
         // Created without a parent: adding it to a layout already installed on the page makes it
         // the page's child, which is then deleted with it.
         layout->addWidget(new ScreenCapturePreferenceWidget);
         // Takes up the height left over, which keeps the row at the top instead of stretched or
         // centred.
         layout->addStretch();
         window.navigator().push(page);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
