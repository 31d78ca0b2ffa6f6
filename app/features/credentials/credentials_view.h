#pragma once
// The credentials tab of the vault screen: the current vault's folders and items as an indented
// list (or an introduction when the vault holds nothing), the strength bar, the bulk folding
// button, and the footer with the search, the filter sheet and the creation menu. It is made
// when the tab is shown and deleted when it is left: the search and the filter are forgotten,
// the folded folders stored for the vault.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace trelvane::app {

class AppContext;
class CredentialListFolded;
class CredentialsTabState;
class Footer;
class ItemLists;
class SelectedCredentials;
class ShieldStatistics;
class SpeedDialOpenFlag;

class CredentialsView : public QWidget {
    Q_OBJECT
  public:
    CredentialsView(AppContext &app, ItemLists &items, SelectedCredentials &selection,
                    QWidget *parent = nullptr);
    ~CredentialsView() override;

    CredentialsTabState &state() const { return *m_state; }
    CredentialListFolded *list() const { return m_list; }
    Footer *footer() const { return m_footer; }
    SpeedDialOpenFlag &speedDialOpen() const { return *m_speedDial; }

    // The creation menu's actions that are not screens of their own.
    QCoro::Task<void> createFolder();
    QCoro::Task<void> createSharedFolder();

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void refresh();
    void placeOverlays();
    QWidget *buildEmpty();
    QCoro::Task<void> openFilters();
    bool readOnly() const;
    // The import screen, the speed dial closed behind it.
    void pushImport();

    AppContext &m_app;
    ItemLists &m_items;
    QPointer<SelectedCredentials> m_selection;
    std::unique_ptr<CredentialsTabState> m_state;
    SpeedDialOpenFlag *m_speedDial = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    CredentialListFolded *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    ShieldStatistics *m_statistics = nullptr;
    QToolButton *m_bulkFolding = nullptr;
    QToolButton *m_filterButton = nullptr;
    Footer *m_footer = nullptr;
};

} // namespace trelvane::app
