#pragma once
// One simulated device for the tests against the personal-sync stand-in: its own engine context
// and data folder, the Linux host as its platform (real HTTP over loopback) and its own client.

#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "linux/linux_host.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/core_context.h"
#include "utils/trelvane_password_generator.h"

#include <QTemporaryDir>

#include <memory>

namespace trelvane::api_test {

struct StandInDevice {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<TrelvaneApi> api;

    explicit StandInDevice(const QUrl &server, const QString &appVersion = QStringLiteral("7.1.0"))
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, appVersion, server)) {
        context->registry().registerSingleton(api);
    }
};

// Eight characters, as the transfer and invitation halves are made.
inline QString randomHalf() {
    return TrelvanePasswordGenerator::generateSecureRandomString(8);
}

// Every request body the stand-in received, as text.
inline QStringList loggedBodies(const trelvane::testing::PersonalSyncStandIn &sync) {
    QStringList bodies;
    for (const auto &request : sync.requestLog()) {
        bodies.append(QString::fromUtf8(request.body));
    }
    return bodies;
}

} // namespace trelvane::api_test
