// SPDX-License-Identifier: MIT
// LZSS through its exports (memory reader and writer callbacks) against zlib
// deflate level 1 and inflate on 1 MiB of mixed text; the classic tree coder
// of the tests runs alongside over the same callbacks for comparison.
#include "../library/tests/lzss_reference.h"
#include "../library/tests/test_data.h"
#include "toolwell.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// 1 MiB of input, 1 << 20 = 1048576 bytes.
constexpr std::size_t kSize = 1 << 20;

using Bytes = std::vector<unsigned char>;

const Bytes &text()
{
    // Built once on first use. The packed and deflated streams are made from it, and so are the
    // pack benchmarks' inputs.
    static const Bytes data = test_data::mixed_text(kSize, 42);
    return data;
}

// A read cursor and the end of the input it walks.
struct Reader {
    const unsigned char *at;
    const unsigned char *end;
};

// A write cursor and the end of the room it may fill.
struct Writer {
    unsigned char *at;
    unsigned char *end;
};

int TW_CALL read_memory(void *ctx)
{
    auto &r = *static_cast<Reader *>(ctx);
    // Returns the next byte as 0 to 255, or -1 once the cursor reaches the end.
    return r.at < r.end ? *r.at++ : -1;
}

int TW_CALL write_memory(int byte, void *ctx)
{
    auto &w = *static_cast<Writer *>(ctx);
    // When the room is full, returns -1 and writes nothing. The cursor then stops at end, so the
    // count lzss_run returns never exceeds the room.
    if (w.at == w.end)
        return -1;
    *w.at++ = static_cast<unsigned char>(byte);
    return 0;
}

// Runs one export over input into out; returns the bytes written.
std::size_t lzss_run(int(TW_CALL *run)(void *), const Bytes &input, Bytes &out)
{
    Reader r{input.data(), input.data() + input.size()};
    Writer w{out.data(), out.data() + out.size()};
    // Each run gets its own area, which is freed right after, so the allocation is timed together
    // with the coding.
    void *area = x_LzssAlloc(read_memory, &r, write_memory, &w);
    run(area);
    x_LzssFree(area);
    // The bytes written are the distance the writer's cursor moved from the start of out.
    return static_cast<std::size_t>(w.at - out.data());
}

// The classic coder over the same callbacks, called through pointers as the
// exports call them (volatile, so that the compiler cannot call them directly).
std::size_t classic_run(bool packing, const Bytes &input, Bytes &out)
{
    Reader r{input.data(), input.data() + input.size()};
    Writer w{out.data(), out.data() + out.size()};
    const tw_lzss_reader volatile reader = read_memory;
    const tw_lzss_writer volatile writer = write_memory;
    const auto read = [&] { return reader(&r); };
    // The writer's -1 on a full buffer is dropped here. The count returned still stops at the
    // room's size.
    const auto write = [&](unsigned char byte) { writer(byte, &w); };
    // A new coder is made on every call, so no state carries over from one iteration to the next.
    auto coder = std::make_unique<lzss_reference::Coder>();
    if (packing)
        coder->pack(read, write);
    else
        coder->unpack(read, write);
    return static_cast<std::size_t>(w.at - out.data());
}

const Bytes &packed_text()
{
    static const Bytes stream = [] {
        // Room of twice the input, so the stream fits even if it grows. The room is then cut to
        // the length actually written.
        Bytes out(kSize * 2);
        // This stream is packed by the library's own packer. Both unpack benchmarks, the classic
        // one included, decode it.
        out.resize(lzss_run(x_LzssPack, text(), out));
        return out;
    }();
    return stream;
}

const Bytes &deflated_text()
{
    static const Bytes stream = [] {
        // compressBound gives zlib's worst-case size for kSize bytes. len goes in as the room and
        // comes back as the length produced.
        Bytes out(compressBound(kSize));
        uLongf len = out.size();
        compress2(out.data(), &len, text().data(), kSize, 1);
        out.resize(len);
        return out;
    }();
    return stream;
}

void BM_LzssPack(benchmark::State &state)
{
    Bytes out(kSize * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(lzss_run(x_LzssPack, text(), out));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
    // The ratio is packed size over input size, taken from the cached stream. For example, 400 KiB
    // packed gives about 0.39.
    state.counters["ratio"] = static_cast<double>(packed_text().size()) / kSize;
}
BENCHMARK(BM_LzssPack)->Unit(benchmark::kMillisecond);

void BM_ClassicLzssPack(benchmark::State &state)
{
    Bytes out(kSize * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(classic_run(true, text(), out));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
}
BENCHMARK(BM_ClassicLzssPack)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate1(benchmark::State &state)
{
    Bytes out(compressBound(kSize));
    for (auto _ : state) {
        uLongf len = out.size();
        compress2(out.data(), &len, text().data(), kSize, 1);
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
    // Same ratio for deflate level 1, from the cached deflated stream.
    state.counters["ratio"] = static_cast<double>(deflated_text().size()) / kSize;
}
BENCHMARK(BM_ZlibDeflate1)->Unit(benchmark::kMillisecond);

void BM_LzssUnpack(benchmark::State &state)
{
    // The room is exactly kSize, the size of the text the stream was packed from.
    Bytes out(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(lzss_run(x_LzssUnpack, packed_text(), out));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
}
BENCHMARK(BM_LzssUnpack)->Unit(benchmark::kMillisecond);

void BM_ClassicLzssUnpack(benchmark::State &state)
{
    Bytes out(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(classic_run(false, packed_text(), out));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
}
BENCHMARK(BM_ClassicLzssUnpack)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State &state)
{
    Bytes out(kSize);
    for (auto _ : state) {
        uLongf len = out.size();
        // len goes in as the room and comes back as the number of bytes restored.
        uncompress(out.data(), &len, deflated_text().data(), deflated_text().size());
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

} // namespace
