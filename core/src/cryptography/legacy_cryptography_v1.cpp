/*
 * Forwards the legacy operations to the platform object belonging to a context; no cryptography is
 * computed here. Each method is a coroutine that looks up the platform, awaits its matching call
 * and returns the outcome, so an exception raised there reaches whoever awaits the method. Texts,
 * keys and passwords are taken by value because the coroutine's frame must keep them alive while
 * it is suspended. The context is a reference, used only for the lookup before the await.
 */
#include "cryptography/legacy_cryptography_v1.h"

#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

namespace trelvane {

QCoro::Task<QString> TrelvaneCryptographyV1::encryptToStringWithKey(CoreContext &context,
                                                                    QString text, QByteArray key) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->encryptToStringWithKey(text, key);
}

QCoro::Task<DecryptionResult>
TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(CoreContext &context, QString legacyText,
                                                    QByteArray key) {
    // Held in a local so that it stays in the frame until the await has finished.
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->decryptStringWithKey(legacyText, key);
}

QCoro::Task<DecryptionResult>
TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(CoreContext &context, QString legacyText,
                                                         QString password) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->decryptStringWithPassword(legacyText, password);
}

QCoro::Task<QString> TrelvaneCryptographyV1::computePasswordChallengeResponse(
    CoreContext &context, QString password, QString challengeBase64, QString saltBase64) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->computePasswordChallengeResponse(password, challengeBase64,
                                                                  saltBase64);
}

QCoro::Task<QByteArray> TrelvaneCryptographyV1::deriveBitsFromPassword(CoreContext &context,
                                                                       QString password,
                                                                       QByteArray salt) {
    auto platform = TrelvaneCorePlatform::instance(context);
    // Callers supply only password and salt; the iteration count and output length are fixed by
    // constants, so changing either alters the derivation requested for all of them.
    co_return co_await platform->deriveBitsFromPassword(password, salt, kIterationCount,
                                                        kDerivedLength);
}

} // namespace trelvane
