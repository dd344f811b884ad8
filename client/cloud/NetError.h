// The error that ends a cloud operation: a refused service address, a transport failure or time-out, an
// answer with a status of 500 or above, or an answer that does not hold what the operation reads. Its text
// is the one the user sees (built with userText, so the window can translate it), so it never quotes the
// request or the answer it came from. detail holds what only the log gets: the transport's own description.
#pragma once

#include <stdexcept>
#include <string>

namespace mirrel {

class NetError : public std::runtime_error {
  public:
    explicit NetError(const std::string& text, std::string detail = {})
        : std::runtime_error(text), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

} // namespace mirrel
