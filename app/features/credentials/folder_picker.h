#pragma once
// Choosing a folder of the current vault: the folder picker page, the "Create in folder" form
// field that opens it, and the folder creation dialog. Filters and search of the credentials tab
// never hide a folder here.

#include "app/features/credentials/flat_rows.h"

#include <QLineEdit>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane::app {

class AppContext;

// Every folder of the current vault, the root folder ("Root folder") first, each with its depth.
[[nodiscard]] CredentialRows currentFlatFolderList(AppContext &app);

// Opens the picker over the current screen: the chosen folder, or nothing when it was closed
// without a choice. Folders of shared vaults the user does not own are never offered; with
// `canPickSharedFolders` false no folder of any shared vault is.
QCoro::Task<std::optional<FolderForDisplay>> showFolderPicker(AppContext &app,
                                                              bool canPickSharedFolders = true,
                                                              QSet<QString> disabledFolderIDs = {});

// "Create in folder": shows the chosen folder (the root at first) and opens the picker when
// clicked; a picker closed without a choice goes back to the root.
class FolderPickerFormField : public QLineEdit {
    Q_OBJECT
  public:
    explicit FolderPickerFormField(AppContext &app, QWidget *parent = nullptr);

    const QString &folderId() const { return m_folderId; }

  signals:
    // After every pick, the root's "0_0" included.
    void changed(const QString &folderId);

  protected:
    void mousePressEvent(QMouseEvent *event) override;

  private:
    AppContext &m_app;
    QString m_folderId = QStringLiteral("0_0");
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
