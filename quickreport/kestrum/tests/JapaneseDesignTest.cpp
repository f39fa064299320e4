// The second build of Kestrum: the Browse button and the label in the Japanese UI font of
// its design; the rest as in the first build.
#include <gtest/gtest.h>

#include "FormMain.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/gdi.h"
#include "win/text.h"

namespace {

using namespace kestrum;

LOGFONTW FontOf(HWND control)
{
    LOGFONTW lf{};
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    if (font) {
        EXPECT_GT(GetObjectW(font, sizeof lf, &lf), 0);
    }
    return lf;
}

TEST(KestrumJapaneseDesign, BrowseButtonAndLabelUseTheJapaneseUiFont)
{
    ASSERT_TRUE(JapaneseDesign());
    FormMain form;
    ASSERT_TRUE(form.Load(u""));
    for (int id : {IDC_CMDBROWSE, IDC_LBLTEMPLATE}) {
        const LOGFONTW lf = FontOf(GetDlgItem(form.hwnd(), id));
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS UI Gothic") << id;
        EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET) << id;
        EXPECT_EQ(lf.lfHeight, -11) << id;
    }
    const LOGFONTW edit = FontOf(GetDlgItem(form.hwnd(), IDC_TXTTEMPLATE));
    EXPECT_EQ(std::u16string(edit.lfFaceName), u"MS Sans Serif");
    qeltest::StrictScript script;
    script.idle([&] { win::ui::Dialog(form.hwnd()).close(); });
    EXPECT_EQ(form.Run(), 0);
}

}  // namespace
