// GoogleTest main that runs inside a Qt application, so that tests can await coroutines
// (the event loop runs while a test waits) and use the clipboard under the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// One test program holds the tests of many folders of tests/ (one build of them is much cheaper
// than one program per folder); CTest runs each folder on its own with
// --trelvane_test_folder=<folder below tests/>. A test belongs to the folder of the file that
// defines it; the folder's subfolders are folders of their own.
constexpr std::string_view kFolderFlag = "--trelvane_test_folder=";

// GoogleTest's wildcards: '*' any run of characters, '?' any one character.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool matchesAnyPattern(std::string_view patterns, std::string_view name) {
    while (true) {
        const std::size_t colon = patterns.find(':');
        if (matchesPattern(patterns.substr(0, colon), name)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        patterns.remove_prefix(colon + 1);
    }
}

// GoogleTest's filter: "positive[-negative]", each a ':'-separated list of patterns; no positive
// patterns means every test.
bool matchesFilter(std::string_view filter, std::string_view name) {
    const std::size_t dash = filter.find('-');
    std::string_view positive = filter.substr(0, dash);
    if (positive.empty()) {
        positive = "*";
    }
    const bool excluded =
        dash != std::string_view::npos && matchesAnyPattern(filter.substr(dash + 1), name);
    return matchesAnyPattern(positive, name) && !excluded;
}

bool definedInFolder(std::string_view file, std::string_view folder) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view directory = file.substr(0, slash);
    const std::string expected = "tests/" + std::string(folder);
    return directory == expected ||
           (directory.size() > expected.size() && directory.ends_with(expected) &&
            directory[directory.size() - expected.size() - 1] == '/');
}

// Narrows the run to the folder's tests, within whatever filter was given besides. False when
// the folder holds no test at all: a misspelt folder must not pass with nothing run.
bool selectFolder(std::string_view folder) {
    const std::string given = GTEST_FLAG_GET(filter);
    std::string selected;
    bool anyInFolder = false;
    const ::testing::UnitTest &unitTest = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unitTest.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unitTest.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &info = *suite.GetTestInfo(t);
            if (!definedInFolder(info.file(), folder)) {
                continue;
            }
            anyInFolder = true;
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (matchesFilter(given, name)) {
                selected += selected.empty() ? name : ":" + name;
            }
        }
    }
    // An empty filter would mean every test.
    GTEST_FLAG_SET(filter, selected.empty() ? std::string("-*") : selected);
    return anyInFolder;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    std::string folder;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(kFolderFlag)) {
            folder = argument.substr(kFolderFlag.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!folder.empty() && !selectFolder(folder)) {
        std::fprintf(stderr, "No test is defined in tests/%s\n", folder.c_str());
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
