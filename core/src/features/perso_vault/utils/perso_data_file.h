#pragma once
// The personal vault file: two lines joined by one line feed, without a final one. Line 1 is the
// vault content encrypted with the master password ("formatP003"), line 2 the master password
// encrypted with the vault's last password backup key ("formatK002"). Neither format ever holds
// a line feed.

#include "features/perso_vault/utils/state_error.h"

#include <QByteArray>
#include <QString>

namespace trelvane {

struct PersoDataFileContent {
    QString encryptedContent;
    QString encryptedMasterPasswordBackup;

    // Line 1, a line feed, line 2.
    QString toString() const;
    // Exactly two lines (an empty second one included), else StateError "Pattern matching
    // error"; a file ending with a line feed therefore has three.
    [[nodiscard]] static PersoDataFileContent fromString(const QString &text);
};

// The same two lines as the file's bytes, as an unlock reads them: the content line goes to the
// decryption as it lies, without a round trip through UTF-16.
struct PersoDataFileBytes {
    QByteArray encryptedContent;
    QByteArray encryptedMasterPasswordBackup;

    // The same rule as PersoDataFileContent::fromString. Takes the bytes: the content line is
    // what remains of them, not a copy.
    [[nodiscard]] static PersoDataFileBytes fromBytes(QByteArray bytes);
    // The lines as texts, malformed UTF-8 replaced as when the whole file is decoded.
    [[nodiscard]] PersoDataFileContent toContent() const;
};

} // namespace trelvane
