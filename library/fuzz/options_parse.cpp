// SPDX-License-Identifier: MIT
// The option exports on arbitrary sources and names. Input: separator byte,
// output size byte, capacity byte, then the name up to the first NUL and the
// source after it. Results must stay inside the sizes given, and the exports
// must agree with each other about the items.
#include "toolwell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kCanary = '\x5A';
constexpr std::size_t kCanaryBytes = 8;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// An output of size bytes followed by canaries.
struct Output {
    explicit Output(int size) : size(size), bytes(static_cast<std::size_t>(size) + kCanaryBytes, kCanary) {}
    bool fits() const
    {
        for (std::size_t i = static_cast<std::size_t>(size); i < bytes.size(); ++i)
            if (bytes[i] != kCanary)
                return false;
        return std::strlen(bytes.data()) < static_cast<std::size_t>(size);
    }
    int size;
    std::vector<char> bytes;
};

bool has_blank_end(const char *s)
{
    const std::size_t n = std::strlen(s);
    auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    return n > 0 && (blank(static_cast<unsigned char>(s[0])) || blank(static_cast<unsigned char>(s[n - 1])));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int sep = data[0];
    const int out_size = 1 + data[1] % 64;
    const int capacity = static_cast<int>(data[2] % 16) - 2; // a few below 1 too
    const std::string rest(reinterpret_cast<const char *>(data + 3), size - 3);
    const std::string name = rest.substr(0, rest.find('\0'));
    const std::string source = rest.find('\0') == std::string::npos ? "" : rest.substr(rest.find('\0') + 1);
    const char *src = source.c_str(); // up to its first NUL

    const int count = x_StrParamCount(src, sep);
    check(count >= 0 && static_cast<std::size_t>(count) <= std::strlen(src) + 1);
    for (int n = 0; n <= count + 1; ++n) {
        Output item(out_size);
        check(x_StrNParam(src, sep, n, item.bytes.data(), out_size) == item.bytes.data());
        check(item.fits() && !has_blank_end(item.bytes.data()));
        if (n < 1 || n > count)
            check(item.bytes[0] == '\0');

        // Every item, as read into 128 bytes, is a member of its list.
        Output whole(128);
        x_StrNParam(src, sep, n, whole.bytes.data(), 128);
        if (whole.bytes[0] != '\0')
            check(x_ExistParam(src, sep, whole.bytes.data(), 0) == 1);
    }

    Output option(out_size);
    check(x_StrGetOption(src, sep, name.c_str(), option.bytes.data(), out_size) == option.bytes.data());
    check(option.fits() && !has_blank_end(option.bytes.data()));
    check(x_ExistParam(src, sep, name.c_str(), 1) <= 1);

    // argv gets exactly max(capacity, 1) entries, so a write beyond is caught.
    std::vector<char> buf(source.c_str(), source.c_str() + std::strlen(src) + 1);
    std::vector<char *> argv(static_cast<std::size_t>(capacity < 1 ? 1 : capacity));
    int argc = -1;
    x_StrArgv(buf.data(), &argc, argv.data(), capacity);
    check(argc >= 1 && argc <= static_cast<int>(argv.size()) && argv[0][0] == '\0');
    for (int i = 1; i < argc; ++i) {
        const char *token = argv[static_cast<std::size_t>(i)];
        check(token >= buf.data() && token < buf.data() + buf.size() && *token != '\0');
        check(!has_blank_end(token));
    }
    return 0;
}
