#pragma once
// The server stand-ins of the journey program, and the fixtures kept in their own sources.

#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

#include <QObject>

#include <memory>

namespace trelvane {
class CoreContext;
namespace app {
class MainWindow;
}
} // namespace trelvane

namespace trelvane::testing {

struct StandIns {
    PersonalSyncStandIn sync;
    OrgServerHttp org;
    std::unique_ptr<QObject> syncLink;
    std::unique_ptr<QObject> orgLink;
};

// The migration journeys' legacy vaults: written before the engine starts (it reads the legacy
// vault list once, at start-up), then completed once the window shows.
void prepareMigrationJourney(CoreContext &context, StandIns &standIns);
void makeMigrationJourneyVaults(app::MainWindow &window, StandIns &standIns);

} // namespace trelvane::testing
