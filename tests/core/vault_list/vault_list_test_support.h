#pragma once
// A simulated device for the facade and registry tests: its own context and data folder, the
// Linux host as platform, a recording error reporter, fast password derivations, and its own
// facade (several live side by side in one test).

#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trelvane::vault_list_test {

// A connectivity source that reports nothing: the facade's watcher stays quiet.
class SilentConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

struct Device {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<testing::RecordingReporter> reporter;

    // `dataRoot`: another device's root, to start again on its data (a restart).
    explicit Device(const QString &dataRoot = {})
        : context(std::make_unique<CoreContext>(AppFlavor::prod,
                                                dataRoot.isEmpty() ? root.path() : dataRoot)),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<testing::RecordingReporter>()) {
        context->useMinimumDerivationLimitsForTests();
        context->registry().registerSingleton<ErrorReporter>(reporter);
        testing::await(TrelvaneCryptographyV2::init());
    }

    static TrelvaneCore::Options options() {
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        return options;
    }

    // The engine started as the application starts it.
    TrelvaneCore &start() {
        testing::await(TrelvaneCore::initialize(*context, options()));
        return core();
    }
    TrelvaneCore &core() { return TrelvaneCore::instance(*context, options()); }
    VaultListOrchestrator &registry() { return core().vaultList(); }

    QString file(const QString &name) {
        return testing::await(TrelvaneFiles::getV6File(*context, name));
    }
    QByteArray read(const QString &name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString &name, const QByteArray &content) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    bool exists(const QString &name) { return QFile::exists(file(name)); }
    // Every line of the local logs, in file order.
    QStringList logLines() {
        const QString folder = testing::await(TrelvaneFiles::filesDir(*context));
        QStringList lines;
        for (const QString &name : QDir(folder).entryList({"v6-local*"}, QDir::Files)) {
            QFile f(QDir(folder).filePath(name));
            if (f.open(QIODevice::ReadOnly)) {
                lines += QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
            }
        }
        return lines;
    }

    // Lets the facade's background tasks end (each one is bounded by its requests' time-outs).
    void waitForBackgroundTasks() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (core().runningBackgroundTasks() > 0 && std::chrono::steady_clock::now() < deadline) {
            testing::processEventsFor(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(core().runningBackgroundTasks(), 0);
    }
};

inline std::shared_ptr<PersoVaultOrchestrator> persoController(Device &device, std::int64_t index,
                                                               const QString &name) {
    return std::make_shared<PersoVaultOrchestrator>(
        *device.context, PersoVaultPublicDescription({.index = index, .name = name}));
}

inline RedEvoraPublicDescription proDescription(std::int64_t index, const QString &serverUrl,
                                                const QString &email = "ann@example.org") {
    return RedEvoraPublicDescription(
        {.index = index,
         .deviceId = QStringLiteral("device-%1").arg(index),
         .email = email,
         .config = RedEvoraConfig({.bankName = "Acme"}),
         .serverUrl = serverUrl,
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>(
             RedEvoraDeviceMetadata::Fields{.deviceName = "Old PC",
                                            .osNameAndVersion = "Old OS",
                                            .appVersion = "5.9.0",
                                            .installType = InstallType::store})});
}

inline QStringList indexesOf(const QList<VaultDescription> &list) {
    QStringList out;
    for (const auto &entry : list) {
        out << QStringLiteral("%1%2")
                   .arg(std::holds_alternative<PersoVaultPublicDescription>(entry) ? "p" : "r")
                   .arg(indexOf(entry));
    }
    return out;
}

} // namespace trelvane::vault_list_test
