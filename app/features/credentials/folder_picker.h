#pragma once
// Choosing a folder of the current vault: the folder picker page, the "Create in folder" form
// field that opens it, and the folder creation dialog. Filters and search of the credentials tab
// never hide a folder here.

#include "app/features/credentials/flat_rows.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;

namespace trelvane::app {

class AppContext;
class ItemLists;

// Every folder of the current vault, the root folder ("Root folder") first, each with its depth.
[[nodiscard]] CredentialRows currentFlatFolderList(AppContext &app);

// The folders a picker refuses: the caller's, every folder of a shared vault when those may not
// be chosen, and every folder of a shared vault the user does not own.
[[nodiscard]] QSet<QString>
folderPickerDisabledIds(const CredentialRows &rows, bool canPickSharedFolders,
                        const QSet<QString> &disabledFolderIDs,
                        const std::function<bool(const QString &folderId)> &amIOwner);

// Opens the picker over the current screen: the chosen folder, or nothing when it was closed
// without a choice. Folders of shared vaults the user does not own are never offered; with
// `canPickSharedFolders` false no folder of any shared vault is.
QCoro::Task<std::optional<FolderForDisplay>> showFolderPicker(AppContext &app,
                                                              bool canPickSharedFolders = true,
                                                              QSet<QString> disabledFolderIDs = {});

// The picker's rows: Qt::DisplayRole is the name with its count, a disabled folder is not enabled.
class FolderPickerModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { FolderIdRole = Qt::UserRole + 1, DepthRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(CredentialRows rows, QSet<QString> disabled);
    const CredentialRows &rows() const { return m_rows; }
    const FolderForDisplay &folderAt(int row) const;
    bool isDisabled(int row) const;
    int rowOf(const QString &folderId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    CredentialRows m_rows;
    QSet<QString> m_disabled;
};

// The picker's page: an app bar with a way back and the title, then one row per folder. A tap
// (or Enter) on an enabled row asks for a confirmation; once confirmed, `picked` carries the
// folder. The rows follow the vault's changes while the page is open.
class FolderPickerView : public QWidget {
    Q_OBJECT
  public:
    FolderPickerView(AppContext &app, bool canPickSharedFolders, QSet<QString> disabledFolderIDs,
                     QWidget *parent = nullptr);
    ~FolderPickerView() override;

    QListView *list() const { return m_list; }
    FolderPickerModel &model() const { return *m_model; }
    // What a tap on the row does: the confirmation, then `picked` when confirmed.
    void tap(int row);

  signals:
    void picked(const trelvane::app::FolderForDisplay &folder);
    void backRequested();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void refresh();
    QCoro::Task<void> confirm(QString folderId, QString name);

    AppContext &m_app;
    bool m_canPickSharedFolders;
    QSet<QString> m_disabledFolderIDs;
    std::unique_ptr<ItemLists> m_items;
    FolderPickerModel *m_model = nullptr;
    QListView *m_list = nullptr;
    bool m_asking = false;
};

// The picker as a page of the route stack.
class FolderPickerScreen : public Screen {
    Q_OBJECT
  public:
    FolderPickerScreen(AppContext &app, bool canPickSharedFolders, QSet<QString> disabledFolderIDs,
                       std::shared_ptr<std::optional<FolderForDisplay>> answer,
                       QWidget *parent = nullptr);

    FolderPickerView *view() const { return m_view; }

  private:
    FolderPickerView *m_view;
};

// The picker over the whole window when a dialog is already open (the folder creation dialog's
// field): a page pushed under a dialog would stay hidden by it.
class FolderPickerLayer : public Layer {
    Q_OBJECT
  public:
    FolderPickerLayer(AppContext &app, bool canPickSharedFolders, QSet<QString> disabledFolderIDs,
                      std::shared_ptr<std::optional<FolderForDisplay>> answer,
                      QWidget *parent = nullptr);

    FolderPickerView *view() const { return m_view; }

  protected:
    bool event(QEvent *event) override;

  private:
    void fillWindow();

    FolderPickerView *m_view;
};

// "Create in folder": shows the chosen folder (the root at first) and opens the picker when
// clicked, on Space, Enter, Alt+Down or F4, or by its accessible press action; a picker closed
// without a choice goes back to the root.
class FolderPickerFormField : public QLineEdit {
    Q_OBJECT
  public:
    explicit FolderPickerFormField(AppContext &app, QWidget *parent = nullptr);

    const QString &folderId() const { return m_folderId; }
    // The field's label, "Create in folder", to place above it.
    QLabel *createLabel(QWidget *parent) const;
    static QString labelText();

    // Opens the picker, as a click does.
    void openPicker();

  signals:
    // After every pick, the root's "0_0" included.
    void changed(const QString &folderId);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void choose(const QString &id, const QString &name, bool isSharedVault);
    QCoro::Task<void> pick();

    AppContext &m_app;
    QString m_folderId = QStringLiteral("0_0");
    QString m_rootName;
    QAction *m_icon = nullptr;
    bool m_picking = false;
};

struct FolderCreation {
    // As typed, not trimmed.
    QString name;
    QString parentID;
};

// Asks a new folder's name and, when `showFolderPicker`, its parent folder; nothing when
// cancelled. A click outside does not close it.
QCoro::Task<std::optional<FolderCreation>> showFolderCreationDialog(AppContext &app, QWidget *owner,
                                                                    bool showFolderPicker);

} // namespace trelvane::app
