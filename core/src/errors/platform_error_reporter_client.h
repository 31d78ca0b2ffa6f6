#pragma once
// The upload client of remote error reporting: each report goes through the host's request method
// (a POST with the report as bytes, 3-second time-out); no network stack of the engine's own.

#include "errors/error_reporter.h"

#include <QUrl>

namespace trelvane {

class CoreContext;

SentryErrorReporter::Uploader getPlatformErrorReporterClient(CoreContext &context, QUrl endpoint);

} // namespace trelvane
