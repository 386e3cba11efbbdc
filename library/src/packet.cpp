// SPDX-License-Identifier: MIT
// The packet wire form: a 4-byte header (mask byte and the top 24 bits of the
// payload's CRC-32), then the payload's LZSS stream; every byte after the
// first is XORed with the mask byte and the whole is scrambled under the
// caller's key.
//
// The coder is driven through memory here rather than through per-byte
// callbacks; its bytes are the same. Decoding works on a private copy of the
// wire form, so the caller's buffer is never changed, not even for a moment.
#include "internal.h"
#include "lzss_internal.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kHeader = 4;

// The mask byte needs no quality beyond varying from packet to packet; a
// private generator leaves the caller's rand() sequence alone and is safe to
// share between threads.
unsigned char next_mask() noexcept
{
    static std::atomic<std::uint64_t> state{0x853C49E6748FEA9Bull};
    std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<unsigned char>(z ^ (z >> 31));
}

// XORs bytes 1 .. len - 1 with byte 0; applying it twice restores them.
void apply_mask(unsigned char *frame, int len) noexcept
{
    const unsigned char mask = frame[0];
    for (int i = 1; i < len; ++i)
        frame[i] ^= mask;
}

struct FreeWorkArea {
    void operator()(tw::lzss::WorkArea *a) const noexcept { tw::lzss::free_work_area(a); }
};

} // namespace

extern "C" TW_API int TW_CALL x_PacketToNet(const void *payload, int n, void *dst, int cap, const char *key)
{
    if (cap < kHeader)
        return -1;
    const std::unique_ptr<tw::lzss::WorkArea, FreeWorkArea> area(
        tw::lzss::new_work_area(nullptr, nullptr, nullptr, nullptr));
    if (!area)
        return -2;

    auto *frame = static_cast<unsigned char *>(dst);
    const auto *data = static_cast<const unsigned char *>(payload);
    const unsigned crc = x_StrCrc32(data, n, 0);
    frame[0] = next_mask();
    frame[1] = static_cast<unsigned char>(crc >> 8);
    frame[2] = static_cast<unsigned char>(crc >> 16);
    frame[3] = static_cast<unsigned char>(crc >> 24);

    const int stream = tw::lzss::pack_to_memory(*area, data, n, frame + kHeader, cap - kHeader);
    if (stream < 0)
        return -1;
    const int len = kHeader + stream;
    apply_mask(frame, len);
    x_StrCryptUN(frame, len, key);
    return len;
}

extern "C" TW_API int TW_CALL x_NetToPacket(void *wire, int len, void *dst, int cap, const char *key)
{
    if (len <= kHeader)
        return -1;
    const std::unique_ptr<unsigned char[]> frame(new (std::nothrow) unsigned char[static_cast<std::size_t>(len)]);
    if (!frame)
        return -2;
    std::memcpy(frame.get(), wire, static_cast<std::size_t>(len));
    x_StrCryptUN(frame.get(), len, key);
    apply_mask(frame.get(), len);

    // A payload cut short to fit the destination is refused outright: the
    // check alone would pass some cut payloads, such as a run of zero bytes,
    // which leaves the CRC register at 0 however long it is.
    auto *out = static_cast<unsigned char *>(dst);
    const int got = tw::lzss::unpack_to_memory(frame.get() + kHeader, len - kHeader, out, cap);
    if (got < 0)
        return -1;
    const unsigned crc = x_StrCrc32(out, got, 0);
    const unsigned carried = (static_cast<unsigned>(frame[1]) << 8) | (static_cast<unsigned>(frame[2]) << 16) |
                             (static_cast<unsigned>(frame[3]) << 24);
    if ((crc & 0xFFFFFF00u) != carried)
        return -1;
    if (got < cap)
        out[got] = 0;
    return got;
}
