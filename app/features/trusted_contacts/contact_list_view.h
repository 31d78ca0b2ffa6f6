#pragma once
// The contacts tab of a personal vault: its trusted contacts, the backups they keep, every action
// on them, and the ways to invite a contact or to accept an invitation.

#include "app/features/trusted_contacts/contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QListView;

class QToolButton;

namespace trelvane {
class PersoVaultOrchestrator;
}

namespace trelvane::app {

class AppContext;

// The actions of a contact's menu.
enum class ContactTileAction {
    initDataBackup,
    cancelDataBackup,
    cancelMasterPasswordBackup,
    generateDataBackupCode,
    generateMasterPasswordBackupCode,
    reinvite,
    edit,
    delete_,
    giveBackupOfMyMasterPassword,
};
// "ContactTileAction.<name>": the object name of the action's menu entry.
[[nodiscard]] QString contactTileActionName(ContactTileAction action);

// One entry of a contact's menu, in the order shown.
struct ContactMenuEntry {
    enum class Kind { header, action, divider };
    Kind kind = Kind::action;
    QString text{};
    std::optional<ContactTileAction> action{};
    // Written in red, with a red icon.
    bool danger = false;
};
[[nodiscard]] QList<ContactMenuEntry> contactMenuEntries(const Contact &contact);

// The lines under a contact's name: which backups each side keeps.
struct ContactTileLine {
    QString text;
    bool indented = false;
};
[[nodiscard]] QList<ContactTileLine> contactTileLines(const Contact &contact);

// Runs `action` on `contact` of the current personal vault: its dialogs (owned by `owner`, the
// contact's list), its engine call behind the loading overlay, then its toast or its next screen.
// Dialogs that must still find the contact on screen stop the action otherwise.
QCoro::Task<void> runContactAction(AppContext &app, QPointer<QWidget> owner, Contact contact,
                                   ContactTileAction action);

// The contacts as list rows: the display text is the name, the accessible description the lines.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr int kContactRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;
    void setContacts(QList<Contact> contacts);
    const QList<Contact> &contacts() const { return m_contacts; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

  private:
    QList<Contact> m_contacts;
};

// One contact's row: the user icon, the name (shrunk down to 12 points to fit), the backup lines,
// "Invitation pending" and the menu button at the end.
class TrustedContactTile : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kMenuButtonSide = 40;

    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect menuButtonRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

  signals:
    void menuRequested(const QModelIndex &index);
};

class ContactListView : public QWidget {
    Q_OBJECT
  public:
    explicit ContactListView(AppContext &app, QWidget *parent = nullptr);
    ~ContactListView() override;

    // Shows these contacts; `hasPassword`: the vault has a master password of its own.
    void showContacts(QList<Contact> contacts, bool hasPassword);

    QListView *list() const { return m_list; }
    QWidget *dataDangerTile() const { return m_dataDanger; }
    QWidget *passwordDangerTile() const { return m_passwordDanger; }
    QLabel *emptyText() const { return m_empty; }
    QToolButton *speedDialButton() const { return m_dial; }
    QWidget *speedDialPanel() const { return m_panel; }
    // The menu of one row, opened as the row's menu button does; the menu open now, if any.
    void openMenu(int row);
    QMenu *menu() const { return m_menu; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void refresh();
    void fitList();
    void placeFloating();
    void setDialOpen(bool open);
    void placeRowMenuButton();

    AppContext &m_app;
    std::shared_ptr<PersoVaultOrchestrator> m_vault;
    ContactListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_dataDanger = nullptr;
    QWidget *m_passwordDanger = nullptr;
    QLabel *m_empty = nullptr;
    QToolButton *m_dial = nullptr;
    QWidget *m_panel = nullptr;
    QToolButton *m_rowMenuButton = nullptr;
    QPointer<QMenu> m_menu;
};

} // namespace trelvane::app
