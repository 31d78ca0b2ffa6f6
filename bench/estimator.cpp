// Password-strength estimates per second: typical passwords (8 to 16 characters), 32-character
// ones and the longest the password screens evaluate; then the same corpus through the published
// zxcvbn 4.4.2 (node, testing/tools/zxcvbn/bench.js) for comparison.

#include "features/password_strength/trelvane_zxcvbn.h"
#include "testing/test_paths.h"

#include "estimator/zxcvbn.h"
#include "tests/estimator/password_corpus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace trelvane::estimator;

namespace {

struct Corpus {
    QStringList typical;
    QStringList medium;
    QStringList longest;
    QStringList l33tHeavy;
};

const Corpus &corpus() {
    static const Corpus c = [] {
        testing::PasswordCorpus generator(7);
        Corpus result;
        for (int length = 8; length <= 16; ++length) {
            result.typical += generator.typical(40, length);
        }
        result.medium = generator.typical(200, 32);
        const int cap = static_cast<int>(trelvane::TrelvaneZxcvbn::kMaxEvaluatedLength);
        result.longest = generator.typical(50, cap);
        // Every substitute of the l33t table present: 736 substitution maps.
        const QString all = QStringLiteral("4@8({[<3691!|70$5+%2");
        for (int k = 0; k < 20; ++k) {
            result.l33tHeavy.append((all + generator.randomText(cap)).left(cap));
        }
        return result;
    }();
    return c;
}

void estimateAll(benchmark::State &state, const QStringList &passwords) {
    Zxcvbn zxcvbn;
    qsizetype k = 0;
    for (auto _ : state) {
        Result r = zxcvbn.evaluate(passwords[k++ % passwords.size()], {});
        benchmark::DoNotOptimize(r.guesses);
    }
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

// A master password typed key by key, with the passphrase list as known words.
void BM_TypingWithKnownWords(benchmark::State &state) {
    trelvane::TrelvaneZxcvbn wrapper(false);
    QStringList words;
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
        k = k % typed.size() + 1;
    }
    state.counters["estimates/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Typical8To16);
BENCHMARK(BM_Length32);
BENCHMARK(BM_LongestAllowed);
BENCHMARK(BM_LongestAllL33tSubstitutes);
BENCHMARK(BM_TypingWithKnownWords);

void runReference() {
    QJsonObject groups;
    groups.insert(QStringLiteral("BM_Typical8To16"), QJsonArray::fromStringList(corpus().typical));
    groups.insert(QStringLiteral("BM_Length32"), QJsonArray::fromStringList(corpus().medium));
    groups.insert(QStringLiteral("BM_LongestAllowed"),
                  QJsonArray::fromStringList(corpus().longest));
    groups.insert(QStringLiteral("BM_LongestAllL33tSubstitutes"),
                  QJsonArray::fromStringList(corpus().l33tHeavy));
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(TRELVANE_TOOLS_DIR));
    node.start(QStringLiteral("node"), {QStringLiteral(TRELVANE_TOOLS_DIR "/zxcvbn/bench.js")});
    if (!node.waitForStarted(20000)) {
        std::printf("zxcvbn 4.4.2 (node): not available\n");
        return;
    }
    node.write(QJsonDocument(groups).toJson(QJsonDocument::Compact));
    node.closeWriteChannel();
    node.waitForFinished(300000);
    std::printf("zxcvbn 4.4.2 under node, same corpus (group, estimates/s, ms per estimate):\n%s",
                node.readAllStandardOutput().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    runReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
