/*
 * Forwards wiping to the helpers in the secret namespace, and makes copies of secret text whose
 * characters have a single known holder.
 */
#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include "utils/secret_wipe.h"

#include <string_view>

namespace trelvane::legacy_secrets {

void wipe(QString &text) {
    secret::wipe(text);
}

void wipe(std::optional<QString> &text) {
    secret::wipe(text);
}

void wipe(QByteArray &bytes) {
    secret::wipe(bytes);
}

void wipe(std::string &text) {
    secret::wipe(text);
}

void wipeTexts(Json &value) {
    secret::wipeTexts(value);
}

// Building from pointer and length fills a new buffer; a plain QString copy would share the old
// one.
QString ownCopy(const QString &text) {
    return QString(text.constData(), text.size());
}

Json decodeDecrypted(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    try {
        Json decoded = json::parseDecrypted(std::string_view(utf8.constData(), utf8.size()));
        wipe(utf8);
        return decoded;
    } catch (...) {
        wipe(utf8);
        throw;
    }
}

} // namespace trelvane::legacy_secrets
