#pragma once
// The vault sizes a size-dependent benchmark runs at: `--sizes=1000,10000,100000` on its command
// line (taken out before Google Benchmark reads the rest), else the environment variable
// TRELVANE_BENCH_SIZES in the same form, else the program's own defaults.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace trelvane::bench {

inline std::vector<int> parseSizes(const QString &text) {
    std::vector<int> sizes;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (ok && size > 0) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

// Takes `--sizes=...` out of argv (argc shrinks accordingly).
inline std::vector<int> takeSizes(int &argc, char **argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes = parseSizes(QString::fromLocal8Bit(argv[i] + 8));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (sizes.empty()) {
        sizes = parseSizes(QString::fromLocal8Bit(qgetenv("TRELVANE_BENCH_SIZES")));
    }
    return sizes.empty() ? defaults : sizes;
}

// Fewer iterations for the large sizes, so that a run at 100,000 stays within minutes.
inline int iterationsFor(int size, int atMost) {
    if (size >= 50'000) {
        return std::max(1, atMost / 6);
    }
    if (size >= 20'000) {
        return std::max(1, atMost / 3);
    }
    return atMost;
}

} // namespace trelvane::bench
