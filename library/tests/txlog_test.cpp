// SPDX-License-Identifier: MIT
// The transaction log: record bytes on disk, reading, navigation, states,
// seeking, locking across handles, and damaged files. What needs POSIX calls
// (lock probes, child processes, file size limits) is in log_posix_test.cpp.
#include "log_files.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using log_files::append_text;
using log_files::Bytes;
using log_files::Log;
using log_files::read_body;
using log_files::ReadStep;
using log_files::ScratchDir;

// Two records written by hand from the layout: "abc" with state 5 at offset 0
// (key "0") and "xy" with state -1 at offset 11 (key "11").
const Bytes kTwoRecords = {
    0x03, 0x00, 0x05, 0x00, 0x00, 0x00, 0x51, 0x02, 0xA3, 0x03, 0x00,
    0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x49, 0x2A, 0x02, 0x00,
};

// Each record is a 2-byte little-endian body length, a 4-byte state, the scrambled body and the
// length again, so it takes 8 bytes plus its body: "abc" takes 11 bytes, which is why "xy" starts
// at 11.
TEST(TxlgRecord, AppendWritesTheExactBytes)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    {
        Log log(path);
        ASSERT_TRUE(log.is_open());
        char first[] = "abc";
        EXPECT_EQ(x_TxlgAppend(log.get(), 5, first, 3), 0);
        EXPECT_STREQ(first, "abc"); // the caller's bytes are back
        EXPECT_EQ(append_text(log.get(), -1, "xy"), 11);
    }
    // The inner scope closes the log before the file is read, so the whole file is compared after
    // the handle is gone.
    EXPECT_EQ(log_files::read_bytes(path), kTwoRecords);
}

TEST(TxlgRecord, ReadsAHandWrittenFile)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    log_files::write_bytes(path, kTwoRecords);
    // The second argument 0 opens without creating; the TxlgOpen test shows that with 0 a missing
    // file fails and is not created.
    Log log(path, 0);
    ASSERT_TRUE(log.is_open());
    int state = 0;
    EXPECT_EQ(read_body(log.get(), x_TxlgFirst, &state), "abc");
    EXPECT_EQ(state, 5);
    EXPECT_EQ(read_body(log.get(), x_TxlgNext, &state), "xy");
    EXPECT_EQ(state, -1);
    // After Next the position is the offset of the record just read, 11, not the end of that
    // record.
    EXPECT_EQ(x_TxlgPos(log.get()), 11);
}

// The key is the offset modulo 65536: a record at 65543 is scrambled with "7".
TEST(TxlgRecord, KeyIsTheOffsetModulo65536)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log log(path);
    // 65535 is the largest body a 2-byte length holds; with its 8 bytes of framing that record
    // ends at 65543, past 65536, so the next key wraps.
    std::string filler(65535, 'f');
    ASSERT_EQ(append_text(log.get(), 0, filler), 0);
    // 65543 mod 65536 = 7, so this body is scrambled with key "7" rather than "65543".
    ASSERT_EQ(append_text(log.get(), 9, "hello"), 65543);

    Bytes expected = {0x05, 0x00, 0x09, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o', 0x05, 0x00};
    // Scrambling the expected body with the same call gives the bytes on disk without spelling
    // them out.
    x_StrCryptUN(expected.data() + 6, 5, "7");
    const Bytes file = log_files::read_bytes(path);
    // The 5 body bytes plus 8 bytes of framing follow the record's offset.
    ASSERT_EQ(file.size(), 65543u + 13u);
    EXPECT_EQ(Bytes(file.begin() + 65543, file.end()), expected);
    EXPECT_EQ(read_body(log.get(), x_TxlgLast), "hello");
    // Reading back both records checks that a body of the full 16-bit length, keyed "0", is
    // delivered whole.
    EXPECT_EQ(read_body(log.get(), x_TxlgPrev), filler);
}

struct EmptyCase {
    const char *name;
    ReadStep step;
    friend void PrintTo(const EmptyCase &c, std::ostream *os) { *os << c.name; }
};

// Adapts x_TxlgSeek to the ReadStep signature: mode 0 searches by state, here for -1, and the
// state pointer is unused.
int TW_CALL seek_mode_0(void *h, int *, void *buf, int size) { return x_TxlgSeek(h, -1, 0, buf, size); }

class TxlgEmptyFile : public testing::TestWithParam<EmptyCase> {};

TEST_P(TxlgEmptyFile, FindsNoRecordAndWritesNothing)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log log(path);
    char buf[8] = "#######";
    int state = 77;
    // A failed step returns -1 and must touch neither the state nor the buffer, so 77 and the hash
    // marks are checked to stay.
    EXPECT_EQ(GetParam().step(log.get(), &state, buf, sizeof buf), -1);
    EXPECT_EQ(state, 77);
    EXPECT_STREQ(buf, "#######");
    EXPECT_EQ(x_TxlgPos(log.get()), 0);
    // Log(path) created the file and none of the steps writes, so it stays at 0 bytes.
    EXPECT_TRUE(log_files::read_bytes(path).empty());
}

INSTANTIATE_TEST_SUITE_P(Ops, TxlgEmptyFile,
                         testing::Values(EmptyCase{"first", x_TxlgFirst}, EmptyCase{"last", x_TxlgLast},
                                         EmptyCase{"next", x_TxlgNext}, EmptyCase{"read", x_TxlgRead},
                                         EmptyCase{"prev", x_TxlgPrev}, EmptyCase{"seek_mode_0", seek_mode_0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SizeCase {
    const char *name;
    bool with_buffer;
    int size;
    int expected;
    std::string buffer_after; // the first 8 bytes of a buffer that held "########"
    friend void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }
};

class TxlgReadSize : public testing::TestWithParam<SizeCase> {};

TEST_P(TxlgReadSize, DeliversTheSmallerOfSizeAndBody)
{
    const SizeCase &c = GetParam();
    ScratchDir dir;
    Log log(dir.path("log"));
    ASSERT_EQ(append_text(log.get(), 3, "hello"), 0);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    int state = 0;
    // The result is the smaller of size and the body length, negative sizes counting as 0; a NUL
    // follows the body only when size exceeds it.
    EXPECT_EQ(x_TxlgRead(log.get(), &state, c.with_buffer ? buf : nullptr, c.size), c.expected);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(std::string(buf, sizeof buf), c.buffer_after);
}

// With body "hello" (5 bytes): size 3 copies "hel" with no NUL, size 8 copies 5 bytes and a NUL at
// index 5, and a null buffer still returns min(size, 5), so 4 or 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxlgReadSize,
    testing::Values(SizeCase{"smaller_no_nul", true, 3, 3, "hel#####"},
                    SizeCase{"exact_no_nul", true, 5, 5, "hello###"},
                    SizeCase{"larger_nul_after_body", true, 8, 5, std::string("hello\0##", 8)},
                    SizeCase{"size_0_writes_nothing", true, 0, 0, "########"},
                    SizeCase{"negative_size_writes_nothing", true, -4, 0, "########"},
                    SizeCase{"null_buffer_counts_smaller", false, 4, 4, "########"},
                    SizeCase{"null_buffer_counts_body", false, 100, 5, "########"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TxlgRead, EmptyBodyStoresOnlyTheNul)
{
    ScratchDir dir;
    Log log(dir.path("log"));
    // A null body with length 0 is accepted and makes a record of framing only.
    ASSERT_EQ(x_TxlgAppend(log.get(), 1, nullptr, 0), 0);
    char buf[4] = "###";
    // A null state pointer is allowed; Read delivers the record at the position, which after an
    // append is the appended record.
    EXPECT_EQ(x_TxlgRead(log.get(), nullptr, buf, 4), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
    // The empty record took exactly 8 bytes, so the next one starts at 8.
    EXPECT_EQ(append_text(log.get(), 2, "z"), 8);
}

class TxlgNavigation : public testing::Test {
protected:
    void SetUp() override
    {
        // Each body gets its index as state, so state i identifies record i in the tests.
        for (const std::string &body : bodies_)
            offsets_.push_back(append_text(writer_.get(), static_cast<int>(offsets_.size()), body));
    }

    ScratchDir dir_;
    std::string path_ = dir_.path("log");
    Log writer_{path_};
    const std::vector<std::string> bodies_ = {"first", "", std::string(300, 'x'), std::string(65535, 'm'), "end"};
    std::vector<int> offsets_;
};

TEST_F(TxlgNavigation, FirstAndNextVisitEveryRecordOldestFirst)
{
    // Each offset is the previous one plus body length plus 8: 0+5+8=13, 13+0+8=21, 21+300+8=329,
    // 329+65535+8=65872.
    EXPECT_EQ(offsets_, (std::vector<int>{0, 13, 21, 329, 65872}));
    Log reader(path_, 0);
    // Right after opening, Next delivers the first record.
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        int state = -9;
        EXPECT_EQ(read_body(reader.get(), x_TxlgNext, &state), bodies_[i]);
        EXPECT_EQ(state, static_cast<int>(i));
        EXPECT_EQ(x_TxlgPos(reader.get()), offsets_[i]);
    }
    // Next past the last record fails and leaves the position on the last record; First still
    // rewinds to the start.
    EXPECT_EQ(x_TxlgNext(reader.get(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(x_TxlgPos(reader.get()), offsets_.back());
    EXPECT_EQ(read_body(reader.get(), x_TxlgFirst), bodies_[0]);
}

TEST_F(TxlgNavigation, LastAndPrevVisitEveryRecordNewestFirst)
{
    Log reader(path_, 0);
    EXPECT_EQ(read_body(reader.get(), x_TxlgLast), bodies_.back());
    // i-- > 0 runs i from 3 down to 0, the records before the one Last already read.
    for (std::size_t i = bodies_.size() - 1; i-- > 0;) {
        EXPECT_EQ(read_body(reader.get(), x_TxlgPrev), bodies_[i]);
        EXPECT_EQ(x_TxlgPos(reader.get()), offsets_[i]);
    }
    // Prev before the first record fails and keeps the position at 0.
    EXPECT_EQ(x_TxlgPrev(reader.get(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(x_TxlgPos(reader.get()), 0);
}

TEST_F(TxlgNavigation, NextAfterAppendSeesOnlyOtherHandlesRecords)
{
    // After appending, the writer's position is its own last record, so Next has nothing further
    // until another handle appends.
    EXPECT_EQ(x_TxlgNext(writer_.get(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(x_TxlgPos(writer_.get()), offsets_.back());
    Log other(path_, 0);
    const int added = append_text(other.get(), 40, "from the other handle");
    int state = 0;
    EXPECT_EQ(read_body(writer_.get(), x_TxlgNext, &state), "from the other handle");
    EXPECT_EQ(state, 40);
    EXPECT_EQ(x_TxlgPos(writer_.get()), added);
}

TEST_F(TxlgNavigation, ReadAndAssignNeverMoveThePosition)
{
    ASSERT_EQ(read_body(writer_.get(), x_TxlgFirst), bodies_[0]);
    // Marking another record processed changes only that record's state; the position stays at 0.
    x_TxlgProcessed(writer_.get(), offsets_[2]);
    EXPECT_EQ(read_body(writer_.get(), x_TxlgRead), bodies_[0]);
    EXPECT_EQ(x_TxlgPos(writer_.get()), 0);
    // Next follows the record Read re-delivered, so neither Read nor the assignment moved the
    // walk.
    EXPECT_EQ(read_body(writer_.get(), x_TxlgNext), bodies_[1]);
}

struct AssignCase {
    const char *name;
    std::vector<int> states; // assigned in this order
    int expected;
    friend void PrintTo(const AssignCase &c, std::ostream *os) { *os << c.name; }
};

class TxlgAssign : public testing::TestWithParam<AssignCase> {};

TEST_P(TxlgAssign, CanceledIsFinal)
{
    ScratchDir dir;
    Log log(dir.path("log"));
    ASSERT_EQ(append_text(log.get(), -1, "a"), 0);
    const int offset = append_text(log.get(), -1, "b");
    for (const int state : GetParam().states)
        EXPECT_NE(x_TxlgAssign(log.get(), offset, state), 0);
    int first = 0, second = 0;
    x_TxlgFirst(log.get(), &first, nullptr, 0);
    x_TxlgNext(log.get(), &second, nullptr, 0);
    // The first record stays pending (-1), so assignment writes only the record at the given
    // offset.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, GetParam().expected);
}

// States: -2 processed, -4 voided, -3 canceled. After -3 any later state is ignored, while -2 and
// -4 can be replaced: voided then canceled ends -3, processed then 12 ends 12.
INSTANTIATE_TEST_SUITE_P(Cases, TxlgAssign,
                         testing::Values(AssignCase{"processed", {-2}, -2}, AssignCase{"voided", {-4}, -4},
                                         AssignCase{"canceled", {-3}, -3},
                                         AssignCase{"canceled_then_processed", {-3, -2}, -3},
                                         AssignCase{"canceled_then_any", {-3, 12}, -3},
                                         AssignCase{"voided_then_canceled", {-4, -3}, -3},
                                         AssignCase{"processed_then_any", {-2, 12}, 12}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TxlgAssign, WrappersSetTheirStates)
{
    ScratchDir dir;
    Log log(dir.path("log"));
    const int a = append_text(log.get(), 0, "a");
    const int b = append_text(log.get(), 0, "b");
    const int c = append_text(log.get(), 0, "c");
    x_TxlgProcessed(log.get(), a);
    x_TxlgVoided(log.get(), b);
    x_TxlgCanceled(log.get(), c);
    int state = 0;
    x_TxlgFirst(log.get(), &state, nullptr, 0);
    EXPECT_EQ(state, -2);
    x_TxlgNext(log.get(), &state, nullptr, 0);
    EXPECT_EQ(state, -4);
    x_TxlgNext(log.get(), &state, nullptr, 0);
    EXPECT_EQ(state, -3);
}

TEST(TxlgAssign, OffsetWithoutEightBytesLeavesTheFileAlone)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log log(path);
    append_text(log.get(), 1, "abc");
    const Bytes before = log_files::read_bytes(path);
    // The one record is 11 bytes, so each offset leaves fewer than 8 bytes to the end or lies
    // outside the file; the state written would show in the bytes if any were changed.
    for (const int offset : {4, 11, 1000, -1, INT_MIN})
        x_TxlgAssign(log.get(), offset, 0x7A7A7A7A);
    EXPECT_EQ(log_files::read_bytes(path), before);
}

// Records: "p0" pending at 0, "p1" processed at 10, "p2" state 42 at 20,
// "p3" pending at 30.
struct SeekCase {
    const char *name;
    int value;
    int mode;
    int expected;
    int position_after; // the position starts at 20
    friend void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }
};

class TxlgSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(TxlgSeek, MovesOnlyToAcceptedRecords)
{
    const SeekCase &c = GetParam();
    ScratchDir dir;
    Log log(dir.path("log"));
    const int states[] = {-1, -2, 42, -1};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(append_text(log.get(), states[i], "p" + std::to_string(i)), 10 * i);
    // Mode 9 accepts any state and moves the position to 20; with a null buffer the result is the
    // body length 2, the smaller of 8 and 2.
    ASSERT_EQ(x_TxlgSeek(log.get(), 20, 9, nullptr, 8), 2);
    char buf[8] = {};
    EXPECT_EQ(x_TxlgSeek(log.get(), c.value, c.mode, buf, sizeof buf), c.expected);
    // A rejected seek leaves the position at 20, except a state search that finds nothing, which
    // ends at 0.
    EXPECT_EQ(x_TxlgPos(log.get()), c.position_after);
    if (c.expected >= 0) {
        // Each record is 10 bytes, so position / 10 is its index and names its body: 10 gives
        // "p1".
        EXPECT_EQ(std::string(buf), "p" + std::to_string(c.position_after / 10));
    }
}

// Mode 1 accepts only a pending (-1) record at the offset, mode 2 only a processed (-2) one, other
// modes, negative ones included, any record; mode 0 searches for a state equal to the value,
// newest first, so -1 finds "p3" at 30 rather than "p0".
INSTANTIATE_TEST_SUITE_P(
    Cases, TxlgSeek,
    testing::Values(SeekCase{"mode_1_pending", 30, 1, 2, 30}, SeekCase{"mode_1_processed_rejected", 10, 1, -1, 20},
                    SeekCase{"mode_2_processed", 10, 2, 2, 10}, SeekCase{"mode_2_pending_rejected", 0, 2, -1, 20},
                    SeekCase{"other_mode_any_state", 10, 5, 2, 10}, SeekCase{"negative_mode_any_state", 0, -3, 2, 0},
                    SeekCase{"offset_past_end", 40, 5, -1, 20}, SeekCase{"negative_offset", -10, 5, -1, 20},
                    SeekCase{"mode_0_state_42", 42, 0, 2, 20}, SeekCase{"mode_0_newest_pending", -1, 0, 2, 30},
                    SeekCase{"mode_0_processed", -2, 0, 2, 10}, SeekCase{"mode_0_no_such_state", 99, 0, -1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TxlgSeekFailure, NextReReadsTheRememberedRecord)
{
    ScratchDir dir;
    Log log(dir.path("log"));
    append_text(log.get(), -2, "one");
    append_text(log.get(), -2, "two");
    ASSERT_EQ(read_body(log.get(), x_TxlgFirst), "one");
    char buf[8] = {};
    // Offset 11 holds a processed record, which mode 1 rejects; the position stays at 0.
    EXPECT_EQ(x_TxlgSeek(log.get(), 11, 1, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "two"); // the rejected record's body may be delivered
    // After the failed seek, Next delivers the record at the position again instead of moving past
    // it.
    EXPECT_EQ(read_body(log.get(), x_TxlgNext), "one");
    EXPECT_EQ(read_body(log.get(), x_TxlgNext), "two");
}

// Searching for a state that equals the offset of a record holding another
// state stops at that record, without looking at older ones.
TEST(TxlgSeekFailure, StateSearchStopsAtTheRecordWhoseOffsetIsTheValue)
{
    ScratchDir dir;
    Log log(dir.path("log"));
    ASSERT_EQ(append_text(log.get(), 11, "abc"), 0);
    ASSERT_EQ(append_text(log.get(), 7, "def"), 11);
    append_text(log.get(), 8, "ghi");
    // Value 11 is also the offset of "def", state 7, so the search stops there and fails without
    // reaching "abc", whose state is 11.
    EXPECT_EQ(x_TxlgSeek(log.get(), 11, 0, nullptr, 0), -1);
    EXPECT_EQ(x_TxlgPos(log.get()), 11);
    // Searching for 7 finds "def" at 11; with a null buffer and size 0 the result is 0 bytes.
    EXPECT_EQ(x_TxlgSeek(log.get(), 7, 0, nullptr, 0), 0);
    EXPECT_EQ(x_TxlgPos(log.get()), 11);
}

struct LengthCase {
    const char *name;
    int len;
    friend void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }
};

class TxlgAppendLength : public testing::TestWithParam<LengthCase> {};

TEST_P(TxlgAppendLength, OutOfRangeWritesNothing)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log log(path);
    ASSERT_EQ(append_text(log.get(), 1, "kept"), 0);
    std::vector<char> body(70000, 'b');
    // A body length must fit the 2-byte length field, 0 to 65535, so -1, INT_MIN, 65536 and 69999
    // all fail with -1.
    EXPECT_EQ(x_TxlgAppend(log.get(), 2, body.data(), GetParam().len), -1);
    // 12 bytes is the "kept" record alone, 4 + 8, so nothing of the rejected record reached the
    // file.
    EXPECT_EQ(log_files::read_bytes(path).size(), 12u);
    EXPECT_EQ(x_TxlgPos(log.get()), 0);
    EXPECT_EQ(read_body(log.get(), x_TxlgLast), "kept");
}

INSTANTIATE_TEST_SUITE_P(Cases, TxlgAppendLength,
                         testing::Values(LengthCase{"minus_1", -1}, LengthCase{"int_min", INT_MIN},
                                         LengthCase{"just_over_16_bits", 65536}, LengthCase{"large", 69999}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TxlgOpen, FailuresReturnMinusOneAndCreateNothing)
{
    ScratchDir dir;
    // With the second argument 0 a missing file is an error and no file is created.
    EXPECT_TRUE(log_files::is_failed_open(x_TxlgOpen(dir.path("missing").c_str(), 0)));
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));
    // Even with creation asked for, a folder, an empty path and a path under a missing folder
    // fail.
    EXPECT_TRUE(log_files::is_failed_open(x_TxlgOpen(dir.root().string().c_str(), 1)));
    EXPECT_TRUE(log_files::is_failed_open(x_TxlgOpen("", 1)));
    EXPECT_TRUE(log_files::is_failed_open(x_TxlgOpen(dir.path("no/such/folder").c_str(), 1)));

    Log created(dir.path("new"), 1);
    EXPECT_TRUE(created.is_open());
    EXPECT_TRUE(std::filesystem::exists(dir.path("new")));
    // A new log is created empty, with no header bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.path("new")), 0u);
}

TEST(TxlgOpen, LongPathIsKeptWhole)
{
    ScratchDir dir;
    // Longer than 127 bytes, within the 259 of a Windows path.
    const std::string folder = dir.path(std::string(70, 'd'));
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/" + std::string(70, 'f');
    ASSERT_GT(path.size(), 127u);
    {
        Log log(path);
        ASSERT_TRUE(log.is_open());
        append_text(log.get(), 1, "abc");
    }
    EXPECT_EQ(std::filesystem::file_size(path), 11u);
    // Size 11 under the full path, and a single entry in the folder, show the file was made under
    // the whole name and not a shortened one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(TxlgLock, TwoHandlesInOneProcessExcludeEachOther)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log holder(path), waiter(path);
    // x_TxlgLock returns 1 once it holds the lock.
    ASSERT_EQ(x_TxlgLock(holder.get()), 1);

    std::atomic<bool> locked{false};
    std::thread other([&] {
        // This call is expected to wait until holder unlocks: a second handle in the same process
        // is excluded as another process would be.
        x_TxlgLock(waiter.get());
        locked = true;
        x_TxlgUnlock(waiter.get());
    });
    // The 150 ms waits give the other thread time to take the lock if it could; locked staying
    // false shows it is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(locked);
    // Closing another handle or descriptor of the file keeps the lock.
    { Log passerby(path); }
    // With POSIX record locks, closing any descriptor of a file drops the process's locks on it;
    // this second check requires the lock to survive the passerby's close.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(locked);

    x_TxlgUnlock(holder.get());
    // The thread can only finish once holder has unlocked, so join comes after the unlock.
    other.join();
    EXPECT_TRUE(locked);
}

// Returns a copy of bytes with patch written from at; at plus the patch size must not exceed the
// size.
Bytes with(Bytes bytes, std::size_t at, std::initializer_list<unsigned char> patch)
{
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// A writer killed in the middle of a record larger than a page leaves the
// record's first page at the end of the file: here the header of a 65535-byte
// body and the body's start, up to the 4096-byte boundary.
Bytes with_torn_record(Bytes whole)
{
    // Header of the torn record: length FF FF, that is 65535, and state 7.
    Bytes torn = {0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00};
    // Pads the file to exactly 4096 bytes; whole must be at most 4090 bytes or the header itself
    // is cut. For kTwoRecords 4075 bytes are added.
    torn.resize(4096 - whole.size(), 0x5A);
    whole.insert(whole.end(), torn.begin(), torn.end());
    return whole;
}

TEST(TxlgTornTail, AppendCutsItAndBothWalksReachEveryLaterRecord)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    log_files::write_bytes(path, with_torn_record(kTwoRecords));
    const std::vector<std::string> bodies = {"abc", "xy", "after the tear", "and one more"};
    {
        Log writer(path, 0);
        // The writer appends at 21, where the torn record began, so the tear is cut before the new
        // record is written.
        EXPECT_EQ(append_text(writer.get(), 1, bodies[2]), 21);
        // 21 + 14 body bytes + 8 = 43.
        EXPECT_EQ(append_text(writer.get(), 2, bodies[3]), 43);
    }
    // 43 + 12 + 8 = 63, so none of the 4075 torn bytes are left.
    EXPECT_EQ(std::filesystem::file_size(path), 63u);

    Log reader(path, 0);
    std::vector<std::string> forward, backward;
    for (std::string body = read_body(reader.get(), x_TxlgFirst); body != "<-1>";
         body = read_body(reader.get(), x_TxlgNext))
        forward.push_back(body);
    // The loops take "<-1>" from read_body as the end; inserting at the front puts the backward
    // walk in file order to compare with bodies.
    for (std::string body = read_body(reader.get(), x_TxlgLast); body != "<-1>";
         body = read_body(reader.get(), x_TxlgPrev))
        backward.insert(backward.begin(), body);
    EXPECT_EQ(forward, bodies);
    EXPECT_EQ(backward, bodies);
}

// A reader reaches a torn record before a writer cuts it off and appends: the
// torn record reads as the end, and the reader then goes on with the records
// appended in its place, so what it marks is what it read.
TEST(TxlgTornTail, ReaderGoesOnWithTheRecordsAppendedInItsPlace)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    log_files::write_bytes(path, with_torn_record(kTwoRecords));
    Log reader(path, 0);
    ASSERT_EQ(read_body(reader.get(), x_TxlgFirst), "abc");
    ASSERT_EQ(read_body(reader.get(), x_TxlgNext), "xy");
    char prefix[8];
    // The torn record reads as the end: Next fails and the position stays on "xy" at 11.
    EXPECT_EQ(x_TxlgNext(reader.get(), nullptr, prefix, sizeof prefix), -1);
    EXPECT_EQ(x_TxlgPos(reader.get()), 11);
    {
        Log writer(path, 0);
        // A 23-byte body plus 8 ends at 52.
        ASSERT_EQ(append_text(writer.get(), 1, "appended after the tear"), 21);
        // The 5000-byte body runs past the old 4096-byte page, over bytes the torn record held.
        ASSERT_EQ(append_text(writer.get(), 2, std::string(5000, 'w')), 52);
    }
    int state = 0;
    EXPECT_EQ(read_body(reader.get(), x_TxlgNext, &state), "appended after the tear");
    EXPECT_EQ(state, 1);
    // Marks the record just read, at 21, processed.
    x_TxlgProcessed(reader.get(), x_TxlgPos(reader.get()));
    // Only 8 bytes of the 5000-byte body fit in prefix, and the result is that count.
    EXPECT_EQ(x_TxlgNext(reader.get(), &state, prefix, sizeof prefix), 8);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(x_TxlgNext(reader.get(), nullptr, nullptr, 0), -1);

    Log fresh(path, 0);
    std::vector<int> states;
    for (int got = x_TxlgFirst(fresh.get(), &state, nullptr, 0); got >= 0;
         got = x_TxlgNext(fresh.get(), &state, nullptr, 0))
        states.push_back(state);
    // The third state is -2: the mark landed on the record the reader read, at the offset it had.
    EXPECT_EQ(states, (std::vector<int>{5, -1, -2, 2}));
}

// Empty-bodied records with the given states, laid end to end.
Bytes empty_records(std::initializer_list<unsigned char> states)
{
    Bytes bytes;
    for (const unsigned char state : states)
        bytes.insert(bytes.end(), {0x00, 0x00, state, 0x00, 0x00, 0x00, 0x00, 0x00});
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A torn record whose body, up to the page boundary, ends in what looks like
// two whole records with empty bodies.
Bytes with_torn_record_ending_in_records(const Bytes &whole)
{
    Bytes torn = with_torn_record(whole);
    const Bytes fake = empty_records({1, 2});
    // Overwrites the last 16 bytes of the torn page, so the file's final bytes read like two whole
    // empty records.
    std::copy(fake.begin(), fake.end(), torn.end() - static_cast<std::ptrdiff_t>(fake.size()));
    return torn;
}

struct LockTailCase {
    const char *name;
    Bytes before;
    Bytes after;
    friend void PrintTo(const LockTailCase &c, std::ostream *os) { *os << c.name; }
};

class TxlgLockTail : public testing::TestWithParam<LockTailCase> {};

// Taking the lock cuts a torn record as well, so whoever holds the lock sees a
// file that ends with a whole record: the first record that runs past the end
// of the file, whatever its bytes look like. A record whose trailing length
// differs from its header is damage inside the file, and nothing is cut.
TEST_P(TxlgLockTail, CutsOnlyATornRecord)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    log_files::write_bytes(path, GetParam().before);
    Log log(path, 0);
    EXPECT_EQ(x_TxlgLock(log.get()), 1);
    EXPECT_EQ(log_files::read_bytes(path), GetParam().after);
    x_TxlgUnlock(log.get());
}

// Traces: dropping the last of 21 bytes loses the trailer of "xy" and cuts to 11; 22 bytes of
// three 8-byte records leave the third without its trailer and cut to 16; a length of 0x40 at 11
// needs 11 + 64 + 8 = 83 bytes of a 21-byte file and cuts to 11; a first trailer of 4 against a
// header of 3 is damage, so even the torn record after it stays.
INSTANTIATE_TEST_SUITE_P(
    Files, TxlgLockTail,
    testing::Values(LockTailCase{"torn_after_a_page", with_torn_record(kTwoRecords), kTwoRecords},
                    LockTailCase{"torn_in_the_trailer", Bytes(kTwoRecords.begin(), kTwoRecords.end() - 1),
                                 Bytes(kTwoRecords.begin(), kTwoRecords.begin() + 11)},
                    LockTailCase{"torn_first_record", with_torn_record({}), {}},
                    LockTailCase{"one_byte", {0x05}, {}},
                    LockTailCase{"whole", kTwoRecords, kTwoRecords}, LockTailCase{"empty", {}, {}},
                    LockTailCase{"torn_after_a_header", cut(empty_records({5, 7, 9}), 22), empty_records({5, 7})},
                    LockTailCase{"torn_in_a_body_that_looks_like_records",
                                 with_torn_record_ending_in_records(kTwoRecords), kTwoRecords},
                    LockTailCase{"last_length_runs_past_the_end", with(kTwoRecords, 11, {0x40, 0x00}),
                                 Bytes(kTwoRecords.begin(), kTwoRecords.begin() + 11)},
                    LockTailCase{"damage_before_a_torn_record", with_torn_record(with(kTwoRecords, 9, {0x04, 0x00})),
                                 with_torn_record(with(kTwoRecords, 9, {0x04, 0x00}))}),
    [](const auto &info) { return std::string(info.param.name); });

struct DamagedCase {
    const char *name;
    Bytes bytes;
    int forward;  // records a First/Next walk reads, or -1 for any number
    int backward; // records a Last/Prev walk reads, or -1 for any number
    friend void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }
};

Bytes pseudo_random(std::size_t n)
{
    Bytes bytes(n);
    // A fixed seed makes the bytes the same on every run; the shifts are those of a 32-bit
    // xorshift generator.
    std::uint32_t x = 2463534242u;
    for (auto &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x % 7 == 0 ? 0 : x); // short lengths now and then
    }
    return bytes;
}

// Walks with step until it fails, at most max_steps times; the number of
// records read, or -1 if the walk did not end.
int walk(void *h, ReadStep start, ReadStep step, int max_steps)
{
    char buf[64];
    // A start that fails means no record was read, so the count is 0.
    if (start(h, nullptr, buf, sizeof buf) < 0)
        return 0;
    for (int count = 1; count <= max_steps; ++count)
        if (step(h, nullptr, buf, sizeof buf) < 0)
            return count;
    // The walk was still going after max_steps reads, so it is reported as not ending.
    return -1;
}

class TxlgDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(TxlgDamaged, NavigationEndsAndWritesNothing)
{
    const DamagedCase &c = GetParam();
    ScratchDir dir;
    const std::string path = dir.path("log");
    log_files::write_bytes(path, c.bytes);
    Log log(path, 0);
    ASSERT_TRUE(log.is_open());
    // Every step moves at least 8 bytes, so a walk ends within size / 8 steps.
    const int bound = static_cast<int>(c.bytes.size() / 8) + 1;
    const int forward = walk(log.get(), x_TxlgFirst, x_TxlgNext, bound);
    // Each walk begins at its own First or Last, so where the forward walk stopped does not affect
    // the backward count.
    const int backward = walk(log.get(), x_TxlgLast, x_TxlgPrev, bound);
    EXPECT_GE(forward, 0);
    EXPECT_GE(backward, 0);
    if (c.forward >= 0) {
        EXPECT_EQ(forward, c.forward);
    }
    if (c.backward >= 0) {
        EXPECT_EQ(backward, c.backward);
    }
    char buf[64];
    // Seeks by state in mode 0, and in mode 3 at every offset up to the file size, must not write
    // either; the final comparison checks no call cut or changed the file.
    for (int value : {-1, -2, 5, 0x7FFFFFFF})
        x_TxlgSeek(log.get(), value, 0, buf, sizeof buf);
    for (int offset = 0; offset <= static_cast<int>(c.bytes.size()); ++offset)
        x_TxlgSeek(log.get(), offset, 3, buf, sizeof buf);
    EXPECT_EQ(log_files::read_bytes(path), c.bytes);
}

// Traces: "length_past_end" claims 65535 bytes in an 8-byte file, so no record reads; 17 and 14
// bytes leave only "abc" whole; a trailing length of 0 on "xy" still lets the forward walk read
// both records while the backward walk reads none, and 64 lets it read one.
INSTANTIATE_TEST_SUITE_P(
    Files, TxlgDamaged,
    testing::Values(DamagedCase{"zero_length", {}, 0, 0}, DamagedCase{"one_byte", {0x00}, 0, 0},
                    DamagedCase{"length_past_end", {0xFF, 0xFF, 5, 0, 0, 0, 1, 2}, 0, 0},
                    DamagedCase{"cut_in_the_middle", Bytes(kTwoRecords.begin(), kTwoRecords.end() - 4), 1, 1},
                    DamagedCase{"cut_in_the_header", Bytes(kTwoRecords.begin(), kTwoRecords.begin() + 14), 1, 1},
                    DamagedCase{"trailer_zero", with(kTwoRecords, 19, {0, 0}), 2, 0},
                    DamagedCase{"trailer_past_start", with(kTwoRecords, 19, {0x40, 0}), 2, 1},
                    DamagedCase{"random_bytes", pseudo_random(4096), -1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
