#include "features/suggestion_uri_list/website_config.h"

#include "utils/strict_json.h"

namespace trelvane {

WebsiteConfig WebsiteConfig::fromJson(const nlohmann::ordered_json &json) {
    json::requireObject(json, "WebsiteConfig");
    return WebsiteConfig(json::requireText(json, "name"), json::requireText(json, "url"));
}

nlohmann::ordered_json WebsiteConfig::toJson() const {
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
