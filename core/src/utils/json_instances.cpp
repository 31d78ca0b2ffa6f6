/*
 * Provides the one definition behind each extern template declaration.
 */
#include "utils/json_instances.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::basic_json<>;
