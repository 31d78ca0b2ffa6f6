#pragma once
// Gives more people of the organisation access to a professional shared vault: their e-mail
// addresses are searched on the organisation's server, picked, then invited together.
//
// How a person (and a journey, through the accessibility tree) uses it:
// - The search field sits in the title bar, focused when the page opens: accessible name "Type
//   email" (French "Saisir l'email"), its hint. The server is asked 200 ms after the last
//   keystroke, from 3 characters on. While a query is held, the icon button "Clear search"
//   (French "Effacer la recherche") follows the field and empties it at once.
// - The list "Email addresses" (French "Adresses email"): the results, then the selected
//   addresses. Each row's accessible name is its address; its description is "Selected" (French
//   "Sélectionné") for a selected row and "Already has access" (French "A déjà accès") for a
//   current recipient's row, which is greyed and cannot be picked. A lone line tells "No result."
//   or "Please type more than 3 characters". A click, Enter or Space on a row picks it or, on a
//   selected row, puts it back.
// - Keyboard: Down in the field moves to the first row of the list; Up on the first row goes back
//   to the field; Tab reaches the floating button.
// - A failed search shows the error's text and the button "Retry" (French "Réessayer").
// - The floating button "Add 1 user" / "Add N users" (French "Ajouter 1 utilisateur" / "Ajouter N
//   utilisateurs"), its accessible name being its text, shows while something is selected; it
//   asks "Warning" with the buttons "CANCEL" and "PROCEED" (French "ANNULER", "CONTINUER"), then
//   invites every selected address behind the loading overlay and shows one toast per address.
//   When all succeeded the page closes; otherwise it stays with the selection as it was.

#include "app/widgets/app_bar_screen.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace trelvane::app {

class AppContext;
class RecipientCandidates;

// The rows of the addition list: the search's outcome, then the selection.
class RecipientAdditionModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum class Kind {
        message,   // "No result." or the hint to type more
        candidate, // a result that can be picked
        recipient, // a result that already has access: greyed, not selectable
        selected,  // a picked address, with its check mark
    };
    struct Row {
        Kind kind;
        QString text;
        friend bool operator==(const Row &, const Row &) = default;
    };
    static constexpr int kKindRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    QList<Row> m_rows;
};

class ProSharedVaultRecipientAdditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    static constexpr int kSearchDelayMs = 200;

    // `displayName`: the shared vault's name as its screen shows it; `currentRecipients`: the
    // addresses that already have access (shown greyed); `isSingleItem`: the shared vault holds
    // one item rather than a folder.
    ProSharedVaultRecipientAdditionScreen(AppContext &app, QString displayName,
                                          std::int64_t sharedVaultId, QStringList currentRecipients,
                                          bool isSingleItem, QWidget *parent = nullptr);

    std::int64_t sharedVaultId() const { return m_sharedVaultId; }
    // The search this page holds (tests and the gallery put their own in place).
    RecipientCandidates &candidates() const { return *m_candidates; }
    // The picked addresses, in the order they were picked.
    const QStringList &selection() const { return m_selection; }

    QLineEdit *searchField() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QListView *list() const { return m_list; }
    RecipientAdditionModel &model() const { return *m_model; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *addButton() const { return m_add; }
    // Picks or puts back the address of `row`, as a click on it does.
    void toggle(int row);
    // What the floating button does: the confirmation, the invitations and their toasts.
    QCoro::Task<void> submit();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void clearSearch();
    void refresh();
    void placeAddButton();

    QString m_displayName;
    std::int64_t m_sharedVaultId;
    QStringList m_currentRecipients;
    bool m_isSingleItem;
    QStringList m_selection;
    bool m_submitting = false;

    RecipientCandidates *m_candidates;
    QTimer m_debounce;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QStackedWidget *m_state;
    QLabel *m_errorText;
    QPushButton *m_retry;
    RecipientAdditionModel *m_model;
    QListView *m_list;
    QPushButton *m_add;
};

} // namespace trelvane::app
