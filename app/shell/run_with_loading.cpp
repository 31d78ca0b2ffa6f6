#include "app/shell/run_with_loading.h"

#include "app/shell/app_context.h"
#include "app/shell/loading_overlay.h"
#include "errors/error_text.h"

namespace trelvane::app {

CoreFailure CoreFailure::of(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TrelvaneCoreException &exception) {
        // The object lives as long as the pointer that holds it.
        return CoreFailure(failure, &exception);
    } catch (...) {
    }
    auto wrapped = std::make_exception_ptr(UnhandledException(unhandledText(failure)));
    try {
        std::rethrow_exception(wrapped);
    } catch (const TrelvaneCoreException &exception) {
        return CoreFailure(wrapped, &exception);
    }
}

QString CoreFailure::unhandledText(const std::exception_ptr &failure) {
    return errorText(failure);
}

namespace detail {

// Before the window exists, or after it is gone, there is no overlay to show.
void showLoading(std::optional<QString> message) {
    if (auto *app = tryGlobalAppRef()) {
        app->loading().show(std::move(message));
    }
}

void hideLoading() {
    if (auto *app = tryGlobalAppRef()) {
        app->loading().hide();
    }
}

} // namespace detail

} // namespace trelvane::app
