// The password-based operations of TrelvaneCryptographyV2. Each derivation runs on a worker that
// receives copies of the text, the password and the parameters, never key material, and sends
// back only its result. A counting limiter keeps the number of derivations in flight (each
// takes its whole memory limit) to the number of cores; the others wait without blocking the
// event loop.

#include "cryptography/async_semaphore.h"
#include "cryptography/crypto_codec.h"
#include "cryptography/crypto_errors.h"
#include "cryptography/secure_bytes.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"
#include "utils/secret_wipe.h"
#include "utils/worker.h"

#include <QList>
#include <QStringView>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace trelvane {

using namespace crypto_detail;

namespace {
const QLatin1String kP003Tag("formatP003");
const QLatin1String kP002Tag("formatP002");
const QLatin1String kArgon2id("argon2id13");
const QLatin1String kArgon2i("argon2i13");
constexpr std::size_t kChallengeBytes = 16;

// A derivation gives the secret-box key, then the challenge key (64 bytes with libsodium).
std::size_t challengeKeyOffset() {
    return crypto_secretbox_keybytes();
}
std::size_t derivedBytes() {
    return crypto_secretbox_keybytes() + crypto_auth_keybytes();
}

int algorithmNamed(QStringView name) {
    return name == kArgon2i ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
}

struct Limits {
    unsigned long long ops;
    std::size_t memory;
};

// Stored texts and server answers name their own limits. Anything the library would refuse, or
// limits above what this engine allows, are refused here, before a byte is allocated or a
// derivation slot taken.
Limits checkedLimits(int algorithm, std::uint64_t ops, std::uint64_t memory) {
    const bool argon2i = algorithm == crypto_pwhash_ALG_ARGON2I13;
    const std::uint64_t opsMin =
        argon2i ? crypto_pwhash_argon2i_opslimit_min() : crypto_pwhash_argon2id_opslimit_min();
    const std::uint64_t opsMax = std::min<std::uint64_t>(
        argon2i ? crypto_pwhash_argon2i_opslimit_max() : crypto_pwhash_argon2id_opslimit_max(),
        TrelvaneCryptographyV2::maxDerivationOps);
    const std::uint64_t memoryMin =
        argon2i ? crypto_pwhash_argon2i_memlimit_min() : crypto_pwhash_argon2id_memlimit_min();
    const std::uint64_t memoryMax = std::min<std::uint64_t>(
        argon2i ? crypto_pwhash_argon2i_memlimit_max() : crypto_pwhash_argon2id_memlimit_max(),
        TrelvaneCryptographyV2::maxDerivationMemoryBytes);
    if (ops < opsMin || ops > opsMax) {
        throw CryptoFormatError("operations limit out of bounds");
    }
    if (memory < memoryMin || memory > memoryMax) {
        throw CryptoFormatError("memory limit out of bounds");
    }
    return Limits{ops, static_cast<std::size_t>(memory)};
}

// Decimal digits only; anything else, or a value beyond 64 bits, is not a limit.
std::uint64_t parseLimit(QStringView field) {
    if (field.isEmpty()) {
        throw CryptoFormatError("a limit must be a decimal integer");
    }
    std::uint64_t value = 0;
    for (QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw CryptoFormatError("a limit must be a decimal integer");
        }
        const std::uint64_t digit = c.unicode() - u'0';
        if (value > (UINT64_MAX - digit) / 10) {
            throw CryptoFormatError("a limit must be a decimal integer");
        }
        value = value * 10 + digit;
    }
    return value;
}

// 64 bytes of Argon2 output in guarded memory. Runs on a worker only.
SecureBytes derive(const QString &password, const QByteArray &salt, int algorithm,
                   const Limits &limits) {
    if (static_cast<std::size_t>(salt.size()) != crypto_pwhash_saltbytes()) {
        throw std::invalid_argument("a derivation salt must be 16 bytes");
    }
    // The worker's own view of the library: initialising is idempotent and thread-safe.
    if (!ensureSodiumInitialized()) {
        throw SodiumError("sodium_init failed");
    }
    const SecureBytes secret = utf8Secret(password);
    if (secret.size() > crypto_pwhash_passwd_max()) {
        throw SodiumError("password too long for the key derivation");
    }
    static const char kNoPassword = 0;
    const char *passwordBytes =
        secret.empty() ? &kNoPassword : reinterpret_cast<const char *>(secret.data());
    SecureBytes derived(derivedBytes());
    if (crypto_pwhash(derived.data(), derived.size(), passwordBytes, secret.size(), bytesOf(salt),
                      limits.ops, limits.memory, algorithm) != 0) {
        secret::zeroStackBeneath();
        throw SodiumError("key derivation failed");
    }
    secret::zeroStackBeneath();
    return derived;
}

QByteArray authenticate(const QByteArray &message, const unsigned char *key) {
    QByteArray tag(static_cast<qsizetype>(crypto_auth_bytes()), Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char *>(tag.data()), bytesOf(message),
                static_cast<unsigned long long>(message.size()), key);
    return tag;
}

Limits sealingLimits(PasswordDerivationLimits strength) {
    return strength == PasswordDerivationLimits::minimumForTests
               ? Limits{crypto_pwhash_argon2id_opslimit_min(),
                        crypto_pwhash_argon2id_memlimit_min()}
               : Limits{crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive()};
}

// The sealed text as ASCII bytes, from the UTF-8 bytes of the text, under `keys` derived from the
// password with `salt` and `limits`. `keys` must be readable.
QByteArray sealUtf8WithKeys(const char *message, std::size_t size, const QByteArray &salt,
                            const SecureBytes &keys, const Limits &limits, bool withChallenge) {
    const QByteArray nonce = randomBytes(crypto_secretbox_noncebytes());
    QByteArray challenge;
    QByteArray response;
    if (withChallenge) {
        const QByteArray challengeBytes = randomBytes(kChallengeBytes);
        appendBase64(challenge, challengeBytes.constData(), std::size_t(challengeBytes.size()));
        const QByteArray tag = authenticate(challengeBytes, keys.data() + challengeKeyOffset());
        appendBase64(response, tag.constData(), std::size_t(tag.size()));
    }

    const std::size_t boxSize = size + crypto_secretbox_macbytes();
    const qsizetype boxTextSize = base64Length(boxSize);
    QByteArray sealed;
    sealed.reserve(128 + boxTextSize);
    sealed += QByteArray(kP003Tag.data(), kP003Tag.size());
    sealed += '-';
    sealed += QByteArray(kArgon2id.data(), kArgon2id.size());
    sealed += '-';
    sealed += QByteArray::number(static_cast<qulonglong>(limits.ops));
    sealed += '-';
    sealed += QByteArray::number(static_cast<qulonglong>(limits.memory));
    sealed += '-';
    appendBase64(sealed, salt.constData(), std::size_t(salt.size()));
    sealed += '-';
    sealed += challenge;
    sealed += '-';
    sealed += response;
    sealed += '-';
    appendBase64(sealed, nonce.constData(), std::size_t(nonce.size()));
    sealed += '-';
    // The box is sealed at the end of the room its Base64 takes, then encoded over itself.
    const qsizetype boxText = sealed.size();
    sealed.resize(boxText + boxTextSize);
    char *const text = sealed.data() + boxText;
    crypto_secretbox_easy(
        reinterpret_cast<unsigned char *>(text + (boxTextSize - qsizetype(boxSize))),
        reinterpret_cast<const unsigned char *>(message), static_cast<unsigned long long>(size),
        bytesOf(nonce), keys.data());
    secret::zeroStackBeneath();
    encodeBase64InPlace(text, boxSize);
    return sealed;
}

// The same with keys derived here, from a fresh salt.
QByteArray sealUtf8WithPassword(const char *message, std::size_t size, const QString &password,
                                bool withChallenge, PasswordDerivationLimits strength) {
    const Limits limits = sealingLimits(strength);
    const QByteArray salt = randomBytes(crypto_pwhash_saltbytes());
    SecureBytes keys = derive(password, salt, crypto_pwhash_ALG_ARGON2ID13, limits);
    keys.protectReadOnly();
    return sealUtf8WithKeys(message, size, salt, keys, limits, withChallenge);
}

// What a prepared key is checked against: a keyed hash of the password under a key of this
// process, so that the key does not hold a second copy of the password.
QByteArray passwordMark(const QString &password) {
    static const QByteArray markKey = randomBytes(crypto_generichash_KEYBYTES);
    const SecureBytes secret = utf8Secret(password);
    QByteArray mark(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(mark.data()), std::size_t(mark.size()),
                       secret.data(), secret.size(), bytesOf(markKey), std::size_t(markKey.size()));
    return mark;
}

QString sealWithPassword(const QString &text, const QString &password, bool withChallenge,
                         PasswordDerivationLimits strength) {
    QByteArray message = text.toUtf8();
    const secret::WipedOnExit wipedMessage(message);
    return QString::fromLatin1(sealUtf8WithPassword(
        message.constData(), std::size_t(message.size()), password, withChallenge, strength));
}

struct DerivationSettings {
    int algorithm;
    Limits limits;
};

// The algorithm and limits a password text names (fields 1 to 3), checked. It reads the start of
// the text only, so it is cheap enough for the calling thread.
DerivationSettings settingsOfText(QStringView text) {
    QStringView fields[4];
    qsizetype start = 0;
    for (QStringView &field : fields) {
        const qsizetype dash = text.indexOf(QLatin1Char('-'), start);
        if (dash < 0) {
            throw CryptoFormatError("a password text has nine fields");
        }
        field = text.mid(start, dash - start);
        start = dash + 1;
    }
    const int algorithm = algorithmNamed(fields[1]);
    return {algorithm, checkedLimits(algorithm, parseLimit(fields[2]), parseLimit(fields[3]))};
}

DerivationSettings settingsOfChallenge(const PasswordChallengeParameters &p) {
    const int algorithm = algorithmNamed(p.derivationAlgorithm);
    if (p.cpuCost < 0 || p.memoryCost < 0) {
        throw CryptoFormatError("derivation limits cannot be negative");
    }
    return {algorithm, checkedLimits(algorithm, static_cast<std::uint64_t>(p.cpuCost),
                                     static_cast<std::uint64_t>(p.memoryCost))};
}

// The position of the first "-" from `from` on, or -1.
qsizetype dashIn(QStringView text, qsizetype from) {
    return text.indexOf(QLatin1Char('-'), from);
}
qsizetype dashIn(std::string_view text, qsizetype from) {
    const std::size_t at = text.find('-', static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

QStringView slice(QStringView text, qsizetype start, qsizetype length) {
    return text.mid(start, length);
}
std::string_view slice(std::string_view text, qsizetype start, qsizetype length) {
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

// The first nine fields of a password text; CryptoFormatError when it has fewer.
template <class View> std::array<View, 9> nineFields(View text) {
    std::array<View, 9> fields;
    qsizetype start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const qsizetype dash = dashIn(text, start);
        if (dash < 0 && i + 1 < fields.size()) {
            throw CryptoFormatError("a password text has nine fields");
        }
        const qsizetype end = dash < 0 ? static_cast<qsizetype>(text.size()) : dash;
        fields[i] = slice(text, start, end - start);
        start = end + 1;
    }
    return fields;
}

QStringView viewOf(QStringView text) {
    return text;
}
QString viewOf(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// What a "formatP003" or "formatP002" text holds ahead of its box, checked, and its box field.
// Raises on anything malformed.
template <class View> struct PasswordText {
    int algorithm;
    Limits limits;
    QByteArray salt;
    QByteArray nonce;
    View box; // Base64
};

template <class View> PasswordText<View> readPasswordText(View text) {
    const std::array<View, 9> fields = nineFields(text);
    const int algorithm = algorithmNamed(viewOf(fields[1]));
    const Limits limits =
        checkedLimits(algorithm, parseLimit(viewOf(fields[2])), parseLimit(viewOf(fields[3])));
    PasswordText<View> read{algorithm, limits, decodeBase64(fields[4]), decodeBase64(fields[7]),
                            fields[8]};
    if (static_cast<std::size_t>(read.salt.size()) != crypto_pwhash_saltbytes() ||
        static_cast<std::size_t>(read.nonce.size()) != crypto_secretbox_noncebytes()) {
        throw CryptoFormatError("a password text field has the wrong length");
    }
    return read;
}

// Opens `box` (ciphertext and tag) into `message`, which may be `box` itself: whether it opened.
// Both formats open with bytes 0 to 31 of the derivation.
template <class View>
bool openBox(unsigned char *message, const unsigned char *box, std::size_t boxSize,
             const QString &password, const PasswordText<View> &read) {
    if (boxSize < crypto_secretbox_macbytes()) {
        throw CryptoFormatError("a password text field has the wrong length");
    }
    SecureBytes keys = derive(password, read.salt, read.algorithm, read.limits);
    keys.protectReadOnly();
    const int opened =
        crypto_secretbox_open_easy(message, box, boxSize, bytesOf(read.nonce), keys.data());
    secret::zeroStackBeneath();
    keys = SecureBytes();
    return opened == 0;
}

// Reads a "formatP003" or "formatP002" text. Raises on anything malformed; the caller turns
// every failure into an unauthenticated result.
std::optional<QString> openWithPassword(const QString &text, const QString &password) {
    const PasswordText<QStringView> read = readPasswordText(QStringView(text));
    const QByteArray box = decodeBase64(read.box);
    QByteArray message(std::max<qsizetype>(0, box.size() - qsizetype(crypto_secretbox_macbytes())),
                       Qt::Uninitialized);
    if (!openBox(reinterpret_cast<unsigned char *>(message.data()), bytesOf(box),
                 std::size_t(box.size()), password, read)) {
        return std::nullopt;
    }
    // The plaintext's UTF-8 bytes are wiped once read, whether they are text or not.
    const secret::WipedOnExit wipedMessage(message);
    return decodeUtf8Strict(message);
}

// The same from the text's bytes, the plaintext kept as UTF-8 (CryptoFormatError when it is not
// strict UTF-8, wiped then). The box is decoded and opened where the text lies: a vault's
// megabytes are not copied twice more on their way to the reader.
std::optional<QByteArray> openUtf8WithPassword(QByteArray &text, const QString &password) {
    const std::string_view whole(text.constData(), static_cast<std::size_t>(text.size()));
    const PasswordText<std::string_view> read = readPasswordText(whole);
    const std::size_t boxOffset = static_cast<std::size_t>(read.box.data() - whole.data());
    const std::size_t boxBase64 = read.box.size();
    // Decoded, the box is shorter than its Base64 and is written behind what is still to read.
    auto *bytes = reinterpret_cast<unsigned char *>(text.data());
    const std::size_t boxSize = decodeBase64Into(
        std::string_view(reinterpret_cast<const char *>(bytes) + boxOffset, boxBase64), bytes);
    if (!openBox(bytes, bytes, boxSize, password, read)) {
        return std::nullopt;
    }
    text.truncate(static_cast<qsizetype>(boxSize - crypto_secretbox_macbytes()));
    if (!isStrictUtf8(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
        secret::wipe(text);
        throw CryptoFormatError("invalid UTF-8");
    }
    return std::exchange(text, QByteArray());
}

QString respondToChallenge(const PasswordChallengeParameters &p) {
    const auto [algorithm, limits] = settingsOfChallenge(p);
    const QByteArray salt = decodeBase64(p.passwordDerivationSalt);
    const QByteArray challenge = decodeBase64(p.passwordChallenge);
    SecureBytes keys = derive(p.password, salt, algorithm, limits);
    keys.protectReadOnly();
    const std::size_t offset =
        p.format == PasswordEncryptedDataFormat::p003 ? challengeKeyOffset() : 0;
    const QByteArray tag = authenticate(challenge, keys.data() + offset);
    keys = SecureBytes();
    return encodeBase64(tag);
}

// Process-wide on purpose: it shares out the machine's cores and memory, which every engine in
// the process competes for. Used from the event-loop thread only.
AsyncSemaphore &derivationLimiter() {
    static AsyncSemaphore limiter(TrelvaneCryptographyV2::maxConcurrentDerivations());
    return limiter;
}
} // namespace

class TrelvaneCryptographyV2::PreparedSealKey {
  public:
    PasswordDerivationLimits strength = PasswordDerivationLimits::interactive;
    Limits limits{};
    QByteArray salt;
    SecureBytes keys; // no access while held
    QByteArray mark;  // passwordMark of the password they were derived from

    // Whether the keys are this sealing's: the same password and limits, and never taken before.
    bool take(const QString &password, PasswordDerivationLimits wanted) {
        if (wanted != strength || mark.size() != crypto_generichash_BYTES) {
            return false;
        }
        const QByteArray given = passwordMark(password);
        if (sodium_memcmp(given.constData(), mark.constData(), std::size_t(mark.size())) != 0) {
            return false;
        }
        return !m_taken.exchange(true);
    }

  private:
    std::atomic<bool> m_taken{false};
};

PasswordDerivationLimits derivationLimitsOf(const CoreContext &context) {
    return context.usesMinimumDerivationLimitsForTests() ? PasswordDerivationLimits::minimumForTests
                                                         : PasswordDerivationLimits::interactive;
}

int TrelvaneCryptographyV2::maxConcurrentDerivations() {
    return std::max(1, QThread::idealThreadCount());
}

QCoro::Task<QString> TrelvaneCryptographyV2::encryptWithPassword(QString text, QString password,
                                                                 bool withChallenge) {
    co_return co_await encryptWithPassword(std::move(text), std::move(password), withChallenge,
                                           PasswordDerivationLimits::interactive);
}

QCoro::Task<QString> TrelvaneCryptographyV2::encryptWithPassword(QString text, QString password,
                                                                 bool withChallenge,
                                                                 PasswordDerivationLimits limits) {
    requireInstance();
    // The work is a named local: GCC 12 destroys temporaries of a co_await expression twice.
    // The worker holds the text alone (the caller's is moved in): it wipes it once sealed.
    auto work = [text = std::move(text), password = std::move(password), withChallenge,
                 limits]() mutable {
        const secret::WipedOnExit wipedText(text);
        const secret::WipedOnExit wipedPassword(password);
        return sealWithPassword(text, password, withChallenge, limits);
    };
    const auto permit = co_await derivationLimiter().acquire();
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<QByteArray>
TrelvaneCryptographyV2::encryptUtf8WithPassword(std::shared_ptr<const secret::Text> utf8,
                                                QString password, PasswordDerivationLimits limits) {
    requireInstance();
    // The worker only reads the text; its holders wipe it when they let it go.
    auto work = [utf8 = std::move(utf8), password = std::move(password), limits]() mutable {
        const secret::WipedOnExit wipedPassword(password);
        return sealUtf8WithPassword(utf8->data(), utf8->size(), password, false, limits);
    };
    const auto permit = co_await derivationLimiter().acquire();
    co_return co_await runOnWorker(std::move(work));
}

QFuture<std::shared_ptr<TrelvaneCryptographyV2::PreparedSealKey>>
TrelvaneCryptographyV2::prepareSealKey(QString password, PasswordDerivationLimits limits) {
    requireInstance();
    // Not counted by the limiter: one derivation ahead, which the write it serves then skips.
    return QtConcurrent::run([password = std::move(password), limits]() mutable {
        const secret::WipedOnExit wipedPassword(password);
        std::shared_ptr<PreparedSealKey> prepared;
        try {
            auto key = std::make_shared<PreparedSealKey>();
            key->strength = limits;
            key->limits = sealingLimits(limits);
            key->salt = randomBytes(crypto_pwhash_saltbytes());
            key->keys = derive(password, key->salt, crypto_pwhash_ALG_ARGON2ID13, key->limits);
            key->keys.protectNoAccess();
            key->mark = passwordMark(password);
            prepared = std::move(key);
        } catch (...) {
            // The sealing derives its own.
        }
        secret::zeroWorkerStackBeneath();
        return prepared;
    });
}

QCoro::Task<QByteArray>
TrelvaneCryptographyV2::encryptUtf8WithPassword(std::shared_ptr<const secret::Text> utf8,
                                                QString password, PasswordDerivationLimits limits,
                                                std::shared_ptr<PreparedSealKey> prepared) {
    requireInstance();
    if (!prepared || !prepared->take(password, limits)) {
        co_return co_await encryptUtf8WithPassword(std::move(utf8), std::move(password), limits);
    }
    secret::wipe(password);
    auto work = [utf8 = std::move(utf8), prepared = std::move(prepared)] {
        prepared->keys.protectReadOnly();
        QByteArray sealed = sealUtf8WithKeys(utf8->data(), utf8->size(), prepared->salt,
                                             prepared->keys, prepared->limits, false);
        prepared->keys = SecureBytes(); // freed zeroed: never used again
        return sealed;
    };
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<DecryptionResult> TrelvaneCryptographyV2::decryptWithPassword(QString text,
                                                                          QString password) {
    requireInstance();
    if (!text.startsWith(kP002Tag) && !text.startsWith(kP003Tag)) {
        throw BadCryptoFormatException();
    }
    // Limits are checked before a derivation slot is taken: a text naming absurd ones must not
    // hold up the unlocks queued behind it.
    try {
        (void)settingsOfText(text);
    } catch (const CryptoFormatError &) {
        co_return DecryptionResult::error();
    }
    auto work = [text = std::move(text), password = std::move(password)]() {
        try {
            std::optional<QString> opened = openWithPassword(text, password);
            return opened ? DecryptionResult::success(std::move(*opened))
                          : DecryptionResult::error();
        } catch (...) {
            return DecryptionResult::error();
        }
    };
    const auto permit = co_await derivationLimiter().acquire();
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<std::optional<QByteArray>>
TrelvaneCryptographyV2::decryptUtf8WithPassword(QByteArray text, QString password) {
    requireInstance();
    if (!text.startsWith(QByteArrayView(kP002Tag.data(), kP002Tag.size())) &&
        !text.startsWith(QByteArrayView(kP003Tag.data(), kP003Tag.size()))) {
        throw BadCryptoFormatException();
    }
    // As decryptWithPassword: absurd limits are refused before a derivation slot is taken. They
    // lie in the first fields, before the fourth "-".
    qsizetype prefix = -1;
    for (int dashes = 0; dashes < 4; ++dashes) {
        prefix = text.indexOf('-', prefix + 1);
        if (prefix < 0) {
            co_return std::nullopt;
        }
    }
    try {
        (void)settingsOfText(QString::fromLatin1(text.constData(), prefix + 1));
    } catch (const CryptoFormatError &) {
        co_return std::nullopt;
    }
    // The worker is called as a constant: the text it opens in place is held through a pointer,
    // its only holder, so that writing it copies nothing.
    auto work = [text = std::make_shared<QByteArray>(std::move(text)),
                 password = std::move(password)]() {
        try {
            return openUtf8WithPassword(*text, password);
        } catch (...) {
            secret::wipe(*text);
            return std::optional<QByteArray>();
        }
    };
    const auto permit = co_await derivationLimiter().acquire();
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<QString>
TrelvaneCryptographyV2::computePasswordChallengeResponse(PasswordChallengeParameters parameters) {
    requireInstance();
    (void)settingsOfChallenge(parameters); // refused before a derivation slot is taken
    auto work = [parameters = std::move(parameters)]() { return respondToChallenge(parameters); };
    const auto permit = co_await derivationLimiter().acquire();
    co_return co_await runOnWorker(std::move(work));
}

} // namespace trelvane
