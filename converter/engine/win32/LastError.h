// SPDX-License-Identifier: MIT
// How the Win32-shaped calls report failures: a call that fails gives a
// result code (an AVIERR_ code, or a null handle where it gives a handle)
// and leaves the reason in words for the calling thread, where
// LastErrorText() finds it until the next failure on that thread. Below
// these calls failures are values (Failure); they are turned into codes
// here, once.
#pragma once

#include "support/Failure.h"
#include "win32/WinTypes.h"

#include <string>

// Records `text` as the calling thread's last failure and gives `code`, so a
// failing path reads `return RecordFailure(AVIERR_..., "why");`.
HRESULT RecordFailure(HRESULT code, std::string text);

// The same for a failure of the engine below: its words, and the code of
// its kind.
HRESULT RecordFailure(const Failure &failure);

// The words of the calling thread's last failure ("" when there was none).
const std::string &LastErrorText();

// The AVIERR_ code's name, "AVIERR_OK" for 0, or the code in hex.
std::string AviResultName(HRESULT result);
