#pragma once
// The application's side of pairing browser extensions: the list of the extensions paired with
// this device (revocable), and the page that shows the six-digit code a person types into the
// extension that asked to pair.

#include "app/widgets/app_bar_screen.h"

#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

class QLabel;
class QListView;
class QStandardItemModel;

namespace trelvane {
class Completer;
class OneShotTimer;
class TrelvaneSocketServer;
} // namespace trelvane

namespace trelvane::app {

// One paired extension a row: its name, "Added … with vault "…"" under it, and the revoke button
// drawn at the row's end. The view hit-tests the button; there is no widget per row.
class AuthorizedBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kRowHeight = 60;
    // The line under the name.
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kAuthorizationIdRole = Qt::UserRole + 2;
    // When it was paired, and the index of the vault that approved it.
    static constexpr int kCreationDateRole = Qt::UserRole + 3;
    static constexpr int kVaultIndexRole = Qt::UserRole + 4;

    // Where the revoke button of a row lies: a square at its right end.
    static QRect revokeButtonRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

  signals:
    void revokePressed(const QModelIndex &index);
};

// "Authorized browsers": follows the server's state (paired extensions and bound port).
class BrowserExtensionListScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit BrowserExtensionListScreen(AppContext &app, QWidget *parent = nullptr);
    ~BrowserExtensionListScreen() override;

    // How often "Added … ago" is written again.
    static constexpr int kRefreshMs = 60'000;

    QListView *list() const { return m_list; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void rebuild();
    void refreshSubtitles();
    void scheduleRefresh();
    void revokeRow(const QModelIndex &index);
    QCoro::Task<void> revoke(QString authorizationId);

    std::shared_ptr<TrelvaneSocketServer> m_server;
    QStandardItemModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
    QWidget *m_portBar;
    QLabel *m_portText;
    std::unique_ptr<OneShotTimer> m_refresh;
};

// Ends the wait for a pairing: `ended(true)` when the extension proved the code, `ended(false)`
// when the page that waits goes away first, so that its waiting flow always resumes and ends.
class PairingWait : public QObject {
    Q_OBJECT
  public:
    explicit PairingWait(const std::shared_ptr<Completer> &completion);
    ~PairingWait() override;

  signals:
    void ended(bool paired);
};

// "Browser setup": starts the pairing once and waits until the extension has proved the code.
// A back request asks whether to cancel the pairing.
class BrowserSetupScreen : public AppBarScreen {
    Q_OBJECT
  public:
    BrowserSetupScreen(AppContext &app, QString name, QString authorizationId, QString secretKey,
                       std::int64_t vaultIndex, QWidget *parent = nullptr);
    ~BrowserSetupScreen() override;

    // Refuses the back request and asks whether to leave (which cancels the pairing).
    bool mayPop() override;

  private:
    void startPairing();
    QCoro::Task<void> awaitPairing();
    QCoro::Task<void> askToLeave();
    void finishPairing();
    bool isMounted();

    QString m_name;
    QString m_authorizationId;
    QString m_secretKey;
    std::int64_t m_vaultIndex;
    QLabel *m_code;
    std::shared_ptr<Completer> m_completion;
    std::unique_ptr<PairingWait> m_wait;
    bool m_asking = false;
};

} // namespace trelvane::app
