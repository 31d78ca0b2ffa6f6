#include "testing/org_server/org_server_http.h"

namespace trelvane::testing {

void mountOrgServer(HttpDispatcher &dispatcher, OrgServerStandIn &standIn, const QString &prefix) {
    if (!prefix.isEmpty()) {
        standIn.addPathPrefix(prefix);
    }
    const auto serve = [&standIn](const HttpRequest &request) {
        OrgServerRequest call;
        call.method = request.method;
        call.path = request.path;
        call.body = request.body;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            call.headers.append({it.key(), it.value()});
        }
        const OrgServerAnswer answer = standIn.handle(call);
        HttpResponse response;
        response.status = answer.status;
        response.body = answer.body;
        response.contentType = answer.contentType;
        for (const auto &[name, value] : answer.headers) {
            response.headers.append({name, value});
        }
        return response;
    };
    dispatcher.addRoute(prefix + QStringLiteral("/api2"), serve);
    // The version-5 endpoints sit beside "/api2", one route each.
    for (const QString &path : standIn.legacy().paths()) {
        dispatcher.addRoute(prefix + u'/' + path, serve);
    }
}

OrgServerHttp::OrgServerHttp() {
    mountOrgServer(m_listener.dispatcher(), m_standIn);
}

bool OrgServerHttp::start() {
    return m_listener.listen();
}

void OrgServerHttp::addPrefix(const QString &prefix) {
    mountOrgServer(m_listener.dispatcher(), m_standIn, prefix);
}

QString OrgServerHttp::baseUrl(const QString &prefix) const {
    return m_listener.baseUrl().toString() + prefix;
}

QString OrgServerHttp::operationPath(const QString &operation, const QString &prefix) {
    return prefix + QStringLiteral("/api2/") + operation;
}

} // namespace trelvane::testing
