// What the result tables rely on of the SDK, checked on the registered server as the table
// manager meets it.
#include <gtest/gtest.h>
