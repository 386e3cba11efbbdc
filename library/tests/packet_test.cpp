// SPDX-License-Identifier: MIT
// Packet wire forms: the fixed vectors, round trips over the LZSS, CRC and
// scrambler layers, and damaged or undersized input.
#include "lzss_reference.h"
#include "test_data.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <vector>

namespace {

using test_data::Bytes;
using test_data::bytes;

int decode(Bytes &wire, Bytes &out, const char *key)
{
    return x_NetToPacket(wire.data(), static_cast<int>(wire.size()), out.data(), static_cast<int>(out.size()), key);
}

Bytes encode(const Bytes &payload, const char *key)
{
    Bytes wire(4 + payload.size() + (payload.size() + 7) / 8);
    const int len = x_PacketToNet(payload.data(), static_cast<int>(payload.size()), wire.data(),
                                  static_cast<int>(wire.size()), key);
    EXPECT_GE(len, 4);
    wire.resize(static_cast<std::size_t>(len < 0 ? 0 : len));
    return wire;
}

struct Vector {
    const char *name;
    Bytes wire;
};
// Test names in ctest's listing instead of the parameter's bytes.
void PrintTo(const Vector &c, std::ostream *os) { *os << c.name; }


class PacketVector : public testing::TestWithParam<Vector> {};

// "abc" under the empty key with mask bytes 0x00 and 0x5A.
TEST_P(PacketVector, DecodesToAbcAndRestoresTheWire)
{
    Bytes wire = GetParam().wire;
    const Bytes original = wire;

    Bytes out(8, 0xEE);
    EXPECT_EQ(decode(wire, out, ""), 3);
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(wire, original);

    Bytes exact(3, 0xEE);
    EXPECT_EQ(decode(wire, exact, ""), 3);
    EXPECT_EQ(exact, bytes("abc"));

    Bytes short_out(2, 0xEE);
    EXPECT_EQ(decode(wire, short_out, ""), -1);
    EXPECT_EQ(wire, original);

    Bytes wrong_key_out(8);
    EXPECT_EQ(decode(wire, wrong_key_out, "k"), -1);
    EXPECT_EQ(wire, original);
}

INSTANTIATE_TEST_SUITE_P(
    Abc, PacketVector,
    testing::Values(Vector{"mask_00", {0x00, 0x99, 0x67, 0xCE, 0x0F, 0x71, 0x42, 0x23}},
                    Vector{"mask_5A", {0x5A, 0xC3, 0x3D, 0x94, 0x55, 0x2B, 0x18, 0x79}}),
    [](const testing::TestParamInfo<Vector> &info) { return std::string(info.param.name); });

// The sender's bytes, with the mask and scrambling taken off, are the header
// and the classic coder's stream.
TEST(Packet, ClearFrameIsHeaderAndLzssStream)
{
    const Bytes payload = test_data::mixed_text(5000, 21);
    Bytes wire = encode(payload, "key");
    x_StrCryptUN(wire.data(), static_cast<int>(wire.size()), "key");
    for (std::size_t i = 1; i < wire.size(); ++i)
        wire[i] ^= wire[0];
    const unsigned crc = x_StrCrc32(payload.data(), static_cast<int>(payload.size()), 0);
    EXPECT_EQ(wire[1], (crc >> 8) & 0xFF);
    EXPECT_EQ(wire[2], (crc >> 16) & 0xFF);
    EXPECT_EQ(wire[3], crc >> 24);
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.end()), lzss_reference::pack(payload));
}

TEST(Packet, RoundTripsOfManyKindsOfPayload)
{
    const std::string long_key(300, 'K');
    const std::vector<Bytes> payloads = {
        bytes("x"), bytes("abc"), Bytes(1, 0), Bytes(5000, ' '), test_data::mixed_text(4096, 22),
        test_data::random_bytes(4096, 23), test_data::small_alphabet(20000, 24, 3), test_data::mixed_text(70000, 25)};
    for (const char *key : {"", "k", "secret", long_key.c_str()})
        for (const auto &payload : payloads) {
            Bytes wire = encode(payload, key);
            const Bytes original = wire;
            Bytes out(payload.size() + 1);
            ASSERT_EQ(decode(wire, out, key), static_cast<int>(payload.size()));
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(), out.begin()));
            EXPECT_EQ(out.back(), 0);
            EXPECT_EQ(wire, original);
        }
}

TEST(Packet, EmptyPayloadCannotBeSent)
{
    Bytes wire(16);
    EXPECT_EQ(x_PacketToNet("", 0, wire.data(), 16, "k"), 4);
    EXPECT_EQ(x_PacketToNet("abc", -1, wire.data(), 16, "k"), 4);
    Bytes out(4);
    EXPECT_EQ(x_NetToPacket(wire.data(), 4, out.data(), 4, "k"), -1);
}

// A 5-byte wire form is a lone flag byte: it decodes to the empty payload
// when the carried CRC bits are zero, as the CRC of nothing is.
TEST(Packet, FiveByteWireForm)
{
    for (unsigned char mask : {0x00, 0x37}) {
        Bytes wire = {mask, 0, 0, 0, 0x55};
        for (std::size_t i = 1; i < wire.size(); ++i)
            wire[i] ^= mask;
        x_StrCryptUN(wire.data(), 5, "key");
        Bytes out(4, 0xEE);
        EXPECT_EQ(decode(wire, out, "key"), 0);
        EXPECT_EQ(out[0], 0);
        wire[2] ^= 1;
        EXPECT_EQ(decode(wire, out, "key"), -1);
    }
}

TEST(Packet, SmallDestinations)
{
    const Bytes payload = test_data::random_bytes(100, 26);
    Bytes dst(200, 0xEE);
    for (int cap : {-1, 0, 1, 3}) {
        EXPECT_EQ(x_PacketToNet(payload.data(), 100, dst.data(), cap, "k"), -1) << cap;
        EXPECT_EQ(dst, Bytes(200, 0xEE)) << "a capacity of " << cap << " writes nothing";
    }
    EXPECT_EQ(x_PacketToNet(payload.data(), 100, dst.data(), 50, "k"), -1);
    // 4 + n + ceil(n / 8) always suffices.
    EXPECT_GT(x_PacketToNet(payload.data(), 100, dst.data(), 4 + 100 + 13, "k"), 0);
}

// A destination too small for the payload fails, also for payloads that the
// check cannot tell from their cut-off start: the CRC of zero bytes is 0
// whatever their number.
TEST(Packet, PayloadLongerThanTheDestinationFails)
{
    for (const Bytes &payload : {Bytes(100, 0), test_data::random_bytes(100, 28)}) {
        Bytes wire = encode(payload, "key");
        for (const std::size_t cap : {99, 10, 1}) {
            Bytes out(cap, 0xEE);
            EXPECT_EQ(decode(wire, out, "key"), -1) << "capacity " << cap;
        }
        Bytes exact(100, 0xEE);
        EXPECT_EQ(decode(wire, exact, "key"), 100);
        EXPECT_EQ(exact, payload);
    }
}

TEST(Packet, MasksVaryAndDamageIsDetected)
{
    const Bytes payload = test_data::mixed_text(600, 27);
    Bytes first = encode(payload, "key");
    Bytes second;
    for (int tries = 0; tries < 10; ++tries) {
        second = encode(payload, "key");
        if (second[0] != first[0])
            break;
    }
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i], second[i]) << i;

    Bytes out(700);
    for (std::size_t i = 1; i < 4; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = first;
            damaged[i] ^= static_cast<unsigned char>(1 << bit);
            const Bytes before = damaged;
            EXPECT_EQ(decode(damaged, out, "key"), -1);
            EXPECT_EQ(damaged, before);
        }
    Bytes cut(first.begin(), first.end() - 1);
    EXPECT_EQ(decode(cut, out, "key"), -1);
}

} // namespace
