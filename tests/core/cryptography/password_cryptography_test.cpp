/*
 * Exercises sealing and opening of texts under a password, and the answer to a password challenge.
 * A text is nine fields joined by '-': tag, algorithm, passes, memory, salt, challenge, response,
 * nonce and ciphertext. The suite seals two texts once, after the library is initialised, and
 * tests then open them whole, with a field swapped, or taken apart into challenge parameters.
 * Failures come in different kinds: an unknown tag raises, a known tag with broken or refused
 * fields gives an error result or nullopt, and bad challenge parameters raise.
 */
#include "crypto_test_support.h"

#include "cryptography/crypto_errors.h"
#include "exceptions/trelvane_core_exception.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace trelvane::crypto_test {
using trelvane::testing::await;

namespace {

using Crypto = TrelvaneCryptographyV2;

// The emoji makes the password's encoding matter: the test of the cap hashes its UTF-8 bytes
// directly, so a sealing or opening that encoded it in another way would not match.
const QString kPassword = QString::fromUtf8("correct horse 🐴 battery");

// Splitting and joining are lossless because standard Base64 has no '-'. The index must exist in
// the text, and a value with a '-' in it would shift the fields behind it.
QString withField(const QString &text, int index, const QString &value) {
    QStringList fields = fieldsOf(text);
    fields[index] = value;
    return fields.join(QLatin1Char('-'));
}

// Takes the parameters from fields 1 to 5, so the text needs at least six fields. The stored
// response in field 6 is left out, which lets a test compare it with the computed one. A limit
// that is not a number would silently become 0 here.
PasswordChallengeParameters challengeOf(const QString &text, const QString &password,
                                        PasswordEncryptedDataFormat format) {
    const QStringList f = fieldsOf(text);
    return PasswordChallengeParameters{
        .password = password,
        .passwordChallenge = f[5],
        .passwordDerivationSalt = f[4],
        .cpuCost = f[2].toLongLong(),
        .memoryCost = f[3].toLongLong(),
        .derivationAlgorithm = f[1],
        .format = format,
    };
}

class PasswordCryptographyTest : public CryptoTest {
  protected:
    // Encrypting costs a full derivation; the texts are shared by the tests of the suite.
    static void SetUpTestSuite() {
        // This static function hides the one of the base class, so the base has to be called by
        // hand; without it the sealings below would run before the library is initialised.
        CryptoTest::SetUpTestSuite();
        // Tests share these two texts and must not change them; withField returns an altered copy.
        s_withChallenge =
            await(Crypto::encryptWithPassword(QString::fromUtf8("vault ✓ 😀"), kPassword, true));
        s_withoutChallenge =
            await(Crypto::encryptWithPassword(QStringLiteral("transfer"), kPassword, false));
    }
    static inline QString s_withChallenge;
    static inline QString s_withoutChallenge;
};

TEST_F(PasswordCryptographyTest, RoundTripsWithAndWithoutChallenge) {
    const QStringList with = fieldsOf(s_withChallenge);
    ASSERT_EQ(with.size(), 9);
    // The written limits are 2 passes and 64 MiB, 64 * 1024 * 1024 = 67108864 bytes. Opening reads
    // them from the text, so texts sealed under other limits can still be opened.
    EXPECT_EQ(with.mid(0, 4),
              (QStringList{QStringLiteral("formatP003"), QStringLiteral("argon2id13"),
                           QStringLiteral("2"), QStringLiteral("67108864")}));
    // Sizes are those of the decoded bytes: salt 16, challenge 16, response 32, nonce 24.
    EXPECT_EQ(bytesOf(with[4]).size(), 16);
    EXPECT_EQ(bytesOf(with[5]).size(), 16);
    EXPECT_EQ(bytesOf(with[6]).size(), 32);
    EXPECT_EQ(bytesOf(with[7]).size(), 24);
    // The secret box adds a 16-byte tag to the UTF-8 bytes. Here they are 5 + 1 + 3 + 1 + 4 = 14,
    // so the field decodes to 30 bytes.
    EXPECT_EQ(bytesOf(with[8]).size(), QString::fromUtf8("vault ✓ 😀").toUtf8().size() + 16);

    const QStringList without = fieldsOf(s_withoutChallenge);
    ASSERT_EQ(without.size(), 9);
    // Without a challenge both fields stay in place but empty, so the nonce keeps index 7 and the
    // ciphertext index 8. That leaves three dashes in a row between salt and nonce.
    EXPECT_TRUE(without[5].isEmpty());
    EXPECT_TRUE(without[6].isEmpty());
    EXPECT_TRUE(s_withoutChallenge.contains(without[4] + QStringLiteral("---")));

    EXPECT_EQ(await(Crypto::decryptWithPassword(s_withChallenge, kPassword)),
              DecryptionResult::success(QString::fromUtf8("vault ✓ 😀")));
    EXPECT_EQ(await(Crypto::decryptWithPassword(s_withoutChallenge, kPassword)),
              DecryptionResult::success(QStringLiteral("transfer")));
    // One trailing space is another password: it is not trimmed, and the mismatch is reported as a
    // result instead of an exception.
    EXPECT_EQ(await(Crypto::decryptWithPassword(s_withChallenge, kPassword + QLatin1Char(' '))),
              DecryptionResult::error());
    // From the text's bytes, the content comes back as its UTF-8 bytes.
    EXPECT_EQ(await(Crypto::decryptUtf8WithPassword(s_withChallenge.toUtf8(), kPassword)),
              QString::fromUtf8("vault ✓ 😀").toUtf8());
    EXPECT_EQ(await(Crypto::decryptUtf8WithPassword(s_withoutChallenge.toUtf8(), kPassword)),
              QByteArray("transfer"));
    EXPECT_EQ(await(Crypto::decryptUtf8WithPassword(s_withChallenge.toUtf8(),
                                                    kPassword + QLatin1Char(' '))),
              std::nullopt);
    // The empty password and the empty text are ordinary values.
    const QString empty = await(Crypto::encryptWithPassword(QString(), QString(), false));
    EXPECT_EQ(await(Crypto::decryptWithPassword(empty, QString())),
              DecryptionResult::success(QString()));
    // An empty array, not nullopt: nullopt means that the text did not open, while here it opened
    // and held nothing.
    EXPECT_EQ(await(Crypto::decryptUtf8WithPassword(empty.toUtf8(), QString())), QByteArray());
}

TEST_F(PasswordCryptographyTest, OpeningFromBytesTakesTheContentsTheTextOpeningTakes) {
    // Contents sealed as raw bytes: the bytes opening must keep exactly those the text opening
    // decodes, and refuse those it refuses.
    const QByteArray contents[] = {
        "{\"a\":1}",    "\xef\xbb\xbf{}", "caf\xc3\xa9 \xf0\x9f\x90\xb4",
        "\xef\xbf\xbe", "\xc3\x28",       "\xed\xa0\x80",
        "\xc0\x80",     "ok\xe2\x82",
    };
    // The text opening acts as the reference. Each content costs three derivations, one to seal
    // and one for each opening, which is why the lowest limits are used.
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.toHex().toStdString());
        auto sealed =
            std::make_shared<secret::Text>(content.constData(), std::size_t(content.size()));
        const QByteArray text = await(Crypto::encryptUtf8WithPassword(
            sealed, kPassword, PasswordDerivationLimits::minimumForTests));
        const DecryptionResult opened =
            await(Crypto::decryptWithPassword(QString::fromLatin1(text), kPassword));
        const std::optional<QByteArray> utf8 =
            await(Crypto::decryptUtf8WithPassword(text, kPassword));
        // Compared before the values because the block below dereferences opened.value(); the
        // assertion leaves the test if just one of the two openings gave a value.
        ASSERT_EQ(utf8.has_value(), opened.value().has_value());
        if (utf8) {
            EXPECT_EQ(*utf8, opened.value()->toUtf8());
            // Comparing with the original bytes as well catches a change that both openings would
            // make alike, such as dropping a leading byte-order mark.
            EXPECT_EQ(*utf8, content);
        }
    }
    // The tag of a secret-key text raises here too. The nullopt result is kept for texts whose tag
    // is known.
    EXPECT_THROW((void)await(Crypto::decryptUtf8WithPassword("formatK002-x", kPassword)),
                 BadCryptoFormatException);
}

// Follows one prepared key through two sealings, then offers keys that do not fit the request.
// Opening with kPassword shows which password the keys came from, and the salt and memory fields
// show whether the prepared keys were used.
TEST_F(PasswordCryptographyTest, KeysDerivedAheadServeOneSealingOfTheirPasswordAndLimits) {
    constexpr auto kMinimum = PasswordDerivationLimits::minimumForTests;
    const QByteArray content("the vault file");
    const auto text =
        std::make_shared<secret::Text>(content.constData(), std::size_t(content.size()));
    // Blocks until the derivation has finished, then moves the pointer out of the future;
    // takeResult leaves the future without a result, so it can be called once.
    const auto prepare = [](const QString &password, PasswordDerivationLimits limits) {
        QFuture<std::shared_ptr<Crypto::PreparedSealKey>> future =
            Crypto::prepareSealKey(password, limits);
        future.waitForFinished();
        return future.takeResult();
    };
    // The lambda returns by value, so the field is copied out before the temporary list it lies in
    // is destroyed.
    const auto field = [](const QByteArray &sealed, int index) {
        return fieldsOf(QString::fromLatin1(sealed))[index];
    };
    // A nullopt never equals the content, so a text that fails to open counts as false without a
    // separate check.
    const auto opens = [&](const QByteArray &sealed) {
        return await(Crypto::decryptUtf8WithPassword(sealed, kPassword)) == content;
    };

    const auto prepared = prepare(kPassword, kMinimum);
    ASSERT_TRUE(prepared);
    const QByteArray first =
        await(Crypto::encryptUtf8WithPassword(text, kPassword, kMinimum, prepared));
    // The same pointer is passed again on purpose: the caller still holds it, though its keys were
    // used up by the first sealing.
    const QByteArray second =
        await(Crypto::encryptUtf8WithPassword(text, kPassword, kMinimum, prepared));
    EXPECT_TRUE(opens(first));
    EXPECT_TRUE(opens(second));
    // Taken once: the second sealing derived keys of its own, from another salt.
    EXPECT_NE(field(first, 4), field(second, 4));

    // Keys of another password, or of other limits, are left: the text is sealed as asked.
    const QByteArray foreign = await(Crypto::encryptUtf8WithPassword(
        text, kPassword, kMinimum, prepare(QStringLiteral("another password"), kMinimum)));
    // Had the keys of the other password been used, kPassword would not open this text.
    EXPECT_TRUE(opens(foreign));
    const QByteArray stronger = await(Crypto::encryptUtf8WithPassword(
        text, kPassword, kMinimum, prepare(kPassword, PasswordDerivationLimits::interactive)));
    EXPECT_TRUE(opens(stronger));
    // Opening alone would prove nothing here, since a text names its own limits and would open
    // under either set. The memory field tells them apart: it holds the minimum that was asked
    // for, not the interactive limit of the prepared keys.
    EXPECT_EQ(field(stronger, 3).toULongLong(), crypto_pwhash_argon2id_memlimit_min());
}

TEST_F(PasswordCryptographyTest, ReadsTheOlderFormatAndTheAlgorithmField) {
    // The older tag opens the same way; an unknown algorithm name means Argon2id; "argon2i13"
    // switches the derivation, so this Argon2id text no longer opens.
    EXPECT_EQ(await(Crypto::decryptWithPassword(
                  withField(s_withChallenge, 0, QStringLiteral("formatP002")), kPassword)),
              DecryptionResult::success(QString::fromUtf8("vault ✓ 😀")));
    EXPECT_EQ(await(Crypto::decryptWithPassword(
                  withField(s_withoutChallenge, 1, QStringLiteral("scrypt")), kPassword)),
              DecryptionResult::success(QStringLiteral("transfer")));
    // Argon2i needs at least 3 passes in libsodium. With the text's own 2 it would be refused for
    // its limits, and the change of algorithm would never be tried.
    const QString argon2i = withField(withField(s_withoutChallenge, 1, QStringLiteral("argon2i13")),
                                      2, QStringLiteral("3"));
    EXPECT_EQ(await(Crypto::decryptWithPassword(argon2i, kPassword)), DecryptionResult::error());
}

// Each row spoils one thing in a text that otherwise opens, so a failure points at that thing.
// Both openings must report it as a result and not raise, because the tag is still a known one.
TEST_F(PasswordCryptographyTest, MalformedTextsAndRefusedLimitsAreUnauthenticated) {
    const QString t = s_withoutChallenge;
    QByteArray flipped = bytesOf(fieldsOf(t)[8]);
    // In a secret box the tag comes first, so this flips one bit of the tag. The field stays valid
    // Base64 of the right length, and the refusal has to come from authentication.
    flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
    // The limits sit close to the borders: 1073742848 is 1 GiB + 1024, 4398046510080 is 4 TiB -
    // 1024, and 4294967296 is 2^32, one more than the library's highest number of passes. Text
    // forms count too: a sign, a stray letter or an empty field is refused even where a lenient
    // parser might read a number.
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"cut after its salt", fieldsOf(t).mid(0, 5).join(QLatin1Char('-'))},
        {"eight fields", fieldsOf(t).mid(0, 8).join(QLatin1Char('-'))},
        {"limit not decimal", withField(t, 2, QStringLiteral("2x"))},
        {"signed limit", withField(t, 2, QStringLiteral("+2"))},
        {"empty limit", withField(t, 3, QString())},
        {"limit beyond 64 bits", withField(t, 3, QStringLiteral("99999999999999999999999"))},
        {"no passes", withField(t, 2, QStringLiteral("0"))},
        {"Argon2i below its minimum passes", withField(t, 1, QStringLiteral("argon2i13"))},
        {"memory below the library's minimum", withField(t, 3, QStringLiteral("4096"))},
        // Refused before anything is allocated: a derivation this size would exhaust memory.
        {"memory just above 1 GiB", withField(t, 3, QStringLiteral("1073742848"))},
        {"memory of 4 TiB", withField(t, 3, QStringLiteral("4398046510080"))},
        {"passes beyond the library's maximum", withField(t, 2, QStringLiteral("4294967296"))},
        {"salt not Base64", withField(t, 4, QStringLiteral("!!"))},
        {"short salt", withField(t, 4, base64Of(QByteArray(15, 's')))},
        {"short nonce", withField(t, 7, base64Of(QByteArray(23, 'n')))},
        {"ciphertext shorter than its tag", withField(t, 8, base64Of(QByteArray(15, 'c')))},
        {"altered ciphertext", withField(t, 8, base64Of(flipped))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(Crypto::decryptWithPassword(c.text, kPassword)), DecryptionResult::error());
        EXPECT_EQ(await(Crypto::decryptUtf8WithPassword(c.text.toUtf8(), kPassword)), std::nullopt);
    }
}

TEST_F(PasswordCryptographyTest, OperationsLimitsBeyondTheCapAreRefusedWithoutDeriving) {
    // A text from a contact or a transfer, or a server's challenge, may name any limit the library
    // accepts (up to 2^32 - 1 passes): derived, one such text would hold a derivation slot for
    // hours. It is refused on the calling thread, before any slot is taken.
    const auto cap = static_cast<qint64>(Crypto::maxDerivationOps);
    // One pass over the cap tests the border; 4294967295 is 2^32 - 1, which the library itself
    // would accept, so its refusal must come from the cap.
    for (const qint64 ops : {cap + 1, qint64(4294967295)}) {
        SCOPED_TRACE(ops);
        auto opened = Crypto::decryptWithPassword(
            withField(s_withoutChallenge, 2, QString::number(ops)), kPassword);
        // Checked straight after the call: a ready task has finished without waiting for a worker.
        // The assertion also keeps a failing test from awaiting the huge derivation.
        ASSERT_TRUE(opened.isReady());
        EXPECT_EQ(await(std::move(opened)), DecryptionResult::error());

        // The same limit reaches the challenge response as a number and not as a text. There it
        // raises when awaited, where opening a text gives an error result.
        PasswordChallengeParameters parameters =
            challengeOf(s_withChallenge, kPassword, PasswordEncryptedDataFormat::p003);
        parameters.cpuCost = ops;
        auto response = Crypto::computePasswordChallengeResponse(parameters);
        ASSERT_TRUE(response.isReady());
        EXPECT_THROW((void)await(std::move(response)), CryptoFormatError);
    }
    // A text written at the cap still opens (with the library's smallest memory, to stay fast).
    const QByteArray salt(16, 's');
    const QByteArray nonce(24, 'n');
    const QByteArray message("at the cap");
    // Argon2's output depends on the length asked for, so all 64 bytes must be derived although
    // the secret box below reads just the first 32 as its key. Deriving 32 would give different
    // bytes and the text would not open.
    QByteArray keys(64, '\0');
    const QByteArray password = kPassword.toUtf8();
    ASSERT_EQ(crypto_pwhash(reinterpret_cast<unsigned char *>(keys.data()), 64,
                            password.constData(), password.size(),
                            reinterpret_cast<const unsigned char *>(salt.data()),
                            Crypto::maxDerivationOps, crypto_pwhash_argon2id_memlimit_min(),
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    // The 10 bytes of the message plus the 16-byte tag make 26.
    QByteArray box(message.size() + 16, '\0');
    ASSERT_EQ(crypto_secretbox_easy(reinterpret_cast<unsigned char *>(box.data()),
                                    reinterpret_cast<const unsigned char *>(message.data()),
                                    message.size(),
                                    reinterpret_cast<const unsigned char *>(nonce.data()),
                                    reinterpret_cast<const unsigned char *>(keys.data())),
              0);
    // Built by hand and not by the engine, so it also pins the order of the fields. The two empty
    // strings hold the places of challenge and response.
    const QString atCap = QStringList{"formatP003",
                                      "argon2id13",
                                      QString::number(cap),
                                      QString::number(crypto_pwhash_argon2id_memlimit_min()),
                                      base64Of(salt),
                                      QString(),
                                      QString(),
                                      base64Of(nonce),
                                      base64Of(box)}
                              .join(QLatin1Char('-'));
    // The cap is inclusive: this number of passes opens, and one more is refused above.
    EXPECT_EQ(await(Crypto::decryptWithPassword(atCap, kPassword)),
              DecryptionResult::success(QStringLiteral("at the cap")));
}

TEST_F(PasswordCryptographyTest, UnknownTagsRaiseBeforeAnyWorkerStarts) {
    const QString secretKeyText =
        Crypto::encryptWithSecretKey(QStringLiteral("x"), Crypto::generateSecretKeyForEncryption());
    // The tag has to stand at the very first character, so one leading space turns a good text
    // into an unknown one. The empty text has no tag at all and is treated alike.
    for (const QString &text : {secretKeyText, QString(), QStringLiteral("formatP001-a-b"),
                                QLatin1Char(' ') + s_withoutChallenge}) {
        // The call itself must not throw; the exception is stored in the task and comes out when
        // the task is awaited. Callers therefore need their handler around the await.
        auto task = Crypto::decryptWithPassword(text, kPassword);
        EXPECT_TRUE(task.isReady()); // refused on the calling thread
        EXPECT_THROW((void)await(std::move(task)), BadCryptoFormatException);
    }
}

TEST_F(PasswordCryptographyTest, ChallengeResponseEqualsTheStoredField) {
    const QString response = await(Crypto::computePasswordChallengeResponse(
        challengeOf(s_withChallenge, kPassword, PasswordEncryptedDataFormat::p003)));
    // Compared as Base64 text, so the encoding has to match as well as the 32 bytes.
    EXPECT_EQ(response, fieldsOf(s_withChallenge)[6]);

    // The older format keys the response with the encryption key instead.
    const QString deprecated = await(Crypto::computePasswordChallengeResponse(
        challengeOf(s_withChallenge, kPassword, PasswordEncryptedDataFormat::deprecatedP002)));
    // The length is the same in both formats, so choosing the wrong format yields a well-formed
    // answer that merely fails to match.
    EXPECT_EQ(bytesOf(deprecated).size(), 32);
    EXPECT_NE(deprecated, response);

    // A wrong password raises nothing: the parameters hold no expected response to check against,
    // so the mismatch shows when the answer is compared with the stored one.
    const QString wrong = await(Crypto::computePasswordChallengeResponse(
        challengeOf(s_withChallenge, QStringLiteral("guess"), PasswordEncryptedDataFormat::p003)));
    EXPECT_NE(wrong, response);
}

TEST_F(PasswordCryptographyTest, ChallengeResponseRaisesOnBadServerInput) {
    const PasswordChallengeParameters good =
        challengeOf(s_withChallenge, kPassword, PasswordEncryptedDataFormat::p003);
    // Works on a copy of the good parameters, so changes do not add up from one row to the next.
    auto changed = [&](auto change) {
        PasswordChallengeParameters p = good;
        change(p);
        return p;
    };
    using P = PasswordChallengeParameters;
    // The shifts start from qint64 because 1 << 40 does not fit an int. The Argon2i row changes
    // just the algorithm: the 2 passes taken from the sealed text are enough for Argon2id but
    // below Argon2i's minimum of 3. "abc" has the right alphabet but lacks its padding.
    const struct {
        const char *name;
        P parameters;
    } formatErrors[] = {
        {"memory above 1 GiB", changed([](P &p) { p.memoryCost = (qint64(1) << 30) + 1024; })},
        {"memory of 1 TiB", changed([](P &p) { p.memoryCost = qint64(1) << 40; })},
        {"negative memory", changed([](P &p) { p.memoryCost = -67108864; })},
        {"negative passes", changed([](P &p) { p.cpuCost = -2; })},
        {"Argon2i with 2 passes", changed([](P &p) { p.derivationAlgorithm = "argon2i13"; })},
        {"salt not Base64", changed([](P &p) { p.passwordDerivationSalt = "%%%%"; })},
        {"challenge not Base64", changed([](P &p) { p.passwordChallenge = "abc"; })},
    };
    for (const auto &c : formatErrors) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)await(Crypto::computePasswordChallengeResponse(c.parameters)),
                     CryptoFormatError);
    }
    // This salt decodes well but has 15 bytes where 16 are needed, so a wrong length is told apart
    // from a wrong encoding: std::invalid_argument is expected here.
    EXPECT_THROW((void)await(Crypto::computePasswordChallengeResponse(changed(
                     [](P &p) { p.passwordDerivationSalt = base64Of(QByteArray(15, 's')); }))),
                 std::invalid_argument);
}

TEST_F(PasswordCryptographyTest, DerivationsRunOffTheEventLoopAndQueueBeyondTheCores) {
    // More calls than may derive at once: the extra ones wait their turn, and every call returns
    // to its caller before its derivation has run.
    const int count = Crypto::maxConcurrentDerivations() + 2;
    // Holding the tasks keeps all the calls pending together; awaiting each one inside the loop
    // would run them one by one and never fill the slots.
    std::vector<QCoro::Task<DecryptionResult>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Crypto::decryptWithPassword(s_withoutChallenge, kPassword));
        // If the derivation ran inside the call, the task would already be finished here.
        EXPECT_FALSE(tasks.back().isReady());
    }
    // Awaited in the order of the calls, whatever order they finish in. A waiting call that never
    // got its turn would show up here as a hang.
    for (auto &task : tasks) {
        EXPECT_EQ(await(std::move(task)), DecryptionResult::success(QStringLiteral("transfer")));
    }
}

// Needs no fixture, since reading a tag uses no function of the crypto library.
TEST(PasswordEncryptedDataFormatTest, ReadsTheFormatByPrefix) {
    using F = PasswordEncryptedDataFormat;
    // What follows the tag is ignored, so a whole text can be passed as it is.
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(QStringLiteral("formatP003-argon2id13")),
              F::p003);
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(QStringLiteral("formatP002")),
              F::deprecatedP002);
    // toString gives the name of the enumerator and not the tag, so its result cannot be fed back
    // to fromString.
    EXPECT_EQ(toString(F::p003), QStringLiteral("PasswordEncryptedDataFormat.p003"));
    EXPECT_EQ(toString(F::deprecatedP002),
              QStringLiteral("PasswordEncryptedDataFormat.deprecatedP002"));
    for (const QString &text :
         {QString(), QStringLiteral("formatK002-a-b"), QStringLiteral("formatP00")}) {
        // Written out instead of EXPECT_THROW because the message is checked too; an exception of
        // another type leaves the handler and fails the test.
        try {
            (void)XPasswordEncryptedDataFormat::fromString(text);
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const UnimplementedFormatError &error) {
            // The message is compared character by character, so rewording it where it is thrown
            // breaks this test.
            EXPECT_STREQ(error.what(),
                         "Unknown format in XPasswordEncryptionDataFormat.fromString");
        }
    }
}

} // namespace

} // namespace trelvane::crypto_test
