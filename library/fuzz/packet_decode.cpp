// SPDX-License-Identifier: MIT
// x_NetToPacket on arbitrary wire forms with varying capacities and keys: it
// stays inside the exact buffers it is given (heap blocks of exactly that
// size) and always leaves the wire buffer as it was.
#include "toolwell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: destination capacity (scaled), byte 1: key length, then the key,
    // then the wire form.
    const int cap = data[0] * 3 - 8;
    const std::size_t key_len = data[1] % 80;
    if (size < 2 + key_len)
        return 0;
    const auto key = std::make_unique<char[]>(key_len + 1);
    std::memcpy(key.get(), data + 2, key_len);
    key[key_len] = '\0';

    const std::size_t wire_len = size - 2 - key_len;
    const auto wire = std::make_unique<std::uint8_t[]>(wire_len);
    std::memcpy(wire.get(), data + 2 + key_len, wire_len);
    const std::size_t room = cap > 0 ? static_cast<std::size_t>(cap) : 0;
    const auto out = std::make_unique<std::uint8_t[]>(room);

    const int result = x_NetToPacket(wire.get(), static_cast<int>(wire_len), out.get(), cap, key.get());
    if (std::memcmp(wire.get(), data + 2 + key_len, wire_len) != 0)
        std::abort();
    if (result < -2 || result > (cap > 0 ? cap : 0) || (wire_len <= 4 && result != -1))
        std::abort();

    // A payload that decoded encodes again and decodes to itself.
    if (result > 0) {
        const auto back = std::make_unique<std::uint8_t[]>(4 + result + (result + 7) / 8);
        const int len = x_PacketToNet(out.get(), result, back.get(), 4 + result + (result + 7) / 8, key.get());
        const auto again = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(result));
        if (len < 5 || x_NetToPacket(back.get(), len, again.get(), result, key.get()) != result ||
            std::memcmp(again.get(), out.get(), static_cast<std::size_t>(result)) != 0)
            std::abort();
    }
    return 0;
}
