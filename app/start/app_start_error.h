#pragma once
// The start-up error screen: shown in place of the whole interface when the start failed, for the
// rest of the process. It says the app could not start, warns against uninstalling it, gives the
// contact address, then shows the error and where it was caught. Nothing on it can be pressed.

#include <QWidget>

class QLabel;

namespace trelvane::app {

inline constexpr const char *kContactAddress = "support@trelvane.app";

class AppStartError : public QWidget {
    Q_OBJECT
  public:
    AppStartError(const QString &error, const QString &trace, QWidget *parent = nullptr);

    QLabel *message() const { return m_message; }
    QLabel *error() const { return m_error; }
    QLabel *trace() const { return m_trace; }

  private:
    QLabel *m_message;
    QLabel *m_error;
    QLabel *m_trace;
};

} // namespace trelvane::app
