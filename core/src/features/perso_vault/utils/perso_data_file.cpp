#include "features/perso_vault/utils/perso_data_file.h"

namespace trelvane {

QString PersoDataFileContent::toString() const {
    return encryptedContent + QLatin1Char('\n') + encryptedMasterPasswordBackup;
}

PersoDataFileContent PersoDataFileContent::fromString(const QString &text) {
    const qsizetype first = text.indexOf(QLatin1Char('\n'));
    if (first < 0 || text.indexOf(QLatin1Char('\n'), first + 1) >= 0) {
        throw StateError("Pattern matching error");
    }
    return PersoDataFileContent{text.left(first), text.mid(first + 1)};
}

} // namespace trelvane
