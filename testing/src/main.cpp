// Test main: every test starts with its own registry file, so nothing a test registers
// leaks into another or into the user's registry, even though the tests of a suite
// share a process. A test's registry starts as what its suite's set-up left. No test
// reaches the machine's own sound server either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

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
    // A death test's child runs its test again in a process of its own and dies in it, with
    // no chance to remove a folder: it keeps the registry and the environment its parent's
    // test gave it.
    const bool deathTestChild = std::any_of(argv, argv + argc, [](const char* arg) {
        return std::string_view(arg).starts_with("--gtest_internal_run_death_test");
    });
    ::testing::InitGoogleTest(&argc, argv);
    if (deathTestChild) return RUN_ALL_TESTS();

    // A sound played by a test that does not start a server of its own finds none, rather
    // than the desktop's, which it would otherwise reach and keep its files for under the
    // home folder.
    const qeltest::TempDir processFolder;
    setenv("PULSE_SERVER", ("unix:" + (processFolder / "no-sound-server").string()).c_str(), 1);
    setenv("PULSE_COOKIE", (processFolder / "no-sound-server-cookie").c_str(), 1);
    // Global environments set up before the first suite get a registry too.
    qeltest::ScopedRegistry processRegistry;
    ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryPerTest);
    return RUN_ALL_TESTS();
}
