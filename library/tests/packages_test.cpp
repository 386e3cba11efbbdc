// SPDX-License-Identifier: MIT
// Tagged-field packages.
#include "canary_buffer.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Default maximum package length M; SetUp installs it, and TearDown restores it so every test
// starts from the same M.
constexpr int kDefaultMax = 1024;

// A package buffer of exactly M bytes with canaries behind it; M is set for
// the test and restored afterwards.
class Package : public testing::Test {
protected:
    // Sets the library's maximum M and makes the buffer exactly M bytes long. A write at index M
    // or later then lands in the canary that TearDown checks, so the tests below also prove that
    // nothing is stored past M.
    void use_max(int max)
    {
        pkgSetMaxLen(max);
        buffer_ = CanaryBuffer(static_cast<std::size_t>(max), '#');
        // Clearing only the first byte is enough to make the package empty; the rest of the buffer
        // keeps its fill.
        buffer_.data()[0] = '\0';
    }
    void SetUp() override { use_max(kDefaultMax); }
    // The canary is checked before M is reset, so the check covers the whole test, including any
    // writes made under a smaller M from use_max.
    void TearDown() override
    {
        EXPECT_TRUE(buffer_.canary_intact()) << "write at or past M";
        pkgSetMaxLen(kDefaultMax);
    }

    char *pkg() { return buffer_.data(); }
    std::string text() { return pkg(); }
    // strcpy has no bound, so every content passed here must be shorter than the current M; the
    // tests below keep it that way.
    void set(const char *content) { std::strcpy(pkg(), content); }

    CanaryBuffer buffer_{0};
};

// '^' opens a field and is followed by a two-byte tag; inside a value '^' is stored as "&1" and
// '&' as "&2". Reading reverses the escapes, so length reports the 5 decoded bytes, not the 7
// stored ones.
TEST_F(Package, EscapesMarkerAndEscapeByte)
{
    pkgAddText(pkg(), "NM", "a^b&c", 0);
    EXPECT_EQ(text(), "^NMa&1b&2c");
    char value[16];
    int length = sizeof value;
    EXPECT_STREQ(pkgGetText(pkg(), "NM", value, &length), "a^b&c");
    EXPECT_EQ(length, 5);
}

// Replacing a field removes the old one and appends the new one. The returned 14 is the length of
// "^XY1^NMnew^ZZ2": 10 + 4.
TEST_F(Package, ReplacedFieldMovesToTheEnd)
{
    pkgAddText(pkg(), "NM", "old", 0);
    pkgAddText(pkg(), "XY", "1", 0);
    pkgAddText(pkg(), "NM", "new", 0);
    EXPECT_EQ(text(), "^XY1^NMnew");
    EXPECT_EQ(pkgAddText(pkg(), "ZZ", "2", 0), 14) << "the result is the new length";
}

// A positive length makes the value raw bytes, so the NUL is stored as "&0". The read writes a NUL
// after the 3 decoded bytes, over the '#' fill, which the 4-byte comparison checks.
TEST_F(Package, ByteModeRoundTripsBinaryValues)
{
    const char bytes[] = {'A', '\0', 'B'};
    pkgAddText(pkg(), "BN", bytes, 3);
    EXPECT_EQ(text(), "^BNA&0B");
    char value[8];
    std::memset(value, '#', sizeof value);
    int length = sizeof value;
    pkgGetText(pkg(), "BN", value, &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(value, 4), std::string("A\0B\0", 4));

    // All 256 byte values must survive the escaping; the 300-byte target leaves room for the 256
    // bytes plus the terminating NUL.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    pkgAddText(pkg(), "AL", all.data(), 256);
    std::string back(300, '#');
    length = 300;
    pkgGetText(pkg(), "AL", back.data(), &length);
    ASSERT_EQ(length, 256);
    EXPECT_EQ(back.substr(0, 256), all);
}

// A length of -n takes at most n characters of a NUL-terminated text ("hello" at -2 gives "he"); 0
// and INT_MIN take the whole text. An empty value deletes the field in every mode.
TEST_F(Package, TextModes)
{
    pkgAddText(pkg(), "NM", "hello", -2);
    EXPECT_EQ(text(), "^NMhe");
    pkgAddText(pkg(), "NM", "hi", -5); // the limit stops at the NUL
    EXPECT_EQ(text(), "^NMhi");
    pkgAddText(pkg(), "XY", "x", 0);
    pkgAddText(pkg(), "NM", "", 0); // an empty text deletes
    EXPECT_EQ(text(), "^XYx");
    pkgAddText(pkg(), "XY", "", -3);
    EXPECT_EQ(text(), "");
    pkgAddText(pkg(), "MN", "abc", INT_MIN);
    EXPECT_EQ(text(), "^MNabc");
}

TEST_F(Package, ReadsDecodeEscapes)
{
    struct Case {
        const char *package, *tag, *expected;
    };
    // Packages are stored raw with set, so each row tests how decoding treats escapes, repeated
    // tags and bytes before the first marker.
    const Case cases[] = {
        {"^AB&x&&y", "AB", "x&y"},   // unknown escapes keep the next byte
        {"^ABvalue&", "AB", "value"}, // an escape at the end is dropped
        {"^ABx&^CDy", "AB", "x"},     // an escape at the end of a field too
        {"^CDy^ABz", "AB", "z"},
        {"^AB1^AB2", "AB", "1"},      // only the first field is seen
        {"^AB", "AB", ""},
        {"^ABx", "CD", ""},
        {"xx^ABy", "AB", "y"},
    };
    for (const Case &c : cases) {
        set(c.package);
        char value[16];
        int length = sizeof value;
        EXPECT_STREQ(pkgGetText(pkg(), c.tag, value, &length), c.expected) << c.package;
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected))) << c.package;
    }
}

// One 600-byte value, read four ways, shows the target size each call uses.
TEST_F(Package, ReadLimits)
{
    const std::string long_value(600, 'v');
    pkgAddText(pkg(), "LV", long_value.c_str(), 0);

    // With no length pointer, the target is taken to hold 256 bytes: 255 characters and a NUL,
    // which the canary confirms.
    CanaryBuffer default_room(256);
    pkgGetText(pkg(), "LV", default_room.data(), nullptr);
    EXPECT_EQ(std::string(default_room.data()), std::string(255, 'v'));
    EXPECT_TRUE(default_room.canary_intact());

    CanaryBuffer small(4);
    int length = small.size();
    pkgGetText(pkg(), "LV", small.data(), &length);
    EXPECT_STREQ(small.data(), "vvv");
    EXPECT_EQ(length, 3);
    EXPECT_TRUE(small.canary_intact());

    // A length of 0 writes nothing, and the caller's pointer is still returned.
    CanaryBuffer none(0);
    length = 0;
    EXPECT_EQ(pkgGetText(pkg(), "LV", none.data(), &length), none.data());
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(none.canary_intact());

    // A null target sends the value to the per-thread area, which holds 511 characters and a NUL;
    // that is the same pointer pkgGet returns.
    length = 12345; // not read with a null buffer, but written
    const char *result = pkgGetText(pkg(), "LV", nullptr, &length);
    EXPECT_EQ(std::string(result), std::string(511, 'v'));
    EXPECT_EQ(length, 511);
    EXPECT_EQ(pkgGet(pkg(), "LV"), result) << "the same per-thread area";
}

// pkgGet hands out one reused area per thread. A pointer from it stays valid, but its text changes
// at the next pkgGet on that thread, while reads into caller buffers leave it alone.
TEST_F(Package, ResultAreaLivesUntilTheNextWriterOnTheThread)
{
    set("^AAfirst^BBsecond");
    const char *first = pkgGet(pkg(), "AA");
    char own[16];
    pkgGetText(pkg(), "BB", own, nullptr); // a caller buffer leaves the area alone
    EXPECT_STREQ(first, "first");
    pkgGet(pkg(), "BB");
    EXPECT_STREQ(first, "second");
}

// Each thread fetches its own field, then waits until both have fetched, so both results exist at
// once. Different texts at different addresses show that the result areas are per thread, not
// shared.
TEST(PackageThreads, EachThreadSeesItsOwnResult)
{
    const char package[] = "^T1one^T2two";
    const char *const tags[2] = {"T1", "T2"};
    std::string seen[2];
    std::uintptr_t areas[2] = {};
    // Both threads meet twice. A mutex and a condition variable, not
    // std::barrier: its atomic waits never wake under some Wine builds.
    std::mutex mutex;
    std::condition_variable met;
    int arrivals = 0;
    // Round r passes once 2·r arrivals are counted: 2 after the first meeting and 4 after the
    // second. notify_all wakes the thread already waiting.
    const auto meet = [&](int round) {
        std::unique_lock lock(mutex);
        ++arrivals;
        met.notify_all();
        // The predicate uses >=, so a thread that reaches the wait after its partner has already
        // arrived for the round passes without blocking.
        met.wait(lock, [&] { return arrivals >= 2 * round; });
    };
    auto worker = [&](int i) {
        const char *mine = pkgGet(package, tags[i]);
        meet(1); // both threads have fetched
        seen[i] = mine;
        areas[i] = reinterpret_cast<std::uintptr_t>(mine);
        meet(2); // both areas are still alive while recorded
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], "one");
    EXPECT_EQ(seen[1], "two");
    EXPECT_NE(areas[0], areas[1]);
}

TEST(PackageThreads, ConcurrentReadsDoNotMix)
{
    auto worker = [](char id, bool *ok) {
        char package[32];
        // Each thread builds its own package, so a wrong result can only come from the other
        // thread's read mixing into this one. The loop stops at the first mismatch.
        for (int round = 0; round < 5000 && *ok; ++round) {
            const std::string value = std::string(1, id) + std::to_string(round);
            std::snprintf(package, sizeof package, "^VV%s", value.c_str());
            *ok = value == pkgGet(package, "VV");
        }
    };
    bool ok[2] = {true, true};
    std::thread first(worker, 'a', &ok[0]), second(worker, 'b', &ok[1]);
    first.join();
    second.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

// pkgDeleteText returns the new length: "^AAx^CCz" is 8. Deleting an absent tag changes nothing.
TEST_F(Package, DeleteKeepsTheOtherFields)
{
    set("^AAx^BBy^CCz");
    EXPECT_EQ(pkgDeleteText(pkg(), "BB"), 8);
    EXPECT_EQ(text(), "^AAx^CCz");
    pkgDeleteText(pkg(), "CC");
    EXPECT_EQ(text(), "^AAx");
    pkgDeleteText(pkg(), "QQ");
    EXPECT_EQ(text(), "^AAx");
}

// A tag is two bytes. A tag with a NUL or '^' in either byte matches nothing, even the "^A"
// already stored, so add, get and delete all leave the package unchanged.
TEST_F(Package, TagsWithNulOrMarkerNameNoField)
{
    set("^A");
    for (const char *tag : {"A", "", "^A", "A^"}) {
        pkgAddText(pkg(), tag, "x", 0);
        EXPECT_EQ(text(), "^A") << tag;
        EXPECT_STREQ(pkgGet(pkg(), tag), "") << tag;
        pkgDeleteText(pkg(), tag);
        EXPECT_EQ(text(), "^A") << tag;
    }
    pkgAddText(pkg(), "&&", "v", 0); // the escape byte is an ordinary tag byte
    EXPECT_STREQ(pkgGet(pkg(), "&&"), "v");
}

TEST_F(Package, NoRoomStoresNothing)
{
    use_max(20);
    set("^AA345678901234"); // 15 characters
    pkgAddText(pkg(), "NM", "x", 0);
    EXPECT_EQ(text(), "^AA345678901234");

    set("^NMo^AA345678901234"); // the old field goes; room is still 1 after that
    // With M = 20, this 15-character package gets no NM field at all, not even a shortened one.
    // The old NM is still removed, so this replace ends with the field gone.
    pkgAddText(pkg(), "NM", "new", 0);
    EXPECT_EQ(text(), "^AA345678901234");
}

// M = 20 allows 19 characters: 10 for "^AA3456789", 3 for "^NM" and 6 value bytes, "abcdef".
TEST_F(Package, ValuesAreCutNeverThePackage)
{
    use_max(20);
    set("^AA3456789");
    pkgAddText(pkg(), "NM", "abcdefghijkl", 0);
    EXPECT_EQ(text(), "^AA3456789^NMabcdef");
    EXPECT_EQ(text().size(), 19u);

    // An escape pair that does not fit leaves its "&", which reads as nothing.
    set("^AA34567890");
    // Here 11 + 3 characters leave 5 bytes: "abcd" and the '&' of the pair for '^'. That lone '&'
    // at the end of the value decodes to nothing.
    pkgAddText(pkg(), "NM", "abcd^", 0);
    EXPECT_EQ(text(), "^AA34567890^NMabcd&");
    EXPECT_STREQ(pkgGet(pkg(), "NM"), "abcd");
}

// After M drops to 10, only the first 9 characters, "^AAvalue^", are read. Even deleting an absent
// tag rewrites the package cut to those 9 characters.
TEST_F(Package, LoweredMaximumCutsOnWrite)
{
    set("^AAvalue^BBother"); // 16 characters, then M becomes 10
    pkgSetMaxLen(10);
    EXPECT_STREQ(pkgGet(pkg(), "BB"), "") << "nothing past M - 1 is read";
    EXPECT_STREQ(pkgGet(pkg(), "AA"), "value");
    pkgDeleteText(pkg(), "ZZ");
    EXPECT_EQ(text(), "^AAvalue^");

    // With M = 0 every writer returns without storing, and the reader sees no field in "^AAx".
    pkgSetMaxLen(0);
    set("^AAx");
    pkgAddText(pkg(), "BB", "y", 0);
    pkgDeleteText(pkg(), "AA");
    pkgAddPkg(pkg(), "^CCz");
    EXPECT_EQ(text(), "^AAx") << "M below 1 leaves nothing writable";
    EXPECT_STREQ(pkgGet(pkg(), "AA"), "");
}

// Eight bytes with no NUL under M = 8 are read only to M - 1 = 7 bytes, so AB holds "xyzw".
TEST_F(Package, PackageWithoutTerminatorWithinM)
{
    use_max(8);
    const char unterminated[8] = {'^', 'A', 'B', 'x', 'y', 'z', 'w', 'v'};
    EXPECT_STREQ(pkgGet(unterminated, "AB"), "xyzw");
}

struct IntCase {
    const char *name;
    int value, width, zero_fill;
    std::string expected;
    // gtest prints parameters through PrintTo, so a failure shows the case name instead of the
    // struct's bytes.
    friend void PrintTo(const IntCase &c, std::ostream *os) { *os << c.name; }
};

class AddInt : public testing::TestWithParam<IntCase> {};

// A positive width pads on the left, with zeros after any sign when zero_fill is set ("-0005"). A
// negative width pads on the right, always with spaces. Width 0 adds no padding, and widths are
// clamped to 27 characters (26 zeros and "7").
TEST_P(AddInt, FormatsTheValue)
{
    const IntCase &c = GetParam();
    char package[64] = "";
    pkgAddInt(package, "IN", c.value, c.width, c.zero_fill);
    EXPECT_EQ(std::string(package), "^IN" + c.expected);
}

// The name generator turns each case's name into its test name, so each case runs as a separate,
// named test.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddInt,
    testing::Values(IntCase{"zero_filled", 42, 5, 1, "00042"}, IntCase{"space_filled", 42, 5, 0, "   42"},
                    IntCase{"width_0", 42, 0, 1, "42"}, IntCase{"left_aligned", 42, -5, 0, "42   "},
                    IntCase{"left_aligned_ignores_zero", 42, -5, 1, "42   "},
                    IntCase{"negative_zero_filled", -5, 5, 1, "-0005"},
                    IntCase{"narrower_than_value", 12345, 2, 0, "12345"},
                    IntCase{"int_min", INT_MIN, 0, 0, "-2147483648"},
                    IntCase{"width_clamped", 7, 1000, 1, std::string(26, '0') + "7"},
                    IntCase{"negative_width_clamped", 7, INT_MIN, 0, "7" + std::string(26, ' ')}),
    [](const auto &info) { return std::string(info.param.name); });

struct FloatCase {
    const char *name;
    double value;
    int width, decimals, zero_fill;
    std::string expected;
    friend void PrintTo(const FloatCase &c, std::ostream *os) { *os << c.name; }
};

class AddFloat : public testing::TestWithParam<FloatCase> {};

TEST_P(AddFloat, FormatsTheValue)
{
    const FloatCase &c = GetParam();
    // 1024 bytes is more than any field here needs, including the whole 2^100 text of 33
    // characters.
    std::string package(1024, '\0');
    pkgAddFloat(package.data(), "FL", c.value, c.width, c.decimals, c.zero_fill);
    EXPECT_EQ(std::string(package.c_str()), "^FL" + c.expected);
}

// Decimals are clamped to 27 ("0.5" and 26 zeros) and negative decimals act as 0. Width is clamped
// to 27 (24 zeros and "1.0"), while a value longer than that is still written whole. Infinity is
// padded with spaces even when zero_fill is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddFloat,
    testing::Values(FloatCase{"width_0", 3.14159, 0, 2, 0, "3.14"},
                    FloatCase{"zero_filled", 3.14159, 7, 1, 1, "00003.1"},
                    FloatCase{"space_filled", 3.14159, 7, 1, 0, "    3.1"},
                    FloatCase{"left_aligned", -2.5, -6, 1, 0, "-2.5  "},
                    FloatCase{"no_decimals", 2.5, 0, 0, 0, "2"},
                    FloatCase{"negative_decimals", 7.25, 0, -3, 0, "7"},
                    FloatCase{"decimals_clamped", 0.5, 0, 1000, 0, "0.5" + std::string(26, '0')},
                    FloatCase{"width_clamped", 1.0, 500, 1, 1, std::string(24, '0') + "1.0"},
                    // Past 27 characters: the whole text, exactly.
                    FloatCase{"long_value_whole", std::ldexp(1.0, 100), 0, 1, 0,
                              "1267650600228229401496703205376.0"},
                    FloatCase{"infinity_not_zero_filled", HUGE_VAL, 6, 2, 1, "   inf"},
                    FloatCase{"negative_zero", -0.0, 0, 1, 0, "-0.0"}),
    [](const auto &info) { return std::string(info.param.name); });

// The reference is printf in the C locale, with the formats the values used to
// be written with.
TEST(AddFloat, MatchesPrintfInTheCLocale)
{
    // Widths and decimals stay within ±27, where the clamping does not apply, so printf with the
    // same width, precision and flag is a direct reference. Width 0 maps to a format with no
    // width.
    for (const double value : {0.0, 1234.5, -3.25, 0.005, 0.125, 2.5, 1.0 / 3, -1e-300, 1e300, 9.995})
        for (const int width : {0, 1, 9, -9, 27, -27})
            for (const int decimals : {0, 1, 2, 6, 27})
                for (const int zero_fill : {0, 1}) {
                    // 400 bytes holds the longest reference: 1e300 has 301 integer digits, plus
                    // the point and 27 decimals.
                    char expected[400];
                    if (width == 0)
                        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
                    else
                        std::snprintf(expected, sizeof expected, zero_fill ? "%0*.*f" : "%*.*f", width, decimals,
                                      value);
                    std::string package(1024, '\0');
                    pkgAddFloat(package.data(), "FL", value, width, decimals, zero_fill);
                    EXPECT_EQ(std::string(package.c_str()), "^FL" + std::string(expected))
                        << value << " width " << width << " decimals " << decimals << " zero " << zero_fill;
                }
}

TEST_F(Package, NumbersOut)
{
    struct Case {
        const char *value;
        int as_int;
        double as_float;
    };
    // pkgGetInt skips leading blanks, takes one sign and stops at the first non-digit. It wraps
    // modulo 2^32, so 4294967297 gives 1. Only the first 24 bytes are read, so the 25-digit value
    // loses its last digit for both reads.
    const Case cases[] = {
        {"42", 42, 42.0},
        {" \t-17xyz", -17, -17.0},
        {"+8", 8, 8.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"2.75", 2, 2.75},
        {"-2147483648", INT_MIN, -2147483648.0},
        {"4294967297", 1, 4294967297.0}, // wraps, no overflow check
        {"99999999999999999999", 1661992959, 1e20},
        {"1234567890123456789012345", 1821814770, 123456789012345678901234.0}, // first 24 bytes
    };
    // pkgAddText replaces NU on each pass, so every case reads only its own value.
    for (const Case &c : cases) {
        pkgAddText(pkg(), "NU", c.value, 0);
        EXPECT_EQ(pkgGetInt(pkg(), "NU"), c.as_int) << c.value;
        EXPECT_DOUBLE_EQ(pkgGetFloat(pkg(), "NU"), c.as_float) << c.value;
    }
    EXPECT_EQ(pkgGetInt(pkg(), "AB"), 0);
    EXPECT_EQ(pkgGetFloat(pkg(), "AB"), 0.0);
}

// The reference is strtod in the C locale, on decimal texts of up to 24 bytes.
TEST_F(Package, FloatsReadAsStrtodReadsThem)
{
    // Overflow, underflow, partial exponents, lone signs and points, and infinity spellings are
    // all compared with strtod. signbit separates -0 from 0, which == would not.
    for (const char *value : {"1e400", "-1e400", "1e-400", "-1e-400", "0.00000000000000001e-310", "999e306",
                              "0.001e311", " +.5", "+-5", "-", ".", "1e", "1e+", "1.5E-3x", "0001",
                              "-0", "inf", "-Infinity", "INFx", "4.9e-324", "2.4e-324", "1.7976931348623157e308"}) {
        pkgAddText(pkg(), "NU", value, 0);
        const double expected = std::strtod(value, nullptr);
        const double got = pkgGetFloat(pkg(), "NU");
        EXPECT_EQ(got, expected) << value;
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << value;
    }
    // A NaN never compares equal, so only its kind is checked.
    pkgAddText(pkg(), "NU", "-nan", 0);
    EXPECT_TRUE(std::isnan(pkgGetFloat(pkg(), "NU")));
}

// Puts the process under a locale whose decimal separator is a comma for as
// long as it lives, then back under "C". Where no such locale is installed it
// stays inactive (Debian: scripts/install-deps makes de_DE.UTF-8; Windows
// names the locale "German").
class CommaLocale {
public:
    CommaLocale()
    {
        // Tries several spellings of a German locale and keeps the first one whose decimal point
        // really is a comma. setlocale changes the locale of the whole process.
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"})
            if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
                active_ = true;
                return;
            }
    }
    // The destructor returns to "C" whether or not a locale was found.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    // Copies are deleted so that only one object restores the locale.
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

// Packages are exchanged as text: a number reads the same in every process,
// whatever locale the process has chosen.
TEST_F(Package, NumbersIgnoreTheLocale)
{
    const CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    // Under the comma locale, writes still use '.': -3.25 at width 10, 3 decimals, zero-filled
    // gives "-00003.250".
    pkgAddFloat(pkg(), "PR", 1234.5, 0, 2, 0);
    pkgAddFloat(pkg(), "NG", -3.25, 10, 3, 1);
    EXPECT_EQ(text(), "^PR1234.50^NG-00003.250");

    set("^PR1234.50^EX2.5e3^CM1234,50");
    // Reads parse '.' and exponents as in "C". A comma is not a decimal point, so it ends the
    // number.
    EXPECT_EQ(pkgGetFloat(pkg(), "PR"), 1234.5);
    EXPECT_EQ(pkgGetFloat(pkg(), "EX"), 2500.0);
    EXPECT_EQ(pkgGetFloat(pkg(), "CM"), 1234.0) << "a comma ends the number";
    // Mode 'F' at width 8 right-aligns the value with two decimals, again with a point.
    char slot[9] = {};
    pkgOut(pkg(), "PR", slot, 8, 'F');
    EXPECT_STREQ(slot, " 1234.50");
}

// pkgAddPkg applies every source field as a replace, and an empty value deletes: AB goes, CD
// becomes "x".
TEST_F(Package, MergeReplacesOrKeeps)
{
    set("^ABold^CDkeep");
    pkgAddPkg(pkg(), "^AB^CDx");
    EXPECT_EQ(text(), "^CDx");

    set("^ABold");
    // pkgAddPkgN adds only the fields whose tags are absent, so AB and the later CD "y" keep their
    // old values.
    pkgAddPkgN(pkg(), "^AB^CDx");
    EXPECT_EQ(text(), "^ABold^CDx");
    pkgAddPkgN(pkg(), "^CDy^EFz");
    EXPECT_EQ(text(), "^ABold^CDx^EFz");

    set("^ABold");
    // A source that does not start with '^' adds nothing, even with a field later in it.
    pkgAddPkg(pkg(), "no marker ^CDx");
    EXPECT_EQ(text(), "^ABold");
    pkgAddPkg(pkg(), "^C^DEv"); // a field cut off inside its tag is passed over
    EXPECT_EQ(text(), "^ABold^DEv");
    pkgAddPkg(pkg(), "^ABa&1b");
    EXPECT_EQ(text(), "^DEv^ABa&1b") << "escapes are copied as they are";
}

// M = 16 allows 15 characters; 9 are used, so 6 remain: "^BBvwx". The rest of BB and all of CC are
// dropped.
TEST_F(Package, MergeCutsToTheRoom)
{
    use_max(16);
    set("^AA345678"); // 9 characters: room 6
    pkgAddPkg(pkg(), "^BBvwxyz^CCq");
    EXPECT_EQ(text(), "^AA345678^BBvwx");
    EXPECT_EQ(text().size(), 15u);

    set("^AA3456789012"); // room 3: nothing more is added
    pkgAddPkgN(pkg(), "^BBv");
    EXPECT_EQ(text(), "^AA3456789012");
}

// A source longer than M - 1 characters counts to its end: a deletion behind
// the first M - 1 characters still deletes, a field there is still added, and
// the package stays within M.
TEST_F(Package, MergeReadsTheWholeSource)
{
    // The long BB value goes past the first 15 characters, but the trailing "^AA" is still read
    // and deletes the old AA.
    use_max(16);
    const std::string long_value = "^BB" + std::string(20, 'x');
    set("^AAold");
    // The merged BB is cut so the package stays within 15 characters.
    pkgAddPkg(pkg(), (long_value + "^AA").c_str());
    EXPECT_EQ(text(), "^BBxxxxxx");

    set("^BBkeep");
    // A field after the long one is still added, since the source is read to its end.
    pkgAddPkgN(pkg(), (long_value + "^CCy").c_str());
    EXPECT_EQ(text(), "^BBkeep^CCy");
}

// The source may be the package itself. Each field replaces itself and moves to the end in the
// same order, so the text does not change.
TEST_F(Package, MergeFromInsideThePackage)
{
    set("^ABx^CDy");
    pkgAddPkg(pkg(), pkg());
    EXPECT_EQ(text(), "^ABx^CDy");
    // pkg() + 4 is the tail "^CDy": CD replaces itself and is already last.
    pkgAddPkg(pkg(), pkg() + 4);
    EXPECT_EQ(text(), "^ABx^CDy");
}

struct OutCase {
    const char *name;
    const char *value; // stored with pkgAddText; null for an absent field
    int width;
    char mode;
    std::string expected; // the slot and the byte after it ('#' untouched)
    friend void PrintTo(const OutCase &c, std::ostream *os) { *os << c.name; }
};

class Out : public testing::TestWithParam<OutCase> {};

TEST_P(Out, FillsTheSlot)
{
    const OutCase &c = GetParam();
    char package[64] = "^XYz";
    if (c.value != nullptr)
        pkgAddText(package, "VA", c.value, 0);
    // The buffer is one slot plus one byte, so the '#' at the end of each expected string is the
    // canary byte, left untouched.
    CanaryBuffer out(c.expected.size());
    pkgOut(package, "VA", out.data(), c.width, c.mode);
    EXPECT_EQ(std::string(out.data(), c.expected.size()), c.expected);
    EXPECT_TRUE(out.canary_intact());
}

using namespace std::string_literals;

// 'i' zero-pads an integer and 'I' pads it with spaces, keeping the low digits. 'F' gives two
// decimals padded with spaces and 'f' pads them with zeros. 'S' trims and right-aligns, ' ' trims
// and left-aligns, and '%' left-aligns untrimmed. '0' writes a NUL after the text when there is
// room, '\0' trims and then does the same, and other modes pad with NULs. A negative width keeps
// its last byte for a NUL; width 0 writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, Out,
    testing::Values(
        OutCase{"i_zero_filled", " 42 ", 6, 'i', "000042#"},
        OutCase{"i_negative_width_nul", " 42 ", -7, 'i', "000042\0#"s},
        OutCase{"i_negative_value", "-5", 5, 'i', "000-5#"},
        OutCase{"I_low_digits", "12345", 3, 'I', "345#"},
        OutCase{"I_exact_width", "123", 3, 'I', "123#"},
        OutCase{"I_spaces", "7", 4, 'I', "   7#"},
        OutCase{"I_reprinted", "0042abc", 4, 'I', "  42#"},
        OutCase{"I_absent", nullptr, 3, 'I', "  0#"},
        OutCase{"F_first_bytes", "12.5", 4, 'F', "12.5#"},
        OutCase{"F_right", "12.5", 7, 'F', "  12.50#"},
        OutCase{"F_absent", nullptr, 5, 'F', " 0.00#"},
        OutCase{"f_zero_filled_sign", "-1", 7, 'f', "00-1.00#"},
        OutCase{"S_right_trimmed", " ab ", 5, 'S', "   ab#"},
        OutCase{"S_cut", "abcdef", 3, 'S', "abc#"},
        OutCase{"space_left", " ab ", 5, ' ', "ab   #"},
        OutCase{"percent_untrimmed", " ab ", 6, '%', " ab   #"},
        OutCase{"percent_cut", " ab ", 2, '%', " a#"},
        OutCase{"zero_nul_after_text", "abc", 10, '0', "abc\0#######"s},
        OutCase{"zero_untrimmed", " a", 4, '0', " a\0##"s},
        OutCase{"zero_exact_no_nul", "abc", 3, '0', "abc#"},
        OutCase{"zero_negative_width", "abc", -11, '0', "abc\0#######"s},
        OutCase{"zero_negative_width_full", "abcdef", -4, '0', "abc\0#"s},
        OutCase{"nul_mode_trimmed", " abc ", 6, '\0', "abc\0###"s},
        OutCase{"other_mode_nul_fill", "ab", 5, 'x', "ab\0\0\0#"s},
        OutCase{"width_0", "abc", 0, 'S', "#"},
        OutCase{"width_minus_1", "abc", -1, 'S', "\0#"s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Out, BinaryValueInUntrimmedModes)
{
    char package[32] = "";
    const char bytes[] = {'a', '\0', 'b'};
    pkgAddText(package, "BI", bytes, 3);
    char out[6];
    std::memset(out, '#', sizeof out);
    // In '%' mode the stored NUL is copied as a byte, and spaces then fill the 5-byte slot.
    pkgOut(package, "BI", out, 5, '%');
    EXPECT_EQ(std::string(out, 6), std::string("a\0b  #", 6));
}

} // namespace
