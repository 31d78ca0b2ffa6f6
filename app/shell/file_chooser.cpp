#include "app/shell/file_chooser.h"

#include "app/shell/completion.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace trelvane::app {

QCoro::Task<std::optional<QString>> NativeFileChooser::saveFile(FileRequest request) {
    co_return co_await choose(Mode::save, std::move(request));
}

QCoro::Task<std::optional<QString>> NativeFileChooser::openFile(FileRequest request) {
    co_return co_await choose(Mode::open, std::move(request));
}

QCoro::Task<std::optional<QString>> NativeFileChooser::chooseFolder(FileRequest request) {
    co_return co_await choose(Mode::folder, std::move(request));
}

QCoro::Task<std::optional<QString>> NativeFileChooser::choose(Mode mode, FileRequest request) {
    auto *dialog = new QFileDialog(m_parent, request.title, request.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    switch (mode) {
    case Mode::save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!request.suggestedName.isEmpty()) {
            dialog->selectFile(request.suggestedName);
        }
        break;
    case Mode::open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Mode::folder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
    }
    auto answer = Completion<std::optional<QString>>::make();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            answer->complete(chosen.first());
        } else {
            answer->complete(std::nullopt);
        }
    });
    // A dialog that goes away unanswered (its window closed) answers nothing.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete(std::nullopt); });
    // The window gets the focus back while the dialog still blocks it (a window manager hands it
    // over as the dialog goes): the application then keeps no active window, and its controls
    // tell a screen reader of no focus, though keys reach them. Once the dialog is gone, a
    // window that holds the focus is made the active one.
    QPointer<QWidget> window = m_parent ? m_parent->window() : nullptr;
    QObject::connect(dialog, &QObject::destroyed, [window] {
        QTimer::singleShot(0, [window] {
            if (window && !QApplication::activeWindow() &&
                QGuiApplication::focusWindow() == window->windowHandle()) {
                QApplication::setActiveWindow(window);
            }
        });
    });
    dialog->open();
    co_return co_await answer->wait();
}

} // namespace trelvane::app
