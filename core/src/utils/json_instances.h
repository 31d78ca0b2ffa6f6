#pragma once
// The two JSON types used all over the program are instantiated once, in the engine
// (json_instances.cpp), rather than again in every file that uses them: their member functions
// were a good part of what each file cost to compile. Every file of the project sees this through
// its precompiled header; a file that includes nlohmann/json.hpp without it still builds, making
// its own copies as before.

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::basic_json<>;
