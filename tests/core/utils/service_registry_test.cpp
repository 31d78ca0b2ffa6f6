/*
 * Registers a service and a named value in one of two contexts and checks that the other sees
 * neither, so a registry belongs to its context and is not shared across the process.
 */
#include "utils/core_context.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {
struct Clock {
    int now = 0;
};
} // namespace

TEST(ServiceRegistryTest, ContextsKeepTheirOwnServices) {
    CoreContext deviceA(AppFlavor::prod, QStringLiteral("/tmp/a"));
    CoreContext deviceB(AppFlavor::prod, QStringLiteral("/tmp/b"));
    deviceA.registry().registerSingleton(std::make_shared<Clock>(Clock{1}));
    deviceA.registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.0.0"));

    EXPECT_EQ(deviceA.registry().get<Clock>()->now, 1);
    // A missing service is a null pointer from tryGet() but an exception from get().
    EXPECT_EQ(deviceB.registry().tryGet<Clock>(), nullptr);
    EXPECT_THROW(deviceB.registry().get<Clock>(), ServiceNotRegistered);
    EXPECT_EQ(deviceA.registry().value(QStringLiteral("APP_VERSION")).toString(), "6.0.0");
    EXPECT_FALSE(deviceB.registry().hasValue(QStringLiteral("APP_VERSION")));
    EXPECT_EQ(appFlavorName(deviceA.flavor()), "prod");
}
