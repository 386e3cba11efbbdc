// SPDX-License-Identifier: MIT
// Reading the frame rate typed by the user (whole frames per second) and
// turning it into the frame period the AVI writer takes.
#pragma once

#include <QString>

struct FramePeriod {
    enum class Problem {
        none,
        notAnInteger,    // the text is not a 32-bit decimal integer
        divisionByZero,  // the rate is 0
        outOfRange,      // the rate is negative or outside the frame-rate range
    };
    Problem problem = Problem::none;
    int milliseconds = 0; // 1000 / rate, truncated; set when there is no problem
};

// Reads `text` as a signed decimal integer (leading spaces and a sign allowed,
// nothing after the digits) and gives 1000 divided by it.
FramePeriod framePeriodFromText(const QString &text);
