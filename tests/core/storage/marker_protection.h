#pragma once
// Stand-in for the user-bound protection at rest: a marker and Base64, enough to tell the
// protected form from a plain file.

#include "api/local_persistors/data_protection.h"

namespace trelvane::testing {

class MarkerProtection : public DataProtection {
  public:
    QCoro::Task<QByteArray> protect(QByteArray plain) override {
        co_return "P1:" + plain.toBase64();
    }
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override {
        co_return QByteArray::fromBase64(stored.mid(3));
    }
    bool isProtected(const QByteArray &stored) const override { return stored.startsWith("P1:"); }
};

} // namespace trelvane::testing
