/*
 * Converts a site record to JSON, back again, and to a readable text. Reading passes both members
 * through one helper that checks types before taking a value, so a bad record fails with an error
 * naming the member.
 */
#include "features/suggestion_uri_list/website_config.h"

namespace trelvane {

namespace {

QString textMember(const nlohmann::ordered_json &json, const char *member) {
    if (!json.is_object()) {
        throw nlohmann::ordered_json::type_error::create(
            302, std::string("WebsiteConfig must be an object, not ") + json.type_name(), &json);
    }
    // Uses find because operator[] on a const JSON value must not be given a missing key; end()
    // then lets the message say "missing" instead of a type name.
    const auto it = json.find(member);
    if (it == json.end() || !it->is_string()) {
        const char *found = it == json.end() ? "missing" : it->type_name();
        throw nlohmann::ordered_json::type_error::create(
            302,
            std::string("WebsiteConfig member \"") + member + "\" must be a string, not " + found,
            &json);
    }
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

WebsiteConfig WebsiteConfig::fromJson(const nlohmann::ordered_json &json) {
    return WebsiteConfig(textMember(json, "name"), textMember(json, "url"));
}

nlohmann::ordered_json WebsiteConfig::toJson() const {
    // An ordered object keeps insertion order, so "name" is written before "url".
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = m_name.toStdString();
    json["url"] = m_url.toStdString();
    return json;
}

QString WebsiteConfig::toString() const {
    return QStringLiteral("WebsiteConfig(name: ") + m_name + QStringLiteral(", url: ") + m_url +
           QLatin1Char(')');
}

} // namespace trelvane
