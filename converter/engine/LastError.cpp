// SPDX-License-Identifier: MIT
#include "LastError.h"

#include <cstdio>
#include <utility>

namespace {

// Each thread keeps its own text, so a failure recorded on a loader thread never overwrites what
// another thread is about to read.
thread_local std::string lastErrorText;

} // namespace

// Returning the code lets a failing call record its reason and give its result in one statement.
HRESULT RecordFailure(HRESULT code, std::string text)
{
    lastErrorText = std::move(text);
    return code;
}

// Empty on a thread that has recorded nothing. The reference stays the same, but its text changes
// with the thread's next RecordFailure.
const std::string &LastErrorText() { return lastErrorText; }

std::string AviResultName(HRESULT result)
{
    static const std::pair<HRESULT, const char *> names[] = {
        {AVIERR_OK, "AVIERR_OK"},
        {AVIERR_UNSUPPORTED, "AVIERR_UNSUPPORTED"},
        {AVIERR_BADFORMAT, "AVIERR_BADFORMAT"},
        {AVIERR_MEMORY, "AVIERR_MEMORY"},
        {AVIERR_INTERNAL, "AVIERR_INTERNAL"},
        {AVIERR_BADPARAM, "AVIERR_BADPARAM"},
        {AVIERR_BADSIZE, "AVIERR_BADSIZE"},
        {AVIERR_BADHANDLE, "AVIERR_BADHANDLE"},
        {AVIERR_FILEWRITE, "AVIERR_FILEWRITE"},
        {AVIERR_FILEOPEN, "AVIERR_FILEOPEN"},
        {AVIERR_FILEREAD, "AVIERR_FILEREAD"},
        {AVIERR_COMPRESSOR, "AVIERR_COMPRESSOR"},
        {AVIERR_NOCOMPRESSOR, "AVIERR_NOCOMPRESSOR"},
        {AVIERR_CANTCOMPRESS, "AVIERR_CANTCOMPRESS"},
        {AVIERR_USERABORT, "AVIERR_USERABORT"},
        {AVIERR_ERROR, "AVIERR_ERROR"},
    };
    // Codes outside the table are shown in hexadecimal, eight digits wide, so a result of 1 reads
    // "0x00000001".
    for (const auto &[code, name] : names)
        if (code == result)
            return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    return hex;
}
