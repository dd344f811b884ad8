// A record's title, taken from the start of its Markdown text.
#pragma once

#include <string>

namespace mrencrypt {

// Removes blanks (0x20 only) at both ends, in place.
void TrimSpaces(std::string& text);

std::string ExtractTitle(const char* text);

} // namespace mrencrypt
