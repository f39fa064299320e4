// Test main: every test process starts with its own empty registry file, so nothing a
// test registers leaks into another or into the user's registry.
#include <gtest/gtest.h>

#include "testing/support.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qeltest::ScopedRegistry registry;
    return RUN_ALL_TESTS();
}
