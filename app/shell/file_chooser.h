#pragma once
// Files are the one thing chosen in the system's own dialogs: save, open and folder, each opened
// without blocking and awaited. Tests replace it with a scripted chooser.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace trelvane::app {

struct FileRequest {
    QString title;
    QString directory;
    // Save only: the proposed file name.
    QString suggestedName;
    // For example "CSV files (*.csv)".
    QStringList nameFilters;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(FileRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> openFile(FileRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> chooseFolder(FileRequest request) = 0;
};

// QFileDialog opened with open() over `parent` (the desktop portal's dialog where one is set up).
class NativeFileChooser : public FileChooser {
  public:
    explicit NativeFileChooser(QWidget *parent) : m_parent(parent) {}

    QCoro::Task<std::optional<QString>> saveFile(FileRequest request) override;
    QCoro::Task<std::optional<QString>> openFile(FileRequest request) override;
    QCoro::Task<std::optional<QString>> chooseFolder(FileRequest request) override;

  private:
    enum class Mode { save, open, folder };
    QCoro::Task<std::optional<QString>> choose(Mode mode, FileRequest request);

    QWidget *m_parent;
};

} // namespace trelvane::app
