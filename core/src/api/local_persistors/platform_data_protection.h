#pragma once
// Protection at rest through the platform's per-user data protection (on this desktop: the
// application key of the host's protected store, read without a prompt). The stored form is a
// marker followed by the protected text, so a plain JSON file from an earlier run is told apart.

#include "api/local_persistors/data_protection.h"

namespace trelvane {

class CoreContext;

class PlatformDataProtection : public DataProtection {
  public:
    explicit PlatformDataProtection(CoreContext &context) : m_context(context) {}
    QCoro::Task<QByteArray> protect(QByteArray plain) override;
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override;
    bool isProtected(const QByteArray &stored) const override;

  private:
    CoreContext &m_context;
};

} // namespace trelvane
