#pragma once
// How a vault controller tells the connected browser extensions that vault contents changed. The
// browser-extension server registers itself under this type in its context's registry; a context
// without one (a test, an engine started without the channel) tells nobody.

namespace trelvane {

class CoreContext;

class BrowserExtensionRefresher {
  public:
    virtual ~BrowserExtensionRefresher() = default;
    // Sends {"msgFromApp": "forceRefresh"} to every connected paired extension; never raises.
    virtual void refreshAllVaultsInBrowserExtensions() = 0;
};

// The context's refresher, if one is registered.
void refreshAllVaultsInBrowserExtensions(CoreContext &context);

} // namespace trelvane
