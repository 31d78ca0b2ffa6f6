#include "app/features/documents/document_viewer.h"

namespace trelvane::app {

void openTOS(AppContext &app) {
    static_cast<void>(app);
}

void openPrivacyPolicy(AppContext &app) {
    static_cast<void>(app);
}

} // namespace trelvane::app
