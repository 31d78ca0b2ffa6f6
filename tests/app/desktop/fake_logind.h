#pragma once
// The part of logind the desktop-lock listener asks: which session a process belongs to.

#include <QDBusObjectPath>
#include <QObject>
#include <QString>

namespace trelvane::app::test_support {

inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

class LogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

} // namespace trelvane::app::test_support
