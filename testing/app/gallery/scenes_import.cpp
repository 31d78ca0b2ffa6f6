// The import screen: its top (introduction, button, the browsers' cards), its end (the columns,
// Excel and KeePass), and the export steps of Firefox (address and icon) and of Chrome.
#include "app/features/import/export_help.h"
#include "app/features/import/import_credentials_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QScrollArea>
#include <QScrollBar>

namespace trelvane::app::gallery {
namespace import_scenes {

// Program names and column names are shown as they are in every language.
void namesAsFixtures(Fixtures &fx) {
    for (const char *name :
         {"Chrome (Desktop)", "Chrome (Mobile)", "Brave", "Safari (MacOS)", "Firefox", "Edge",
          "Opera", "- url", "- username", "- password", "name", "note", "folder"}) {
        fx(QString::fromLatin1(name), QString::fromLatin1(name));
    }
}

ImportCredentialsScreen *push(MainWindow &window, Fixtures &fx) {
    namesAsFixtures(fx);
    auto *screen = new ImportCredentialsScreen(window.app());
    window.navigator().push(screen);
    return screen;
}

// The export steps of the card at `index` in the table's order.
void openSteps(MainWindow &window, Fixtures &fx, int index) {
    ImportCredentialsScreen *screen = push(window, fx);
    const auto cards = screen->findChildren<PasswordManagerCard *>();
    if (index < cards.size()) {
        cards[index]->click();
    }
}

} // namespace import_scenes

TRELVANE_GALLERY_SCENES({
    {"import_screen", [](MainWindow &window, Fixtures &fx) { import_scenes::push(window, fx); }},
    {"import_screen_end",
     [](MainWindow &window, Fixtures &fx) {
         QScrollArea *scroll = import_scenes::push(window, fx)->scrollArea();
         // Once laid out: the maximum is known only then.
         QMetaObject::invokeMethod(
             scroll,
             [scroll] {
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             },
             Qt::QueuedConnection);
     }},
    {"import_help_firefox",
     [](MainWindow &window, Fixtures &fx) { import_scenes::openSteps(window, fx, 4); }},
    {"import_help_chrome",
     [](MainWindow &window, Fixtures &fx) { import_scenes::openSteps(window, fx, 0); }},
});

} // namespace trelvane::app::gallery
