// A page of the shared controls: tile cards, advice tiles, buttons and folder icons.
#include "app/shell/navigator.h"
#include "app/theme/icons.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/folder_icon.h"
#include "app/widgets/icon_buttons.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "testing/app/gallery/gallery.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// Builds a single page that stacks the shared controls from top to bottom (cards, advice tiles, a
// row of buttons, a row of folder icons and the button that adds fields) and pushes it as one
// scene. Labels come from a helper that forces plain text, so a fixture containing markup would be
// shown as written. The handlers given to the cards and buttons are empty, as the page is only
// looked at. Everything ends up owned by the page, directly or through its layout.
QLabel *plain(const QString &text) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Writes the button that adds fields to addField without a check, so the caller must pass a valid
// address.
Screen *controlsPage(Fixtures &fx, QWidget **addField) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryControlsPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    // Starts as hidden and belongs to the page, so it lives as long as the button that is given
    // it. The password card's subtitle is not tied to it, so its long text stays visible.
    auto *hidden = new BoolNotifier(true, page);
    layout->addWidget(new TileCard(
        plain(fx(QStringLiteral("Login"), QStringLiteral("Identifiant"))),
        new TileCardTextSubtitle(
            fx(QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com"))),
        [] {},
        {new ClipboardButton(QStringLiteral("ann@example.com"),
                             fx(QStringLiteral("Login"), QStringLiteral("Identifiant")), false)}));
    // The text is far wider than a card on purpose, and the two trailing buttons leave it even
    // less room.
    layout->addWidget(new TileCard(
        plain(fx(QStringLiteral("Password"), QStringLiteral("Mot de passe"))),
        new TileCardTextSubtitle(fx(QStringLiteral("a-very-long-password-that-has-to-shrink-to-"
                                                   "fit-the-width-of-the-card-0123456789"),
                                    QStringLiteral("a-very-long-password-that-has-to-shrink-to-"
                                                   "fit-the-width-of-the-card-0123456789"))),
        [] {},
        {new ObscureTextButton(hidden, 20,
                               fx(QStringLiteral("password"), QStringLiteral("mot de passe"))),
         new ClipboardButton(QStringLiteral("x"),
                             fx(QStringLiteral("Password"), QStringLiteral("Mot de passe")),
                             true)}));
    // The smallest form of a card: a null subtitle and no trailing buttons.
    layout->addWidget(new TileCard(
        plain(fx(QStringLiteral("Note without subtitle"), QStringLiteral("Note sans sous-titre"))),
        nullptr, [] {}));
    layout->addWidget(new AdviceTile(
        QColor(0xF6, 0xA4, 0x00), controlIcons::warningRounded(Qt::white),
        fx(QStringLiteral("This password was found in a data breach. Change it on the site, then "
                          "here."),
           QStringLiteral("Ce mot de passe figure dans une fuite de données. Changez-le sur le "
                          "site, puis ici.")),
        Qt::white, 8));
    // The quiet counterpart of the tile above: theme colours in place of a strong background with
    // white text.
    layout->addWidget(
        new AdviceTile(colors::surface, icons::warning(colors::primary),
                       fx(QStringLiteral("Keep your recovery code somewhere safe."),
                          QStringLiteral("Gardez votre code de récupération en lieu sûr.")),
                       colors::primary, 12));

    // Created without a parent; addLayout below hands the row and its widgets over to the page.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(
        new TextButtonWithIcon([] {}, fx(QStringLiteral("Share"), QStringLiteral("Partager")),
                               controlIcons::copy(Qt::white), colors::secondary));
    // The callback is left empty as a function here, where Share has a lambda that does nothing.
    // That, and not a separate flag, is what marks this button as disabled.
    buttons->addWidget(
        new TextButtonWithIcon({}, fx(QStringLiteral("Disabled"), QStringLiteral("Désactivé")),
                               controlIcons::copy(Qt::white), colors::secondary));
    buttons->addWidget(new BigIconButton(
        controlIcons::eye(Qt::white), [] {}, QStringLiteral("eye")));
    // The extra text at the end gives the button its own label, which the clipboard buttons on the
    // cards do without.
    buttons->addWidget(new ClipboardButton(
        QStringLiteral("x"), fx(QStringLiteral("Message"), QStringLiteral("Message")), true,
        fx(QStringLiteral("Copy Message"), QStringLiteral("Copier le Message"))));
    // Takes up the spare width, so the buttons keep their size and stay on the left.
    buttons->addStretch();
    layout->addLayout(buttons);

    // The five icons cover the four combinations of the two flags. Both flags off appears twice,
    // once with a plain id and once with an id that contains a slash.
    auto *folders = new QHBoxLayout;
    folders->setSpacing(12);
    folders->addWidget(new FolderIcon(QStringLiteral("f1"), false, false));
    folders->addWidget(new FolderIcon(QStringLiteral("v/f2"), false, false));
    folders->addWidget(new FolderIcon(QStringLiteral("v"), true, false));
    folders->addWidget(new FolderIcon(QStringLiteral("v"), true, true));
    folders->addWidget(new FolderIcon(QStringLiteral("f1"), false, true));
    folders->addStretch();
    layout->addLayout(folders);

    // The actions belong to the page and not to the button, so they stay valid for as long as the
    // button can offer them.
    auto *note = new QAction(fx(QStringLiteral("Note"), QStringLiteral("Note")), page);
    auto *totp = new QAction(fx(QStringLiteral("TOTP code"), QStringLiteral("Code TOTP")), page);
    auto *add = new AddFieldButton({note, totp});
    *addField = add;
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch();
    layout->addLayout(addRow);
    // Takes the height left over, so the rows stay packed at the top in a tall window.
    layout->addStretch();
    return page;
}

TRELVANE_GALLERY_SCENES({
    {"controls",
     [](MainWindow &window, Fixtures &fx) {
         QWidget *add = nullptr;
         window.navigator().push(controlsPage(fx, &add));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
