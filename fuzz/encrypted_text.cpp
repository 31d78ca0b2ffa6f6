// Encrypted texts as stored and exchanged: "formatK002" (secret key), "formatP003"/"formatP002"
// (password), sealed boxes, and the format named by a stored text's prefix. A fixed key and
// password open the seed texts, so the paths after authentication are fuzzed as well.

#include "fuzz/fuzz_support.h"

#include "cryptography/crypto_errors.h"
#include "cryptography/password_encrypted_data_format.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"

#include <QList>
#include <QStringView>

#include <stdexcept>

using namespace trelvane;

namespace {

QByteArray fixedKey() {
    QByteArray key(32, Qt::Uninitialized);
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(i);
    }
    return key;
}

const Base64KeyPair &fixedKeyPair() {
    // X25519 pair whose private key is 32 bytes of 0x01.
    static const Base64KeyPair pair(QStringLiteral("pOCSkrZRwni5dyxWn1+puxPZBrRqtoyd+dwrRAn4ogk="),
                                    QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="));
    return pair;
}

// The engine bounds derivations itself; here the derivations a text may ask for are kept tiny so
// that the fuzzer spends its time on the text's reading, not on Argon2.
constexpr std::uint64_t kMaxFuzzedOps = 4;
constexpr std::uint64_t kMaxFuzzedMemory = std::uint64_t(1) << 20;

// The limit a field names, saturated; nothing when it is not made of digits (refused anyway).
std::optional<std::uint64_t> limitOf(QStringView field) {
    if (field.isEmpty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = std::min<std::uint64_t>(value * 10 + (c.unicode() - u'0'), UINT32_MAX);
    }
    return value;
}

bool derivationIsCheap(const QString &text) {
    const QList<QStringView> fields = QStringView(text).split(u'-');
    if (fields.size() < 4) {
        return true;
    }
    const std::optional<std::uint64_t> ops = limitOf(fields[2]);
    const std::optional<std::uint64_t> memory = limitOf(fields[3]);
    return !ops || !memory || (*ops <= kMaxFuzzedOps && *memory <= kMaxFuzzedMemory);
}

void checkOpened(const DecryptionResult &result) {
    fuzz::check(result.authenticationSuccess() == result.value().has_value(),
                "an opened text has a value, a refused one none");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    static const bool ready = [] {
        trelvane::testing::await(TrelvaneCryptographyV2::init());
        return true;
    }();
    (void)ready;
    const QString text = fuzz::textOf(fuzz::bytesOf(data, size));

    try {
        (void)XPasswordEncryptedDataFormat::fromString(text);
    } catch (const UnimplementedFormatError &) {
    }
    try {
        checkOpened(TrelvaneCryptographyV2::decryptWithSecretKey(text, fixedKey()));
    } catch (const BadCryptoFormatException &) {
    } catch (const CryptoFormatError &) {
    } catch (const std::out_of_range &) {
    } catch (const std::invalid_argument &) {
    }
    try {
        (void)TrelvaneCryptographyV2::decryptWithPrivateKey(text, fixedKeyPair());
    } catch (const SodiumError &) {
    } catch (const CryptoFormatError &) {
    } catch (const std::invalid_argument &) {
    }
    if (derivationIsCheap(text)) {
        try {
            checkOpened(trelvane::testing::await(
                TrelvaneCryptographyV2::decryptWithPassword(text, QStringLiteral("fuzz"))));
        } catch (const BadCryptoFormatException &) {
        }
    }
    return 0;
}
