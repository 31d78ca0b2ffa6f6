#pragma once
// Clipboard copies from the engine: sensitive values go through the host, which clears them after
// 45 seconds (or never, when auto-clear is off); other texts are plain copies.

#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

class CoreContext;

// The desktop's ordinary clipboard; the engine has no interface toolkit of its own, so the
// application (or the host) registers one in the context.
class PlainClipboard {
  public:
    virtual ~PlainClipboard() = default;
    virtual void setText(const QString &text) = 0;
};

class TrelvaneCoreSecureClipboard {
  public:
    static constexpr qint64 kSecondsToLive = 45;
    static QCoro::Task<void> setClipboard(CoreContext &context, QString text, bool sensitive,
                                          bool autoClear);
};

} // namespace trelvane
