// SPDX-License-Identifier: MIT
// x_StrFetch below the export, where the tests can see how much work a call
// takes: the work must grow no faster than the text.
#pragma once

#include <cstddef>

namespace tw::fetch {

struct Work {
    std::size_t elements;        // pattern elements carried out, over all walks
    std::size_t bytes_looked_at; // text read ahead of the cursor (Text::bytes_looked_at)
};

// x_StrFetch's result for the same arguments; *work, when given, receives the
// work done. May throw std::bad_alloc.
int fetch(const char *text, const char *pattern, int first_line, char *out, Work *work);

} // namespace tw::fetch
