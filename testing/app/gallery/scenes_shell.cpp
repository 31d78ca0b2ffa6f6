// The shell's own scenes: the empty home, the frame's warning strip, layers, the overlay, toasts
// and the start-up error screen.
#include "app/shell/container_screen.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "testing/app/gallery/gallery.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// Returns a dialog with no parent, so the caller has to hand it over; both scenes that use it pass
// it straight to window.layers().open. Each text goes through fx as an English and a French
// wording.
DialogLayer *sampleDialog(Fixtures &fx) {
    auto *dialog =
        new DialogLayer(fx(QStringLiteral("Delete the vault “Family”?"),
                           QStringLiteral("Supprimer le coffre «\u00A0Family\u00A0»\u00A0?")));
    dialog->addMessage(fx(QStringLiteral("Every item of this vault will be deleted from this "
                                         "device."),
                          QStringLiteral("Tous les éléments de ce coffre seront supprimés de cet "
                                         "appareil.")));
    dialog->addButton(fx(QStringLiteral("Cancel"), QStringLiteral("Annuler")), false,
                      QStringLiteral("cancelButton"));
    // Delete alone is given the danger variant; Cancel is added without one and keeps whatever
    // addButton uses by default.
    dialog->addButton(fx(QStringLiteral("Delete"), QStringLiteral("Supprimer")), true,
                      QStringLiteral("deleteButton"), buttonVariant::danger);
    return dialog;
}

// Each entry pairs a scene name with a function that brings the window into the state to be
// pictured. The first does nothing, because the window as it is handed over already shows the
// empty home.
TRELVANE_GALLERY_SCENES({
    {"vault_list_empty", [](MainWindow &, Fixtures &) {}},
    {"socket_warning",
     [](MainWindow &window, Fixtures &) { window.frame().showSocketWarning(true); }},
    {"dialog", [](MainWindow &window, Fixtures &fx) { window.layers().open(sampleDialog(fx)); }},
    {"sheet",
     [](MainWindow &window, Fixtures &fx) {
         // The sheet is assembled by hand from a bare Layer. It has no parent here, while the
         // layout and the buttons are made its children and so are destroyed with it.
         auto *sheet = new Layer(Layer::Kind::sheet);
         // A sheet without a title or a text is named by its owner.
         sheet->setAccessibleName(fx(QStringLiteral("Actions"), QStringLiteral("Actions")));
         auto *layout = new QVBoxLayout(sheet);
         layout->setContentsMargins(24, 24, 24, 24);
         // std::pair deduces const char * for both members whatever the length of the literals, so
         // the three pairs share one type and can stand in one braced list.
         for (const auto &[en, fr] : {std::pair{"Copy the password", "Copier le mot de passe"},
                                      std::pair{"Edit", "Modifier"},
                                      std::pair{"Move to a folder", "Déplacer vers un dossier"}}) {
             // The French labels hold accented letters, which take two bytes each in UTF-8;
             // fromLatin1 would turn the "é" of "Déplacer" into two wrong characters.
             auto *button =
                 new QPushButton(fx(QString::fromUtf8(en), QString::fromUtf8(fr)), sheet);
             // Set before the sheet is opened, so the property is already there when the button is
             // first drawn.
             button->setProperty("variant", QString::fromLatin1(buttonVariant::text));
             layout->addWidget(button);
         }
         window.layers().open(sheet);
     }},
    {"loading_overlay_over_dialog",
     [](MainWindow &window, Fixtures &fx) {
         // The dialog is opened first, so that the overlay comes up while a layer is already on
         // screen, which is the case this scene pictures.
         window.layers().open(sampleDialog(fx));
         window.loading().show(
             fx(QStringLiteral("Deleting the vault…"), QStringLiteral("Suppression du coffre…")));
     }},
    {"loading_overlay_without_message",
     [](MainWindow &window, Fixtures &) { window.loading().show(); }},
    {"toasts",
     [](MainWindow &, Fixtures &fx) {
         // Both toasts go in one call, a success and an error, so the picture shows the two kinds
         // together. The call is static and takes no window, which is why the window parameter is
         // left unnamed.
         TrelvaneNotifications::notifyMultiple(
             {{fx(QStringLiteral("3 items deleted."), QStringLiteral("3 éléments supprimés.")),
               NotificationType::success},
              {fx(QStringLiteral("Bank: not deleted."),
                  QStringLiteral("Bank\u00A0: non supprimé.")),
               NotificationType::error}});
     }},
    {"toast_long",
     [](MainWindow &, Fixtures &fx) {
         // The message is long and has tags around the item name, so the picture shows how a toast
         // lays out a long text and what it does with markup in it.
         TrelvaneNotifications::error(
             fx(QStringLiteral("Item <b>Bank</b> could not be deleted: the server did not "
                               "answer in time."),
                QStringLiteral("L'élément <b>Bank</b> n'a pas pu être supprimé\u00A0: le serveur "
                               "n'a pas répondu à temps.")));
     }},
    {"start_error",
     [](MainWindow &window, Fixtures &fx) {
         // The error and its trace are technical text, so the same wording is given for both
         // languages.
         window.showStartError(
             fx(QStringLiteral("CannotReadVaultListException: the vault list is not a JSON "
                               "object"),
                QStringLiteral("CannotReadVaultListException: the vault list is not a JSON "
                               "object")),
             fx(QStringLiteral("at TrelvaneCore::initialize (core/trelvane_core.cpp:212)"),
                QStringLiteral("at TrelvaneCore::initialize (core/trelvane_core.cpp:212)")));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
