#pragma once
// A suggested web site: a display name and the address of the site's login page.

#include <QString>

#include <nlohmann/json.hpp>

namespace trelvane {

class WebsiteConfig {
  public:
    WebsiteConfig(QString name, QString url) : m_name(std::move(name)), m_url(std::move(url)) {}

    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }

    // Reads {"name": text, "url": text}; a missing or non-text member raises
    // nlohmann::ordered_json::type_error.
    [[nodiscard]] static WebsiteConfig fromJson(const nlohmann::ordered_json &json);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const WebsiteConfig &) const = default;

  private:
    QString m_name;
    QString m_url;
};

} // namespace trelvane
