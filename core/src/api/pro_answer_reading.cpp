#include "api/pro_answer_reading.h"

namespace trelvane::pro {

Json decodeObject(const TrelvaneApiResponse &response) {
    const QByteArray utf8 = response.body.toUtf8();
    Json decoded = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (decoded.is_discarded()) {
        throw FormatError("the server's answer is not JSON");
    }
    json::requireObject(decoded, "answer");
    return decoded;
}

bool has(const Json &object, std::string_view name) {
    const Json *value = json::find(object, name);
    return value != nullptr && !value->is_null();
}

std::optional<QString> errorCode(const Json &object) {
    return json::optionalText(object, "error");
}

std::optional<QString> textIfText(const Json &object, std::string_view name) {
    const Json *value = json::find(object, name);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return json::toQString(value->get_ref<const std::string &>());
}

} // namespace trelvane::pro
