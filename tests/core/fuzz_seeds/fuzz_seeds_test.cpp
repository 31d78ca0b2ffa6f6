// Every seed input of the fuzz harnesses (fuzz/corpus/<harness>/) through its harness: a seed
// that crashes a reader or breaks a harness's property fails the suite.

#include "testing/test_paths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using FuzzEntry = int (*)(const std::uint8_t *, std::size_t);

// Feeds every stored seed file to the fuzz entry point it belongs to, in one parameterised test
// per harness, and expects 0 back. This one list of names drives it all: it is expanded once into
// function declarations and once into table rows, so a new harness needs a single new line here.
// The plain test at the end compares the harness sources on disk with the table, which catches a
// harness left out of the list.
#define TRELVANE_FUZZ_HARNESSES(H)                                                                 \
    H(csv_import)                                                                                  \
    H(date_time)                                                                                   \
    H(encrypted_text)                                                                              \
    H(event_log)                                                                                   \
    H(json_readers)                                                                                \
    H(keepass_xml)                                                                                 \
    H(otpauth)                                                                                     \
    H(perso_answers)                                                                               \
    H(pro_answers)                                                                                 \
    H(uri)

// For uri this declares fuzz_uri with C linkage. Name and parameters must match the renamed entry
// point in that harness's own source file, or the program does not link.
#define TRELVANE_FUZZ_DECLARE(name) extern "C" int fuzz_##name(const std::uint8_t *, std::size_t);
TRELVANE_FUZZ_HARNESSES(TRELVANE_FUZZ_DECLARE)
#undef TRELVANE_FUZZ_DECLARE

namespace {

struct Harness {
    const char *name;
    FuzzEntry entry;
};

// For uri the row reads Harness{"uri", &fuzz_uri}, with the trailing comma separating it from the
// next.
#define TRELVANE_FUZZ_ROW(name) Harness{#name, &fuzz_##name},
const Harness kHarnesses[] = {TRELVANE_FUZZ_HARNESSES(TRELVANE_FUZZ_ROW)};
#undef TRELVANE_FUZZ_ROW

// The macro must expand to a string literal, since it is joined to "/fuzz" by literal
// concatenation.
const QString kFuzzDir = QStringLiteral(TRELVANE_SOURCE_DIR "/fuzz");

class FuzzSeedsTest : public ::testing::TestWithParam<Harness> {};

TEST_P(FuzzSeedsTest, EverySeedPassesItsHarness) {
    const Harness harness = GetParam();
    const QDir corpus(kFuzzDir + QStringLiteral("/corpus/") + QLatin1String(harness.name));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    // A missing folder lists as empty too, so a harness without seeds fails here instead of
    // passing through a loop that never runs.
    ASSERT_FALSE(seeds.isEmpty()) << corpus.path().toStdString();
    for (const QString &seed : seeds) {
        QFile file(corpus.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seed.toStdString();
        const QByteArray bytes = file.readAll();
        // Named before it runs: a seed that crashes the program leaves its name as the last line.
        std::fprintf(stderr, "seed %s/%s\n", harness.name, qPrintable(seed));
        std::fflush(stderr);
        EXPECT_EQ(harness.entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size())),
                  0)
            << seed.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzSeedsTest, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness> &info) {
                             // GoogleTest allows only ASCII letters, digits and underscores in
                             // these names, a limit that harness names therefore share.
                             return std::string(info.param.name);
                         });

TEST(FuzzSeeds, EveryHarnessHasSeedsAndRunsHere) {
    QSet<QString> listed;
    for (const Harness &harness : kHarnesses) {
        listed.insert(QLatin1String(harness.name));
    }
    const QStringList sources = QDir(kFuzzDir).entryList({QStringLiteral("*.cpp")}, QDir::Files);
    // Guards against a wrong source path, with which the loop would check nothing.
    ASSERT_FALSE(sources.isEmpty());
    for (const QString &source : sources) {
        // Cuts the four characters of the ending: "csv_import.cpp" becomes "csv_import".
        const QString name = source.chopped(4);
        EXPECT_TRUE(listed.contains(name))
            << "fuzz/" << source.toStdString() << " has no seed test";
    }
}

} // namespace
