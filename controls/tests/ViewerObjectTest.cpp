// The IR viewer as an object: what it is made of, how its window comes and goes, and the
// members of its interfaces.

#include <gtest/gtest.h>

#include "QelGraphics.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "testing/support.h"

namespace {

using viewertest::ViewerHost;

class ViewerObjectTest : public viewertest::ViewerTest {};

TEST_F(ViewerObjectTest, ActivatedViewerHasItsWindowAndSinks)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    EXPECT_EQ(nullptr, host.Window());
    ASSERT_HR(S_OK, host.Activate());
    ASSERT_NE(nullptr, host.Window());
    EXPECT_EQ(1, ViewerTestAccess::SinksAdvised(*host.Object()));
}

}  // namespace
