#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include <sodium.h>

#include <string_view>
#include <vector>

namespace trelvane::legacy_secrets {

void wipe(QString &text) {
    if (text.isDetached() && text.capacity() > 0) {
        // data() does not reallocate a text that is its characters' only holder.
        sodium_memzero(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
}

void wipe(std::optional<QString> &text) {
    if (text) {
        wipe(*text);
        text.reset();
    }
}

void wipe(QByteArray &bytes) {
    if (bytes.isDetached() && bytes.capacity() > 0) {
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.capacity()));
    }
    bytes = QByteArray();
}

void wipe(std::string &text) {
    sodium_memzero(text.data(), text.capacity());
    text.clear();
    text.shrink_to_fit();
}

void wipeTexts(Json &value) {
    // Depth first without recursion: decoded values may nest as deep as the reader allows.
    std::vector<Json *> pending{&value};
    while (!pending.empty()) {
        Json *current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            wipe(current->get_ref<std::string &>());
        } else if (current->is_array()) {
            for (Json &element : *current) {
                pending.push_back(&element);
            }
        } else if (current->is_object()) {
            // Member names are the format's, not the user's: only values are secret.
            for (auto &member : current->items()) {
                pending.push_back(&member.value());
            }
        }
    }
    value = nullptr;
}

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
