// Test main: every test starts with its own registry file, so nothing a test registers
// leaks into another or into the user's registry, even though the tests of a suite
// share a process. A test's registry starts as what its suite's set-up left.
#include <gtest/gtest.h>

#include <memory>

#include "testing/support.h"

namespace {

class RegistryPerTest : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite&) override { suite_ = std::make_unique<qeltest::ScopedRegistry>(); }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        test_ = std::make_unique<qeltest::ScopedRegistry>(suite_->file());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { test_.reset(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { suite_.reset(); }

    std::unique_ptr<qeltest::ScopedRegistry> suite_;
    std::unique_ptr<qeltest::ScopedRegistry> test_;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Global environments set up before the first suite get a registry too.
    qeltest::ScopedRegistry processRegistry;
    ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryPerTest);
    return RUN_ALL_TESTS();
}
