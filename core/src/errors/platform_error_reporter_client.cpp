/*
 * Adapts the host platform's native request method to the upload function the error reporter
 * calls, raising unless the answer is a map whose success is true.
 */
#include "errors/platform_error_reporter_client.h"

#include "api/proxied_request.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane {

namespace {

QCoro::Task<void> send(CoreContext *context, QUrl endpoint, QByteArray report) {
    NativeRequest request = nativeRequestFor(endpoint, QStringLiteral("POST"));
    request.dataBytes = std::move(report);
    request.headers = QList<std::pair<QString, QString>>{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    request.timeoutSeconds = 3;
    auto platform = TrelvaneCorePlatform::instance(*context);
    const ChannelValue answer = co_await platform->sendNativeRequest(std::move(request));
    if (!isChannelMap(answer) || !requiredBool(answer, "success")) {
        throw std::runtime_error(isChannelMap(answer)
                                     ? optionalText(answer, "error").value_or("").toStdString()
                                     : "no answer");
    }
}

} // namespace

SentryErrorReporter::Uploader getPlatformErrorReporterClient(CoreContext &context, QUrl endpoint) {
    CoreContext *ctx = &context;
    // The uploader holds a bare pointer, so the context must outlive it. The endpoint and report
    // go to send by value because that coroutine can still be running after this call has
    // returned.
    return [ctx, endpoint](QByteArray report) { return send(ctx, endpoint, std::move(report)); };
}

} // namespace trelvane
