#pragma once
// The app bar of the vault screen while items are ticked: the count, a way out of selection mode,
// unselect all, select all, and the bulk move and deletion of the ticked items. A bulk action
// queues every item's event without synchronising, then starts one synchronisation for all.

#include "app/features/credentials/folder_tree.h"
#include "app/shell/app_context.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QToolButton;

namespace trelvane::app {

class SelectedCredentials;
class VaultItemOps;

class CredentialSelectionAppBar : public QWidget {
    Q_OBJECT
  public:
    // The credential list's tree as currently filtered and searched; nothing while no list shows.
    using FilteredTree = std::function<const FolderTree *()>;

    CredentialSelectionAppBar(AppContext &app, SelectedCredentials &selection,
                              FilteredTree filteredTree, QWidget *parent = nullptr);

    static constexpr int kHeight = 56;
    QSize sizeHint() const override;

    QLabel *title() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *unselectAllButton() const { return m_unselectAll; }
    QToolButton *selectAllButton() const { return m_selectAll; }
    QToolButton *moveButton() const { return m_move; }
    QToolButton *deleteButton() const { return m_delete; }

    // Ticks every item the list shows now, in its order, in place of the selection.
    void selectAll();

  private:
    void refresh();
    // The page that owns the dialogs of an action: it outlives the bar's rebuilds.
    QPointer<QWidget> ownerScreen();

    AppContext &m_app;
    QPointer<SelectedCredentials> m_selection;
    FilteredTree m_filteredTree;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_unselectAll = nullptr;
    QToolButton *m_selectAll = nullptr;
    QToolButton *m_move = nullptr;
    QToolButton *m_delete = nullptr;
};

// What "Select all" ticks: every item of the tree in its order, except the items of shared
// vaults holding several items (a one-item shared vault is ticked as the placement it is).
[[nodiscard]] QList<CredentialElement> selectableCredentials(const FolderTree &tree);

// Moves every item of `selected` into one folder chosen in the picker. `selection` is reset once
// all moved; it stays as it was when any move is refused.
QCoro::Task<void> moveSelectedCredentials(AppContext &app, QPointer<SelectedCredentials> selection,
                                          QList<CredentialElement> selected);

// The deletion of one item without synchronisation.
using CredentialDeletion =
    std::function<QCoro::Task<void>(const VaultItemOps &ops, const CredentialElement &item)>;
QCoro::Task<void> deleteCredentialWithoutSync(const VaultItemOps &ops,
                                              const CredentialElement &item);

// Deletes every item of `selected` after a confirmation; `owner` owns the dialogs. Items the
// vault refused are named in toasts; `selection` is reset unless every deletion was refused.
// `deletion` deletes one item (tests put refusals there).
QCoro::Task<void> deleteSelectedCredentials(
    AppContext &app, QPointer<QWidget> owner, QPointer<SelectedCredentials> selection,
    QList<CredentialElement> selected, CredentialDeletion deletion = deleteCredentialWithoutSync);

} // namespace trelvane::app
