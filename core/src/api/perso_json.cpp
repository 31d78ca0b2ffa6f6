#include "api/perso_json.h"

namespace trelvane {

Json decodeJson(const QString &text) {
    Json value = Json::parse(text.toStdString(), nullptr, false);
    if (value.is_discarded()) {
        throw FormatError("the text is not valid JSON");
    }
    return value;
}

Json decodeJsonObject(const QString &text) {
    Json value = decodeJson(text);
    json::requireObject(value);
    return value;
}

} // namespace trelvane
