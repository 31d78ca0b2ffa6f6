#pragma once
// Writing a professional content back: the freshly written JSON is merged into the JSON the
// content was read from, so that members written by other versions, which this one does not
// know, survive every write in their places.

#include "utils/strict_json.h"

#include <memory>
#include <span>
#include <string_view>

namespace trelvane {

// The members of `stored` in stored order, each taking fresh's value when fresh has that name,
// then the members only `fresh` has, in fresh's order. Both must be JSON objects.
[[nodiscard]] Json rawRedEvoraContentMergeMaps(const Json &stored, Json fresh);

// What a content read from `object` keeps to merge its writes into: the object with the members
// in `written` (which always take the fresh value) reduced to null placeholders, so that a
// content does not hold its lists twice while every member keeps its place.
[[nodiscard]] std::shared_ptr<const Json> sourceMapOf(Json object,
                                                      std::span<const std::string_view> written);

} // namespace trelvane
