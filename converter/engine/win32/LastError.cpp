// SPDX-License-Identifier: MIT
#include "win32/LastError.h"

#include <cstdio>
#include <utility>

namespace {

// Each thread keeps its own text, so a failure recorded on one thread never replaces the reason
// another thread reads.
thread_local std::string lastErrorText;

} // namespace

// Stores the text and hands the code back, so a failing path can record and return in one
// statement.
HRESULT RecordFailure(HRESULT code, std::string text)
{
    lastErrorText = std::move(text);
    return code;
}

// Each listed kind maps to its own AVIERR_ code; BadParameter breaks out of the switch to the
// shared fallback below.
HRESULT RecordFailure(const Failure &failure)
{
    switch (failure.kind) {
    case FailureKind::BadFormat:
        return RecordFailure(AVIERR_BADFORMAT, failure.text);
    case FailureKind::Unsupported:
        return RecordFailure(AVIERR_UNSUPPORTED, failure.text);
    case FailureKind::NoMemory:
        return RecordFailure(AVIERR_MEMORY, failure.text);
    case FailureKind::CannotOpen:
        return RecordFailure(AVIERR_FILEOPEN, failure.text);
    case FailureKind::CannotRead:
        return RecordFailure(AVIERR_FILEREAD, failure.text);
    case FailureKind::CannotWrite:
        return RecordFailure(AVIERR_FILEWRITE, failure.text);
    case FailureKind::NoCompressor:
        return RecordFailure(AVIERR_NOCOMPRESSOR, failure.text);
    case FailureKind::CannotCompress:
        return RecordFailure(AVIERR_CANTCOMPRESS, failure.text);
    case FailureKind::BadSize:
        return RecordFailure(AVIERR_BADSIZE, failure.text);
    case FailureKind::BadParameter:
        break;
    }
    // Reached for BadParameter and for any kind value the switch does not list.
    return RecordFailure(AVIERR_BADPARAM, failure.text);
}

// The reference stays valid, but its contents change at the calling thread's next RecordFailure.
const std::string &LastErrorText() { return lastErrorText; }

std::string AviResultName(HRESULT result)
{
    // Searched linearly; every code appears once, so the order of entries does not matter.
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
    for (const auto &[code, name] : names)
        if (code == result)
            return name;
    // Unlisted codes print as their bit pattern, e.g. makeAviError(105) gives "0x80044069"; the
    // cast keeps a negative HRESULT from printing with a sign, and 16 bytes hold the 11 characters
    // this needs.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    return hex;
}
