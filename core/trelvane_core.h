#pragma once
// The engine's facade. It grows with the vault engines; for now it only ties an engine to its
// context.

#include "utils/core_context.h"

namespace trelvane {

class TrelvaneCore {
  public:
    explicit TrelvaneCore(CoreContext &context) : m_context(context) {}
    CoreContext &context() { return m_context; }

  private:
    CoreContext &m_context;
};

} // namespace trelvane
