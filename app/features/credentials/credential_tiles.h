#pragma once
// How a row of the credential list looks. Collapsed items and folders are painted (the list
// draws tens of thousands of them); the one expanded item is a real widget, so that its content
// can be used.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QPainter;

namespace trelvane::app {

class AppContext;
class CredentialAccessesButton;
class CredentialActionMenu;
class SelectedCredentials;
class SharedCredentialActionMenu;

namespace tiles {
inline constexpr QRgb kPrimary = 0xFF2C5384;
inline constexpr QRgb kBarColor = 0xFFE0E0E0;
// What cannot be chosen or used.
inline constexpr QRgb kDisabledGrey = 0xFF9E9E9E;
// An item's header bar.
inline constexpr int kHeaderHeight = 48;
// The shield column left of an item.
inline constexpr int kShieldWidth = 30;
// A collapsed item's row: the header with 2 above and below, beside its depth bars.
inline constexpr int kItemRowHeight = 56;
inline constexpr int kFolderRowHeight = 40;
// Per depth level: 11 of space and a bar 2 wide.
inline constexpr int kDepthStep = 13;
// The bordered box around an item.
inline constexpr int kBorderWidth = 2;
inline constexpr int kBorderRadius = 4;
// The header's inner margin, left and right.
inline constexpr int kHeaderPadding = 8;
// The kind's icon, the group mark and the check box's area in a header.
inline constexpr int kHeaderIconSize = 24;
inline constexpr int kCheckBoxArea = 26;
} // namespace tiles

// The white icon of an item's kind in its header.
[[nodiscard]] QIcon credentialElementIcon(const CredentialElement &item);
// The shield of an account's password strength, coloured by strength.
[[nodiscard]] QIcon strengthShieldIcon(Strength strength);
// The shield shown left of an item, if any: only an internet account with a password has one.
[[nodiscard]] std::optional<Strength> shieldStrength(const CredentialElement &item);
// The group mark of an item inside a shared vault of several items.
[[nodiscard]] QIcon sharedGroupIcon();
// Whether the header shows the group mark: the item lies in a shared vault of several items.
[[nodiscard]] bool showsSharedGroupMark(const CredentialElementState &item);
// Whether the user may tick the item in selection mode.
[[nodiscard]] bool isSelectable(const CredentialElementState &item, bool owner);

// The bars drawn left of a row at `depth` (none at depth 0), each 2 wide and `height` high,
// inside a row starting at `left`.
[[nodiscard]] QList<QRect> depthBarRects(int left, int top, int depth, int height);

// Where the parts of a collapsed item's row lie, in the row's rectangle.
struct ItemRowGeometry {
    QRect shield;
    // The bordered box, border included.
    QRect box;
    QRect header;
    QRect icon;
    QRect name;
    // Empty when not shown.
    QRect groupMark;
    QRect checkBox;
    // The accesses button of an item shared on its own.
    QRect accesses;
};
[[nodiscard]] ItemRowGeometry itemRowGeometry(const QRect &row, int depth, bool groupMark,
                                              bool checkBox, bool accesses = false);

// The icons a list paints its rows with, made once per list: an icon keeps its rendered pixmaps,
// so rows scrolled into view are not drawn from the vector files again.
struct TileIcons {
    QIcon website;
    QIcon digicode;
    QIcon logo;
    // By strength: weak, medium, strong, unknown.
    QIcon shields[4];
    QIcon group;

    [[nodiscard]] static TileIcons make();
    [[nodiscard]] const QIcon &kind(const CredentialElement &item) const;
    [[nodiscard]] const QIcon &shield(Strength strength) const;
};

// What a collapsed item row shows besides its item.
struct ItemTileLook {
    int depth = 0;
    bool groupMark = false;
    bool checkBox = false;
    bool checked = false;
    // An item shared on its own: its accesses button, for an owner or not, with the number of
    // recipients.
    struct Accesses {
        bool isOwner = false;
        int recipients = 0;
        bool hovered = false;
    };
    std::optional<Accesses> accesses;
};
// Paints a collapsed item row: depth bars, shield, bordered header with icon, name and marks.
void paintItemTile(QPainter &painter, const QRect &rect, const CredentialElement &item,
                   const ItemTileLook &look, const TileIcons &icons);
// The header's check box: a light box, ticked in the primary colour when checked.
void paintTileCheckBox(QPainter &painter, const QRect &rect, bool checked);

// How one folder row is drawn, in the credential list and in the folder picker.
struct FolderTileLook {
    bool folded = false;
    int depth = 0;
    bool disabled = false;
    // Room kept at the right for trailing controls (the list's buttons, the picker's chevron).
    int trailingWidth = 0;
};

// Paints a folder row (depth bars, chevron, folder icon, name with its count) into `rect`.
void paintFolderTile(QPainter &painter, const QRect &rect, const FolderForDisplay &folder,
                     const FolderTileLook &look);

// The content of an expanded item, below its header.
[[nodiscard]] QWidget *makeCredentialTileContent(AppContext &app, const CredentialElement &item,
                                                 QWidget *parent);
// Makes `content` show `item` in place, keeping what the person did in it (a shown password, a
// code on screen); false when it cannot (another kind of item).
[[nodiscard]] bool updateCredentialTileContent(QWidget *content, const CredentialElement &item);

// The check box of an expanded item's header.
class TileCheckBox : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TileCheckBox(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {tiles::kCheckBoxArea, tiles::kCheckBoxArea}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// An expanded item: its header bar and its content, as widgets.
class CredentialTile : public QWidget {
    Q_OBJECT
  public:
    // `onTap`: the header's tap action; absent for a forced row.
    CredentialTile(AppContext &app, SelectedCredentials &selection, CredentialElement item,
                   std::function<void()> onTap, QWidget *parent = nullptr);

    const CredentialElement &item() const { return m_item; }
    // The item changed in the vault: the header and the content follow it in place.
    void setItem(CredentialElement item);
    // Whether the header carries the item's action menu (the list decides: never read-only,
    // never in selection mode). An item shared on its own has the shared menu.
    void setMenuShown(bool shown);
    // Reads the number of the shared vault's recipients again (an item shared on its own), from
    // `count`.
    void refreshAccesses(const std::function<int(const QString &elementId)> &count);

    // Whether the user owns the shared vault holding the item (true outside shared vaults):
    // decides whether it can be ticked.
    void setOwner(bool owner);

    QWidget *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    CredentialActionMenu *actionMenu() const { return m_menu; }
    // Only for an item shared on its own.
    SharedCredentialActionMenu *sharedActionMenu() const { return m_sharedMenu; }
    CredentialAccessesButton *accessesButton() const { return m_accesses; }
    TileCheckBox *checkBox() const { return m_checkBox; }
    QLabel *groupMark() const { return m_groupMark; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void syncSelection();
    void refreshShield();

    AppContext &m_app;
    QPointer<SelectedCredentials> m_selection;
    CredentialElement m_item;
    std::function<void()> m_onTap;
    bool m_owner = true;
    QWidget *m_header = nullptr;
    QLabel *m_shield = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    CredentialActionMenu *m_menu = nullptr;
    SharedCredentialActionMenu *m_sharedMenu = nullptr;
    CredentialAccessesButton *m_accesses = nullptr;
    bool m_menuShown = false;
    QLabel *m_groupMark = nullptr;
    TileCheckBox *m_checkBox = nullptr;
    bool m_pressed = false;
};

} // namespace trelvane::app
