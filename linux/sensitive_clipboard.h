#pragma once
// Copies of secrets on the system clipboard: marked so that clipboard managers skip them, and
// cleared after their time to live, but only if the clipboard still holds the copied text (a
// copy the user made meanwhile is left alone). Only its digest is kept to tell; the text given
// to the clipboard is wiped once the clipboard lets it go.

#include <QByteArray>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace trelvane::host {

class SensitiveClipboard : public QObject {
  public:
    explicit SensitiveClipboard(QObject *parent = nullptr);
    ~SensitiveClipboard() override;

    // 0 seconds (or less): the copy is never cleared. A new copy replaces any pending clearing.
    void copy(const QString &text, qint64 secondsToLive);

  private:
    void clearIfUnchanged();
    // Wipes the copied text once the clipboard no longer holds it.
    void wipeReleasedCopy();

    QTimer m_clearTimer;
    QByteArray m_copiedDigest;
    // The text as given to the clipboard, shared with it, and what holds it there.
    QString m_copied;
    QPointer<QMimeData> m_mime;
};

} // namespace trelvane::host
