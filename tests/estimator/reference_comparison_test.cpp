// Compares the estimator, restricted to zxcvbn's own word lists and keyboard graphs, with the
// published zxcvbn 4.4.2 (run by node from testing/tools) on a generated corpus.
//
// With the compatibility rules switched on (the original's length order in the search and its
// unrounded repeat base guesses) every password must agree. With our own rules, the passwords that
// differ are counted by cause, and each must agree once the rules are switched on.

#include "node_tool.h"
#include "password_corpus.h"

#include "estimator/zxcvbn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace trelvane::estimator;
using trelvane::estimator::testing::CorpusEntry;
using trelvane::estimator::testing::PasswordCorpus;
using trelvane::estimator::testing::runNodeTool;

namespace {

MatchingConfig zxcvbnConfig(CompatibilityRules rules) {
    std::vector<FrequencyList> english(frequencyLists().begin() + 1, frequencyLists().end());
    static const RankedDictionaries dictionaries = RankedDictionaries::fromLists(english);
    MatchingConfig config;
    config.dictionaries = dictionaries;
    config.graphs = zxcvbnGraphs();
    config.rules = rules;
    return config;
}

QByteArray corpusJson(const std::vector<CorpusEntry> &corpus) {
    QJsonArray cases;
    for (const auto &entry : corpus) {
        cases.append(QJsonObject{
            {QStringLiteral("password"), entry.password},
            {QStringLiteral("user_inputs"), QJsonArray::fromStringList(entry.userInputs)}});
    }
    return QJsonDocument(cases).toJson(QJsonDocument::Compact);
}

std::int64_t roundedReference(double guesses) {
    return guesses >= 9223372036854775808.0 ? std::numeric_limits<std::int64_t>::max()
                                            : static_cast<std::int64_t>(std::floor(guesses + 0.5));
}

struct Comparison {
    bool guesses = true;
    bool log10 = true;
    bool score = true;
    bool sequence = true;
    bool allEqual() const { return guesses && log10 && score && sequence; }
};

Comparison compare(const Result &ours, const nlohmann::json &theirs) {
    Comparison c;
    const double refGuesses = theirs["guesses"].get<double>();
    const std::int64_t rounded = roundedReference(refGuesses);
    // Both sides compute in doubles; their pow and log may differ in the last bit.
    c.guesses = ours.guesses == rounded ||
                std::abs(static_cast<double>(ours.guesses) - static_cast<double>(rounded)) <=
                    1e-12 * static_cast<double>(rounded);
    c.log10 = std::abs(ours.guesses_log10 - theirs["guesses_log10"].get<double>()) <= 1e-9;
    // Our score is read from the rounded count; the original reads the unrounded one.
    c.score = ours.score == scoreForGuesses(rounded);
    const auto &seq = theirs["sequence"];
    c.sequence = seq.size() == ours.sequence.size();
    for (std::size_t k = 0; c.sequence && k < seq.size(); ++k) {
        const PasswordMatch &m = ours.sequence[k];
        c.sequence = seq[k]["pattern"].get<std::string>() == patternName(m.pattern).toStdString() &&
                     seq[k]["i"].get<qsizetype>() == m.i && seq[k]["j"].get<qsizetype>() == m.j &&
                     seq[k]["token"].get<std::string>() == m.token.toStdString();
    }
    return c;
}

// Above 2^53 the two sides' pow and log can round differently by one bit, which can make two
// sequences of (nearly) equal cost swap places without changing the reported figures.
bool isPrecisionTie(const Comparison &c, const nlohmann::json &theirs) {
    return c.guesses && c.log10 && c.score && !c.sequence &&
           theirs["guesses"].get<double>() > 9007199254740992.0;
}

bool hasFractionalRepeatBase(const nlohmann::json &theirs) {
    for (const auto &m : theirs["sequence"]) {
        if (m.contains("base_guesses")) {
            const double base = m["base_guesses"].get<double>();
            if (base != std::floor(base)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(ReferenceComparisonTest, AgreesWithPublishedZxcvbnOnGeneratedCorpus) {
    const std::vector<CorpusEntry> corpus = PasswordCorpus(20240611).generate(2400);
    const nlohmann::json reference = runNodeTool(QStringLiteral("evaluate.js"), corpusJson(corpus));
    ASSERT_EQ(reference.size(), corpus.size());

    Zxcvbn compatible(zxcvbnConfig({true, true}));
    Zxcvbn own(zxcvbnConfig({}));
    int compatibleMismatches = 0;
    int sequenceOnly = 0;
    int precisionTies = 0;
    std::map<std::string, int> deliberate;
    int rawScoreDifferences = 0;
    for (std::size_t k = 0; k < corpus.size(); ++k) {
        const CorpusEntry &entry = corpus[k];
        const nlohmann::json &theirs = reference[k];
        const Result exact = compatible.evaluate(entry.password, entry.userInputs);
        const Comparison c = compare(exact, theirs);
        if (!(c.guesses && c.log10 && c.score)) {
            ++compatibleMismatches;
            ADD_FAILURE() << "password " << entry.password.toStdString() << ": guesses "
                          << exact.guesses << " vs " << theirs["guesses"] << ", log10 "
                          << exact.guesses_log10 << " vs " << theirs["guesses_log10"] << ", score "
                          << *exact.score << " vs " << theirs["score"];
        } else if (isPrecisionTie(c, theirs)) {
            ++precisionTies;
        } else if (!c.sequence) {
            ++sequenceOnly;
            ADD_FAILURE() << "password " << entry.password.toStdString()
                          << ": same guesses but another sequence";
        }
        if (*exact.score != theirs["score"].get<int>()) {
            ++rawScoreDifferences; // a count within 0.5 below a threshold
        }

        const Result ours = own.evaluate(entry.password, entry.userInputs);
        const Comparison d = compare(ours, theirs);
        if (!d.allEqual() && !isPrecisionTie(d, theirs)) {
            std::string cause = hasFractionalRepeatBase(theirs) ? "rounded repeat base guesses"
                                                                : "insertion-ordered lengths";
            if (!(d.guesses && d.log10 && d.score)) {
                cause += d.score ? " (guesses)" : " (score)";
            } else {
                cause += " (sequence only)";
            }
            ++deliberate[cause];
            std::cout << "[deliberate] " << cause << ": " << entry.password.toStdString()
                      << " ours " << ours.guesses << " / " << ours.guesses_log10 << " reference "
                      << theirs["guesses"] << " / " << theirs["guesses_log10"] << "\n";
        }
    }
    std::cout << "[summary] " << corpus.size()
              << " passwords; with compatibility rules: " << compatibleMismatches << " mismatches, "
              << sequenceOnly << " sequence-only, " << precisionTies
              << " sequences swapped by ties beyond double precision, " << rawScoreDifferences
              << " scores differing from the original's unrounded reading\n";
    int differing = 0;
    for (const auto &[cause, count] : deliberate) {
        std::cout << "[summary] with our rules, " << cause << ": " << count << "\n";
        differing += count;
    }
    std::cout << "[summary] with our rules: " << corpus.size() - static_cast<std::size_t>(differing)
              << " equal, " << differing << " differ on purpose\n";
    EXPECT_EQ(compatibleMismatches, 0);
    EXPECT_EQ(sequenceOnly, 0);
    // The deliberate differences stay rare.
    EXPECT_LT(differing, static_cast<int>(corpus.size()) / 20);
}
