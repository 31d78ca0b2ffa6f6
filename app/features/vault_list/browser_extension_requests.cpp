#include "app/features/vault_list/browser_extension_requests.h"

#include "app/shell/app_context.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane::app {

ExtensionEventStream &ExtensionEventStream::of(CoreContext &core) {
    if (auto stream = core.registry().tryGet<ExtensionEventStream>()) {
        return *stream;
    }
    auto stream = std::make_shared<ExtensionEventStream>();
    core.registry().registerSingleton<ExtensionEventStream>(stream);
    // Both live in the engine's registry; whichever goes first, no request reaches a dead one.
    std::weak_ptr<ExtensionEventStream> weak = stream;
    TrelvaneCoreBrowserExtension::browserExtensionEventStream(core)->listen(
        [weak](BrowserExtensionEvent event) {
            if (auto alive = weak.lock()) {
                emit alive->received(std::make_shared<BrowserExtensionEvent>(std::move(event)));
            } else if (event.unlockCompleter) {
                event.unlockCompleter->completeWithError(
                    std::make_exception_ptr(std::runtime_error("the application is closing")));
            }
        });
    return *stream;
}

QCoro::Task<void> handleBrowserEvent(AppContext &, QPointer<Screen>, BrowserExtensionEvent event) {
    if (event.unlockCompleter && !event.unlockCompleter->isCompleted()) {
        event.unlockCompleter->completeWithError(
            std::make_exception_ptr(std::runtime_error("not handled")));
    }
    co_return;
}

} // namespace trelvane::app
