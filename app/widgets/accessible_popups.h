#pragma once
// Pop-up menus for assistive technologies. Qt lists an application's windows to them but leaves
// pop-up windows out, so a menu on screen could be neither read nor used by a screen reader; and
// an entry pressed through its accessible action ran while its menu stayed open over the window.

namespace trelvane::app {

// From now on the application's accessible children include every pop-up menu on screen, after
// its windows, and a menu closes when one of its entries is triggered, as after a click. Call it
// once the application object exists, before any window shows; calling it again does nothing.
void showPopupMenusToAssistiveTechnologies();

} // namespace trelvane::app
