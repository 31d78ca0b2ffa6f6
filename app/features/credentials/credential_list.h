#pragma once
// The credential list: one row per folder and item of the flat rows, painted by a delegate over
// a rows model, so a vault of fifty thousand items scrolls like one of fifty. At most one item is
// expanded by tapping (a forced row is expanded too); an expanded item is a real widget laid
// over its row. Widgets inside an item view are out of reach of assistive technologies, so the
// tiles live in a layer beside the view, in the view's parent: the list must be placed in a plain
// container widget.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/selected_credentials.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

namespace trelvane::app {

class AppContext;
class CredentialRowsModel;
class FolderMenu;
class CredentialTile;
class SharedFolderMenuButton;
class SelectedCredentials;

class CredentialListFolded : public QListView {
    Q_OBJECT
  public:
    // Free space at the top, at the right (beside the scroll bar) and after the last row.
    static constexpr int kTopSpace = 8;
    // The three-dot button at the right end of a folder row, and the room kept for it.
    static constexpr int kFolderButtonSize = 32;
    static constexpr int kFolderTrailingWidth = 40;
    // The accesses button left of a shared vault's folder button.
    static constexpr int kAccessesTrailingWidth = 48;
    static constexpr int kRightSpace = 12;
    static constexpr int kEndSpace = 128;

    CredentialListFolded(AppContext &app, SelectedCredentials &selection,
                         QWidget *parent = nullptr);
    ~CredentialListFolded() override;

    // New rows (a new published state, a search, a filter, a fold): the scroll position stays.
    void setRows(CredentialRows rows);
    const CredentialRows &rows() const;

    // The vault is shown read-only: folder rows have no trailing controls.
    void setReadOnly(bool readOnly);
    // Whether the user owns the shared vault holding an element (true outside shared vaults).
    void setOwnership(std::function<bool(const QString &elementId)> amIOwner);
    // How many recipients the shared vault holding an element has (sharedVaultRecipientAmount
    // of the current vault unless told).
    void setRecipientCount(std::function<int(const QString &elementId)> count);

    // The item expanded by tapping, if any (forced rows are not counted).
    const std::optional<QString> &expandedId() const { return m_expandedId; }
    // A tap on an item's header: collapses it when it is the expanded one, else expands it alone.
    // Nothing on a forced row.
    void tapItem(const QString &itemId);
    // Collapses the item expanded by tapping, if any.
    void collapseItem();
    // A tap on a folder row: asks for the folder to be folded or unfolded. Nothing on a forced row.
    void tapFolder(const QString &folderId);
    // The widget of an expanded row, if that row is shown expanded.
    QWidget *expandedTile(const QString &itemId) const;
    // The row of an element, or -1.
    int rowOf(const QString &elementId) const;

    // What the delegate asks of a row.
    bool isOwner(const QString &elementId) const;
    void configureTiles();
    void configureTile(CredentialTile &tile) const;
    bool isShownExpanded(int row) const;
    // The part of a row's rectangle that its tile uses (free space at the ends taken off).
    QRect rowContentRect(const QRect &rowRect, int row) const;
    // A collapsed item's check box is shown.
    bool showsCheckBox(const CredentialElementState &item) const;
    bool isTicked(const CredentialElementState &item) const;
    SelectedCredentials *selection() const { return m_selection; }

    // Whether a folder row carries the folder menu's button.
    bool showsFolderMenu(const FolderForDisplay &folder) const;
    // Whether a shared vault's top folder row carries its accesses button and the shared folder
    // menu's button (never in a read-only vault).
    bool showsSharedFolderControls(const FolderForDisplay &folder) const;
    // Whether a folder row carries a three-dot button, of either menu.
    bool showsFolderButton(const FolderForDisplay &folder) const;
    // The three-dot button of a folder row whose content lies in `contentRect`.
    static QRect folderMenuButtonRect(const QRect &contentRect);
    // The accesses button of a shared vault's folder row, left of its three-dot button.
    static QRect accessesButtonRect(const QRect &contentRect);
    // The number of recipients the accesses button of an element shows.
    int recipientsOf(const QString &elementId) const;
    // The accessible description of a row carrying an accesses button, else empty.
    QString accessesDescription(const CredentialElementWithDepthAndFoldState &row) const;
    // Pushes the members' screen of the shared vault shown at `row`, as a click on its accesses
    // button does; nothing on a row without one.
    bool openAccesses(int row);
    bool isAccessesHovered(int row) const { return m_hoveredAccessesRow == row; }
    void setAccessesHovered(int row);
    // The button's look: hovered or held down.
    bool isFolderButtonHovered(int row) const { return m_hoveredButtonRow == row; }
    bool isFolderButtonPressed(int row) const { return m_pressedButtonRow == row; }
    // Opens the menu of a folder row under its button, as a click on it does; nothing on a row
    // without one.
    FolderMenu *openFolderMenu(int row);
    // The folder menu last opened, while it is open.
    FolderMenu *folderMenu() const;
    // Opens the menu of a shared vault's folder row, as a click on its button does.
    SharedFolderMenuButton *openSharedFolderMenu(int row);
    SharedFolderMenuButton *sharedFolderMenu() const;
    // Opens whichever menu the row carries: a folder row's, or an item's (the item is expanded
    // first, its menu opening under its tile's button); false when none.
    bool openRowMenu(int row);
    // Whether openRowMenu opens a menu on that row.
    bool hasRowMenu(int row) const;
    // Return on a row, or its accessible press: taps its folder or its item.
    void pressRow(int row);
    // The button's hover and press, as the delegate sees the mouse.
    void setFolderButtonHovered(int row);
    void setFolderButtonPressed(int row);

  signals:
    void folderTapped(const QString &folderId);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Enter on the current row taps it, as a click would; the menu key (or Shift+F10) on a
    // folder row opens its menu.
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    // The shared vaults' recipients changed: counts and descriptions follow.
    void recipientsChanged();
    QWidget *dialogScreen();
    // Places a tile on every row shown expanded and takes it off the others.
    void syncExpandedTiles();
    // Lays the tiles over their rows, as the rows scroll and change height.
    void placeTiles();
    QWidget *tileLayer();
    // The accesses button of a shared vault's folder row is painted: a real button stands over
    // it while that row is current, in the view's parent, the way in for Tab, Space and
    // assistive technologies.
    void addAccessesButton();
    bool shouldExpand(const CredentialElementWithDepthAndFoldState &row) const;

    AppContext &m_app;
    QPointer<SelectedCredentials> m_selection;
    CredentialRowsModel *m_model;
    bool m_readOnly = false;
    std::function<bool(const QString &)> m_amIOwner;
    std::function<int(const QString &)> m_recipientCount;
    std::optional<QString> m_expandedId;
    // The expanded tiles by item id.
    QHash<QString, QPointer<CredentialTile>> m_tiles;
    // Over the viewport, in the view's parent; its mask lets clicks beside the tiles through.
    QPointer<QWidget> m_tileLayer;
    QPointer<FolderMenu> m_folderMenu;
    QPointer<SharedFolderMenuButton> m_sharedFolderMenu;
    QPointer<QPushButton> m_accessesButton;
    int m_hoveredButtonRow = -1;
    int m_hoveredAccessesRow = -1;
    int m_pressedButtonRow = -1;
};

} // namespace trelvane::app
