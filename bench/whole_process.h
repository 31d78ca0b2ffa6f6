#pragma once
// A whole program timed from its start to its exit, as a person's command would be.

#include "same_run_timing.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace trelvane::bench {

// Runs `program` with `arguments` to its end, `input` on its standard input; its seconds, or
// nothing when it failed. Its output is dropped; its errors are shown.
inline std::optional<double> timeProcess(const QString &program, const QStringList &arguments,
                                         const QByteArray &input) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted(10'000)) {
        return std::nullopt;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return secondsSince(start);
}

} // namespace trelvane::bench
