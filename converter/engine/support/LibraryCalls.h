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
// calls declared as `decltype(&::name) name;`.
#define BITREEL_FIND_CALL(library, shown, name)                                                                      \
    if (const Result<void *> found = FindCall(library, #name, shown); !found)                                        \
        return found.failure();                                                                                      \
    else                                                                                                             \
        calls.name = reinterpret_cast<decltype(calls.name)>(*found);
