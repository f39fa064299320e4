// The names of the filter types of the stored queries, as the query dialog shows them.
#pragma once

#include <string>

#include "win/module.h"

// The name of a filter type: the resource library's text when it has one, else the
// built-in text; "N/A" for a type outside 0 to 7, which no search can use.
std::u16string FilterTypeName(HINSTANCE resources, long type);
