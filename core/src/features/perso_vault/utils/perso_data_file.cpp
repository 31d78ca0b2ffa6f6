/*
 * Joins and splits the two lines of a personal vault file, either as text or as raw bytes. Both
 * readers find the first line feed, then refuse the input if there is a second.
 */
#include "features/perso_vault/utils/perso_data_file.h"

namespace trelvane {

QString PersoDataFileContent::toString() const {
    return encryptedContent + QLatin1Char('\n') + encryptedMasterPasswordBackup;
}

PersoDataFileContent PersoDataFileContent::fromString(const QString &text) {
    const qsizetype first = text.indexOf(QLatin1Char('\n'));
    // "a\nb" gives "a" and "b", "a\n" gives "a" and an empty line; "a" and "a\nb\n" are refused.
    if (first < 0 || text.indexOf(QLatin1Char('\n'), first + 1) >= 0) {
        throw StateError("Pattern matching error");
    }
    return PersoDataFileContent{text.left(first), text.mid(first + 1)};
}

PersoDataFileBytes PersoDataFileBytes::fromBytes(QByteArray bytes) {
    const qsizetype first = bytes.indexOf('\n');
    if (first < 0 || bytes.indexOf('\n', first + 1) >= 0) {
        throw StateError("Pattern matching error");
    }
    // The second line is copied out first, because truncating drops it from the buffer.
    QByteArray backup = bytes.mid(first + 1);
    bytes.truncate(first);
    return PersoDataFileBytes{std::move(bytes), std::move(backup)};
}

PersoDataFileContent PersoDataFileBytes::toContent() const {
    return PersoDataFileContent{QString::fromUtf8(encryptedContent),
                                QString::fromUtf8(encryptedMasterPasswordBackup)};
}

} // namespace trelvane
