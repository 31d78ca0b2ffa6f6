#pragma once
// Protection at rest for files whose plain JSON holds secrets: the content is sealed with a key
// that lives in the host's protected store (Secret Service, or a 0600 file outside the data
// folder), so it needs no prompt and stays readable by the same user after the data folder is
// copied. Stored form: "TRELVANE-PROTECTED-1:" followed by a "formatK002" text.

#include "api/local_persistors/data_protection.h"
#include "linux/host_key_store.h"
#include "utils/async_mutex.h"

#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::host {

class UserDataProtection : public DataProtection {
  public:
    explicit UserDataProtection(HostKeyStoreOptions options);

    QCoro::Task<QByteArray> protect(QByteArray plain) override;
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override;
    bool isProtected(const QByteArray &stored) const override;

    // Registers the protection of the context's host store as the context's DataProtection.
    static std::shared_ptr<UserDataProtection> registerWith(CoreContext &context);

  private:
    QCoro::Task<QByteArray> key(bool create);

    HostKeyStore m_store;
    AsyncMutex m_keyLock; // two first writers must not each make a key
};

} // namespace trelvane::host
