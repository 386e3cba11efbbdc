// SPDX-License-Identifier: MIT
// x_LzssUnpack on arbitrary streams, through callbacks that check every call
// against exact buffers: the input is read in order to its end and no further,
// and the output is bounded by the writer alone (a stop ends the run).
#include "toolwell.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t next = 0;
    bool ended = false;
};

struct Output {
    std::vector<std::uint8_t> bytes;
    std::size_t limit;
    bool stopped = false;
};

int TW_CALL read_input(void *ctx)
{
    auto &in = *static_cast<Input *>(ctx);
    if (in.ended)
        std::abort(); // expansion never reads past the end it was told of
    if (in.next == in.size) {
        in.ended = true;
        return -1;
    }
    return in.data[in.next++];
}

int TW_CALL write_output(int byte, void *ctx)
{
    auto &out = *static_cast<Output *>(ctx);
    if (out.stopped || byte < 0 || byte > 255)
        std::abort();
    if (out.bytes.size() == out.limit) {
        out.stopped = true;
        return -1;
    }
    out.bytes.push_back(static_cast<std::uint8_t>(byte));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose where the writer stops (65535: never).
    const std::size_t limit = data[0] | (data[1] << 8);
    Input in{data + 2, size - 2};
    Output out{{}, limit == 0xFFFF ? SIZE_MAX : limit};
    void *area = x_LzssAlloc(read_input, &in, write_output, &out);
    if (area == nullptr)
        return 0;
    const int result = x_LzssUnpack(area);
    // Every 17 stream bytes expand to at most 144.
    if (result != (out.stopped ? -1 : 0) || out.bytes.size() > (in.size / 17 + 1) * 144)
        std::abort();
    x_LzssFree(area);
    return 0;
}
