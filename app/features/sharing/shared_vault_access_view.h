#pragma once
// What the members screens of personal and professional shared vaults share: the member rows
// (model, painted delegate, the list with its row menu and floating add button), the rules of a
// row's menu, and the confirmations of the member actions.
//
// For journeys (accessible names and keyboard paths):
// - the list "Members"; each row is named by the member's name (personal) or e-mail address
//   (professional), followed by " (me)" on the user's own row; its description is "Owner"
//   ("Propriétaire") for an owner.
// - a row's menu: the painted three dots at the row's end; from the keyboard, Tab into the list,
//   the arrow keys to the row, then the Menu key or Shift+F10; or the button "Member actions"
//   placed over the current row's dots (rows without a menu have none). Its entries
//   are named by their texts: "Remove ownership", "Make owner", " Exclude from shared vault",
//   " Leave shared vault" (leading spaces kept); object names "PersoContactAction.<value>" or
//   "ProContactAction.<value>" with value makeNotOwner, makeOwner, exclude, leave.
// - the floating button: accessible name "Add a recipient" (personal) or "Add recipients"
//   (professional), trimmed; its tooltip keeps the leading space.
// - professional loading and failure: the spinner "Loading"; the failure's text and the button
//   "Retry".
// - the confirmations are the shared confirmation dialog (object names "confirmationConfirm",
//   "confirmationCancel").

#include <QAbstractListModel>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace trelvane::app {

// The actions of a member's menu; `PersoContactAction` and `ProContactAction` on their screens.
enum class SharedVaultMemberAction { exclude, leave, makeOwner, makeNotOwner };
// "exclude", "leave", "makeOwner" or "makeNotOwner".
[[nodiscard]] QString memberActionValue(SharedVaultMemberAction action);

// One entry of a member's menu, in the order shown; a divider has no action.
struct MemberMenuEntry {
    std::optional<SharedVaultMemberAction> action{};
    bool enabled = true;
    friend bool operator==(const MemberMenuEntry &, const MemberMenuEntry &) = default;
};

// Whether a row has a menu at all: for owners every row, for the others their own row only.
[[nodiscard]] bool memberRowHasMenu(bool userIsOwner, bool rowIsOwn);
// The menu of one row. The only owner can neither give up ownership nor leave: the shared vault
// would be left without owner.
[[nodiscard]] QList<MemberMenuEntry> memberMenuEntries(bool userIsOwner, bool rowIsOwn,
                                                       bool rowIsOwner, bool userIsOnlyOwner);
// The entry's text as the menu shows it.
[[nodiscard]] QString memberMenuText(SharedVaultMemberAction action);

// One member row: `label` is the name or the e-mail address; `key` is what the engine calls the
// member (the recipient index of a personal shared vault, the user id of a professional one).
struct SharedVaultMember {
    QString label;
    std::int64_t key = 0;
    bool isOwn = false;
    bool isOwner = false;
    bool hasMenu = false;
};

// The user's standing in the shared vault, for the rows' menus.
struct SharedVaultMembers {
    QList<SharedVaultMember> rows;
    bool userIsOwner = false;
    bool userIsOnlyOwner = false;
};

class SharedVaultMemberModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void setMembers(QList<SharedVaultMember> members);
    const QList<SharedVaultMember> &members() const { return m_members; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

  private:
    QList<SharedVaultMember> m_members;
};

// A member's row: the name, " (me)" on the own row, "Owner" in the accent colour, then the menu's
// three dots when the row has a menu.
class SharedVaultMemberTile : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 56;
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

// The body of both screens: a loading state, a failure state (its text and "Retry") and the
// member list with its menus and the floating add button.
class SharedVaultAccessView : public QWidget {
    Q_OBJECT
  public:
    // `actionPrefix`: "PersoContactAction" or "ProContactAction"; `addTooltip`: the floating
    // button's tooltip.
    SharedVaultAccessView(QString actionPrefix, QString addTooltip, QWidget *parent = nullptr);
    ~SharedVaultAccessView() override;

    void showLoading();
    void showFailure(const QString &text);
    // The rows, and the floating button when the user is owner.
    void showMembers(const SharedVaultMembers &members);
    // Nothing at all: the shared vault is gone.
    void showEmpty();

    QListView *list() const { return m_list; }
    SharedVaultMemberModel &model() const { return *m_model; }
    QToolButton *addButton() const { return m_add; }
    QWidget *loadingPage() const { return m_loading; }
    QLabel *failureText() const { return m_failureText; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *rowMenuButton() const { return m_rowMenuButton; }
    // Opens the menu of a row, as its button does; nothing for a row without menu.
    void openMenu(int row);
    // The menu open now, if any.
    QMenu *menu() const { return m_menu; }

  signals:
    void actionRequested(const trelvane::app::SharedVaultMember &member,
                         trelvane::app::SharedVaultMemberAction action);
    void addRequested();
    void retryRequested();

  protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void fitList();
    void placeFloating();
    void placeRowMenuButton();

    QString m_actionPrefix;
    SharedVaultMembers m_members;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_data = nullptr;
    SharedVaultMemberModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QToolButton *m_add = nullptr;
    QToolButton *m_rowMenuButton = nullptr;
    QPointer<QMenu> m_menu;
};

// The confirmation of a member action. `memberLabel`: the member's name or address; `itemName`:
// the item's name when the screen was opened for a single shared item (the exclusion's title of
// a personal shared vault names it, and making an owner warns of older versions); `isPro`: the
// professional wording ("Leave" as written, the exclusion's title always names the member).
QCoro::Task<bool> confirmMemberAction(QWidget *owner, SharedVaultMemberAction action,
                                      QString memberLabel, std::optional<QString> itemName,
                                      bool isPro);

// The toast of a failed exclusion; the French one names no one.
[[nodiscard]] QString memberExclusionFailure(const QString &memberLabel);

// "<name> accesses".
[[nodiscard]] QString sharedVaultAccessesTitle(const QString &displayName);

} // namespace trelvane::app
