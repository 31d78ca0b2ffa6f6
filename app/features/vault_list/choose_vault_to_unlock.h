#pragma once
// The page on which a link's flow lets the person pick the vault it acts on and prove that they
// can open it: every vault is locked first, the tapped one is unlocked (or only proven) and its
// index and kind go to the flow. The page neither opens a screen nor closes itself: the flow
// removes it by its type when it ends.

#include "app/shell/navigator.h"

#include <QListView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

class QLabel;
class QToolButton;

namespace trelvane {
class VaultListOrchestrator;
}

namespace trelvane::app {

class AppContext;
class VaultListModel;

// Receives the picked vault's index and whether it is professional.
using ChosenVaultCallback = std::function<void(std::int64_t vaultIndex, bool isPro)>;

// The registry's vaults as the chooser lists them: all, or the personal ones only. A row reads
// as the vault's display name.
class ChooserVaultsModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    ChooserVaultsModel(VaultListOrchestrator &registry, bool personalOnly,
                       QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

  private:
    bool m_personalOnly;
};

// One row: the personal vault's name, or the "PRO" chip then the organisation, " - " and the
// address; a chevron at the end.
class ChooserVaultDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 56;

    // `proChip`: the professional label as drawn by its own widget.
    explicit ChooserVaultDelegate(QPixmap proChip, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  private:
    QPixmap m_proChip;
};

class ChooseVaultToUnlock : public Screen {
    Q_OBJECT
  public:
    ChooseVaultToUnlock(AppContext &app, ChosenVaultCallback callback, bool personalOnly,
                        bool doNotKeepVaultUnlocked, QWidget *parent = nullptr);
    // Lists the vaults of `registry` instead of the application's engine (pictures of the page).
    ChooseVaultToUnlock(AppContext &app, VaultListOrchestrator &registry,
                        ChosenVaultCallback callback, bool personalOnly,
                        bool doNotKeepVaultUnlocked, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *heading() const { return m_heading; }

    // A tap on the vault of `row`: every vault is locked again, then the vault is unlocked (or
    // only proven) and, when that succeeds while the page is still shown, the callback gets it.
    QCoro::Task<void> onVaultPressed(int row);

  protected:
    // Enter, Return and Space on the list's current row tap it.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    AppContext &m_app;
    ChosenVaultCallback m_callback;
    bool m_personalOnly;
    bool m_doNotKeepVaultUnlocked;
    QToolButton *m_close;
    QLabel *m_heading;
    QListView *m_list;
    ChooserVaultsModel *m_model;
    // A tap's flow is running: further taps wait for it to end.
    bool m_busy = false;
};

// Locks every vault, returns to the vault list (while `context` is shown) and pushes the page;
// ends when the page has left the route stack.
QCoro::Task<void> showChooseVaultToUnlockPage(AppContext &app, QPointer<QWidget> context,
                                              ChosenVaultCallback callback, bool personalOnly,
                                              bool doNotKeepVaultUnlocked = false);

} // namespace trelvane::app
