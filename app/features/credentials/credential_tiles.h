#pragma once
// How a row of the credential list looks. Collapsed items and folders are painted (the list
// draws tens of thousands of them); the one expanded item is a real widget, so that its content
// can be used.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

namespace trelvane::app {

class AppContext;
class SelectedCredentials;

namespace tiles {
inline constexpr QRgb kPrimary = 0xFF2C5384;
inline constexpr QRgb kBarColor = 0xFFE0E0E0;
// An item's header bar.
inline constexpr int kHeaderHeight = 48;
// The shield column left of an item.
inline constexpr int kShieldWidth = 30;
// A collapsed item's row: the header with 2 above and below, beside its depth bars.
inline constexpr int kItemRowHeight = 56;
inline constexpr int kFolderRowHeight = 40;
// Per depth level: 11 of space and a bar 2 wide.
inline constexpr int kDepthStep = 13;
} // namespace tiles

// The white icon of an item's kind in its header.
[[nodiscard]] QIcon credentialElementIcon(const CredentialElement &item);
// The shield of an account's password strength, coloured by strength.
[[nodiscard]] QIcon strengthShieldIcon(Strength strength);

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

// An expanded item: its header bar and its content, as widgets.
class CredentialTile : public QWidget {
    Q_OBJECT
  public:
    // `onTap`: the header's tap action; absent for a forced row.
    CredentialTile(AppContext &app, SelectedCredentials &selection, CredentialElement item,
                   std::function<void()> onTap, QWidget *parent = nullptr);

    const CredentialElement &item() const { return m_item; }

  private:
    AppContext &m_app;
    QPointer<SelectedCredentials> m_selection;
    CredentialElement m_item;
    std::function<void()> m_onTap;
};

} // namespace trelvane::app
