/*
 * Converts a pair of Base64 texts to and from a JSON object. Reading checks that the value is an
 * object before one helper fetches each member, so an error names the member at fault and the type
 * found there, never its value. The texts are carried as they are; nothing here decodes them.
 */
#include "cryptography/base64_key_pair.h"

#include <string>

namespace trelvane {

namespace {
QString requireText(const nlohmann::ordered_json &json, const char *member) {
    auto it = json.find(member);
    if (it == json.end() || !it->is_string()) {
        // The iterator may be read only when the member exists, so a missing one is reported as
        // "absent" and a null one as "null".
        const char *found = it == json.end() ? "absent" : it->type_name();
        throw nlohmann::ordered_json::type_error::create(
            302,
            std::string("Base64KeyPair member \"") + member + "\" must be a string, was " + found,
            &json);
    }
    return QString::fromStdString(it->get_ref<const std::string &>());
}
} // namespace

nlohmann::ordered_json Base64KeyPair::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["public"] = m_publicKey.toStdString();
    json["private"] = m_privateKey.toStdString();
    return json;
}

Base64KeyPair Base64KeyPair::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) {
        throw nlohmann::ordered_json::type_error::create(
            302, std::string("Base64KeyPair must be an object, was ") + json.type_name(), &json);
    }
    return Base64KeyPair(requireText(json, "public"), requireText(json, "private"));
}

} // namespace trelvane
