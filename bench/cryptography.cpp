// Costs of the engine's cryptography: the password-based format against a bare Argon2id
// derivation with the same limits (the difference is the format's own overhead: worker hand-off,
// limiter, guarded memory, secret box, Base64), and secret-key texts of 10 MB.

#include "cryptography/trelvane_cryptography_v2.h"
#include "testing/await.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <vector>

using trelvane::DecryptionResult;
using trelvane::TrelvaneCryptographyV2;
using trelvane::testing::await;
using Clock = std::chrono::steady_clock;

namespace {

// Times password-based encryption and decryption of a 4096-character text against a bare Argon2id
// derivation, and secret-key encryption and decryption of a ten-million-character text. main
// creates the Qt application and awaits the cryptography's init before any benchmark runs. Each
// decryption benchmark encrypts its input once before its timed loop, so that cost stays out of
// the figures. The first benchmark times all three password operations side by side and reports
// medians and ratios; the later ones time a single operation each.
const QString kPassword = QStringLiteral("correct horse battery staple");
const QString kVaultText = QString(4096, QLatin1Char('v'));
// Counts characters, and equals the UTF-8 byte count because largeText() produces ASCII alone; the
// same QString takes twice as many bytes in memory.
constexpr qsizetype kLargeTextBytes = 10'000'000;

// Derives 64 bytes with the interactive limits. Password, salt and limits never change, so every
// call costs the same work and serves as the baseline of the ratios.
QByteArray barePwhash() {
    QByteArray salt(crypto_pwhash_SALTBYTES, '\x5a');
    QByteArray out(64, '\0');
    const QByteArray password = kPassword.toUtf8();
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(out.data()), out.size(),
                      password.constData(), password.size(),
                      reinterpret_cast<const unsigned char *>(salt.constData()),
                      crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive(),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // A derivation that fails, for instance because its memory cannot be allocated, returns
        // early and would pass for a very fast one, so the program stops instead.
        std::abort();
    }
    return out;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its argument by value because sorting reorders it. Needs at least one value. An even count
// gives the mean of the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The three are interleaved in every iteration so that a busy machine slows them alike, and
// compared by their medians so that a burst of load on a shared machine does not tip the ratio.
// The counters are milliseconds and the ratios of our operations to the bare derivation.
void BM_PasswordFormatOverhead(benchmark::State &state) {
    // Encrypted once, outside the loop, from the same text and password as the timed encryptions,
    // so both directions handle the same content.
    const QString stored =
        await(TrelvaneCryptographyV2::encryptWithPassword(kVaultText, kPassword, true));
    std::vector<double> bare, encrypt, decrypt;
    for (auto _ : state) {
        const auto iteration = Clock::now();
        auto start = iteration;
        benchmark::DoNotOptimize(barePwhash());
        bare.push_back(secondsSince(start));

        start = Clock::now();
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::encryptWithPassword(kVaultText, kPassword, true)));
        encrypt.push_back(secondsSince(start));

        start = Clock::now();
        const DecryptionResult opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(stored, kPassword));
        decrypt.push_back(secondsSince(start));
        if (!opened.authenticationSuccess()) {
            state.SkipWithError("the stored text did not open");
        }
        // The manual time covers the three operations together, so the time column is their sum;
        // the separate costs are in the counters.
        state.SetIterationTime(secondsSince(iteration));
    }
    const double bareMedian = median(bare);
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["encrypt_ms"] = median(encrypt) * 1e3;
    state.counters["decrypt_ms"] = median(decrypt) * 1e3;
    // A ratio of 1.05 would mean that the whole operation takes 5% longer than the bare
    // derivation.
    state.counters["encrypt_ratio"] = median(encrypt) / bareMedian;
    state.counters["decrypt_ratio"] = median(decrypt) / bareMedian;
}
// Manual timing makes the library use the value given to SetIterationTime. The fixed count puts 40
// samples in each vector, so each median is the mean of the 20th and 21st sorted values.
BENCHMARK(BM_PasswordFormatOverhead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_BarePwhash(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(barePwhash());
    }
}
BENCHMARK(BM_BarePwhash)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EncryptWithPassword(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::encryptWithPassword(kVaultText, kPassword, true)));
    }
}
// Wall-clock time is needed here: the derivation is handed to a worker, whose work the CPU time of
// the waiting thread would miss. The bare derivation uses the same clock so that the rows compare.
BENCHMARK(BM_EncryptWithPassword)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecryptWithPassword(benchmark::State &state) {
    const QString stored =
        await(TrelvaneCryptographyV2::encryptWithPassword(kVaultText, kPassword, false));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::decryptWithPassword(stored, kPassword)));
    }
}
BENCHMARK(BM_DecryptWithPassword)->UseRealTime()->Unit(benchmark::kMillisecond);

// Cycles through the 95 printable ASCII characters, from the space (32) to the tilde (126): i = 94
// gives 126 and i = 95 starts again at 32. The loop must write every position, since the string
// starts uninitialized.
QString largeText() {
    QString text(kLargeTextBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        text[i] = QLatin1Char(static_cast<char>(' ' + i % 95));
    }
    return text;
}

void BM_EncryptWithSecretKey10MB(benchmark::State &state) {
    const QString text = largeText();
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TrelvaneCryptographyV2::encryptWithSecretKey(text, key));
    }
    // One byte per character, which holds as long as the text stays ASCII.
    state.SetBytesProcessed(state.iterations() * kLargeTextBytes);
}
BENCHMARK(BM_EncryptWithSecretKey10MB)->Unit(benchmark::kMillisecond);

void BM_DecryptWithSecretKey10MB(benchmark::State &state) {
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QString stored = TrelvaneCryptographyV2::encryptWithSecretKey(largeText(), key);
    // A single decryption is checked by its length before timing starts. An error set before the
    // loop makes the loop run no iterations.
    if (TrelvaneCryptographyV2::decryptWithSecretKey(stored, key).value()->size() !=
        kLargeTextBytes) {
        state.SkipWithError("the text did not open");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TrelvaneCryptographyV2::decryptWithSecretKey(stored, key));
    }
    state.SetBytesProcessed(state.iterations() * kLargeTextBytes);
}
BENCHMARK(BM_DecryptWithSecretKey10MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    // Removes the library's own flags from argv, so whatever is left is unknown to it and ends the
    // program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
