/*
 * Routes requests to handlers by path prefix and lets tests spoil chosen answers. Under one lock,
 * dispatch takes a matching fault, picks the route and logs the request; it then runs the handler
 * unlocked and locks again to complete the log entry. Delay, drop and truncation are only noted in
 * the returned outcome, for the caller to carry out. Routes, faults and log share one mutex.
 */
#include "testing/http/http_dispatcher.h"

#include <algorithm>
#include <utility>

namespace trelvane::testing {

HttpResponse HttpResponse::json(int status, const nlohmann::ordered_json &body) {
    HttpResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

HttpResponse HttpResponse::error(int status, const QString &code) {
    nlohmann::ordered_json body;
    body["error"] = code.toStdString();
    return json(status, body);
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::text(int status, const QByteArray &body, const QByteArray &contentType) {
    HttpResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = body;
    return response;
}

HttpFault HttpFault::respond(HttpResponse response) {
    HttpFault fault;
    fault.replacement = std::move(response);
    return fault;
}

HttpFault HttpFault::errorCode(const QString &code, int status) {
    return respond(HttpResponse::error(status, code));
}

HttpFault HttpFault::status(int status) {
    return respond(HttpResponse::empty(status));
}

HttpFault HttpFault::html(int status) {
    return respond(
        HttpResponse::text(status,
                           "<!DOCTYPE html>\n<html><head><title>Service unavailable</title></head>"
                           "<body><h1>Service unavailable</h1></body></html>\n",
                           "text/html; charset=utf-8"));
}

HttpFault HttpFault::serverError() {
    return errorCode("internal_server_error", 500);
}

HttpFault HttpFault::delayed(std::chrono::milliseconds delay) {
    HttpFault fault;
    fault.delay = delay;
    return fault;
}

// The handler still runs, so whatever it changed stays changed although the answer is dropped.
HttpFault HttpFault::dropAfterCommit() {
    HttpFault fault;
    fault.drop = Drop::AfterHandling;
    return fault;
}

HttpFault HttpFault::dropMidAnswer() {
    HttpFault fault;
    fault.drop = Drop::MidAnswer;
    return fault;
}

// The handler is not called, and the log entry keeps status 0.
HttpFault HttpFault::dropBeforeHandling() {
    HttpFault fault;
    fault.drop = Drop::BeforeHandling;
    return fault;
}

HttpFault HttpFault::rewriting(std::function<void(HttpResponse &)> rewrite) {
    HttpFault fault;
    fault.rewrite = std::move(rewrite);
    return fault;
}

HttpFault HttpFault::rewritingJson(std::function<void(nlohmann::ordered_json &)> rewrite) {
    return rewriting([rewrite = std::move(rewrite)](HttpResponse &response) {
        auto body = nlohmann::ordered_json::parse(response.body.constBegin(),
                                                  response.body.constEnd(), nullptr, false);
        // With exceptions turned off, a parse failure gives a discarded value; such a body is left
        // byte for byte as it was.
        if (body.is_discarded()) {
            return;
        }
        rewrite(body);
        response.body = QByteArray::fromStdString(body.dump());
    });
}

nlohmann::ordered_json LoggedRequest::json() const {
    // An unparsable body gives a null value, the same as a body that is the JSON text null.
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
}

QString HttpDispatcher::normalisedPrefix(const QString &prefix) {
    QString normalised = prefix;
    // Both "/api/" and "/api" become "/api", so either form names the same route. "/" becomes the
    // empty prefix, which matches every path.
    while (normalised.endsWith(u'/')) {
        normalised.chop(1);
    }
    return normalised;
}

void HttpDispatcher::addRoute(const QString &prefix, HttpHandler handler) {
    const QString key = normalisedPrefix(prefix);
    std::lock_guard lock(m_mutex);
    for (Route &route : m_routes) {
        if (route.prefix == key) {
            // Replacing in place keeps prefixes unique. A request already being handled goes on
            // with its own copy of the old handler.
            route.handler = std::move(handler);
            return;
        }
    }
    m_routes.push_back({key, std::move(handler)});
}

void HttpDispatcher::removeRoute(const QString &prefix) {
    const QString key = normalisedPrefix(prefix);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_routes, [&](const Route &route) { return route.prefix == key; });
}

void HttpDispatcher::injectFault(const QString &path, HttpFault fault, int times,
                                 RequestMatch match) {
    // Zero must not be stored: takeFault decrements before it compares with zero, so such an entry
    // would not be used up there.
    if (times == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_faults[path].push_back(
        {std::move(fault), times < 0 ? HttpFault::kAlways : times, std::move(match)});
}

void HttpDispatcher::clearFaults(const QString &path) {
    std::lock_guard lock(m_mutex);
    m_faults.remove(path);
}

void HttpDispatcher::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

QList<LoggedRequest> HttpDispatcher::requestLog() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

QList<LoggedRequest> HttpDispatcher::requestLog(const QString &path) const {
    std::lock_guard lock(m_mutex);
    QList<LoggedRequest> selected;
    for (const LoggedRequest &entry : m_log) {
        if (entry.path == path) {
            selected.append(entry);
        }
    }
    return selected;
}

void HttpDispatcher::clearRequestLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

// The caller must hold m_mutex. Faults are looked up by the exact path, not by prefix, and tried
// in the order they were injected; one whose match refuses the body is passed over and stays for a
// later request.
std::optional<HttpFault> HttpDispatcher::takeFault(const QString &path, const QByteArray &body) {
    auto found = m_faults.find(path);
    if (found == m_faults.end()) {
        return std::nullopt;
    }
    const auto parsedBody =
        nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    const auto entry = std::find_if(found->begin(), found->end(), [&](const PendingFault &pending) {
        return pending.match.matches(parsedBody);
    });
    if (entry == found->end()) {
        return std::nullopt;
    }
    // Copied first, because the erase below destroys the entry.
    HttpFault fault = entry->fault;
    // A fault injected with times 2 goes from 2 to 1 on the first request and is erased on the
    // second. One stored as kAlways is not counted down and stays until cleared.
    if (entry->remaining != HttpFault::kAlways && --entry->remaining == 0) {
        found->erase(entry);
        if (found->empty()) {
            m_faults.erase(found);
        }
    }
    return fault;
}

HttpOutcome HttpDispatcher::dispatch(HttpRequest request) {
    std::optional<HttpFault> fault;
    HttpHandler handler;
    quint64 sequence = 0;
    {
        std::lock_guard lock(m_mutex);
        // Taken before routing, so a fault is used up even when no route matches the path.
        fault = takeFault(request.path, request.body);
        const Route *best = nullptr;
        for (const Route &route : m_routes) {
            // A prefix matches whole path segments only: "/api" takes "/api" and "/api/x" but not
            // "/apix". For "/api/x" the routePath becomes "/x", for "/api" it is empty.
            const bool matches =
                route.prefix.isEmpty() || (request.path.startsWith(route.prefix) &&
                                           (request.path.size() == route.prefix.size() ||
                                            request.path.at(route.prefix.size()) == u'/'));
            // The longest prefix wins, whatever the order in which routes were added.
            if (matches && (!best || route.prefix.size() > best->prefix.size())) {
                best = &route;
            }
        }
        if (best) {
            // Copied because best points into m_routes, which may change once the lock is
            // released.
            handler = best->handler;
            request.routePrefix = best->prefix;
            request.routePath = request.path.mid(best->prefix.size());
        }
        sequence = ++m_sequence;
        // Logged before handling with status 0, so a request still in progress is already visible
        // in the log.
        m_log.append({sequence, request.method, request.path, request.headers, request.body, 0,
                      fault.has_value(), false});
    }

    HttpOutcome outcome;
    if (fault && fault->drop == HttpFault::Drop::BeforeHandling) {
        outcome.drop = true;
        outcome.delay = fault->delay;
    } else {
        if (fault && fault->replacement) {
            // A replacement answer stands in for the handler, which is then not called and changes
            // nothing.
            outcome.response = *fault->replacement;
        } else if (handler) {
            // Called without the lock, so a handler may itself use the dispatcher, for instance to
            // read the log or inject a fault, without deadlock.
            outcome.response = handler(request);
        } else {
            outcome.response = HttpResponse::error(404, "not_found");
        }
        if (fault) {
            // Applies to whichever answer was chosen, the 404 included, and before the status is
            // logged, so the log shows the rewritten status.
            if (fault->rewrite) {
                fault->rewrite(outcome.response);
            }
            outcome.delay = fault->delay;
            outcome.drop = fault->drop == HttpFault::Drop::AfterHandling ||
                           fault->drop == HttpFault::Drop::MidAnswer;
            outcome.truncated = fault->drop == HttpFault::Drop::MidAnswer;
        }
    }

    const bool handled = !(fault && fault->drop == HttpFault::Drop::BeforeHandling);
    std::lock_guard lock(m_mutex);
    // The log may have been cleared meanwhile; then there is nothing to complete.
    for (qsizetype i = m_log.size() - 1; i >= 0; --i) {
        // Found by sequence number, not position, since other requests may have been logged
        // meanwhile. Numbers go on rising after the log is cleared, so an old request cannot match
        // a newer entry.
        if (m_log[i].sequence == sequence) {
            m_log[i].status = handled ? outcome.response.status : 0;
            m_log[i].dropped = outcome.drop;
            break;
        }
    }
    return outcome;
}

} // namespace trelvane::testing
