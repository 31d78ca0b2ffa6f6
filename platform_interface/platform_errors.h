#pragma once
// Failures that come back through the platform interface and the host channel. They are not core
// exceptions: the key storage turns them into those, the legacy cryptography lets them through.

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace trelvane {

class PlatformError : public std::exception {
  public:
    explicit PlatformError(QString message)
        : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

  private:
    QString m_message;
    QByteArray m_what;
};

// The host refused or failed a call at the channel level.
class PlatformException : public PlatformError {
  public:
    explicit PlatformException(QString code, std::optional<QString> message = std::nullopt)
        : PlatformError(QStringLiteral("PlatformException(%1, %2)")
                            .arg(code, message.value_or(QStringLiteral("null")))),
          m_code(std::move(code)), m_hostMessage(std::move(message)) {}
    const QString &code() const { return m_code; }
    const std::optional<QString> &hostMessage() const { return m_hostMessage; }

  private:
    QString m_code;
    std::optional<QString> m_hostMessage;
};

// Nothing on the other side of the channel answers this method.
class MissingPluginException : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

// The default platform implementation: no host is registered.
class UnimplementedError : public PlatformError {
  public:
    explicit UnimplementedError(const QString &operation)
        : PlatformError(operation + QStringLiteral("() has not been implemented.")) {}
};

// The host answered nothing where an answer is required.
class NullValueError : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

// A member of an answer or of the arguments is missing or of another type.
class ChannelTypeError : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

// The host answered a map holding "error": the value is that text, exactly.
class HostError : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

} // namespace trelvane
