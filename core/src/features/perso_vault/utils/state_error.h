#pragma once
// A value that is not in the state an operation requires (a vault file that is not two lines, a
// list without the element looked for). Not a core exception: it reaches the caller unchanged.

#include <stdexcept>

namespace trelvane {

class StateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

} // namespace trelvane
