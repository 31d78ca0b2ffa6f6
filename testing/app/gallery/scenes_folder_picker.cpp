// The folder picker (with a folder the caller refuses), its confirmation, and the folder creation
// dialog with its parent field.
#include "app/features/credentials/folder_picker.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QListView>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace {

// A vault of the gallery's language with a few folders, current. Answers the id of "Taxes".
QString folderVault(MainWindow &window, Fixtures &fx) {
    AppContext &app = window.app();
    const std::int64_t index =
        galleryPersonalVault(app, fx(QStringLiteral("Household"), QStringLiteral("Maison")));
    app.setCurrentVault({false, index});
    auto vault = TrelvaneCore::instance(app.core()).personalVault(index);
    const QString work = fx(QStringLiteral("Work"), QStringLiteral("Travail"));
    const QString taxes = fx(QStringLiteral("Taxes"), QStringLiteral("Impôts"));
    const QString travel = fx(QStringLiteral("Travel"), QStringLiteral("Voyages"));
    const QString bank = fx(QStringLiteral("Bank"), QStringLiteral("Banque"));
    for (const QString &count : {QStringLiteral(" • 1"), QStringLiteral(" • 2")}) {
        fx(work + count, work + count);
        fx(bank + count, bank + count);
    }
    auto find = [&] {
        for (const auto &row : currentFlatFolderList(app)) {
            if (row.state().name() == taxes) {
                return row.state().id();
            }
        }
        return QString();
    };
    if (find().isEmpty()) {
        testing::await(vault->createFolder(work, QStringLiteral("0_0")));
        testing::await(vault->createFolder(travel, QStringLiteral("0_0")));
        QString workId;
        for (const auto &row : currentFlatFolderList(app)) {
            if (row.state().name() == work) {
                workId = row.state().id();
            }
        }
        testing::await(vault->createFolder(taxes, workId));
        testing::await(vault->createFolder(bank, workId));
        testing::await(vault->createInternetAccount(
            QStringLiteral("ann"), fx(QStringLiteral("Mail"), QStringLiteral("Messagerie")),
            std::nullopt, workId, QStringLiteral("pw-1"), std::nullopt, QStringList()));
    }
    return find();
}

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
         showFolderPicker(window.app(), true, {taxes});
     }},
    {"folder_picker_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderPicker(window.app());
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
         if (auto *save = window.layers().top()->findChild<QPushButton *>(
                 QStringLiteral("folderCreationSave"))) {
             save->click();
         }
     }},
    {"folder_creation_dialog_picker",
     [](MainWindow &window, Fixtures &fx) {
         folderVault(window, fx);
         showFolderCreationDialog(window.app(), &window, true);
         if (auto *field = window.layers().top()->findChild<FolderPickerFormField *>()) {
             field->openPicker();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
