// Encoded titles (each byte XORed with one key byte, written as uppercase hexadecimal) and the search keys
// built from them.
#pragma once

#include <cstdint>
#include <string>

namespace mrencrypt {

uint8_t TitleKeyByte(const char* password);
std::string TitleCodec(const char* data, const char* password, bool encrypted);
void CutAtSlash(std::string& text, size_t limit);
std::string TitleSearchKey(const char* text, const char* password);
std::string UrlHostPart(const char* url);

} // namespace mrencrypt
