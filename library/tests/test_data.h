// SPDX-License-Identifier: MIT
// Inputs of different character for the compression and packet tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace test_data {

using Bytes = std::vector<unsigned char>;

inline Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes v(n);
    for (auto &b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

// Bytes drawn from a small alphabet, so that many equally long matches compete.
inline Bytes small_alphabet(std::size_t n, unsigned seed, int letters)
{
    std::mt19937 gen(seed);
    Bytes v(n);
    for (auto &b : v)
        b = static_cast<unsigned char>('a' + gen() % static_cast<unsigned>(letters));
    return v;
}

// Words, numbers, punctuation, indented lines and runs of spaces, as in logs,
// reports and source text.
inline Bytes mixed_text(std::size_t n, unsigned seed)
{
    static const char *const words[] = {
        "the", "packet", "of", "and", "record", "window", "value", "to", "is", "in", "state",
        "counter", "report", "line", "field", "total", "error", "for", "with", "return", "int",
        "const", "char", "amount", "customer", "date", "time", "status", "OK", "FAILED", "a",
        "transaction", "log", "serial", "port", "compressed", "stream", "match", "tree", "node"};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) {
        const unsigned kind = gen() % 10;
        if (kind == 0)
            s += std::to_string(gen() % 100000);
        else if (kind == 1)
            s.append(gen() % 12, ' ');
        else
            s += words[gen() % (sizeof words / sizeof *words)];
        const unsigned sep = gen() % 16;
        s += sep == 0 ? ".\n" : sep == 1 ? ", " : sep == 2 ? "\n    " : sep == 3 ? ": " : " ";
    }
    s.resize(n);
    return bytes(s);
}

} // namespace test_data
