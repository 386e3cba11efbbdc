// SPDX-License-Identifier: MIT
#include "support/LibraryCalls.h"

#include <dlfcn.h>

#include <string>

Result<void *> OpenLibrary(const char *soname, const char *shown)
{
    // RTLD_NOW resolves every symbol while opening, so a library with a missing dependency fails
    // here, and RTLD_LOCAL keeps its symbols out of the process-wide namespace.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Failure{FailureKind::Unsupported, std::string(shown) + " is not installed: " + dlerror()};
    return handle;
}

Result<void *> FindCall(void *library, const char *name, const char *shown)
{
    if (void *call = dlsym(library, name))
        return call;
    return Failure{FailureKind::Unsupported, std::string("the installed ") + shown + " has no " + name + "()"};
}
