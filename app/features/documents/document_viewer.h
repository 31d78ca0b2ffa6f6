#pragma once
// The terms of use and the privacy policy: PDF documents of the maker's web host, downloaded once
// per run and shown page by page inside the window.

namespace trelvane::app {

class AppContext;

// Each pushes the viewer for the document of the interface's language.
void openTOS(AppContext &app);
void openPrivacyPolicy(AppContext &app);

} // namespace trelvane::app
