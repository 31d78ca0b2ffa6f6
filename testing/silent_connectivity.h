#pragma once

#include "utils/trelvane_connectivity.h"

namespace trelvane::testing {

// A connectivity source that reports nothing: the engine's watcher stays quiet.
class SilentConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

} // namespace trelvane::testing
