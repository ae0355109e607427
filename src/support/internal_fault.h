// InternalFault: a broken invariant inside the module (never bad input). It is thrown as a C++
// exception and caught at the binding boundary, which raises it as the module's panic exception
// with the fault's text; it never reaches the interpreter as a crash.
#pragma once

#include <stdexcept>
#include <string>

namespace yelmo::support {

class InternalFault : public std::runtime_error {
 public:
  explicit InternalFault(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace yelmo::support
