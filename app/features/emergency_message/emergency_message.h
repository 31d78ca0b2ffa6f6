#pragma once
// The urgent message the maker may publish through the personal-sync server, whether it applies
// to this installation, and the state of its banner.

#include "features/emergency_message/emergency_message_dto.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

// A date of the answer that is not an ISO 8601 date and time.
class EmergencyMessageDateError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// An ISO 8601 date and time; one written without a zone is a time of this computer's zone.
// EmergencyMessageDateError when the text is not one.
[[nodiscard]] QDateTime parseEmergencyMessageDate(const QString &text);

struct EmergencyMessage {
    std::optional<QDateTime> publishDate;
    std::optional<QDateTime> expirationDate;
    std::optional<QString> minVersion;
    std::optional<QString> maxVersion;
    std::optional<QString> link;
    // Always exactly "fr" and "en", the empty text for a language the server left out.
    QMap<QString, QString> messageByLanguage;
    bool hideOnAndroid = false;
    bool hideOnIOS = false;
    bool hideOnMacOS = false;
    bool hideOnWindows = false;
    bool hideOnLinux = false;

    // EmergencyMessageDateError when a date does not parse.
    [[nodiscard]] static EmergencyMessage fromDto(const EmergencyMessageDto &dto);
    bool operator==(const EmergencyMessage &) const = default;
};

struct EmergencyMessageWithCheckInterval {
    std::optional<EmergencyMessage> emergencyMessage;
    double emergencyMessageCheckIntervalInMinutes = 60;
    bool operator==(const EmergencyMessageWithCheckInterval &) const = default;
};

struct EmergencyMessageBannerState {
    bool isExpanded = false;
    std::optional<EmergencyMessage> emergencyMessageToDisplay;
    bool operator==(const EmergencyMessageBannerState &) const = default;
};

// Whether the message applies at `now` to the running version `appVersion` (as built, suffix
// included) on this platform. VersionFormatError when a version is not made of decimal parts.
[[nodiscard]] bool shouldShowEmergencyMessage(const EmergencyMessage &message, const QDateTime &now,
                                              const QString &appVersion);

// The server's answer: raises when it cannot be obtained or read.
using EmergencyMessageAnswerSource = std::function<QCoro::Task<EmergencyMessageResponseDto>()>;
[[nodiscard]] EmergencyMessageAnswerSource engineEmergencyMessageSource(CoreContext &core);

class EmergencyMessageService {
  public:
    virtual ~EmergencyMessageService() = default;
    // Never raises: a failure gives no message and an interval of 60 minutes.
    virtual QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() = 0;
};

class HttpEmergencyMessageService : public EmergencyMessageService {
  public:
    explicit HttpEmergencyMessageService(EmergencyMessageAnswerSource source)
        : m_source(std::move(source)) {}
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override;

  private:
    EmergencyMessageAnswerSource m_source;
};

} // namespace trelvane::app
