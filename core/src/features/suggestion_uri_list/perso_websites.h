#pragma once
// The web sites suggested when an internet account is created in a personal vault.

#include "features/suggestion_uri_list/website_config.h"

#include <QList>

namespace trelvane {

// The built-in list (185 sites), built at first use and never changed; safe to call from any
// thread.
const QList<WebsiteConfig> &persoWebsites();

} // namespace trelvane
