// SPDX-License-Identifier: MIT
// Named counters in a log file: stepping and wrapping, name matching, setting,
// canceled records and failures. Many processes drawing from one counter:
// log_posix_test.cpp.
#include "log_files.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using log_files::Bytes;
using log_files::Log;
using log_files::ScratchDir;

// A step of a counter scenario: x_Counter(name, max) expecting a value, or
// x_SetCounter(name, value) when set is true (name null: every counter).
struct Call {
    bool set;
    const char *name;
    int arg;
    int expected; // x_Counter's result; unused for x_SetCounter
};

Call next(const char *name, int max, int expected) { return {false, name, max, expected}; }
Call set(const char *name, int value) { return {true, name, value, 0}; }

struct ScenarioCase {
    const char *name;
    std::vector<Call> calls;
    std::uintmax_t file_size;
    friend void PrintTo(const ScenarioCase &c, std::ostream *os) { *os << c.name; }
};

class CounterScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(CounterScenario, HandsOutTheExpectedValues)
{
    ScratchDir dir;
    const std::string path = dir.path("counters");
    int step = 0;
    for (const Call &call : GetParam().calls) {
        SCOPED_TRACE("call " + std::to_string(step++));
        if (call.set)
            EXPECT_NE(x_SetCounter(path.c_str(), call.name, call.arg), 0);
        else
            EXPECT_EQ(x_Counter(path.c_str(), call.name, call.arg), call.expected);
    }
    EXPECT_EQ(std::filesystem::file_size(path), GetParam().file_size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterScenario,
    testing::Values(
        ScenarioCase{"wraps_after_the_maximum",
                     {next("inv", 3, 1), next("inv", 3, 2), next("inv", 3, 3), next("inv", 3, 1), next("inv", 3, 2)},
                     20},
        ScenarioCase{"steps_against_the_stored_maximum",
                     {next("inv", 3, 1), next("INV", 99, 2), next("Inv", 99, 3), next("iNv", 1, 1)}, 20},
        ScenarioCase{"first_eight_characters_name_it",
                     {next("ticket-A", 50, 1), next("TICKET-Abc", 50, 2), next("ticket-A-long-name", 50, 3)}, 20},
        ScenarioCase{"prefix_is_another_counter", {next("ab", 9, 1), next("abc", 9, 1), next("a", 9, 1), next("ab", 9, 2)},
                     60},
        ScenarioCase{"empty_name_is_a_counter", {next("", 9, 1), next("", 9, 2), next("x", 9, 1)}, 40},
        ScenarioCase{"maximum_zero_always_1", {next("z", 0, 1), next("z", 0, 1), next("z", 100, 1)}, 20},
        ScenarioCase{"negative_maximum_always_1", {next("n", -5, 1), next("n", -5, 1)}, 20},
        ScenarioCase{"largest_maximum_wraps_without_overflow",
                     {next("big", INT_MAX, 1), set("big", INT_MAX - 1), next("big", 0, INT_MAX), next("big", 0, 1)}, 20},
        ScenarioCase{"set_below_the_maximum", {next("c", 20, 1), set("c", 10), next("c", 20, 11)}, 20},
        ScenarioCase{"set_to_the_maximum_wraps", {next("c", 10, 1), set("c", 10), next("c", 10, 1)}, 20},
        ScenarioCase{"set_matches_like_next", {next("order", 50, 1), set("ORDER", 7), next("order", 50, 8)}, 20},
        ScenarioCase{"set_null_resets_every_counter",
                     {next("a", 9, 1), next("b", 9, 1), next("b", 9, 2), set(nullptr, 0), next("a", 9, 1),
                      next("b", 9, 1)},
                     40},
        ScenarioCase{"set_unknown_name_changes_nothing", {next("a", 9, 1), set("zz", 5), next("a", 9, 2)}, 20},
        ScenarioCase{"set_on_missing_file_creates_it_empty", {set("a", 5)}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CounterRecord, IsALogRecordOfNameAndMaximum)
{
    ScratchDir dir;
    const std::string path = dir.path("counters");
    ASSERT_EQ(x_Counter(path.c_str(), "invoice-number", 300), 1);
    ASSERT_EQ(x_Counter(path.c_str(), "invoice-number", 300), 2);
    ASSERT_EQ(x_Counter(path.c_str(), "po", -2), 1);

    Log log(path, 0);
    unsigned char body[20];
    int state = 0;
    ASSERT_EQ(x_TxlgFirst(log.get(), &state, body, sizeof body), 12);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(Bytes(body, body + 12), (Bytes{'i', 'n', 'v', 'o', 'i', 'c', 'e', '-', 0x2C, 0x01, 0, 0}));
    ASSERT_EQ(x_TxlgNext(log.get(), &state, body, sizeof body), 12);
    EXPECT_EQ(x_TxlgPos(log.get()), 20);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Bytes(body, body + 12), (Bytes{'p', 'o', 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

// A canceled counter record keeps -3, and every call hands out the value
// after it: -2, or 1 where -2 exceeds the maximum.
TEST(CounterRecord, CanceledRecordGivesTheValueAfterMinus3)
{
    ScratchDir dir;
    const std::string path = dir.path("counters");
    ASSERT_EQ(x_Counter(path.c_str(), "up", 10), 1);
    ASSERT_EQ(x_Counter(path.c_str(), "down", -9), 1);
    {
        Log log(path, 0);
        x_TxlgCanceled(log.get(), 0);
        x_TxlgCanceled(log.get(), 20);
    }
    EXPECT_EQ(x_Counter(path.c_str(), "up", 10), -2);
    EXPECT_EQ(x_Counter(path.c_str(), "up", 10), -2);
    EXPECT_EQ(x_Counter(path.c_str(), "down", 10), 1); // -2 exceeds the maximum -9
    x_SetCounter(path.c_str(), nullptr, 4);
    EXPECT_EQ(x_Counter(path.c_str(), "up", 10), -2);

    Log log(path, 0);
    int up = 0, down = 0;
    ASSERT_GE(x_TxlgFirst(log.get(), &up, nullptr, 0), 0);
    ASSERT_GE(x_TxlgNext(log.get(), &down, nullptr, 0), 0);
    EXPECT_EQ(up, -3);
    EXPECT_EQ(down, -3);
    EXPECT_EQ(x_TxlgNext(log.get(), nullptr, nullptr, 0), -1);
}

// A writer killed in the middle of a record left its first page at the end of
// the file; the counters created afterwards are found again.
TEST(CounterRecord, TornTailIsCutAndLaterCountersAreFound)
{
    ScratchDir dir;
    const std::string path = dir.path("counters");
    ASSERT_EQ(x_Counter(path.c_str(), "a", 9), 1);
    Bytes file = log_files::read_bytes(path);
    file.insert(file.end(), {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00});
    file.resize(4096, 0x5A);
    log_files::write_bytes(path, file);
    EXPECT_EQ(x_Counter(path.c_str(), "b", 9), 1);
    EXPECT_EQ(x_Counter(path.c_str(), "b", 9), 2);
    EXPECT_EQ(x_Counter(path.c_str(), "a", 9), 2);
    EXPECT_EQ(std::filesystem::file_size(path), 40u);
}

struct DamageCase {
    const char *name;
    std::size_t at; // where the patch goes in the file of counters a, b and c and the filler
    Bytes patch;
    std::vector<Call> calls;
    friend void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }
};

class CounterDamage : public testing::TestWithParam<DamageCase> {};

// A damaged record that may hide a counter's record, or the place behind the
// last record, makes the call fail with 0 and append nothing; counters found
// before it still step. A filler record of 65535 bytes behind the counters
// keeps the damaged lengths inside the file: one that ran past its end would
// mark a torn record, which the lock cuts off.
TEST_P(CounterDamage, NeverHandsOutAValueTwice)
{
    constexpr std::uintmax_t kFileSize = 60 + 65543;
    const DamageCase &c = GetParam();
    ScratchDir dir;
    const std::string path = dir.path("counters");
    for (const char *name : {"a", "b", "c"})
        for (int expected = 1; expected <= 3; ++expected)
            ASSERT_EQ(x_Counter(path.c_str(), name, 9), expected);
    {
        Log log(path);
        ASSERT_EQ(log_files::append_text(log.get(), 0, std::string(65535, 'f')), 60);
    }
    Bytes file = log_files::read_bytes(path);
    std::copy(c.patch.begin(), c.patch.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    log_files::write_bytes(path, file);
    int step = 0;
    for (const Call &call : c.calls) {
        SCOPED_TRACE("call " + std::to_string(step++));
        EXPECT_EQ(x_Counter(path.c_str(), call.name, call.arg), call.expected);
    }
    EXPECT_EQ(std::filesystem::file_size(path), kFileSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterDamage,
    testing::Values(
        DamageCase{"length_hides_the_later_records",
                   20,
                   {0xFF, 0xFF},
                   {next("a", 9, 4), next("b", 9, 4), next("c", 9, 0), next("new", 9, 0), next("c", 9, 0)}},
        DamageCase{"own_length_hides_the_later_records",
                   40,
                   {0xFF, 0xFF},
                   {next("c", 9, 4), next("c", 9, 5), next("new", 9, 0), next("a", 9, 4)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CounterFailure, UnopenableFileGivesZeroAndCreatesNothing)
{
    ScratchDir dir;
    EXPECT_EQ(x_Counter("", "a", 9), 0);
    EXPECT_EQ(x_SetCounter("", "a", 9), 0);
    EXPECT_EQ(x_Counter(dir.root().string().c_str(), "a", 9), 0);
    EXPECT_EQ(x_SetCounter(dir.root().string().c_str(), nullptr, 9), 0);
    EXPECT_EQ(x_Counter(dir.path("no/folder").c_str(), "a", 9), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.root()));
}

} // namespace
