// SPDX-License-Identifier: MIT
// Arbitrary bytes opened as a log and navigated: every walk ends within the
// bound the 8 bytes of framing per record give, results stay inside the
// caller's buffer, and nothing is ever written to the file.
#include "toolwell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// One scratch file per process, rewritten for every input and removed at exit.
char scratch[] = "/tmp/txlog_navigate-XXXXXX";

const char *scratch_path()
{
    static const bool created = [] {
        const int fd = mkstemp(scratch);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { unlink(scratch); });
        return true;
    }();
    (void)created;
    return scratch;
}

std::vector<std::uint8_t> file_bytes(const char *path)
{
    std::vector<std::uint8_t> bytes;
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr)
        std::abort();
    for (int c; (c = std::fgetc(in)) != EOF;)
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(in);
    return bytes;
}

// Room for any body a read can deliver, with a guard byte behind the size.
constexpr int kRoom = 64;

// A read-style result with the caller's size: -1, or 0 .. max(size, 0).
void check_result(int result, int size)
{
    if (result < -1 || result > (size > 0 ? size : 0))
        std::abort();
}

using Step = int(TW_CALL *)(void *, int *, void *, int);

// Walks with step from start; the walk must end within bound steps.
void walk(void *h, Step start, Step step, int bound, int size, std::uint8_t *buf)
{
    int result = start(h, nullptr, buf, size);
    for (int count = 0; result >= 0; ++count) {
        check_result(result, size);
        if (count > bound)
            std::abort();
        result = step(h, nullptr, buf, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: number of navigation steps that follow (up to 31), then the
    // steps, then the file. A step's low 3 bits choose the operation, the rest
    // the size or seek value.
    const std::size_t steps = data[0] % 32;
    if (size < 1 + steps)
        return 0;
    const std::uint8_t *ops = data + 1;
    const std::uint8_t *file = ops + steps;
    const std::size_t file_size = size - 1 - steps;

    const char *path = scratch_path();
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr || std::fwrite(file, 1, file_size, out) != file_size || std::fclose(out) != 0)
        std::abort();

    void *h = x_TxlgOpen(path, 0);
    if (h == reinterpret_cast<void *>(static_cast<std::intptr_t>(-1)))
        std::abort();
    std::uint8_t buf[kRoom + 1];
    const int bound = static_cast<int>(file_size / 8) + 1;

    walk(h, x_TxlgFirst, x_TxlgNext, bound, kRoom, buf);
    walk(h, x_TxlgLast, x_TxlgPrev, bound, kRoom, buf);
    check_result(x_TxlgSeek(h, -1, 0, buf, kRoom), kRoom);

    for (std::size_t i = 0; i < steps; ++i) {
        const int arg = ops[i] >> 3;
        const int room = arg % (kRoom + 1);
        buf[room] = 0xA5;
        int result = 0;
        switch (ops[i] & 7) {
        case 0: result = x_TxlgFirst(h, nullptr, buf, room); break;
        case 1: result = x_TxlgNext(h, nullptr, buf, room); break;
        case 2: result = x_TxlgLast(h, nullptr, buf, room); break;
        case 3: result = x_TxlgPrev(h, nullptr, buf, room); break;
        case 4: result = x_TxlgRead(h, nullptr, buf, room); break;
        case 5: result = x_TxlgSeek(h, arg, 1 + arg % 3, buf, room); break;
        case 6: result = x_TxlgSeek(h, arg - 4, 0, buf, room); break;
        default: result = x_TxlgSeek(h, arg, 7, nullptr, room); break;
        }
        check_result(result, room);
        if (buf[room] != 0xA5) // nothing lands past the size given
            std::abort();
        const int pos = x_TxlgPos(h);
        if (pos < 0 || static_cast<std::size_t>(pos) > file_size)
            std::abort();
    }
    x_TxlgClose(h);

    const std::vector<std::uint8_t> after = file_bytes(path);
    if (after.size() != file_size || (file_size > 0 && std::memcmp(after.data(), file, file_size) != 0))
        std::abort();
    return 0;
}
