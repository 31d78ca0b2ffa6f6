#pragma once
// The engine's cryptography on libsodium: secret-key texts "formatK002", sealed boxes,
// combined-mode signatures, key pairs and random bytes (all synchronous, on the calling thread),
// and the password-based texts "formatP003"/"formatP002" and challenge responses, whose key
// derivations run on workers so the event loop never waits for them.
//
// Every key handed to the library is copied into guarded memory for the one operation and
// released when it ends. Binary fields are standard Base64 with padding; a text is a tag and its
// fields joined by "-", which that alphabet never contains.

#include "cryptography/base64_key_pair.h"
#include "cryptography/decryption_result.h"
#include "cryptography/password_encrypted_data_format.h"
#include "cryptography/secure_bytes.h"
#include "utils/secret_wipe.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace trelvane {

// What an organisation server hands over for a challenge response.
struct PasswordChallengeParameters {
    QString password;
    QString passwordChallenge;      // Base64
    QString passwordDerivationSalt; // Base64, 16 bytes
    qint64 cpuCost = 0;             // operations limit
    qint64 memoryCost = 0;          // memory limit, bytes
    QString derivationAlgorithm;    // "argon2i13" selects Argon2i, anything else Argon2id
    PasswordEncryptedDataFormat format = PasswordEncryptedDataFormat::p003;
};

// The derivation limits of a new password-based text. The application always uses the
// library's interactive limits; a test may ask its own engine (CoreContext) for the library's
// minimum limits so that its many derivations stay fast. Reading follows the limits a text names.
enum class PasswordDerivationLimits { interactive, minimumForTests };

class CoreContext;

// The limits of the password-based texts this engine writes (a test's engine may use the
// library's minimum ones).
[[nodiscard]] PasswordDerivationLimits derivationLimitsOf(const CoreContext &context);

// A secret key (32 bytes, else std::invalid_argument) copied once into guarded memory, readable
// while it is held: for a run of operations under one key (a synchronisation opens every event
// it fetches with the same key), where a guarded copy made for each would cost more than the
// operation itself. Released, wiped, when it goes.
class HeldSecretKey {
  public:
    explicit HeldSecretKey(const QByteArray &key);

  private:
    friend class TrelvaneCryptographyV2;
    SecureBytes m_key;
};

class TrelvaneCryptographyV2 {
  public:
    TrelvaneCryptographyV2() = delete;

    // Makes the library ready; called once while the engine starts, harmless afterwards.
    // Every other operation fails (std::logic_error) until it has completed.
    static QCoro::Task<void> init();

    // --- secret key (32 bytes) ---
    [[nodiscard]] static QString encryptWithSecretKey(const QString &text, const QByteArray &key);
    // A wrong key or an altered text gives DecryptionResult::error(). A text without the
    // "formatK002" tag raises BadCryptoFormatException; missing fields (std::out_of_range), bad
    // Base64 or UTF-8 (CryptoFormatError) and wrong lengths (std::invalid_argument) are raised.
    [[nodiscard]] static DecryptionResult decryptWithSecretKey(const QString &text,
                                                               const QByteArray &key);
    // The same under a key held for a run.
    [[nodiscard]] static QString encryptWithSecretKey(const QString &text,
                                                      const HeldSecretKey &key);
    [[nodiscard]] static DecryptionResult decryptWithSecretKey(const QString &text,
                                                               const HeldSecretKey &key);

    // --- public key ---
    // Anonymous sealed box for an X25519 public key, Base64.
    [[nodiscard]] static QString encryptWithPublicKey(const QString &text,
                                                      const QString &publicKeyBase64);
    // Raises SodiumError when the box does not open.
    [[nodiscard]] static QString decryptWithPrivateKey(const QString &sealedBoxBase64,
                                                       const Base64KeyPair &keyPair);
    // Ed25519 in combined mode: Base64 of the 64-byte signature followed by the message.
    [[nodiscard]] static QString signWithPrivateKey(const QString &messageBase64,
                                                    const QString &secretKeyBase64);
    [[nodiscard]] static Base64KeyPair generateEncryptionKeyPair();
    [[nodiscard]] static Base64KeyPair generateSigningKeyPair();

    // --- random ---
    [[nodiscard]] static QByteArray generateSecretKeyForEncryption();
    [[nodiscard]] static QByteArray generateSecureRandomBytes(qsizetype count);

    // --- password-based, on workers ---
    // "formatP003" with Argon2id at the library's interactive limits. With a challenge, fields 5
    // and 6 hold a random challenge and its authentication tag under the challenge key.
    [[nodiscard]] static QCoro::Task<QString> encryptWithPassword(QString text, QString password,
                                                                  bool withChallenge);
    [[nodiscard]] static QCoro::Task<QString> encryptWithPassword(QString text, QString password,
                                                                  bool withChallenge,
                                                                  PasswordDerivationLimits limits);
    // The same text (no challenge) from the UTF-8 bytes of `utf8`, given as ASCII bytes. The text
    // is only read: its holders wipe it.
    [[nodiscard]] static QCoro::Task<QByteArray>
    encryptUtf8WithPassword(std::shared_ptr<const secret::Text> utf8, QString password,
                            PasswordDerivationLimits limits);
    // The keys of one sealing derived ahead of it, with a fresh salt of their own, so that a
    // write known to come need not wait for its derivation. Held in guarded memory; taken by the
    // first encryptUtf8WithPassword given them for the same password and limits, never by a
    // second (that one, or one for another password, derives its own).
    class PreparedSealKey;
    // Derives them on a worker, beside whatever else runs: nothing when the derivation failed.
    [[nodiscard]] static QFuture<std::shared_ptr<PreparedSealKey>>
    prepareSealKey(QString password, PasswordDerivationLimits limits);
    [[nodiscard]] static QCoro::Task<QByteArray>
    encryptUtf8WithPassword(std::shared_ptr<const secret::Text> utf8, QString password,
                            PasswordDerivationLimits limits,
                            std::shared_ptr<PreparedSealKey> prepared);
    // "formatP003" or "formatP002". An unknown tag raises BadCryptoFormatException before any
    // worker starts; every other failure (malformed or altered text, wrong password, limits
    // refused) gives DecryptionResult::error(). Limits beyond the caps below are refused at once,
    // without waiting for a derivation slot.
    [[nodiscard]] static QCoro::Task<DecryptionResult> decryptWithPassword(QString text,
                                                                           QString password);
    // The same from the text's bytes, the content given as its UTF-8 bytes (strict UTF-8, as
    // decryptWithPassword requires): nothing where decryptWithPassword gives an error. The bytes
    // are the caller's to wipe.
    [[nodiscard]] static QCoro::Task<std::optional<QByteArray>>
    decryptUtf8WithPassword(QByteArray text, QString password);
    // Base64 of the challenge's authentication tag under the key the stored format uses. Bad
    // Base64 or limits refused raise CryptoFormatError (limits at once, before any derivation);
    // a salt of the wrong length std::invalid_argument.
    [[nodiscard]] static QCoro::Task<QString>
    computePasswordChallengeResponse(PasswordChallengeParameters parameters);

    // Largest memory limit a stored text or a server may ask a derivation for.
    static constexpr std::uint64_t maxDerivationMemoryBytes = std::uint64_t(1) << 30;
    // Largest operations limit (passes over the memory) likewise. Four times libsodium's
    // sensitive limit for Argon2id (4) and twice that for Argon2i (8), so texts written with any
    // of the library's presets open; at the memory cap such a derivation takes seconds, where the
    // library's own maximum (2^32 - 1) would hold a derivation slot for years.
    static constexpr std::uint64_t maxDerivationOps = 16;
    // How many derivations may run at once; the others wait their turn.
    static int maxConcurrentDerivations();
};

} // namespace trelvane
