/*
 * Watches the selection of the combo's list and turns a selection that the list's current entry
 * did not follow into a choice. The connection belongs to the selection model found at the time of
 * the call, which is why the combo's model must already be set.
 */
#include "app/widgets/accessible_combo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPointer>

namespace trelvane::app {

void chooseComboEntriesByAccessibleAction(QComboBox *combo) {
    QAbstractItemView *list = combo->view();
    QPointer<QComboBox> guarded(combo);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, combo,
                     [guarded, list](const QItemSelection &selected) {
                         if (!guarded || selected.indexes().isEmpty()) {
                             return;
                         }
                         const QModelIndex chosen = selected.indexes().constFirst();
                         // The pointer and the arrows move the list's current entry with its
                         // selection; an assistive technology selects an entry without moving it.
                         if (chosen == list->currentIndex() ||
                             chosen.row() == guarded->currentIndex()) {
                             return;
                         }
                         guarded->setCurrentIndex(chosen.row());
                         guarded->hidePopup();
                         // Checked again, since slots run by the two calls above may delete the
                         // combo.
                         if (guarded) {
                             // Setting the index from code does not emit this signal, so it is
                             // sent by hand.
                             emit guarded->activated(chosen.row());
                         }
                     });
}

} // namespace trelvane::app
