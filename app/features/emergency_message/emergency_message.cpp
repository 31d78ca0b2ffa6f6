/*
 * Fetches an emergency message through the engine, converts it to the app's own type and decides
 * whether it applies to this installation. The service awaits a replaceable answer source,
 * converts the dates, versions, texts and platform flags, and returns the message with the
 * interval between checks. Any failure on that path is logged and becomes a default result, so
 * callers of the fetch get no exception from it. The decision to show is a separate, pure check
 * against a given time and app version.
 */
#include "app/features/emergency_message/emergency_message.h"

#include "app/features/app_update/app_update.h"
#include "app/features/app_update/version_comparison.h"
#include "exceptions/trelvane_core_exception.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QtDebug>

#include <exception>

namespace trelvane::app {

namespace {

// A missing date is allowed and stays empty, while a date that is present but malformed throws.
std::optional<QDateTime> optionalDate(const std::optional<QString> &text) {
    if (!text) {
        return std::nullopt;
    }
    return parseEmergencyMessageDate(*text);
}

// With no default case, the compiler can warn when a platform is added to the enumeration but not
// handled here.
bool hiddenHere(const EmergencyMessage &message) {
    switch (kCurrentPlatformName) {
    case PlatformName::android:
        return message.hideOnAndroid;
    case PlatformName::iOS:
        return message.hideOnIOS;
    case PlatformName::macOS:
        return message.hideOnMacOS;
    case PlatformName::windows:
        return message.hideOnWindows;
    case PlatformName::linux:
        return message.hideOnLinux;
    }
    return false;
}

bool inVersionRange(const EmergencyMessage &message, const QString &version) {
    if (message.minVersion && message.maxVersion) {
        return isVersionBetweenVersions(*message.minVersion, *message.maxVersion, version);
    }
    if (message.maxVersion) {
        return isVersionLowerOrEqual(version, *message.maxVersion);
    }
    if (message.minVersion) {
        return isVersionGreaterOrEqual(version, *message.minVersion);
    }
    return true;
}

// As this is a coroutine, the exception for a missing engine reaches the caller when the task is
// awaited, not when the function is called.
QCoro::Task<EmergencyMessageResponseDto> fetchEmergencyAnswerFromEngine(CoreContext &core) {
    auto engine = core.registry().tryGet<TrelvaneCore>();
    if (!engine) {
        throw UnhandledException(QStringLiteral("the engine is not started"));
    }
    co_return co_await engine->getEmergencyMessage();
}

// Needs a non-null exception pointer, since rethrowing a null one is undefined. For the core's own
// exceptions only the type name is returned, not their message.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TrelvaneCoreException &error) {
        return QString::fromLatin1(error.typeName());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QDateTime parseEmergencyMessageDate(const QString &text) {
    // Qt reads a date written without a zone as local time, with "Z" or an offset as that
    // instant.
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // Empty text is invalid too and throws. During a fetch this discards the whole message rather
    // than showing it without its time limit.
    if (!date.isValid()) {
        throw EmergencyMessageDateError("a date of the emergency message is not ISO 8601");
    }
    return date;
}

EmergencyMessage EmergencyMessage::fromDto(const EmergencyMessageDto &dto) {
    EmergencyMessage message;
    message.publishDate = optionalDate(dto.publishDate);
    message.expirationDate = optionalDate(dto.maxDate);
    message.minVersion = dto.minVersion;
    message.maxVersion = dto.maxVersion;
    message.link = dto.link;
    // Both languages are always inserted, so a missing translation appears as an empty string
    // rather than a missing key.
    message.messageByLanguage.insert(QStringLiteral("fr"), dto.fr.value_or(QString()));
    message.messageByLanguage.insert(QStringLiteral("en"), dto.en.value_or(QString()));
    // An absent flag counts as not hidden, so the message shows unless a platform is excluded
    // explicitly.
    message.hideOnAndroid = dto.hideAndroid.value_or(false);
    message.hideOnIOS = dto.hideIOS.value_or(false);
    message.hideOnMacOS = dto.hideMacOS.value_or(false);
    message.hideOnWindows = dto.hideWindows.value_or(false);
    message.hideOnLinux = dto.hideLinux.value_or(false);
    return message;
}

bool shouldShowEmergencyMessage(const EmergencyMessage &message, const QDateTime &now,
                                const QString &appVersion) {
    // The period includes its start and excludes its end: published at 10:00 and expiring at
    // 12:00, a message shows at 10:00 but no longer at 12:00. Date-times compare as instants, so
    // differing zones do not matter.
    const bool published = !message.publishDate || now >= *message.publishDate;
    const bool notExpired = !message.expirationDate || now < *message.expirationDate;
    return published && notExpired && inVersionRange(message, appVersion) && !hiddenHere(message);
}

EmergencyMessageAnswerSource engineEmergencyMessageSource(CoreContext &core) {
    // The core is captured by reference and must outlive the returned source and any task it has
    // started.
    return [&core] { return fetchEmergencyAnswerFromEngine(core); };
}

QCoro::Task<EmergencyMessageWithCheckInterval>
HttpEmergencyMessageService::fetchEmergencyMessage() {
    std::exception_ptr failure;
    try {
        // The copy lives in the coroutine's frame, so the callable stays valid across the
        // suspension even if the member does not.
        EmergencyMessageAnswerSource source = m_source;
        const EmergencyMessageResponseDto answer = co_await source();
        EmergencyMessageWithCheckInterval result;
        if (answer.emergencyMessageDto()) {
            result.emergencyMessage = EmergencyMessage::fromDto(*answer.emergencyMessageDto());
        }
        result.emergencyMessageCheckIntervalInMinutes =
            answer.emergencyMessageCheckFrequencyInMinutes();
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << "emergency message fetch failed:" << failureText(failure);
    co_return EmergencyMessageWithCheckInterval();
}

} // namespace trelvane::app
