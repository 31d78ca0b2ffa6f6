#pragma once
// Everything the engine has once per process: the build flavour, the service registry and the
// folder that stands for the user's local application data. The application makes one; a test
// makes one per simulated device, each with its own folder.

#include "utils/app_flavor.h"
#include "utils/service_registry.h"

#include <QString>

#include <memory>

namespace trelvane {

class CoreContext {
  public:
    // `appDataRoot` empty: the system's per-user data location.
    explicit CoreContext(AppFlavor flavor = AppFlavor::prod, QString appDataRoot = {})
        : m_flavor(flavor), m_appDataRoot(std::move(appDataRoot)) {}
    CoreContext(const CoreContext &) = delete;
    CoreContext &operator=(const CoreContext &) = delete;

    AppFlavor flavor() const { return m_flavor; }
    const QString &appDataRoot() const { return m_appDataRoot; }
    ServiceRegistry &registry() { return m_registry; }
    const ServiceRegistry &registry() const { return m_registry; }

    // Tests only (the application never calls it): the password-based texts this engine writes
    // use the library's minimum derivation limits, so that a suite's many derivations stay fast.
    void useMinimumDerivationLimitsForTests() { m_minimumDerivationLimitsForTests = true; }
    bool usesMinimumDerivationLimitsForTests() const { return m_minimumDerivationLimitsForTests; }

  private:
    AppFlavor m_flavor;
    QString m_appDataRoot;
    ServiceRegistry m_registry;
    bool m_minimumDerivationLimitsForTests = false;
};

} // namespace trelvane
