#include "app/features/credentials/folder_picker.h"

#include "app/shell/app_context.h"

namespace trelvane::app {

CredentialRows currentFlatFolderList(AppContext &) {
    return {};
}

QCoro::Task<std::optional<FolderForDisplay>> showFolderPicker(AppContext &, bool, QSet<QString>) {
    co_return std::nullopt;
}

FolderPickerFormField::FolderPickerFormField(AppContext &app, QWidget *parent)
    : QLineEdit(parent), m_app(app) {
    setObjectName(QStringLiteral("folderPickerField"));
}

void FolderPickerFormField::mousePressEvent(QMouseEvent *event) {
    QLineEdit::mousePressEvent(event);
}

QCoro::Task<std::optional<FolderCreation>> showFolderCreationDialog(AppContext &, QWidget *, bool) {
    co_return std::nullopt;
}

} // namespace trelvane::app
