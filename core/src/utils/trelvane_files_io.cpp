/*
 * Reads, replaces and deletes files and creates folders, reporting failures as FileSystemError
 * with the path and the system's reason. Writing, deleting and folder creation use POSIX calls
 * directly, while reading goes through QFile. isPlainFileName touches no file: it only judges a
 * name before a caller joins it to a folder.
 */
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvane {

namespace {

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The error number is passed in because cleanup calls made before this one may overwrite errno.
[[noreturn]] void fail(const QString &what, const QString &path, int error) {
    throw FileSystemError(path,
                          QStringLiteral("%1 %2: %3").arg(what, path, systemErrorText(error)));
}

QByteArray nativePath(const QString &path) {
    return QFile::encodeName(path);
}

} // namespace

bool isPlainFileName(const QString &name) {
    // Two dots are refused anywhere, so "a..b" is rejected as well.
    if (name.isEmpty() || name.contains(QStringLiteral(".."))) {
        return false;
    }
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> readWholeFileIfExists(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Existence is checked only after opening fails, to tell a missing file from an unreadable
        // one. An empty file gives an empty array, not nullopt.
        if (!QFileInfo::exists(path)) {
            return std::nullopt;
        }
        throw FileSystemError(path,
                              QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    QByteArray content = file.readAll();
    // readAll returns whatever it got when a read fails, so only the error state reveals a partial
    // result.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(path,
                              QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return content;
}

void writeFileAtomically(const QString &path, const QByteArray &content) {
    const QByteArray target = nativePath(path);
    // The temporary file sits beside the target because rename replaces a file in one step only
    // within one file system. Readers see the old content or the complete new one.
    QByteArray temporary = target + ".tmp-XXXXXX";
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        fail(QStringLiteral("Cannot create a temporary file for"), path, errno);
    }
    // Usable only while `fd` is open; the steps from close onward do their own cleanup.
    auto abandon = [&](const QString &what, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(what, path, error);
    };
    qsizetype written = 0;
    // write may accept less than asked: if 4096 of 10000 bytes go out, the next round starts at
    // 4096 with 5904 left.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon(QStringLiteral("Cannot write"), errno);
        }
        written += n;
    }
    // Flushed before the rename, so that the target's name does not come to stand for content that
    // never reached the disk.
    if (::fsync(fd) != 0) {
        abandon(QStringLiteral("Cannot flush"), errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(QStringLiteral("Cannot write"), path, error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(QStringLiteral("Cannot replace"), path, error);
    }
}

void deleteFile(const QString &path) {
    // A missing file is an error here, and for a symbolic link the link goes, not its target.
    if (::unlink(nativePath(path).constData()) != 0) {
        fail(QStringLiteral("Cannot delete"), path, errno);
    }
}

void createPrivateFolder(const QString &path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString existing = clean;
    // Walks up to the nearest existing ancestor. With only /a present, /a/b/c collects /a/b and
    // then /a/b/c, parents first, because mkdir creates one level at a time.
    while (!QFileInfo(existing).exists()) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    for (const QString &folder : missing) {
        // EEXIST is accepted because the folder may have appeared since the walk; if a file took
        // the final name, the isDir test below catches it. Folders that already exist keep their
        // mode.
        if (::mkdir(nativePath(folder).constData(), 0700) != 0 && errno != EEXIST) {
            fail(QStringLiteral("Cannot create the folder"), folder, errno);
        }
    }
    if (!QFileInfo(clean).isDir()) {
        throw FileSystemError(clean, QStringLiteral("%1 is not a folder").arg(clean));
    }
}

} // namespace trelvane
