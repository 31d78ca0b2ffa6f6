#include "api/local_persistors/file_io.h"

#include <QFile>
#include <QSaveFile>

namespace trelvane {

QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileIOError("cannot read " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    }
    return file.readAll();
}

void writeWholeFile(const QString &path, const QByteArray &content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileIOError("cannot write " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size() || !file.commit()) {
        throw FileIOError("cannot write " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    }
}

} // namespace trelvane
