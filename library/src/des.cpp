// The DES block cipher on one 8-byte block. Nothing is kept between calls:
// the key schedule is rebuilt on the stack every time.
#include "des_core.h"
#include "internal.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Blocks and keys are big-endian: DES bit 1 is the top bit of the first byte.
std::uint64_t load_be(const void *p) noexcept
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

void store_be(void *p, std::uint64_t v) noexcept
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

} // namespace

extern "C" TW_API int TW_CALL x_StrDes(const void *in, void *out, const void *key, int encrypt)
{
    using namespace tw::des;
    // Block and key are read in full before out (which may alias either) is written.
    const Schedule schedule = key_schedule(load_be(key), encrypt != 0 ? Order::encrypt : Order::decrypt);
    Halves h = initial_permutation(load_be(in));
    sixteen_rounds(h, schedule, kSP);
    store_be(out, final_permutation(h.right, h.left));
    return 64;
}
