#pragma once
// A page of its own type, for the route stack's look-ups and removals by type.

#include "testing/app/app_harness.h"

namespace trelvane::testing {

class OtherPage : public CountingPage {
    Q_OBJECT
  public:
    using CountingPage::CountingPage;
};

} // namespace trelvane::testing
