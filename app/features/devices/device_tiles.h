#pragma once
// What the personal and the professional device lists share: the painting of a device tile (the
// devices icon, the name in bold with " (current)" after it, small lines, the menu dots) and the
// list that holds the tiles, as tall as its rows, whose menu key opens the focused row's menu.

#include <QColor>
#include <QIcon>
#include <QListView>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>

class QPainter;

namespace trelvane::app {

namespace deviceTiles {

inline const QColor kDangerOrange(0xF6, 0xA4, 0x00);
inline const QColor kCurrentTeal(0x00, 0xAB, 0xA9);
inline const QColor kRevokeRed(0xB0, 0x00, 0x20);
inline const QColor kLineGrey(0x5F, 0x63, 0x68);
inline const QColor kDividerGrey(0xE0, 0xE0, 0xE0);

inline constexpr int kMenuWidth = 44;
inline constexpr int kFabSize = 56;
// Kept free under the last tile so that the floating button never hides it.
inline constexpr int kBottomRoom = 128;

// What one tile shows.
struct Look {
    QString name;
    // " (current)" for this device, empty for the others.
    QString currentMarker;
    QStringList lines;
    QColor lineColor = kLineGrey;
    bool hasMenu = true;
};

void paint(QPainter *painter, const QStyleOptionViewItem &option, const Look &look,
           bool dividerBelow);
// The height of a tile of `lineCount` small lines.
int rowHeight(int lineCount);
// Where the menu dots of a tile are, inside its row.
QRect menuRect(const QRect &row);
// A ring with a bar across it: removes something for good.
QIcon removalIcon(const QColor &color);

} // namespace deviceTiles

// The rows of the devices, as tall as their tiles (the page scrolls, not the list). The menu key
// (or Shift+F10) opens the focused row's menu; so does a right click on a row.
class DeviceTileList : public QListView {
    Q_OBJECT
  public:
    explicit DeviceTileList(QWidget *parent = nullptr);
    void fitToRows();

  signals:
    void menuKeyPressed(int row);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace trelvane::app
