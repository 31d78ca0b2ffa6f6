#pragma once
// The symmetric and password-based formats of the previous generation. The engine never computes
// them: each operation forwards to the context's platform (the host) and returns its result
// unchanged. Nothing is caught: a host answer carrying "error" arrives as a HostError with the
// host's text. A wrong key or password is not an error: authenticationSuccess is false.

#include "platform_interface/decryption_result.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

class CoreContext;

class TrelvaneCryptographyV1 {
  public:
    static constexpr qint64 kIterationCount = 50000;
    static constexpr qint64 kDerivedLength = 64;

    static QCoro::Task<QString> encryptToStringWithKey(CoreContext &context, QString text,
                                                       QByteArray key);
    static QCoro::Task<DecryptionResult>
    decryptStringWithKeyOrThrow(CoreContext &context, QString legacyText, QByteArray key);
    static QCoro::Task<DecryptionResult>
    decryptStringWithPasswordOrThrow(CoreContext &context, QString legacyText, QString password);
    static QCoro::Task<QString> computePasswordChallengeResponse(CoreContext &context,
                                                                 QString password,
                                                                 QString challengeBase64,
                                                                 QString saltBase64);
    // 64 bytes derived with 50000 iterations.
    static QCoro::Task<QByteArray> deriveBitsFromPassword(CoreContext &context, QString password,
                                                          QByteArray salt);
};

} // namespace trelvane
