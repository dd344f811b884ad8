// Password masks, which prove a record password without storing it, and the client record key, which a
// database keeps wrapped under the built-in client passphrase.
#pragma once

#include <cstdint>
#include <string>

namespace mrencrypt {

std::string MakePasswordMask(const char* password);
int32_t CheckPasswordWithMaskCore(const char* password, const char* mask);
std::string ClientPassphrase(const char* body);
std::string MakeClientRecordKeyMask(const char* body);
std::string ClientRecordKeyFromMask(const char* mask);

// The 28-character body of the client passphrase, joined on the caller's stack.
struct PassphraseBody {
    char text[29];
    PassphraseBody();
    ~PassphraseBody();
};

} // namespace mrencrypt
