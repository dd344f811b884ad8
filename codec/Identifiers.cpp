// Identifiers, record fingerprints and the machine identifier.
#include "Identifiers.h"

#include "Base64Url.h"
#include "RecordCipher.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace mrencrypt {
namespace {

// The computer name is read into one buffer for the whole process, so machine-identifier calls take turns.
char g_computerName[1024];
// Held only while gethostname fills g_computerName and the name is copied out.
std::mutex g_computerNameMutex;

// On x86 this reads CPUID leaf 0; elsewhere the registers stay zero and the hash is 0. The 16-bit
// halves of the four registers are summed and truncated to 16 bits.
uint16_t cpuHash() {
    uint32_t regs[4] = {0, 0, 0, 0};
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(0, 0, regs[0], regs[1], regs[2], regs[3]);
#endif
    uint32_t sum = 0;
    for (const uint32_t r : regs)
        sum += (r & 0xFFFF) + (r >> 16);
    return uint16_t(sum);
}

// Folds the root file system's 64-bit id to 32 bits by XOR, then adds its two halves. Returns 0
// when statvfs fails.
uint16_t volumeHash() {
    struct statvfs vfs{};
    if (statvfs("/", &vfs) != 0)
        return 0;
    const auto fsid = static_cast<uint64_t>(vfs.f_fsid);
    const auto serial = uint32_t(fsid) ^ uint32_t(fsid >> 32);
    return uint16_t((serial >> 16) + (serial & 0xFFFF));
}

void fillRandom(uint8_t* out, size_t n) {
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so it is called until n bytes arrive. An
    // interrupted call is retried, and any other error throws.
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::system_category(), "CoCreateGuid failed");
        }
        got += size_t(r);
    }
}

} // namespace

std::string Md5Base64Url(const std::string& text) {
    if (text.empty())
        return {};
    uint8_t digest[16];
    Md5(text.data(), text.size(), digest);
    return Base64UrlEncode(digest, 16);
}

std::string NewUuidBase64() {
    uint8_t g[16];
    fillRandom(g, sizeof g);
    g[6] = uint8_t((g[6] & 0x0F) | 0x40); // version 4
    g[8] = uint8_t((g[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[g[i] >> 4];
        text += kDigits[g[i] & 15];
    }
    // The result is the 22-character MD5 of the 36-character lowercase UUID text, not the UUID
    // bytes.
    return Md5Base64Url(text);
}

std::string RecordFingerprint(const char* doc, const char* urlAccount, const char* urlPassword) {
    // Each field gets its own suffix, so the same string hashes differently as doc and as account.
    // The three 22-character hashes are then hashed together.
    const std::string a = Md5Base64Url(std::string(doc ? doc : "") + "0");
    const std::string b = Md5Base64Url(std::string(urlAccount ? urlAccount : "") + "2");
    const std::string c = Md5Base64Url(std::string(urlPassword ? urlPassword : "") + "3");
    return Md5Base64Url(a + b + c);
}

std::string MixMachineSeed(const std::string& s) {
    std::string mixed;
    mixed.reserve(128);
    // s needs at least 64 bytes. t is the sum, mod 256, of four cyclically consecutive bytes, and
    // the output byte is (i + 1) * (255 - t) mod 256. For example, t = 10 at i = 0 gives 245,
    // "F5". The 64 bytes make 128 digits.
    for (int i = 0; i < 64; ++i) {
        const unsigned t = (uint8_t(s[i]) + uint8_t(s[(i + 1) % 64]) + uint8_t(s[(i + 2) % 64]) +
                            uint8_t(s[(i + 3) % 64])) & 0xFF;
        AppendHexUpper(mixed, uint8_t(((i + 1) * (255 - t)) & 0xFF));
    }
    return mixed;
}

std::string BuildMachineSeed(const std::string& computerName, uint16_t cpu, uint16_t volume) {
    std::string s = computerName + std::to_string(cpu) + std::to_string(volume);
    // The two numbers always add at least two digits, so the doubling ends. A 9-character start
    // grows to 18, 36 and 72, then is cut to 64.
    while (s.size() < 64)
        s += s;
    s.resize(64);
    return s;
}

std::string MachineSeed() {
    std::string name;
    {
        std::lock_guard lock(g_computerNameMutex);
        if (gethostname(g_computerName, sizeof g_computerName) == 0) {
            // A truncated name may lack its NUL, so the last byte is forced to zero. If
            // gethostname fails, the name stays empty.
            g_computerName[sizeof g_computerName - 1] = 0;
            name = g_computerName;
        }
    }
    return MixMachineSeed(BuildMachineSeed(name, cpuHash(), volumeHash()));
}

std::string MachineId() {
    return Md5Base64Url(MachineSeed());
}

} // namespace mrencrypt
