/*
 * Routes a copy by sensitivity: a sensitive text is moved to the platform host with a lifetime in
 * seconds, while any other text goes straight to the registered PlainClipboard, where autoClear
 * has no effect.
 */
#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"

#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

namespace trelvane {

QCoro::Task<void> TrelvaneCoreSecureClipboard::setClipboard(CoreContext &context, QString text,
                                                            bool sensitive, bool autoClear) {
    if (sensitive) {
        auto platform = TrelvaneCorePlatform::instance(context);
        co_await platform->copySensitiveDataToClipboard(std::move(text),
                                                        autoClear ? kSecondsToLive : 0);
        co_return;
    }
    context.registry().get<PlainClipboard>()->setText(text);
}

} // namespace trelvane
