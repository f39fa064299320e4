// The numbered texts of the product (English). A deliverable loads the library through
// the registration of one of its servers and reads the texts by number; a number missing
// here reads as an empty text.
#include "win/module.h"

namespace {

// Sorted by number.
const QEL_STRING_ENTRY kStrings[] = {
    {1, u"Zeltrava Dovrant 7.0"},
};

}  // namespace

QEL_DEFINE_STRING_TABLE(kStrings)
