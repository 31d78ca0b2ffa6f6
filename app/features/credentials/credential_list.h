#pragma once
// The credential list: one row per folder and item of the flat rows, painted by a delegate over
// a rows model, so a vault of fifty thousand items scrolls like one of fifty. At most one item is
// expanded by tapping (a forced row is expanded too); an expanded item is a real widget placed
// over its row.

#include "app/features/credentials/flat_rows.h"

#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>

namespace trelvane::app {

class AppContext;
class SelectedCredentials;

class CredentialListFolded : public QListView {
    Q_OBJECT
  public:
    CredentialListFolded(AppContext &app, SelectedCredentials &selection,
                         QWidget *parent = nullptr);
    ~CredentialListFolded() override;

    // New rows (a new published state, a search, a filter, a fold): the scroll position stays.
    void setRows(CredentialRows rows);
    const CredentialRows &rows() const { return m_rows; }

    // The vault is shown read-only: folder rows have no trailing controls.
    void setReadOnly(bool readOnly);
    // Whether the user owns the shared vault holding an element (true outside shared vaults).
    void setOwnership(std::function<bool(const QString &elementId)> amIOwner);

    // The item expanded by tapping, if any (forced rows are not counted).
    const std::optional<QString> &expandedId() const { return m_expandedId; }
    // A tap on an item's header: collapses it when it is the expanded one, else expands it alone.
    // Nothing on a forced row.
    void tapItem(const QString &itemId);
    // A tap on a folder row: asks for the folder to be folded or unfolded. Nothing on a forced row.
    void tapFolder(const QString &folderId);
    // The widget of an expanded row, if that row is shown expanded.
    QWidget *expandedTile(const QString &itemId) const;
    // The row of an element, or -1.
    int rowOf(const QString &elementId) const;

  signals:
    void folderTapped(const QString &folderId);

  private:
    AppContext &m_app;
    QPointer<SelectedCredentials> m_selection;
    CredentialRows m_rows;
    bool m_readOnly = false;
    std::function<bool(const QString &)> m_amIOwner;
    std::optional<QString> m_expandedId;
};

} // namespace trelvane::app
