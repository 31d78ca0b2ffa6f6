/*
 * Sends requests to a partner's server and turns the answers into records or exceptions. An
 * operation builds a JSON body or a query and hands it to _partnerPost or _partnerGet, which let
 * partnerAddress build and check the target before ProxiedRequest is called. These two helpers do
 * not look at the status, so a code that needs special treatment is handled in the operation
 * itself. The coroutines take strings and lists by value, which keeps them alive across
 * suspension, while the CoreContext is a reference and must outlive the task.
 */
#include "features/connector/connector_api.h"

#include "api/pro_address.h"
#include "api/pro_answer_reading.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/lenient_uri.h"

#include <algorithm>
#include <optional>

namespace trelvane::connector {

namespace {

// Keeps the order of the fields; an empty list gives an empty array, not null.
Json fieldList(const QList<SharedFieldStructure> &data) {
    Json list = Json::array();
    for (const SharedFieldStructure &field : data) {
        list.push_back(field.toJson());
    }
    return list;
}

// A host and a port typed without a scheme ("localhost:8080", "partner.example:8443/base"),
// which the lenient reading would take for a scheme and a path.
bool isHostAndPort(QStringView address) {
    const qsizetype colon = address.indexOf(u':');
    // Covers both no colon (-1) and a colon in first place (0), where there is no host.
    if (colon <= 0) {
        return false;
    }
    const qsizetype slash = address.indexOf(u'/', colon);
    const QStringView port = address.mid(colon + 1, slash < 0 ? -1 : slash - colon - 1);
    return !port.isEmpty() &&
           std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QUrl partnerAddress(const QString &partnerUrl, const QString &pathAndQuery) {
    QString base = urlWithCleanEnd(partnerUrl);
    if (isHostAndPort(base)) {
        base.prepend(QStringLiteral("https://"));
    }
    // The lenient reading's last resort is a made-up loopback address: passwords must never be
    // sent there in place of an address that does not parse.
    const std::optional<Uri> uri = tryParseUnsafeUri(base + u'/' + pathAndQuery);
    if (!uri) {
        throw ServerAddressError(QStringLiteral("Partner address does not parse: ") + partnerUrl);
    }
    // The check below is made on the QUrl that is returned, so what was checked is also what gets
    // requested.
    const QUrl address(uri->toString(), QUrl::TolerantMode);
    // Passwords and identity fields go to this address: never in clear over the network.
    if (!address.isValid() || !isHttpsOrLoopback(address)) {
        throw ServerAddressError(QStringLiteral("Partner address must be https: ") + partnerUrl);
    }
    return address;
}

// The body is moved into the request. A refused address raises inside the coroutine, so the caller
// meets the exception when it awaits the task.
QCoro::Task<TrelvaneApiResponse> _partnerPost(CoreContext &context, QString partnerUrl,
                                              QString path, Json body) {
    const QUrl address = partnerAddress(partnerUrl, path);
    co_return co_await ProxiedRequest::postForJSON(context, address, std::move(body));
}

QCoro::Task<TrelvaneApiResponse> _partnerGet(CoreContext &context, QString partnerUrl,
                                             QString pathAndQuery) {
    const QUrl address = partnerAddress(partnerUrl, pathAndQuery);
    // Awaited here rather than passed on, so that address, a local of this coroutine, lives until
    // the answer is in.
    co_return co_await ProxiedRequest::getForJSON(context, address);
}

QCoro::Task<ConnectorConnection> connect(CoreContext &context, QString partnerUrl, QString userId,
                                         QString password, std::optional<QString> buttonId) {
    Json body = Json::object();
    body["userId"] = json::text(userId);
    body["password"] = json::text(password);
    body["buttonId"] = json::optionalText(buttonId);
    const TrelvaneApiResponse response =
        co_await _partnerPost(context, partnerUrl, QStringLiteral("connect"), std::move(body));
    // Tested before decoding, so a refusal such as 401 or 500 needs no readable body. A 400 is not
    // refused here and goes on to be decoded.
    if (response.statusCode > 400) {
        throw ConnectorAccountConnectionRefusedException(response.statusCode);
    }
    const Json answer = pro::decodeObject(response);
    ConnectorConnection connection;
    connection.connectionToken = json::requireText(answer, "connectionToken");
    connection.redirectionUri = json::requireText(answer, "redirectionUri");
    // Checked before the record is returned, so no caller receives a connection with another kind
    // of address.
    if (!isWebAddress(connection.redirectionUri)) {
        throw JsonReadError("redirectionUri", "not an http or https address");
    }
    co_return connection;
}

QCoro::Task<QString> createAccount(CoreContext &context, QString partnerUrl, QString password,
                                   QList<SharedFieldStructure> data) {
    Json body = Json::object();
    body["password"] = json::text(password);
    body["data"] = fieldList(data);
    const TrelvaneApiResponse response = co_await _partnerPost(
        context, partnerUrl, QStringLiteral("create-account"), std::move(body));
    // Decoded before the status is tested because a 403 carries its message in the body; the body
    // therefore has to be a JSON object in both cases.
    const Json answer = pro::decodeObject(response);
    if (response.statusCode == 403) {
        throw ConnectorForbiddenException(json::requireText(answer, "message"));
    }
    co_return json::requireText(answer, "userId");
}

QCoro::Task<void> updateData(CoreContext &context, QString partnerUrl, QString userId,
                             QString password, QList<SharedFieldStructure> data) {
    Json body = Json::object();
    body["userId"] = json::text(userId);
    body["password"] = json::text(password);
    body["data"] = fieldList(data);
    const TrelvaneApiResponse response =
        co_await _partnerPost(context, partnerUrl, QStringLiteral("update-data"), std::move(body));
    // An empty body is a normal end and holds no JSON to decode, so it must be caught before
    // decodeObject.
    if (response.body.isEmpty()) {
        co_return;
    }
    const Json answer = pro::decodeObject(response);
    // The outcome is read from the body: an object without a message completes normally, and one
    // with a message raises with that text.
    if (const auto message = json::optionalText(answer, "message")) {
        throw ConnectorForbiddenException(*message);
    }
}

QCoro::Task<ImportedAccountData> exportAccountWithToken(CoreContext &context, QString partnerUrl,
                                                        QString connectionToken,
                                                        QString newPassword) {
    // The connection token stands in for the user id and password that the other account
    // operations send.
    Json body = Json::object();
    body["connectionToken"] = json::text(connectionToken);
    body["newPassword"] = json::text(newPassword);
    const TrelvaneApiResponse response = co_await _partnerPost(
        context, partnerUrl, QStringLiteral("export-account"), std::move(body));
    co_return ImportedAccountData::fromJson(pro::decodeObject(response));
}

QCoro::Task<ButtonConfig> getConnectorButtonConfig(CoreContext &context, QString partnerUrl,
                                                   QString buttonId) {
    // The id comes from a link: encoded, it stays one query value whatever it holds.
    const QString path = QStringLiteral("button-config?buttonId=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(buttonId));
    // An id such as "a&b=c" arrives here as "a%26b%3Dc"; unencoded, it would add a second query
    // parameter.
    const TrelvaneApiResponse response = co_await _partnerGet(context, partnerUrl, path);
    co_return ButtonConfig::fromJson(pro::decodeObject(response));
}

QCoro::Task<DeletionStatus> deleteAccountAndData(CoreContext &context, QString partnerUrl,
                                                 QString userId, QString password) {
    Json body = Json::object();
    body["userId"] = json::text(userId);
    body["password"] = json::text(password);
    const TrelvaneApiResponse response = co_await _partnerPost(
        context, partnerUrl, QStringLiteral("delete-account-and-data"), std::move(body));
    // Must come before decoding, so that a 401 counts as done whatever its body holds.
    if (response.statusCode == 401) {
        co_return DeletionStatus::done;
    }
    const Json answer = pro::decodeObject(response);
    // The status is expected in upper case, as in "PENDING"; a text that matches no status raises
    // UnmanagedValueError.
    co_return deletionStatusFromString(json::requireText(answer, "deletionStatus"));
}

} // namespace trelvane::connector
