// SPDX-License-Identifier: MIT
// LZSS: known streams, byte-for-byte agreement with the classic tree coder,
// round trips, and the callbacks' calling rules.
#include "lzss_callbacks.h"
#include "lzss_reference.h"
#include "test_data.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using test_data::Bytes;
using test_data::bytes;

Bytes match(int position, int length)
{
    return {static_cast<unsigned char>(position & 0xFF),
            static_cast<unsigned char>(((position >> 4) & 0xF0) | (length - 3))};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(Lzss, KnownStreams)
{
    const auto empty = lzss_test::pack({});
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.writer_calls, 0);

    EXPECT_EQ(lzss_test::pack(bytes("abc")).bytes, (Bytes{0x07, 'a', 'b', 'c'}));

    for (unsigned char c : {'x', '\0', '\xFF'}) {
        const Bytes forty(40, c);
        const Bytes expected = concat({{0x01, c}, match(4078, 18), match(0, 18), match(4, 3)});
        EXPECT_EQ(lzss_test::pack(forty).bytes, expected) << int(c);
        EXPECT_EQ(lzss_test::unpack(expected).bytes, forty) << int(c);
    }

    // The initial spaces are in the tree: four leading spaces are one match.
    EXPECT_EQ(lzss_test::pack(bytes("    x")).bytes, concat({{0x02}, match(4077, 4), {'x'}}));
    // Runs of one or two repeated bytes stay literals.
    EXPECT_EQ(lzss_test::pack(bytes("abab")).bytes, (Bytes{0x0F, 'a', 'b', 'a', 'b'}));
}

TEST(Lzss, EmptyStreamsWriteNothing)
{
    const auto r = lzss_test::unpack({});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.writer_calls, 0);
}

struct OracleCase {
    const char *name;
    std::function<Bytes()> make;
    friend void PrintTo(const OracleCase &c, std::ostream *os) { *os << c.name; }
};

class LzssOracle : public testing::TestWithParam<OracleCase> {};

// The stream equals the classic coder's byte for byte and expands back.
TEST_P(LzssOracle, SameStreamAsTheClassicCoderAndRoundTrips)
{
    const Bytes data = GetParam().make();
    const auto packed = lzss_test::pack(data);
    ASSERT_EQ(packed.result, 0);
    const Bytes expected = lzss_reference::pack(data);
    ASSERT_EQ(packed.bytes.size(), expected.size());
    ASSERT_TRUE(packed.bytes == expected) << "first difference at "
                                          << std::mismatch(packed.bytes.begin(), packed.bytes.end(),
                                                           expected.begin()).first - packed.bytes.begin();
    const auto unpacked = lzss_test::unpack(packed.bytes);
    EXPECT_EQ(unpacked.result, 0);
    EXPECT_TRUE(unpacked.bytes == data);
}

Bytes repeated(const std::string &unit, std::size_t n)
{
    std::string s;
    while (s.size() < n)
        s += unit;
    s.resize(n);
    return bytes(s);
}

Bytes cycle(const Bytes &unit, int times)
{
    Bytes v;
    for (int i = 0; i < times; ++i)
        v.insert(v.end(), unit.begin(), unit.end());
    return v;
}

Bytes runs(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes v;
    while (v.size() < n)
        v.insert(v.end(), 1 + gen() % 40, static_cast<unsigned char>("ab \0\xFF"[gen() % 5]));
    v.resize(n);
    return v;
}

// Text whose lines are mostly copies of earlier lines with small edits: long
// matches with many candidates, a deep and busy tree.
Bytes edited_copies(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes v = test_data::mixed_text(300, seed);
    while (v.size() < n) {
        const std::size_t from = gen() % (v.size() - 100);
        Bytes line(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + 20 + gen() % 80));
        line[gen() % line.size()] = static_cast<unsigned char>('A' + gen() % 26);
        v.insert(v.end(), line.begin(), line.end());
    }
    v.resize(n);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LzssOracle,
    testing::Values(
        OracleCase{"one_byte", [] { return bytes("a"); }},
        OracleCase{"seventeen_bytes", [] { return bytes("seventeen bytes!!"); }},
        OracleCase{"eighteen_bytes", [] { return bytes("eighteen bytes!!!!"); }},
        OracleCase{"nineteen_spaces", [] { return Bytes(19, ' '); }},
        OracleCase{"spaces_4k", [] { return Bytes(5000, ' '); }},
        OracleCase{"zeros_10k", [] { return Bytes(10000, 0); }},
        OracleCase{"short_text", [] { return bytes("to be or not to be, that is the question: to be"); }},
        OracleCase{"mixed_text_200k", [] { return test_data::mixed_text(200000, 1); }},
        OracleCase{"mixed_text_1m", [] { return test_data::mixed_text(1 << 20, 2); }},
        OracleCase{"edited_copies_300k", [] { return edited_copies(300000, 3); }},
        OracleCase{"runs_100k", [] { return runs(100000, 4); }},
        OracleCase{"two_letters_100k", [] { return test_data::small_alphabet(100000, 5, 2); }},
        OracleCase{"four_letters_100k", [] { return test_data::small_alphabet(100000, 6, 4); }},
        OracleCase{"random_100k", [] { return test_data::random_bytes(100000, 7); }},
        OracleCase{"period_3", [] { return repeated("abc", 20000); }},
        OracleCase{"period_4095", [] { return cycle(test_data::mixed_text(4095, 8), 3); }},
        OracleCase{"period_4096", [] { return cycle(test_data::random_bytes(4096, 9), 3); }},
        OracleCase{"period_4097", [] { return cycle(test_data::random_bytes(4097, 10), 3); }}),
    [](const testing::TestParamInfo<OracleCase> &info) { return std::string(info.param.name); });

// Many short inputs of every length, where the end of the input (and the
// stale window bytes behind it) decides the last matches.
TEST(Lzss, ShortInputsOfEveryLengthMatchTheClassicCoder)
{
    for (unsigned seed = 0; seed < 40; ++seed)
        for (std::size_t n = 1; n <= 60; ++n) {
            const Bytes data = seed % 2 ? test_data::small_alphabet(n, seed, 1 + seed % 3)
                                        : test_data::mixed_text(n, seed);
            ASSERT_EQ(lzss_test::pack(data).bytes, lzss_reference::pack(data)) << "seed " << seed << " n " << n;
        }
}

// Whatever the bytes, expansion agrees with the classic decoder, including
// matches that name window bytes not yet written.
TEST(Lzss, ArbitraryStreamsExpandAsTheClassicDecoder)
{
    for (unsigned seed = 0; seed < 50; ++seed) {
        const Bytes stream = test_data::random_bytes(1 + seed * 97, seed);
        const auto r = lzss_test::unpack(stream);
        EXPECT_EQ(r.result, 0);
        ASSERT_EQ(r.bytes, lzss_reference::unpack(stream)) << "seed " << seed;
    }
}

TEST(Lzss, CutStreamsExpandTheirPrefix)
{
    const Bytes data = test_data::mixed_text(3000, 11);
    const Bytes stream = lzss_test::pack(data).bytes;
    for (std::size_t cut = 0; cut <= stream.size(); cut += 7) {
        const Bytes part(stream.begin(), stream.begin() + static_cast<long>(cut));
        const auto r = lzss_test::unpack(part);
        EXPECT_EQ(r.result, 0);
        ASSERT_LE(r.bytes.size(), data.size());
        ASSERT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin())) << "cut " << cut;
    }
}

// A writer that refuses byte k stops either run after k + 1 writer calls,
// with the first k bytes handed over.
TEST(Lzss, WriterStopEndsTheRunAtOnce)
{
    const Bytes data = test_data::mixed_text(5000, 12);
    const Bytes stream = lzss_test::pack(data).bytes;
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{500}}) {
        const auto p = lzss_test::run(x_LzssPack, data, k);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.writer_calls, static_cast<int>(k) + 1);
        EXPECT_EQ(p.bytes, Bytes(stream.begin(), stream.begin() + static_cast<long>(k)));

        const auto u = lzss_test::run(x_LzssUnpack, stream, k);
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.writer_calls, static_cast<int>(k) + 1);
        EXPECT_EQ(u.bytes, Bytes(data.begin(), data.begin() + static_cast<long>(k)));
    }
}

// The reader is asked one byte at a time and, once it ended, at most once
// per pending step; input that ends at once writes nothing.
TEST(Lzss, ReaderAtEndAtOnce)
{
    const Bytes none;
    lzss_test::Input in{&none};
    lzss_test::Output out;
    void *area = x_LzssAlloc(lzss_test::read_input, &in, lzss_test::write_output, &out);
    EXPECT_EQ(x_LzssPack(area), 0);
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(in.calls, 1);
    x_LzssFree(area);
}

// One work area: a second compression gives what a fresh area gives, even
// after an expansion has filled the window; expansions repeat.
TEST(Lzss, WorkAreaReuse)
{
    const Bytes first = test_data::mixed_text(20000, 13);
    const Bytes second = bytes("short second input, ending soon");
    const Bytes stream = lzss_test::pack(first).bytes;

    lzss_test::Input in{&first};
    lzss_test::Output out;
    void *area = x_LzssAlloc(lzss_test::read_input, &in, lzss_test::write_output, &out);
    ASSERT_EQ(x_LzssPack(area), 0);
    EXPECT_EQ(out.bytes, stream);

    for (int round = 0; round < 2; ++round) {
        in = {&stream};
        out = {};
        ASSERT_EQ(x_LzssUnpack(area), 0);
        EXPECT_EQ(out.bytes, first);
    }

    in = {&second};
    out = {};
    ASSERT_EQ(x_LzssPack(area), 0);
    EXPECT_EQ(out.bytes, lzss_reference::pack(second));
    x_LzssFree(area);
}

// A stream that copies from the window's last bytes before writing them reads
// what a fresh area holds there, whatever an earlier expansion left behind.
TEST(Lzss, ExpansionStartsFromAFreshWindow)
{
    const Bytes filler = lzss_test::pack(test_data::random_bytes(8192, 14)).bytes;
    // Six bytes from the zero-filled end of the window, then its first spaces.
    const Bytes unwritten_tail = concat({{0x00}, match(4090, 18)});
    const Bytes fresh = concat({Bytes(6, 0), Bytes(12, ' ')});
    ASSERT_EQ(lzss_reference::unpack(unwritten_tail), fresh);

    lzss_test::Input in{&filler};
    lzss_test::Output out;
    void *area = x_LzssAlloc(lzss_test::read_input, &in, lzss_test::write_output, &out);
    ASSERT_EQ(x_LzssUnpack(area), 0);
    in = {&unwritten_tail};
    out = {};
    ASSERT_EQ(x_LzssUnpack(area), 0);
    EXPECT_EQ(out.bytes, fresh);
    x_LzssFree(area);
}

} // namespace
