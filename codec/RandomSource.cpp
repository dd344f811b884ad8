// The random source of masks and keys: a CTR_DRBG (AES-256) seeded afresh on every call from the system's
// random source (strong) and a monotonic clock (weak), then discarded.
#include "RecordCipher.h"

#include "BuiltinConstants.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/platform_util.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace mrencrypt {
namespace {

std::atomic<bool> g_failForTesting{false};

// Low bytes of a fine clock: a weak source that only stirs the pool.
int clockSource(void*, unsigned char* output, size_t len, size_t* olen) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint32_t v = uint32_t(ts.tv_nsec) ^ uint32_t(ts.tv_sec);
    const size_t n = len < sizeof v ? len : sizeof v;
    std::memcpy(output, &v, n);
    *olen = n;
    return 0;
}

} // namespace

void SetRandomFailureForTesting(bool fail) {
    g_failForTesting = fail;
}

bool RandomBytes(void* buffer, size_t n) {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);

    bool ok = !g_failForTesting &&
              mbedtls_entropy_add_source(&entropy, clockSource, nullptr, 4, MBEDTLS_ENTROPY_SOURCE_WEAK) == 0;
    if (ok) {
        mbedtls_ctr_drbg_set_entropy_len(&drbg, 48);
        mbedtls_ctr_drbg_set_reseed_interval(&drbg, 10000);
        ok = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                   reinterpret_cast<const unsigned char*>(builtin::kDrbgPersonalization),
                                   sizeof builtin::kDrbgPersonalization - 1) == 0;
    }
    // Draw into scratch first so a failed draw never leaves a half-written (or zero) key behind.
    if (ok) {
        std::string scratch(n, '\0');
        ok = mbedtls_ctr_drbg_random(&drbg, reinterpret_cast<unsigned char*>(scratch.data()), n) == 0;
        if (ok)
            std::memcpy(buffer, scratch.data(), n);
        mbedtls_platform_zeroize(scratch.data(), scratch.size());
    }
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
    return ok;
}

} // namespace mrencrypt
