/*
 * Gives the CSV tests short builders for expected entries, a printer for failure messages, a
 * reader for fixture files and a runner for outside programs. The functions are inline because
 * several test files include this header. Failures are recorded through GoogleTest and an empty or
 * default value is returned, so callers go on running after one.
 */
#pragma once
// Helpers shared by the import and export tests: readable entries in failure messages, fixture
// files and running outside programs (without a shell).

#include "features/csv/csv_parse_result.h"
#include "testing/test_paths.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace trelvane {

// Tests print every field, passwords included: the data is made up.
inline void PrintTo(const CSVParseResult &r, std::ostream *os) {
    // GoogleTest finds PrintTo through the namespace of its argument, so it must stay in the same
    // one as CSVParseResult. PrintToString quotes and escapes each field, which makes line ends
    // and outer blanks visible.
    r.when(
        [os](const QString &name, const QString &url, const QString &login, const QString &password,
             const QString &note, const QString &path) {
            *os << "internetAccount(" << ::testing::PrintToString(name.toStdString()) << ", "
                << ::testing::PrintToString(url.toStdString()) << ", "
                << ::testing::PrintToString(login.toStdString()) << ", "
                << ::testing::PrintToString(password.toStdString()) << ", "
                << ::testing::PrintToString(note.toStdString()) << ", "
                << ::testing::PrintToString(path.toStdString()) << ")";
        },
        [os](const QString &name, const QString &code, const QString &note, const QString &path) {
            *os << "secureCode(" << ::testing::PrintToString(name.toStdString()) << ", "
                << ::testing::PrintToString(code.toStdString()) << ", "
                << ::testing::PrintToString(note.toStdString()) << ", "
                << ::testing::PrintToString(path.toStdString()) << ")";
        });
}

inline CSVParseResult account(const char *name, const char *url, const char *login,
                              const char *password, const char *note = "", const char *path = "") {
    return CSVParseResult::internetAccount(QString::fromUtf8(name), QString::fromUtf8(url),
                                           QString::fromUtf8(login), QString::fromUtf8(password),
                                           QString::fromUtf8(note), QString::fromUtf8(path));
}

// The second argument is the code, where account() takes the address, so the two argument lists
// are not interchangeable.
inline CSVParseResult code(const char *name, const char *code, const char *note = "",
                           const char *path = "") {
    return CSVParseResult::secureCode(QString::fromUtf8(name), QString::fromUtf8(code),
                                      QString::fromUtf8(note), QString::fromUtf8(path));
}

inline QByteArray fixtureBytes(const char *name) {
    QFile file(QStringLiteral(TRELVANE_FIXTURES_DIR "/import/") + QString::fromUtf8(name));
    // Does not stop the test: after a failed open the result is empty, and the message names the
    // file.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

struct ProcessResult {
    // Stays -1 if the program did not start, did not finish in time or crashed, so checking for 0
    // covers these cases too.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, feeding `input` on its standard input.
inline ProcessResult
runProcess(const QString &program, const QStringList &arguments, const QByteArray &input = {},
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    // Signals the end of input; a program that reads its standard input to the end would otherwise
    // wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits again after the kill, so the process has a chance to end before the QProcess
        // object is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    ProcessResult result;
    // exitCode() means something only after a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace trelvane
