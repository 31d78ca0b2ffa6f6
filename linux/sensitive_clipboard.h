#pragma once
// Copies of secrets on the system clipboard: marked so that clipboard managers skip them, and
// cleared after their time to live, but only if the clipboard still holds the copied text (a
// copy the user made meanwhile is left alone). The text itself is not kept: only its digest.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace trelvane::host {

class SensitiveClipboard : public QObject {
  public:
    explicit SensitiveClipboard(QObject *parent = nullptr);

    // 0 seconds (or less): the copy is never cleared. A new copy replaces any pending clearing.
    void copy(const QString &text, qint64 secondsToLive);

  private:
    void clearIfUnchanged();

    QTimer m_clearTimer;
    QByteArray m_copiedDigest;
};

} // namespace trelvane::host
