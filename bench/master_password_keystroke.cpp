// The strength estimate the master-password screen makes on every keystroke: its estimator (the
// interface language's advice, "Trelvane" and the 2,048 words of the passphrase list as known
// words) rating passwords of 8 to 64 characters typed one character at a time, as the field's
// text grows. Prints the time per keystroke (p50, p99, max), then the same keystrokes through the
// published zxcvbn 4.4.2 under node with the same known words, and the ratio. Goal: p99 <= 2 ms.

#include "app/features/master_password/password_estimator.h"
#include "testing/test_paths.h"
#include "tests/estimator/password_corpus.h"
#include "utils/passphrase.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using trelvane::app::makePasswordEstimator;

// Every text the field holds after a keystroke, for each password of the corpus.
const QStringList &keystrokes() {
    static const QStringList texts = [] {
        trelvane::estimator::testing::PasswordCorpus generator(11);
        QStringList passwords;
        for (int length = 8; length <= 64; length += 4) {
            passwords += generator.typical(3, length);
        }
        // Passphrases taken from the suggestion, as a person following it types them.
        const QStringList words = trelvane::Passphrase::wordList(QStringLiteral("en"));
        for (int k = 0; k < 6; ++k) {
            QStringList picked;
            for (int w = 0; w < 6; ++w) {
                picked.append(words[(k * 389 + w * 997) % words.size()]);
            }
            passwords.append(picked.join(QLatin1Char('-')).left(64));
        }
        QStringList result;
        for (const QString &password : passwords) {
            for (qsizetype n = 1; n <= password.size(); ++n) {
                result.append(password.left(n));
            }
        }
        return result;
    }();
    return texts;
}

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Percentiles percentilesOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99), ms.back()};
}

// Each keystroke's estimate, timed; the estimator is made once, as the screen makes it.
Percentiles measureOurs(int rounds) {
    auto estimator = makePasswordEstimator(false, QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString &text : keystrokes().mid(0, 200)) {
        benchmark::DoNotOptimize(estimator->estimate(text).guesses);
    }
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &text : keystrokes()) {
            clock.start();
            const auto result = estimator->estimate(text);
            const qint64 ns = clock.nsecsElapsed();
            benchmark::DoNotOptimize(result.guesses);
            ms.push_back(static_cast<double>(ns) / 1e6);
        }
    }
    return percentilesOf(std::move(ms));
}

// The published zxcvbn under node: the same keystrokes, the same known words as user inputs.
const char *kNodeScript = R"js(
'use strict';
const zxcvbn = require(process.argv[1] + '/node_modules/zxcvbn');
let input = '';
process.stdin.on('data', (d) => { input += d; });
process.stdin.on('end', () => {
  const { userInputs, keystrokes, rounds } = JSON.parse(input);
  for (const text of keystrokes.slice(0, 200)) zxcvbn(text, userInputs);
  const ms = [];
  for (let r = 0; r < rounds; ++r) {
    for (const text of keystrokes) {
      const start = process.hrtime.bigint();
      zxcvbn(text, userInputs);
      ms.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
  }
  process.stdout.write(JSON.stringify(ms));
});
)js";

std::optional<Percentiles> measureReference(int rounds) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::printf("  not compared: node is not installed (scripts/setup installs it)\n");
        return std::nullopt;
    }
    if (!QFileInfo::exists(QStringLiteral(TRELVANE_TOOLS_DIR "/node_modules/zxcvbn"))) {
        std::printf("  not compared: the zxcvbn package is missing (run `npm ci` in "
                    "testing/tools)\n");
        return std::nullopt;
    }
    QStringList known = {QStringLiteral("Trelvane")};
    known += trelvane::Passphrase::wordList(QStringLiteral("en_US"));
    QJsonObject input;
    input.insert(QStringLiteral("userInputs"), QJsonArray::fromStringList(known));
    input.insert(QStringLiteral("keystrokes"), QJsonArray::fromStringList(keystrokes()));
    input.insert(QStringLiteral("rounds"), rounds);
    QProcess process;
    process.start(node, {QStringLiteral("-e"), QString::fromUtf8(kNodeScript),
                         QStringLiteral(TRELVANE_TOOLS_DIR)});
    if (!process.waitForStarted(20000)) {
        std::printf("  not compared: node did not start\n");
        return std::nullopt;
    }
    process.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::printf("  not compared: node failed: %s\n",
                    qPrintable(QString::fromUtf8(process.readAllStandardError()).trimmed()));
        return std::nullopt;
    }
    std::vector<double> ms;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        ms.push_back(value.toDouble());
    }
    if (ms.empty()) {
        std::printf("  not compared: node gave no figure\n");
        return std::nullopt;
    }
    return percentilesOf(std::move(ms));
}

void report() {
    constexpr int kRounds = 5;
    std::printf("Master-password screen, estimate per keystroke (%lld keystrokes x %d rounds, "
                "passwords of 8 to 64 characters):\n",
                static_cast<long long>(keystrokes().size()), kRounds);
    const Percentiles ours = measureOurs(kRounds);
    std::printf("  screen's estimator  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (goal p99 <= 2 ms: "
                "%s)\n",
                ours.p50, ours.p99, ours.max, ours.p99 <= 2.0 ? "met" : "NOT met");
    std::fflush(stdout);
    if (const std::optional<Percentiles> reference = measureReference(kRounds)) {
        std::printf("  zxcvbn 4.4.2 (node) p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", reference->p50,
                    reference->p99, reference->max);
        std::printf(
            "  ratio ours / node   p50 %.4f  p99 %.4f  (node takes %.1fx and %.1fx as long)\n",
            ours.p50 / reference->p50, ours.p99 / reference->p99, reference->p50 / ours.p50,
            reference->p99 / ours.p99);
    }
    std::fflush(stdout);
}

// The whole typing of the corpus, once per iteration.
void BM_TypingCorpus(benchmark::State &state) {
    auto estimator = makePasswordEstimator(false, QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : state) {
        for (const QString &text : keystrokes()) {
            benchmark::DoNotOptimize(estimator->estimate(text).guesses);
        }
    }
    state.counters["keystrokes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * keystrokes().size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypingCorpus)->Unit(benchmark::kMillisecond);

// Making the estimator, which the screen does once per visit and language.
void BM_MakeEstimator(benchmark::State &state) {
    for (auto _ : state) {
        auto estimator = makePasswordEstimator(false, QLocale(QLocale::French, QLocale::France));
        benchmark::DoNotOptimize(estimator->estimate(QStringLiteral(" ")).guesses);
    }
}
BENCHMARK(BM_MakeEstimator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    report();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
