/*
 * Builds records from the JSON objects the sync server answers, and turns queued events into JSON
 * for sending. Each fromJson first requires an object, then passes its members through the strict
 * readers, so a record is built only once those reads have succeeded. The first failure leaves as
 * an exception and no partial record is returned. The toString forms that show lists share the
 * bracketed format of textform.
 */
#include "api/perso_sync_records.h"

#include "api/perso_text_forms.h"

namespace trelvane {

namespace {

// One element that is not an integer fails the whole list; none is skipped. Order and duplicates
// are kept, and an empty array gives an empty list.
QList<std::int64_t> requireIntList(const Json &object, std::string_view name) {
    const Json &array = json::requireArray(object, name);
    QList<std::int64_t> values;
    values.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        values.append(json::intValue(element, name));
    }
    return values;
}

// The values 3 and 7 give "[3, 7]"; no values give "[]".
QString intList(const QList<std::int64_t> &values) {
    return textform::list(values, [](std::int64_t v) { return QString::number(v); });
}

} // namespace

ServerEventResponse ServerEventResponse::fromJson(const Json &object) {
    json::requireObject(object);
    const std::int64_t index = json::requireInt(object, "eventIndex");
    QString data = json::requireText(object, "encryptedData");
    // Read only to refuse an answer whose date does not parse.
    (void)json::requireDateTime(object, "createdAt");
    return ServerEventResponse(index, std::move(data));
}

QString ServerEventResponse::toString() const {
    return QStringLiteral("ServerEventResponse(eventIndex: ") + QString::number(m_eventIndex) +
           QStringLiteral(", encryptedData: ") + m_encryptedData + QLatin1Char(')');
}

// The events are read before the index list, so a faulty event is what gets reported when both are
// wrong. The JSON member is named "otherDevicesMissingEventIds", although the record and its
// toString speak of indices.
PersoVaultEventsResponse PersoVaultEventsResponse::fromJson(const Json &object) {
    json::requireObject(object);
    QList<ServerEventResponse> events;
    const Json &array = json::requireArray(object, "events");
    events.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        // This check passes the member name "events"; the one inside ServerEventResponse::fromJson
        // has no name to pass.
        json::requireObject(element, "events");
        events.append(ServerEventResponse::fromJson(element));
    }
    return PersoVaultEventsResponse(std::move(events),
                                    requireIntList(object, "otherDevicesMissingEventIds"));
}

QString PersoVaultEventsResponse::toString() const {
    return QStringLiteral("PersoVaultEventsResponse(events: ") +
           textform::list(m_events, [](const ServerEventResponse &e) { return e.toString(); }) +
           QStringLiteral(", otherDevicesMissingEventIndices: ") +
           intList(m_otherDevicesMissingEventIndices) + QLatin1Char(')');
}

Json EncryptedEventQueueItem::toJson() const {
    Json object = Json::object();
    object["tempId"] = m_tempId;
    object["encryptedData"] = json::text(m_encryptedData);
    return object;
}

// Reading into locals fixes the order in which the members are checked; among the arguments of the
// constructor call C++ would leave it unspecified. Unlike an event's date, both dates are kept in
// the record.
DeviceSyncStatusResponse DeviceSyncStatusResponse::fromJson(const Json &object) {
    json::requireObject(object);
    const std::int64_t deviceIndex = json::requireInt(object, "deviceIndex");
    QString appVersion = json::requireText(object, "appVersion");
    const std::int64_t lastEventIndex = json::requireInt(object, "lastEventIndex");
    QList<std::int64_t> missing = requireIntList(object, "missingEventIndices");
    const DateTime createdAt = json::requireDateTime(object, "createdAt");
    const DateTime activeAt = json::requireDateTime(object, "activeAt");
    return DeviceSyncStatusResponse(deviceIndex, std::move(appVersion), lastEventIndex,
                                    std::move(missing), createdAt, activeAt);
}

QString DeviceSyncStatusResponse::toString() const {
    return QStringLiteral("DeviceSyncStatusResponse(deviceIndex: ") +
           QString::number(m_deviceIndex) + QStringLiteral(", appVersion: ") + m_appVersion +
           QStringLiteral(", lastEventIndex: ") + QString::number(m_lastEventIndex) +
           QStringLiteral(", missingEventIndices: ") + intList(m_missingEventIndices) +
           QStringLiteral(", createdAt: ") + m_createdAt.toString() +
           QStringLiteral(", activeAt: ") + m_activeAt.toString() + QLatin1Char(')');
}

TrustedContactInvitationResponse TrustedContactInvitationResponse::fromJson(const Json &object) {
    json::requireObject(object);
    QString invitationId = json::requireText(object, "invitationId");
    return TrustedContactInvitationResponse(std::move(invitationId),
                                            json::requireDateTime(object, "expirationDate"));
}

// A missing "contactVaultId" leaves the optional empty, while a missing "contactRelationShipId"
// fails the read.
V5MigrateTrustedContactRelationshipResult
V5MigrateTrustedContactRelationshipResult::fromJson(const Json &object) {
    json::requireObject(object);
    QString relationship = json::requireText(object, "contactRelationShipId");
    return V5MigrateTrustedContactRelationshipResult(std::move(relationship),
                                                     json::optionalText(object, "contactVaultId"));
}

} // namespace trelvane
