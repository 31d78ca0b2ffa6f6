#include "linux/sensitive_clipboard.h"

#include "platform_interface/secret_text.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>

namespace trelvane::host {

namespace {

QByteArray digestOf(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
    wipeBytes(utf8);
    return digest;
}

// Zeroes the text's characters when it is their only holder, and empties it.
void wipeAlone(QString &text) {
    if (text.isDetached() && text.capacity() > 0) {
        wipeMemory(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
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
    if (QClipboard *clipboard = systemClipboard()) {
        // The clipboard drops our data when something else is copied, here or elsewhere.
        connect(clipboard, &QClipboard::dataChanged, this, &SensitiveClipboard::wipeReleasedCopy);
    }
}

SensitiveClipboard::~SensitiveClipboard() {
    wipeReleasedCopy();
}

void SensitiveClipboard::wipeReleasedCopy() {
    if (!m_mime) {
        wipeAlone(m_copied);
    }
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
    // The previous copy went with the data it replaced.
    wipeReleasedCopy();
    m_copied = text;
    m_mime = mime;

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
    wipeReleasedCopy();
}

} // namespace trelvane::host
