// The error box: which message each SDK code shows, with the warning icon, OK only.
#include <gtest/gtest.h>

#include "ErrMsgBox.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

TEST(ErrMsgBoxTest, EveryCodeShowsItsMessage)
{
    struct Case {
        long code;
        UINT message;
    };
    // Several codes share one message. For example 3, 4, 40, 78 and -1 all give 5317.
    const Case cases[] = {
        {1, 629},   {2, 629},   {3, 5317},  {4, 5317},  {5, 5316},  {17, 5151}, {18, 5151}, {19, 5151},
        {40, 5317}, {41, 5150}, {48, 1475}, {51, 5152}, {52, 5258}, {57, 5314}, {58, 5315}, {59, 5266},
        {60, 5267}, {66, 5354}, {70, 5345}, {73, 5355}, {74, 5356}, {75, 5359}, {77, 5378}, {78, 5317},
        {-1, 5317},
    };
    for (const Case& c : cases) EXPECT_EQ(CErrMsgBox::MessageId(c.code), c.message) << c.code;
    // Code 0 maps to 0, meaning no message at all.
    EXPECT_EQ(CErrMsgBox::MessageId(0), 0u);
}

TEST(ErrMsgBoxTest, BoxHasTheCaptionTheTextAndAWarningIcon)
{
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    // The handle is only compared with the owner the script recorded; no window lies behind it.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    CErrMsgBox box(nullptr, 628);
    // Code 0 shows nothing, so the script's single box is the one for code 18.
    box.ShowError(nullptr, 0);  // nothing at all
    box.ShowError(owner, 18);
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    const win::ui::MessageBoxRecord& shown = script.messageBoxes()[0];
    EXPECT_EQ(shown.text, u"The number is not valid.");
    EXPECT_EQ(shown.caption, u"Dovrant");
    EXPECT_EQ(shown.type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(shown.owner, owner);
}

}  // namespace
