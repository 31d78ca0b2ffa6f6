#pragma once
// Secrets the migration holds for a while (master passwords, legacy RSA and sharing keys,
// decrypted legacy data) are wiped where they lie. QString shares its characters between copies
// and detaches on write: filling a copy that shares them writes zeroes into a new buffer and
// leaves the secret where it was. So each holder keeps characters of its own and wipes those.

#include "utils/strict_json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace trelvane::legacy_secrets {

// Zeroes the characters the text holds, spare capacity included, when it is their only holder,
// then empties it. Characters shared with another text are only let go: zeroing them would change
// what that holder reads, and the last holder to wipe them does.
void wipe(QString &text);
void wipe(std::optional<QString> &text);
void wipe(QByteArray &bytes);
void wipe(std::string &text);

// Every text value a decoded JSON value holds zeroed where it lies; the value is null
// afterwards. For decrypted content once its records were read from it.
void wipeTexts(Json &value);

// A copy whose characters are its own, so that wiping either never touches the other.
[[nodiscard]] QString ownCopy(const QString &text);

// Decrypted text read as JSON by json::parseDecrypted (an error keeps only its byte offset); the
// UTF-8 copy made for the parser is wiped, whatever the outcome.
[[nodiscard]] Json decodeDecrypted(const QString &text);

// Wipes its text when it goes out of scope, however the scope is left.
class WipedOnExit {
  public:
    explicit WipedOnExit(QString &text) : m_text(text) {}
    ~WipedOnExit() { wipe(m_text); }
    WipedOnExit(const WipedOnExit &) = delete;
    WipedOnExit &operator=(const WipedOnExit &) = delete;

  private:
    QString &m_text;
};

// Wipes the texts of a decoded value when it goes out of scope, however the scope is left.
class TextsWipedOnExit {
  public:
    explicit TextsWipedOnExit(Json &value) : m_value(value) {}
    ~TextsWipedOnExit() { wipeTexts(m_value); }
    TextsWipedOnExit(const TextsWipedOnExit &) = delete;
    TextsWipedOnExit &operator=(const TextsWipedOnExit &) = delete;

  private:
    Json &m_value;
};

} // namespace trelvane::legacy_secrets
