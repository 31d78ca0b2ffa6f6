/*
 * Three coroutines of one shape: each looks up the platform for the given context and awaits a
 * single host call, with no check of its input and no state kept between calls.
 */
#include "cryptography/legacy_rsa.h"

#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

namespace trelvane {

// The strings are parameters by value, so the coroutine frame keeps its own copies of them while
// the host call is pending.
QCoro::Task<QString> TrelvaneRSA::rsaEncrypt(CoreContext &context, QString text,
                                             QString publicKeyBase64) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->encryptToStringWithPublicKey(text, publicKeyBase64);
}

QCoro::Task<QString> TrelvaneRSA::rsaDecryptOrThrow(CoreContext &context, QString ciphertext,
                                                    QString privateKeyBase64) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->decryptStringWithPrivateKey(ciphertext, privateKeyBase64);
}

QCoro::Task<QString> TrelvaneRSA::signChallengeV1(CoreContext &context, QString challengeBase64,
                                                  QString privateKeyBase64) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->signChallenge(challengeBase64, privateKeyBase64);
}

} // namespace trelvane
