#pragma once
// Writing a professional content back: the freshly written JSON is merged into the JSON the
// content was read from, so that members written by other versions, which this one does not
// know, survive every write in their places.

#include "utils/strict_json.h"

namespace trelvane {

// The members of `stored` in stored order, each taking fresh's value when fresh has that name,
// then the members only `fresh` has, in fresh's order. Both must be JSON objects.
[[nodiscard]] Json rawRedEvoraContentMergeMaps(const Json &stored, Json fresh);

} // namespace trelvane
