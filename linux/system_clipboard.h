#pragma once
// The desktop clipboard for plain (non-sensitive) copies of the engine.

#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"

#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::host {

class SystemClipboard : public PlainClipboard {
  public:
    void setText(const QString &text) override;
    static std::shared_ptr<SystemClipboard> registerWith(CoreContext &context);
};

} // namespace trelvane::host
