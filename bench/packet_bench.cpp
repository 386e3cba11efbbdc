// SPDX-License-Identifier: MIT
// A packet round trip (x_PacketToNet, then x_NetToPacket) of 4 KiB payloads
// against zlib compress2 at level 1, uncompress and crc32 on the same payloads,
// and against the classic LZSS coder behind the same framing.
#include "../library/tests/lzss_reference.h"
#include "../library/tests/test_data.h"
#include "toolwell.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

// Payloads of 4096 bytes each. 64 of them are cut from one text of 64 × 4096 = 262144 bytes.
constexpr int kPayload = 4096;
constexpr int kPayloads = 64;

using Bytes = std::vector<unsigned char>;

const Bytes &text()
{
    // Built once, with seed 7, and shared by all three round trips.
    static const Bytes data = test_data::mixed_text(kPayload * kPayloads, 7);
    return data;
}

void BM_PacketRoundTrip(benchmark::State &state)
{
    // Room of 4 + 4096 + 512 + 1 = 4613 bytes: four bytes ahead of the payload, plus the payload,
    // an eighth of it, and one more byte.
    Bytes wire(4 + kPayload + kPayload / 8 + 1);
    Bytes back(kPayload + 1);
    int i = 0;
    for (auto _ : state) {
        // i++ % 64 walks the payloads in turn. For example, i = 65 starts 4096 bytes into the
        // text.
        const unsigned char *payload = text().data() + (i++ % kPayloads) * kPayload;
        const int len = x_PacketToNet(payload, kPayload, wire.data(), static_cast<int>(wire.size()), "secret");
        const int got = x_NetToPacket(wire.data(), len, back.data(), static_cast<int>(back.size()), "secret");
        // The round trip counts as good only when exactly the 4096 payload bytes come back.
        if (got != kPayload)
            state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_PacketRoundTrip);

// The wire form with the classic coder's stream, and back: the same header,
// mask and scrambling around the stream.
void BM_ClassicPacketRoundTrip(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const unsigned char *payload = text().data() + (i++ % kPayloads) * kPayload;
        // Seed 0 here, the same seed the check at the end uses, so the two values are comparable.
        const unsigned crc = x_StrCrc32(payload, kPayload, 0);
        // The header is the byte 0x5A, then bits 8 to 31 of the CRC. The CRC's low byte is not
        // kept.
        Bytes wire = {0x5A, static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc >> 16),
                      static_cast<unsigned char>(crc >> 24)};
        const Bytes stream = lzss_reference::pack(Bytes(payload, payload + kPayload));
        wire.insert(wire.end(), stream.begin(), stream.end());
        // Every byte after the first is XORed with the first, 0x5A; the first byte stays as it is.
        for (std::size_t k = 1; k < wire.size(); ++k)
            wire[k] ^= wire[0];
        x_StrCryptUN(wire.data(), static_cast<int>(wire.size()), "secret");

        // The decode half undoes the steps in reverse order: the same x_StrCryptUN call with the
        // same key, then the same XOR.
        x_StrCryptUN(wire.data(), static_cast<int>(wire.size()), "secret");
        for (std::size_t k = 1; k < wire.size(); ++k)
            wire[k] ^= wire[0];
        // The classic stream starts after the 4-byte header.
        const Bytes back = lzss_reference::unpack(Bytes(wire.begin() + 4, wire.end()));
        // Only the upper 24 bits are compared, since those are all the header carries.
        if ((x_StrCrc32(back.data(), static_cast<int>(back.size()), 0) >> 8) != (crc >> 8))
            state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_ClassicPacketRoundTrip);

void BM_ZlibRoundTrip(benchmark::State &state)
{
    // compressBound gives zlib's worst-case packed size for one payload.
    Bytes packed(compressBound(kPayload));
    Bytes back(kPayload);
    int i = 0;
    for (auto _ : state) {
        const unsigned char *payload = text().data() + (i++ % kPayloads) * kPayload;
        uLongf len = packed.size();
        compress2(packed.data(), &len, payload, kPayload, 1);
        uLongf got = back.size();
        uncompress(back.data(), &got, packed.data(), len);
        // The zlib side takes a crc32 of what it restored, matching the CRC work the packet round
        // trip does.
        benchmark::DoNotOptimize(crc32(0, back.data(), static_cast<uInt>(got)));
    }
    state.SetBytesProcessed(state.iterations() * kPayload);
}
BENCHMARK(BM_ZlibRoundTrip);

} // namespace
