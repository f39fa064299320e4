// New random identifiers for the controls the add-in connects and the report builder
// makes: three 15-bit draws a, b, c put together as (a + b) OR (c << 16), a non-negative
// 32-bit value. The draws come from the module's one generator, seeded once.
#pragma once

#include "win/types.h"

DWORD RandomId();
