#pragma once
// Protection at rest of files whose plain JSON would hold secrets (settings, device key pairs):
// bound to the current user, needs no prompt, survives a copy of the data folder for that user.

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace trelvane {

class DataProtection {
  public:
    virtual ~DataProtection() = default;
    virtual QCoro::Task<QByteArray> protect(QByteArray plain) = 0;
    // Raises when the content cannot be unprotected.
    virtual QCoro::Task<QByteArray> unprotect(QByteArray stored) = 0;
    // Whether a stored content is in the protected form (else it is an older plain file).
    virtual bool isProtected(const QByteArray &stored) const = 0;
};

} // namespace trelvane
