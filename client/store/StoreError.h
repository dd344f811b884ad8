// An error of the store's own, beside the SQL layer's SqlError: a record value that the codec library
// could not encode or decode. Like SqlError it passes to the caller of the operation that met it.
#pragma once

#include <stdexcept>
#include <string>

namespace mirrel {

class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace mirrel
