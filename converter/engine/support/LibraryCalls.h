// SPDX-License-Identifier: MIT
// Libraries loaded when first needed, by their soname, for a table of calls
// taken by name: a run that never needs one never loads it.
#pragma once

#include "support/Failure.h"

// Opens the library `soname`, which stays loaded until the process ends.
// `shown` names it in the failure ("libtiff is not installed: ...").
Result<void *> OpenLibrary(const char *soname, const char *shown);

// The call `name` of `library`, or a failure that names both ("the
// installed libtiff has no TIFFClose()").
Result<void *> FindCall(void *library, const char *name, const char *shown);

// Fills `calls.name` from `library`, or returns the failure: for tables of
// calls declared as `decltype(&::name) name;`, in a function of `library`
// that makes `calls`.
#define BITREEL_FIND_CALL(library, shown, name)                                                                      \
    if (const Result<void *> found = FindCall(library, #name, shown); !found)                                        \
        return found.failure();                                                                                      \
    else                                                                                                             \
        calls.name = reinterpret_cast<decltype(calls.name)>(*found);

// The table of calls `fill` makes from the library `soname`, made the first
// time and kept, or why there is none. Thread-safe.
template <typename Calls>
const Result<Calls> &CallsOnce(const char *soname, const char *shown, Result<Calls> (*fill)(void *library))
{
    static const Result<Calls> once = [&]() -> Result<Calls> {
        const Result<void *> library = OpenLibrary(soname, shown);
        if (!library)
            return library.failure();
        return fill(*library);
    }();
    return once;
}
