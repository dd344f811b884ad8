// Errors of the store's own, beside the SQL layer's SqlError: a record value that the codec library could not
// encode or decode, and a save refused because the open file is no longer at its path. Like SqlError they pass
// to the caller of the operation that met them.
#pragma once

#include <stdexcept>
#include <string>

namespace mirrel {

class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const std::string& message) : std::runtime_error(message) {}
};

// The open database's file was deleted or replaced: a save would write into a file that no path names, so
// nothing was written.
class FileGone : public StoreError {
  public:
    using StoreError::StoreError;
};

} // namespace mirrel
