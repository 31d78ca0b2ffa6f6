/*
 * Puts together the help shown for exporting passwords from each browser: a display name, a logo
 * with its box, and the ordered steps. Everything is built inside one function from a few shared
 * parts: two sentences and two icon lines serve several browsers, and two small lambdas wrap a
 * string into a part of the right kind. Icons and logos are only pointers to the assets, so
 * copying the table copies no image.
 */
#include "app/features/import/password_managers.h"

namespace trelvane::app {

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a program is added.
QString toString(PasswordManager manager) {
    switch (manager) {
    case PasswordManager::chromeDesktop:
        return QStringLiteral("PasswordManager.chromeDesktop");
    case PasswordManager::chromeMobile:
        return QStringLiteral("PasswordManager.chromeMobile");
    case PasswordManager::brave:
        return QStringLiteral("PasswordManager.brave");
    case PasswordManager::safariDesktop:
        return QStringLiteral("PasswordManager.safariDesktop");
    case PasswordManager::firefox:
        return QStringLiteral("PasswordManager.firefox");
    case PasswordManager::edge:
        return QStringLiteral("PasswordManager.edge");
    case PasswordManager::opera:
        return QStringLiteral("PasswordManager.opera");
    }
    // Reached only by a value that is none of the enumerators; the result is then a null string.
    return QString();
}

std::map<PasswordManager, PasswordManagerData> PasswordManagers::getPasswordManagersMap() {
    using Kind = InstructionPart::Kind;
    const QSize full(64, 64);
    const QSize small(48, 48);
    const QString exportWithButton =
        tr("Export your passwords from the parameter 'Export passwords' by clicking on the button "
           "'Download file'.");
    // Ends with a colon because the icon is drawn right after it, on the same line.
    const QString exportFromMenu =
        tr("Export your passwords from the menu at the top of the password list with this icon :");
    const InstructionPart verticalMenu{Kind::textWithIcon, exportFromMenu,
                                       &Assets::icons::moreVert};
    const InstructionPart horizontalMenu{Kind::textWithIcon, exportFromMenu,
                                         &Assets::icons::moreHoriz};
    // Addresses are not translated, since they are pasted as they stand. They must stay within
    // Latin-1, which is how the bytes are read.
    auto link = [](const char *address) {
        return InstructionPart{Kind::link, QString::fromLatin1(address), nullptr};
    };
    auto text = [](QString paragraph) {
        return InstructionPart{Kind::text, std::move(paragraph), nullptr};
    };

    // The map iterates by key, so the order of the enumerators decides the order of display;
    // moving the assignments below changes nothing.
    std::map<PasswordManager, PasswordManagerData> table;
    table[PasswordManager::chromeDesktop] = {
        QStringLiteral("Chrome (Desktop)"),
        &Assets::icons::chrome,
        full,
        {text(tr("For the computer version of Chrome, copy and paste this address into the "
                 "address bar:")),
         link("chrome://password-manager/settings"), text(exportWithButton)}};
    table[PasswordManager::chromeMobile] = {
        QStringLiteral("Chrome (Mobile)"),
        &Assets::icons::chrome,
        full,
        {text(tr("For the mobile version of Chrome, open menu > Settings > Passwords.")),
         verticalMenu}};
    table[PasswordManager::brave] = {
        QStringLiteral("Brave"),
        &Assets::icons::brave,
        small,
        {text(tr("For Brave, copy and paste this address into the address bar:")),
         link("brave://settings/passwords"), verticalMenu}};
    // No link part here: the export starts from a menu, so there is no address to copy.
    table[PasswordManager::safariDesktop] = {
        QStringLiteral("Safari (MacOS)"),
        &Assets::icons::safari,
        full,
        {text(tr("On Safari 15+ (MacOS only), menu File > Export > Passwords."))}};
    table[PasswordManager::firefox] = {
        QStringLiteral("Firefox"),
        &Assets::icons::mozillafirefox,
        full,
        {text(tr("For Firefox, copy and paste this address into the address bar:")),
         link("about:logins"), horizontalMenu}};
    table[PasswordManager::edge] = {
        QStringLiteral("Edge"),
        &Assets::icons::edge,
        full,
        {text(tr("For Edge, copy and paste this address into the address bar:")),
         link("edge://settings/passwords"), horizontalMenu}};
    table[PasswordManager::opera] = {
        QStringLiteral("Opera"),
        &Assets::icons::opera,
        small,
        {text(tr("For Opera, copy and paste this address into the address bar:")),
         link("opera://settings/passwords"), verticalMenu}};
    return table;
}

} // namespace trelvane::app
