// Filling in the keys of user texts.
#include "text/UserText.h"

#include <cstring>
#include <vector>

namespace mirrel {

// Builds a user text by copying key and replacing each "%1" to "%9" with the argument of that
// number; a marker with no such argument stays as written.
std::string userText(const char* key, std::initializer_list<std::string> args) {
    const std::vector<std::string> parts(args);
    std::string text;
    const std::size_t length = std::strlen(key);
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (key[i] == '%' && i + 1 < length && key[i + 1] >= '1' && key[i + 1] <= '9') {
            // "%3" gives index 2, the third argument.
            const std::size_t n = std::size_t(key[i + 1] - '1');
            if (n < parts.size()) {
                text += parts[n];
                ++i;
                continue;
            }
        }
        text += key[i];
    }
    return text;
}

} // namespace mirrel
