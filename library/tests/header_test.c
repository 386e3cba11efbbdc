/* The public header must stand alone in strict C. */
#include "toolwell.h"

int toolwell_header_compiles_as_c(void) { return (int)sizeof(tw_lk_head); }
