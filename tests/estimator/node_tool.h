/*
 * Feeds the input to the script's standard input, blocks until the process ends and parses its
 * standard output. A failed start, a timeout, a crash or a non-zero exit code throws
 * std::runtime_error, and output that is not JSON makes the parser throw.
 */
#pragma once
// Runs one of the reference scripts of testing/tools/zxcvbn with node and returns its JSON answer.

#include "testing/test_paths.h"
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace trelvane::estimator::testing {

inline nlohmann::json runNodeTool(const QString &script, const QByteArray &input,
                                  int timeoutMs = 240000) {
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(TRELVANE_TOOLS_DIR));
    node.start(QStringLiteral("node"), {QStringLiteral(TRELVANE_TOOLS_DIR "/zxcvbn/") + script});
    if (!node.waitForStarted(20000)) {
        throw std::runtime_error("node could not be started (is Node.js installed?)");
    }
    node.write(input);
    // Signals end of input; a script that reads until the end would otherwise wait until the
    // timeout.
    node.closeWriteChannel();
    // The order matters: exit status and exit code mean something only once the process has
    // finished.
    if (!node.waitForFinished(timeoutMs) || node.exitStatus() != QProcess::NormalExit ||
        node.exitCode() != 0) {
        throw std::runtime_error("node " + script.toStdString() + " failed (did `npm ci` run in " +
                                 "testing/tools?): " + node.readAllStandardError().toStdString());
    }
    return nlohmann::json::parse(node.readAllStandardOutput().toStdString());
}

} // namespace trelvane::estimator::testing
