// The error that ends a cloud operation: a refused service address, a transport failure or time-out, an
// answer with a status of 500 or above, or an answer that does not hold what the operation reads. Its text
// is the one the user sees, so it never quotes the request or the answer it came from.
#pragma once

#include <stdexcept>
#include <string>

namespace mirrel {

class NetError : public std::runtime_error {
  public:
    explicit NetError(const std::string& text) : std::runtime_error(text) {}
};

} // namespace mirrel
