// SPDX-License-Identifier: MIT
/* The public header must stand alone in strict C, and in strict C++ (the build
   compiles this file both ways). */
#include "toolwell.h"

int toolwell_header_stands_alone(void) { return (int)sizeof(tw_lk_head); }
