/*
 * Seals text through the platform's per-user calls and opens it again, using the leading marker to
 * recognise its own output.
 */
#include "api/local_persistors/platform_data_protection.h"

#include "platform_interface/trelvane_core_platform.h"

#include <stdexcept>

namespace trelvane {

namespace {
const QByteArray kMarker = "TRELVANE-PROTECTED-1:";
}

bool PlatformDataProtection::isProtected(const QByteArray &stored) const {
    return stored.startsWith(kMarker);
}

QCoro::Task<QByteArray> PlatformDataProtection::protect(QByteArray plain) {
    auto platform = TrelvaneCorePlatform::instance(m_context);
    // The bytes travel as UTF-8 text, so they must be valid UTF-8 to come back unchanged.
    const QString sealed = co_await platform->protectForCurrentUser(QString::fromUtf8(plain));
    co_return kMarker + sealed.toUtf8();
}

QCoro::Task<QByteArray> PlatformDataProtection::unprotect(QByteArray stored) {
    // Unmarked content raises before the platform is involved, so callers test isProtected first.
    if (!isProtected(stored)) {
        throw std::invalid_argument("not a protected content");
    }
    auto platform = TrelvaneCorePlatform::instance(m_context);
    const QString opened =
        co_await platform->unprotectForCurrentUser(QString::fromUtf8(stored.mid(kMarker.size())));
    co_return opened.toUtf8();
}

} // namespace trelvane
