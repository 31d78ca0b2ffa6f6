/*
 * Serves a sync server model over HTTP for tests and builds faults that alter its JSON answers.
 * Construction seeds the model and registers its routes before start() begins listening. A POST
 * passes from the dispatcher through a route closure to the model, whose status and body go back
 * unchanged. The fault builders edit the answer's JSON, not the model, and leave a body without
 * the targeted member as it was.
 */
#include "testing/personal_sync/personal_sync_stand_in.h"

namespace trelvane::testing {

PersonalSyncStandIn::PersonalSyncStandIn(quint64 seed) : m_model(seed) {
    mount(m_server.dispatcher(), m_model);
}

bool PersonalSyncStandIn::start() {
    return m_server.listen();
}

QUrl PersonalSyncStandIn::url(const QString &path) const {
    QUrl address = baseUrl();
    address.setPath(path);
    return address;
}

void PersonalSyncStandIn::mount(HttpDispatcher &dispatcher, SyncServerModel &model,
                                const QString &prefix) {
    // The closures keep a reference to the model, so it must outlive the routes in the dispatcher.
    const auto route = [&model](SyncServerModel::Generation generation) {
        return [&model, generation](const HttpRequest &request) {
            if (request.method != "POST" || !request.routePath.startsWith(u'/')) {
                return HttpResponse::error(404, "not_found");
            }
            // mid(1) drops the slash checked above: "/abc" reaches the model as "abc".
            const SyncServerModel::Answer answer =
                model.handle(generation, request.routePath.mid(1), request.body);
            HttpResponse response;
            response.status = answer.status;
            response.body = answer.body;
            return response;
        };
    };
    dispatcher.addRoute(prefix + "/api", route(SyncServerModel::Generation::V1));
    dispatcher.addRoute(prefix + "/api2", route(SyncServerModel::Generation::V2));
}

HttpFault PersonalSyncStandIn::insertedMapMissingLastEntry() {
    return HttpFault::rewritingJson([](nlohmann::ordered_json &body) {
        auto map = body.find("insertedEventIdsMap");
        // ordered_json keeps insertion order, so the entry dropped is the last one written, not
        // necessarily the highest key. std::prev needs a non-empty map.
        if (map != body.end() && map->is_object() && !map->empty()) {
            map->erase(std::prev(map->end()).key());
        }
    });
}

HttpFault PersonalSyncStandIn::insertedMapWithWrongKey() {
    return HttpFault::rewritingJson([](nlohmann::ordered_json &body) {
        auto map = body.find("insertedEventIdsMap");
        if (map == body.end() || !map->is_object() || map->empty()) {
            return;
        }
        const std::string key = std::prev(map->end()).key();
        // Copied before the erase destroys the original. The value returns under a shifted key:
        // "7" becomes "1007". std::stoll throws if the key doesn't start with a number.
        const auto value = (*map)[key];
        map->erase(key);
        (*map)[std::to_string(std::stoll(key) + 1000)] = value;
    });
}

HttpFault PersonalSyncStandIn::eventDataReplaced(qint64 eventIndex, const QString &encryptedData) {
    return HttpFault::rewritingJson(
        [eventIndex, data = encryptedData.toStdString()](nlohmann::ordered_json &body) {
            for (const char *member : {"events", "allEvents"}) {
                auto events = body.find(member);
                if (events == body.end() || !events->is_array()) {
                    continue;
                }
                for (auto &event : *events) {
                    // An event without an index counts as -1, so it matches no index from zero up.
                    if (event.is_object() && event.value("eventIndex", qint64{-1}) == eventIndex) {
                        event["encryptedData"] = data;
                    }
                }
            }
        });
}

} // namespace trelvane::testing
