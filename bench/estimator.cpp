// Password-strength estimates per second: typical passwords (8 to 16 characters), 32-character
// ones, the longest the password screens evaluate and the longest made of every l33t substitute;
// first the same corpus through the published zxcvbn 4.4.2 (node, testing/tools/zxcvbn/bench.js)
// for comparison.

#include "features/password_strength/trelvane_zxcvbn.h"
#include "testing/test_paths.h"

#include "estimator/zxcvbn.h"
#include "tests/estimator/password_corpus.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace trelvane::estimator;

namespace {

// Measures how many password-strength estimates run per second over five groups of passwords, and
// over one password typed key by key. The groups are built once and shared by the benchmarks and
// by the comparison under node, so both sides see the same passwords. main prints node's figures
// first and runs the benchmarks afterwards, so the two do not compete for the processor. The
// comparison matches groups to benchmarks by name, so a renamed benchmark must be renamed there
// too.
struct Corpus {
    QStringList typical;
    QStringList medium;
    QStringList longest;
    QStringList l33tHeavy;
    QStringList l33tHeavy64;
};

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. runReference() calls it before any of its early returns, so no benchmark pays for the
// construction.
const Corpus &corpus() {
    static const Corpus c = [] {
        testing::PasswordCorpus generator(7);
        Corpus result;
        // Nine lengths with 40 passwords each, 360 in all.
        for (int length = 8; length <= 16; ++length) {
            result.typical += generator.typical(40, length);
        }
        result.medium = generator.typical(200, 32);
        // Follows the limit of the password screens, so the two capped groups change with it.
        const int cap = static_cast<int>(trelvane::TrelvaneZxcvbn::kMaxEvaluatedLength);
        result.longest = generator.typical(50, cap);
        // Every substitute of the l33t table present: 736 substitution maps.
        const QString all = QStringLiteral("4@8({[<3691!|70$5+%2");
        for (int k = 0; k < 20; ++k) {
            // The substitutes come first because left() cuts the end: all 20 survive while the cap
            // is at least 20, and the random tail makes the passwords differ. At length 64, the 20
            // substitutes are followed by 44 random characters.
            result.l33tHeavy.append((all + generator.randomText(cap)).left(cap));
        }
        for (int k = 0; k < 20; ++k) {
            result.l33tHeavy64.append((all + generator.randomText(64)).left(64));
        }
        return result;
    }();
    return c;
}

// Walks the list in a circle, one password per iteration, so the rate is an average over the
// group: with 20 passwords, iteration 20 (counted from 0) returns to the first. The list must not
// be empty, as its size is the divisor. The estimator is created before the loop and is not timed.
void estimateAll(benchmark::State &state, const QStringList &passwords) {
    Zxcvbn zxcvbn;
    qsizetype k = 0;
    for (auto _ : state) {
        Result r = zxcvbn.evaluate(passwords[k++ % passwords.size()], {});
        benchmark::DoNotOptimize(r.guesses);
    }
    // A rate counter is divided by the measured time, which turns the iteration count into
    // estimates per second.
    state.counters["estimates/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Typical8To16(benchmark::State &state) {
    estimateAll(state, corpus().typical);
}
void BM_Length32(benchmark::State &state) {
    estimateAll(state, corpus().medium);
}
void BM_LongestAllowed(benchmark::State &state) {
    estimateAll(state, corpus().longest);
}
void BM_LongestAllL33tSubstitutes(benchmark::State &state) {
    estimateAll(state, corpus().l33tHeavy);
}
void BM_Length64AllL33tSubstitutes(benchmark::State &state) {
    estimateAll(state, corpus().l33tHeavy64);
}

// A master password typed key by key, with the passphrase list as known words.
void BM_TypingWithKnownWords(benchmark::State &state) {
    trelvane::TrelvaneZxcvbn wrapper(false);
    QStringList words;
    // Takes at most the first 7776 words. They are registered before the loop, so only the lookups
    // made by each estimate are timed.
    for (const QString &w : frequencyLists()[2].words.mid(0, 7776)) {
        words.append(w);
    }
    wrapper.addKnownWordList({QStringLiteral("Trelvane")});
    wrapper.addKnownWordList(words);
    const QString typed = QStringLiteral("correct-Horse-battery-staple-42");
    qsizetype k = 1;
    for (auto _ : state) {
        Result r = wrapper.estimate(typed.left(k));
        benchmark::DoNotOptimize(r.guesses);
        // Runs k from 1 to the full 31 characters and back to 1 (31 % 31 + 1 = 1), so the empty
        // prefix is never estimated.
        k = k % typed.size() + 1;
    }
    state.counters["estimates/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Typical8To16);
BENCHMARK(BM_Length32);
BENCHMARK(BM_LongestAllowed);
BENCHMARK(BM_LongestAllL33tSubstitutes);
BENCHMARK(BM_Length64AllL33tSubstitutes);
BENCHMARK(BM_TypingWithKnownWords);

// The same groups through zxcvbn 4.4.2 under node, each estimate bounded in time, so that every
// row prints (as "over ... (stopped)" when one estimate runs past the bound). When node or the
// package is missing, or node fails or overruns, the output says so.
void runReference() {
    // Paired by position with the lists below, so both must keep the same order and length. Each
    // name is also the key sent to node and the first word expected on its output line.
    const QStringList names = {QStringLiteral("BM_Typical8To16"), QStringLiteral("BM_Length32"),
                               QStringLiteral("BM_LongestAllowed"),
                               QStringLiteral("BM_LongestAllL33tSubstitutes"),
                               QStringLiteral("BM_Length64AllL33tSubstitutes")};
    const QList<const QStringList *> lists = {&corpus().typical, &corpus().medium,
                                              &corpus().longest, &corpus().l33tHeavy,
                                              &corpus().l33tHeavy64};
    std::printf("zxcvbn 4.4.2 under node, same corpus (group, estimates/s, ms per estimate):\n");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::printf("  not compared: node is not installed (scripts/setup installs it)\n");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral(TRELVANE_TOOLS_DIR "/node_modules/zxcvbn"))) {
        std::printf("  not compared: the zxcvbn package is missing (run `npm ci` in "
                    "testing/tools)\n");
        return;
    }
    QJsonObject groups;
    for (qsizetype k = 0; k < names.size(); ++k) {
        groups.insert(names[k], QJsonArray::fromStringList(*lists[k]));
    }
    constexpr int kEstimateLimitMs = 10000;
    // Per group: a warm-up, a second of measurement and one estimate that may reach the limit.
    const int deadlineMs = static_cast<int>(names.size()) * (2 * kEstimateLimitMs + 2000) + 10000;
    QProcess process;
    process.setWorkingDirectory(QStringLiteral(TRELVANE_TOOLS_DIR));
    process.start(node, {QStringLiteral(TRELVANE_TOOLS_DIR "/zxcvbn/bench.js"),
                         QString::number(kEstimateLimitMs)});
    if (!process.waitForStarted(20000)) {
        std::printf("  not compared: node did not start (%s)\n", qPrintable(process.errorString()));
        return;
    }
    process.write(QJsonDocument(groups).toJson(QJsonDocument::Compact));
    // Closing the channel gives the script its end of input once the queued JSON has been written;
    // a reader waiting for the whole input would otherwise wait until the deadline.
    process.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    QStringList printed;
    // Takes complete lines and leaves a partial one buffered for the next call. The first word of
    // each line is kept for the check of missing groups, and the flush shows each figure as it
    // arrives.
    const auto printLines = [&] {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            printed.append(line.section(u' ', 0, 0));
            std::printf("  %s\n", qPrintable(line));
            std::fflush(stdout);
        }
    };
    while (process.state() != QProcess::NotRunning && clock.elapsed() < deadlineMs) {
        // No event loop runs in this program, so this blocking wait is what moves the process's
        // input and output. Its one-second bound lets the deadline be checked even while node
        // prints nothing.
        process.waitForReadyRead(1000);
        printLines();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        std::printf("  node was stopped after %d s\n", deadlineMs / 1000);
    }
    // Collects lines that arrived after the last read, including those a stopped process had
    // already written.
    printLines();
    // A killed process counts as a crash exit, so stopping node at the deadline is not reported a
    // second time as a failure.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0) {
        std::printf("  node failed: %s\n",
                    qPrintable(QString::fromUtf8(process.readAllStandardError()).trimmed()));
    }
    // Covers the groups left without a line, whatever the cause: a stop, a failure or a crash.
    for (const QString &name : names) {
        if (!printed.contains(name)) {
            std::printf("  %s: no figure from node\n", qPrintable(name));
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    // Comes first so that the library takes its flags from argv. A benchmark filter does not
    // shorten the comparison, which sends all five groups regardless.
    benchmark::Initialize(&argc, argv);
    runReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
