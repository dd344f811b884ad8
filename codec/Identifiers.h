// 22-character identifiers: base64url of an MD5 digest of a text, of a fresh GUID, of a record's fields, or
// of a seed made from this machine's name, processor and root volume.
#pragma once

#include <cstdint>
#include <string>

namespace mrencrypt {

std::string Md5Base64Url(const std::string& text);
std::string NewUuidBase64();
std::string RecordFingerprint(const char* doc, const char* urlAccount, const char* urlPassword);
// The 64-byte seed: name, processor hash and volume hash in decimal, doubled until long enough, then cut.
std::string BuildMachineSeed(const std::string& computerName, uint16_t cpu, uint16_t volume);
std::string MixMachineSeed(const std::string& seed);
std::string MachineSeed();
std::string MachineId();

} // namespace mrencrypt
