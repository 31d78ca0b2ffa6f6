#pragma once
// The list of the user's vaults: one tile per vault of the registry, in the registry's order
// (personal vaults first). A personal tile shows the vault's name on the personal blue; a
// professional tile a bold "PRO", then the organisation over the e-mail address, on the
// professional orange. Each tile ends with a menu button (vertical dots) whose one entry deletes
// the vault; a tap anywhere else on the tile opens the vault.

#include "features/vault_list/vault_list_orchestrator.h"

#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>

namespace trelvane::app {

class VaultListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IsProRole = Qt::UserRole + 1,
        VaultIndexRole,
        // The personal vault's name or the organisation's name.
        TitleRole,
        // The professional vault's e-mail address; empty for a personal vault.
        SubtitleRole,
    };

    explicit VaultListModel(VaultListOrchestrator &registry, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const VaultDescription &description(int row) const { return m_vaults.at(row); }

  private:
    QList<VaultDescription> m_vaults;
};

class VaultTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kTileHeight = 48;
    static constexpr int kGap = 8;
    static constexpr int kMenuWidth = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The tile's own rectangle inside the row, and its menu button's.
    static QRect tileRect(const QRect &row);
    static QRect menuRect(const QRect &row);

  signals:
    void tapped(int row);
    void menuRequested(int row, QPoint globalPosition);
};

class VaultListView : public QListView {
    Q_OBJECT
  public:
    explicit VaultListView(VaultListOrchestrator &registry, QWidget *parent = nullptr);

    VaultListModel *vaults() const { return m_model; }
    // The menu of the tile opened last; null when none is open.
    QMenu *openMenu() const { return m_menu; }
    // Opens the menu of the tile at `row` below its menu button (the same as a click on it).
    void openMenuOf(int row);

  signals:
    void vaultTapped(const trelvane::VaultDescription &description);
    void deleteRequested(const trelvane::VaultDescription &description);

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void showMenu(int row, QPoint globalPosition);

    VaultListModel *m_model;
    VaultTileDelegate *m_delegate;
    QPointer<QMenu> m_menu;
};

} // namespace trelvane::app
