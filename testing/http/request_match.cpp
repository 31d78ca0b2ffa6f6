/*
 * Builds conditions on a JSON request body and tests bodies against them. The builders go through
 * with(), which extends a copy, so calls chain and a shared base match stays unchanged. All
 * conditions must hold, while within one condition any of its names suffices.
 */
#include "testing/http/request_match.h"

#include <algorithm>

namespace trelvane::testing {

RequestMatch RequestMatch::with(std::vector<std::string> names,
                                nlohmann::ordered_json value) const {
    RequestMatch narrowed = *this;
    narrowed.m_conditions.push_back({std::move(names), std::move(value)});
    return narrowed;
}

RequestMatch RequestMatch::member(const std::string &name, nlohmann::ordered_json value) const {
    return with({name}, std::move(value));
}

RequestMatch RequestMatch::vault(const QString &syncId) const {
    return with({"vaultSyncId", "vaultId"}, syncId.toStdString());
}

// Compares with a JSON number: device(2) takes {"deviceIndex":2} but not {"deviceIndex":"2"}.
RequestMatch RequestMatch::device(qint64 deviceIndex) const {
    return with({"deviceIndex"}, deviceIndex);
}

RequestMatch RequestMatch::device(const QString &deviceId) const {
    return with({"deviceId"}, deviceId.toStdString());
}

RequestMatch RequestMatch::sharedVault(const QString &id) const {
    return with({"sharedVaultId"}, id.toStdString());
}

RequestMatch RequestMatch::sharedVault(qint64 id) const {
    return with({"sharedVaultId"}, id);
}

RequestMatch RequestMatch::user(const QString &email) const {
    return with({"userEmail"}, email.toStdString());
}

bool RequestMatch::matches(const nlohmann::ordered_json &body) const {
    // Tested before the body's type, so an empty match also takes bodies that are not objects.
    if (m_conditions.empty()) {
        return true;
    }
    if (!body.is_object()) {
        return false;
    }
    return std::all_of(m_conditions.begin(), m_conditions.end(), [&](const Condition &condition) {
        return std::any_of(condition.names.begin(), condition.names.end(),
                           [&](const std::string &name) {
                               const auto found = body.find(name);
                               return found != body.end() && *found == condition.value;
                           });
    });
}

bool RequestMatch::matches(const QByteArray &body) const {
    if (m_conditions.empty()) {
        return true;
    }
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object
    // and so fails the match instead of throwing.
    return matches(
        nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false));
}

} // namespace trelvane::testing
