#include "linux/sensitive_clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>

namespace trelvane::host {

namespace {

QByteArray digestOf(const QString &text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QClipboard *systemClipboard() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

SensitiveClipboard::SensitiveClipboard(QObject *parent) : QObject(parent) {
    m_clearTimer.setSingleShot(true);
    connect(&m_clearTimer, &QTimer::timeout, this, &SensitiveClipboard::clearIfUnchanged);
}

void SensitiveClipboard::copy(const QString &text, qint64 secondsToLive) {
    QClipboard *clipboard = systemClipboard();
    if (!clipboard) {
        throw std::runtime_error("no clipboard: the application has no graphical session");
    }
    auto *mime = new QMimeData;
    mime->setText(text);
    // Desktop clipboard managers (KDE's and others) do not record entries carrying this hint.
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(mime, QClipboard::Clipboard);

    m_clearTimer.stop();
    m_copiedDigest.clear();
    if (secondsToLive > 0) {
        m_copiedDigest = digestOf(text);
        m_clearTimer.start(std::chrono::seconds(secondsToLive));
    }
}

void SensitiveClipboard::clearIfUnchanged() {
    QClipboard *clipboard = systemClipboard();
    const QByteArray expected = std::exchange(m_copiedDigest, QByteArray());
    if (!clipboard || expected.isEmpty()) {
        return;
    }
    if (digestOf(clipboard->text(QClipboard::Clipboard)) == expected) {
        clipboard->clear(QClipboard::Clipboard);
    }
}

} // namespace trelvane::host
