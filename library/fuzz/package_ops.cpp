// SPDX-License-Identifier: MIT
// Random sequences of package operations on random values and maxima. After
// every step the package must hold at most M - 1 characters (writing calls)
// or be unchanged (reading calls), and no byte at or past M may change.
// Sources and outputs get exactly the room the interface promises, so that
// the sanitizers catch any access beyond it.
#include "toolwell.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kLargestMax = 2048;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Hands out the fuzzer's bytes; zeros once they run out.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int small() { return static_cast<std::int8_t>(byte()); } // -128..127
    std::vector<char> bytes(std::size_t n)
    {
        std::vector<char> out;
        while (out.size() < n && !done())
            out.push_back(static_cast<char>(byte()));
        return out;
    }
    template <class T>
    T value()
    {
        T v{};
        std::uint8_t raw[sizeof(T)];
        for (auto &b : raw)
            b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A source of pkgAddText for the count: exactly count bytes in byte mode,
// otherwise text that ends at its NUL or after -count bytes.
std::vector<char> value_source(Input &in, int count)
{
    std::vector<char> value = in.bytes(in.byte());
    if (count > 0) {
        value.resize(static_cast<std::size_t>(count), 'x');
        return value;
    }
    const std::size_t limit = count < 0 ? static_cast<std::size_t>(-count) : value.size() + 1;
    if (std::find(value.begin(), value.end(), '\0') == value.end() && value.size() < limit)
        value.push_back('\0');
    return value;
}

// A source package: up to 255 bytes, many of them field marks, then its
// terminator.
std::vector<char> source_package(Input &in)
{
    std::vector<char> source = in.bytes(in.byte());
    for (std::size_t i = 0; i < source.size(); i += 7)
        source[i] = '^'; // make fields likely
    source.push_back('\0'); // the merges read their source up to its terminator
    return source;
}

void read_step(Input &in, char *pkg, const char *tag)
{
    switch (in.byte() % 5) {
    case 0: {
        const int room = in.byte() % 40;
        std::vector<char> out(static_cast<std::size_t>(std::max(room, 1)));
        int length = room;
        pkgGetText(pkg, tag, out.data(), &length);
        check(length >= 0 && length <= std::max(room - 1, 0));
        break;
    }
    case 1: {
        std::vector<char> out(256);
        pkgGetText(pkg, tag, out.data(), nullptr);
        check(std::strlen(out.data()) <= 255);
        break;
    }
    case 2:
        check(std::strlen(pkgGet(pkg, tag)) <= 511);
        break;
    case 3:
        pkgGetInt(pkg, tag);
        pkgGetFloat(pkg, tag);
        break;
    default: {
        const int width = in.small();
        const int mode = in.byte();
        const std::size_t slot = static_cast<std::size_t>(width < 0 ? -width - 1 : width);
        // Exactly the room: the slot, and its NUL for negative widths.
        std::vector<char> out(std::max<std::size_t>(slot + (width < 0 ? 1 : 0), 1));
        pkgOut(pkg, tag, out.data(), width, mode);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    int max = 1024;
    pkgSetMaxLen(max);
    std::vector<char> buffer(kLargestMax, '\x5A');
    buffer[0] = '\0';

    while (!in.done()) {
        const std::vector<char> before = buffer;
        char *pkg = buffer.data();
        const char tag[2] = {static_cast<char>(in.byte()), static_cast<char>(in.byte())};
        bool writes = true;
        switch (in.byte() % 8) {
        case 0: {
            const int count = in.small();
            const std::vector<char> value = value_source(in, count);
            pkgAddText(pkg, tag, value.data(), count);
            break;
        }
        case 1:
            pkgDeleteText(pkg, tag);
            break;
        case 2:
            pkgAddInt(pkg, tag, in.value<int>(), in.value<int>(), in.byte() & 1);
            break;
        case 3:
            pkgAddFloat(pkg, tag, in.value<double>(), in.value<int>(), in.value<int>(), in.byte() & 1);
            break;
        case 4:
        case 5: {
            const std::vector<char> source = source_package(in);
            if (in.byte() & 1)
                pkgAddPkg(pkg, source.data());
            else
                pkgAddPkgN(pkg, source.data());
            break;
        }
        case 6:
            max = static_cast<int>(in.value<std::uint16_t>() % (kLargestMax + 5)) - 4;
            check(pkgSetMaxLen(max) == max);
            writes = false;
            break;
        default:
            read_step(in, pkg, tag);
            writes = false;
            break;
        }

        const auto untouched_from = static_cast<std::size_t>(writes ? std::max(max, 0) : 0);
        check(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(untouched_from), buffer.end(),
                         before.begin() + static_cast<std::ptrdiff_t>(untouched_from)));
        if (writes && max >= 1)
            check(std::memchr(pkg, '\0', static_cast<std::size_t>(max)) != nullptr);
    }
    pkgSetMaxLen(1024);
    return 0;
}
