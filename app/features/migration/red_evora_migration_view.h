#pragma once
// The professional tab of the migration screen: each legacy professional vault migrated, opened
// read-only or deleted.
//
// The heading "The following vaults need to be (re)migrated:" sits above a list (object name
// "redEvoraMigrationList", accessible name "Vaults to migrate"), one row per legacy vault, whose
// item text is the vault's label "<organisation> - <e-mail>". The rows' buttons are painted; the
// current row (the first one at start) carries three real buttons over its painted ones, which is
// the way in for the keyboard and assistive technologies:
//   - "Delete"            (object name "redEvoraDeleteButton", red text button)
//   - "Open (read only)"  (object name "redEvoraReadOnlyButton", shown on two lines
//                          "Open\n(read only)")
//   - "Migrate"           (object name "redEvoraMigrateButton", raised)
// Each button's accessible description is the label of the vault of its row.
// Keyboard: Tab reaches the list; Up/Down choose the vault; Tab then goes to "Delete",
// "Open (read only)" and "Migrate" in that order; Space or Enter presses the focused button.
// The flows then show: the dialog "Remove this vault?" (CANCEL, DELETE); the password dialog
// "Type your master password to continue" (its field, "Continue", "Forgotten password"); the
// toasts "Vault <label> successfully migrated", "Unauthorized email address.", "Vault and
// associated data deleted", "The vault deletion failed".

#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>

class QListView;
class QPushButton;

namespace trelvane::app {

class AppContext;
class CurrentRowButtons;
class RedEvoraLabel;

// The three actions of a row, in their order on the row.
enum class RedEvoraMigrationAction { remove, openReadOnly, migrate };

// One row per legacy professional vault, in the order given.
class RedEvoraToMigrateModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        BankNameRole = Qt::UserRole + 1,
        EmailRole,
    };

    explicit RedEvoraToMigrateModel(QList<RedEvoraPublicDescriptionV5> vaults,
                                    QObject *parent = nullptr);

    const RedEvoraPublicDescriptionV5 &vault(int row) const { return m_vaults.at(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The display text is the vault's label.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    QList<RedEvoraPublicDescriptionV5> m_vaults;
};

// Paints a row: the PRO chip, the organisation and the e-mail address stacked, then the three
// buttons on the second line, drawn from the view's own buttons so both look the same. A click
// on a painted button is reported as that row's action.
class RedEvoraToMigrate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 124;

    // `chip` and `buttons` (in RedEvoraMigrationAction order) are only drawn, never shown.
    RedEvoraToMigrate(RedEvoraLabel *chip, QList<QPushButton *> buttons, QObject *parent = nullptr);

    // Where the action's button sits in a row.
    QRect buttonRect(const QRect &row, RedEvoraMigrationAction action) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

  signals:
    void actionPressed(int row, RedEvoraMigrationAction action);

  private:
    RedEvoraLabel *m_chip;
    QList<QPushButton *> m_buttons;
    QPixmap m_chipPicture;
    QList<QPixmap> m_buttonPictures;
};

class RedEvoraMigrationView : public QWidget {
    Q_OBJECT
  public:
    RedEvoraMigrationView(AppContext &app, QList<RedEvoraPublicDescriptionV5> vaults,
                          QWidget *parent = nullptr);

    // "<organisation> - <e-mail>"
    static QString vaultLabel(const RedEvoraPublicDescriptionV5 &vault);

    // The flows of a row's buttons. Each survives the view being destroyed while it runs and
    // always leaves the loading overlay hidden.
    QCoro::Task<void> onDeleteRedEvoraPressed(std::int64_t legacyId);
    QCoro::Task<void> migrateRedEvora(RedEvoraPublicDescriptionV5 vault);
    QCoro::Task<void> readOnlyUnlock(RedEvoraPublicDescriptionV5 vault);

  private:
    void runAction(int row, RedEvoraMigrationAction action);

    AppContext &m_app;
    QList<RedEvoraPublicDescriptionV5> m_vaults;
    RedEvoraToMigrateModel *m_model = nullptr;
    RedEvoraToMigrate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    // The real buttons over the current row, in RedEvoraMigrationAction order.
    CurrentRowButtons *m_rowButtons = nullptr;
};

} // namespace trelvane::app
