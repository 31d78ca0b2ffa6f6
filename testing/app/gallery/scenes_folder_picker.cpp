// The folder picker (with a folder the caller refuses), its confirmation, and the folder creation
// dialog with its parent field.
#include "app/features/credentials/folder_picker.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "trelvane_core.h"

#include <QListView>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace {

// A professional vault of the gallery's language, opened read-only with a few folders and one
// code, made current: it never shows in the vault list of the other scenes. Answers the id of
// "Taxes".
QString folderVault(MainWindow &window, Fixtures &fx) {
    AppContext &app = window.app();
    const QString work = fx(QStringLiteral("Work"), QStringLiteral("Travail"));
    // One vault per language: the folder names are the language's.
    const std::int64_t index = work == QStringLiteral("Work") ? 1360 : 1361;
    const QString bank = fx(QStringLiteral("Bank"), QStringLiteral("Banque"));
    const QString travel = fx(QStringLiteral("Travel"), QStringLiteral("Voyages"));
    const QString taxes = fx(QStringLiteral("Taxes"), QStringLiteral("Impôts"));
    const QString door = fx(QStringLiteral("Door"), QStringLiteral("Porte"));
    // A name followed by a count is a text of its own, so "Work • 1" and "Work • 2" go through fx
    // besides "Work". The answers are not needed.
    for (const QString &count : {QStringLiteral(" • 1"), QStringLiteral(" • 2")}) {
        fx(work + count, work + count);
    }
    // The function that makes the content captures the names by reference, so it is valid only for
    // calls made before folderVault returns.
    galleryProfessionalVault(app, index, true, [&] {
        RawRedEvoraContent content;
        // "Work" and "Travel" are at the root; "Taxes" and "Bank" name "1", the id of "Work", as
        // their parent, and so does the code "Door" below.
        content.folderList = {
            FolderDTO({.id = "1", .name = work, .parentID = "0_0", .isSharedVault = false}),
            FolderDTO({.id = "2", .name = travel, .parentID = "0_0", .isSharedVault = false}),
            FolderDTO({.id = "3", .name = taxes, .parentID = "1", .isSharedVault = false}),
            FolderDTO({.id = "4", .name = bank, .parentID = "1", .isSharedVault = false})};
        content.secureCodeList = {
            SecureCodeDTO({.id = "5", .parentID = "1", .name = door, .code = "1234"})};
        return content;
    });
    app.setCurrentVault({true, index});
    // Must remain the id given to "Taxes" in the list above.
    return QStringLiteral("3");
}

// Acts on the screen that is current, so the picker has to be opened first. With any other screen
// on top the cast gives null and nothing is tapped.
void tapRow(MainWindow &window, int row) {
    auto *page = qobject_cast<FolderPickerScreen *>(window.navigator().current());
    if (page) {
        page->view()->tap(row);
    }
}

TRELVANE_GALLERY_SCENES({
    {"folder_picker",
     [](MainWindow &window, Fixtures &fx) {
         const QString taxes = folderVault(window, fx);
         // The set holds the folder the caller refuses, here "Taxes".
         showFolderPicker(window.app(), true, {taxes});
     }},
    {"folder_picker_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderPicker(window.app());
         // The row is a position in the picker, not an id: adding, removing or renaming folders in
         // folderVault can make this tap land on another one.
         tapRow(window, 2);
     }},
    {"folder_creation_dialog",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderCreationDialog(window.app(), &window, true);
     }},
    {"folder_creation_dialog_required",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderCreationDialog(window.app(), &window, false);
         // Searched for in the top layer, once the dialog is open, by the object name the dialog
         // gives its button. The click comes with no name typed.
         if (auto *save = window.layers().top()->findChild<QPushButton *>(
                 QStringLiteral("folderCreationSave"))) {
             save->click();
         }
     }},
    {"folder_creation_dialog_picker",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderCreationDialog(window.app(), &window, true);
         // Found by type rather than by name, within the dialog just opened. The picker is opened
         // through the field itself, so it appears over the creation dialog's own setup; without
         // such a field the scene shows the dialog alone.
         if (auto *field = window.layers().top()->findChild<FolderPickerFormField *>()) {
             field->openPicker();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
