// Secure codes: the creation form (with its folder field, then refused empty), the edition of a
// code with a note, and the expanded tile's content with and without a note.
#include "app/features/secure_code/secure_code_form.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "app/features/secure_code/secure_code_tile_content.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace secure_codes_scenes {

// A professional vault of the gallery's language, opened read-only with two folders and a code
// with a note, made current: no vault list of the other scenes shows it. Answers the code's id.
QString codesVault(MainWindow &window, Fixtures &fx) {
    AppContext &app = window.app();
    const QString home = fx(QStringLiteral("Home"), QStringLiteral("Maison"));
    // One vault per language: the names are the language's.
    const std::int64_t index = home == QStringLiteral("Home") ? 1480 : 1481;
    const QString garage = fx(QStringLiteral("Garage"), QStringLiteral("Garage"));
    const QString name = fx(QStringLiteral("Building door"), QStringLiteral("Porte de l’immeuble"));
    const QString note = fx(QStringLiteral("Press the bell first, then the code."),
                            QStringLiteral("Sonner d’abord, puis taper le code."));
    fx(QStringLiteral("4711B"), QStringLiteral("4711B"));
    galleryProfessionalVault(app, index, true, [&] {
        RawRedEvoraContent content;
        content.folderList = {
            FolderDTO({.id = "1", .name = home, .parentID = "0_0", .isSharedVault = false}),
            FolderDTO({.id = "2", .name = garage, .parentID = "1", .isSharedVault = false})};
        content.secureCodeList = {SecureCodeDTO(
            {.id = "3", .parentID = "1", .name = name, .code = "4711B", .note = note})};
        return content;
    });
    app.setCurrentVault({true, index});
    return QStringLiteral("3");
}

// The tiles of two codes, one with a note, as the expanded rows show them.
class TilePage : public Screen {
  public:
    TilePage(Fixtures &fx, QWidget *parent = nullptr) : Screen(parent) {
        setAutoFillBackground(true);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(24);
        const QString code = fx(QStringLiteral("0815-2024"), QStringLiteral("0815-2024"));
        column->addWidget(
            new SecureCodeTileContent(code, fx(QStringLiteral("Blue padlock, left locker."),
                                               QStringLiteral("Cadenas bleu, casier de gauche."))));
        column->addWidget(new SecureCodeTileContent(
            fx(QStringLiteral("correct-horse-battery-staple-wifi-guest-network-2024"),
               QStringLiteral("correct-horse-battery-staple-wifi-guest-network-2024")),
            std::nullopt));
        column->addStretch(1);
    }
};

} // namespace secure_codes_scenes

TRELVANE_GALLERY_SCENES({
    {"secure_code_creation",
     [](MainWindow &window, Fixtures &fx) {
         secure_codes_scenes::codesVault(window, fx);
         window.navigator().push(new SecureCodeCreationScreen(window.app()));
     }},
    {"secure_code_creation_required",
     [](MainWindow &window, Fixtures &fx) {
         secure_codes_scenes::codesVault(window, fx);
         auto *screen = new SecureCodeCreationScreen(window.app());
         window.navigator().push(screen);
         QCoreApplication::processEvents();
         screen->form()->saveButton()->click();
     }},
    {"secure_code_edition",
     [](MainWindow &window, Fixtures &fx) {
         const QString id = secure_codes_scenes::codesVault(window, fx);
         window.navigator().push(new SecureCodeEditionScreen(window.app(), id));
     }},
    {"secure_code_tile",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(new secure_codes_scenes::TilePage(fx));
     }},
});

} // namespace trelvane::app::gallery
