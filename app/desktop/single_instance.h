#pragma once
// One running application per user and data folder. The first start listens on a local socket in
// the user's runtime folder; a later start hands its link to it and ends, so the link opens in the
// window that is already there and no second engine ever works on the same data. A lock file in the
// same folder keeps two simultaneous starts from both taking the first place.

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace trelvane::app {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Outcome {
        // This process is the running application and listens for later starts.
        First,
        // Could not listen (the lock stayed taken, or the socket could not be made): this process
        // runs on its own, without receiving later links.
        Alone,
        // The running application took the link: this process has nothing more to do.
        HandedOver,
        // An application answers on the socket but did not take the link in time.
        NoAnswer,
    };

    // The largest message, link included, that a later start may send.
    static constexpr qsizetype kMaxLinkBytes = 16 * 1024;
    // How long a hand-over (either side) may take.
    static constexpr std::chrono::milliseconds kHandOverTimeout{5000};
    // How long a start waits for another start to finish its own check.
    static constexpr std::chrono::milliseconds kLockTimeout{10000};

    // `runtimeFolder`: where the socket and its lock live (created, private, when missing).
    // `key`: tells apart the applications of different data folders and flavours.
    SingleInstance(QString runtimeFolder, QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder: XDG_RUNTIME_DIR, else the system's per-user runtime location.
    static QString defaultRuntimeFolder();
    // A short key for a data folder and a build flavour; no path is spelled in the socket name.
    static QString keyFor(const QString &dataFolder, const QString &flavorName);

    // Takes the first place, or hands `link` (empty: only bring the window forward) to the
    // application that has it. Call once.
    QCoro::Task<Outcome> start(QString link);

    // The socket's path.
    QString serverPath() const;
    bool isListening() const;

  signals:
    // A later start handed over this text (empty when it had no link).
    void received(const QString &link);

  private:
    Outcome listen();
    void accept();
    QCoro::Task<Outcome> handOver(QLocalSocket *socket, QString link);

    QString m_folder;
    QString m_name;
    QPointer<QLocalServer> m_server;
};

// The bytes a later start sends for `link` (exposed for tests of the receiving side).
QByteArray singleInstanceMessage(const QByteArray &utf8Link);

} // namespace trelvane::app
