/*
 * Passes plain text on to Qt's application clipboard, and registers one shared instance in the
 * context's registry under the PlainClipboard interface, returning that same instance.
 */
#include "linux/system_clipboard.h"

#include "utils/core_context.h"

#include <QClipboard>
#include <QGuiApplication>

namespace trelvane::host {

void SystemClipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

std::shared_ptr<SystemClipboard> SystemClipboard::registerWith(CoreContext &context) {
    auto clipboard = std::make_shared<SystemClipboard>();
    context.registry().registerSingleton<PlainClipboard>(clipboard);
    return clipboard;
}

} // namespace trelvane::host
