// Helpers shared by the library's families. Nothing here is exported.
#pragma once

#include "toolwell.h"

#include <cstddef>
#include <exception>
#include <type_traits>

namespace tw {

// The state the library keeps for each calling thread; zero-filled when the
// thread first needs it.
struct ThreadBlock {
    char result[512];     // pkgGet, pkgGetText without a buffer
    char timestamp[16];   // x_StrNow without a buffer
    char *eval_error;     // where the last x_Eval stopped with an error
    tw_eval_hook eval_hook;
};

// The calling thread's block. Never null.
ThreadBlock &thread_block() noexcept;

// HT, LF, VT, FF, CR and space; no byte above 127, whatever the code page.
constexpr bool is_blank(unsigned char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Runs an export's body so that no exception reaches the C caller: a throw
// (in practice std::bad_alloc) turns into the export's failure result.
template <class Body>
auto guarded(std::invoke_result_t<Body> on_failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

// The same for exports without a result.
template <class Body>
void guarded_void(Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace tw
