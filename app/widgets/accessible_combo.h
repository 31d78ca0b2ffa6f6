#pragma once
// The entries of a closed or open combo box, as assistive technologies reach them.

class QComboBox;

namespace trelvane::app {

// An entry of `combo` that an assistive technology selects (its entries' only action, "Toggle")
// becomes the combo's choice, as a click on it would: the combo's current entry changes and
// `activated` is emitted. Moves within the open list (arrows, pointer) still choose nothing.
// Call it once the combo has its model.
void chooseComboEntriesByAccessibleAction(QComboBox *combo);

} // namespace trelvane::app
