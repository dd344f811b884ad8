// Small helpers for calling the exports from tests.
#pragma once

#include "mrencrypt.h"

#include <memory>
#include <string>

namespace codectest {

// Fills the 513-byte buffer the program uses with a marker, so untouched buffers can be seen.
struct ResultBuffer {
    char data[4096];
    ResultBuffer() { std::fill(std::begin(data), std::end(data), '\x7f'); }
    bool untouched() const { return data[0] == '\x7f'; }
    std::string text() const { return data; }
};

inline std::string bufferResult(void (*fn)(char*)) {
    ResultBuffer b;
    fn(b.data);
    return b.text();
}

// Takes ownership of an allocated result; nullptr stays null.
struct Released {
    void operator()(char* p) const { ReleaseStringBuffer(p); }
};
using Allocated = std::unique_ptr<char, Released>;

inline std::string encodeContent(const std::string& data, const char* password, bool encrypt, bool compress) {
    Allocated block(EncodeRecordContent(data.c_str(), password, encrypt, compress));
    return block ? std::string(block.get()) : std::string();
}

inline std::string titleCodec(const std::string& data, const char* password, bool encrypt) {
    std::string out(2 * data.size() + 513, '\x7f');
    EncodeRecordTitle(data.c_str(), password, encrypt, out.data());
    return out.c_str();
}

} // namespace codectest
