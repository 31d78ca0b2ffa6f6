#include "api/perso_json.h"

namespace trelvane {

Json decodeJson(const QString &text) {
    try {
        return json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &) {
        // Not JSON, or a number out of range: the library's text quotes part of the input.
        throw FormatError("the text is not valid JSON");
    }
}

Json decodeJsonObject(const QString &text) {
    Json value = decodeJson(text);
    json::requireObject(value);
    return value;
}

} // namespace trelvane
