#include "testing/app/journey/journey_stand_ins.h"

namespace trelvane::testing {

void prepareMigrationJourney(CoreContext &context, StandIns &standIns) {
    Q_UNUSED(context);
    Q_UNUSED(standIns);
}

void makeMigrationJourneyVaults(app::MainWindow &window, StandIns &standIns) {
    Q_UNUSED(window);
    Q_UNUSED(standIns);
}

} // namespace trelvane::testing
