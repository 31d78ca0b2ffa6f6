#pragma once
// The public-key operations of the previous generation, computed by the host: each forwards to
// the context's platform and returns its result unchanged; nothing is caught.

#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

class CoreContext;

class TrelvaneRSA {
  public:
    static QCoro::Task<QString> rsaEncrypt(CoreContext &context, QString text,
                                           QString publicKeyBase64);
    static QCoro::Task<QString> rsaDecryptOrThrow(CoreContext &context, QString ciphertext,
                                                  QString privateKeyBase64);
    static QCoro::Task<QString> signChallengeV1(CoreContext &context, QString challengeBase64,
                                                QString privateKeyBase64);
};

} // namespace trelvane
