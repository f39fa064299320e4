// The isotherm page of the Image Settings sheet against a real SDK object: the list, the
// controls each kind of isotherm enables, and what Apply hands to the SDK.
#include <gtest/gtest.h>

#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "IsothermPage.h"
#include "SdkRig.h"
#include "isotherm/Isotherm.h"
#include "palette/IsothermPalette.h"
#include "testing/png.h"
#include "win/text.h"

namespace {

// Tab indices as passed to selectTab, current, changed and ShowImageSettingsSheet.
constexpr int kColoursTab = 0;
constexpr int kIsothermTab = 1;

// A snapshot of one isotherm as the SDK holds it, for comparing before and after the sheet.
struct HeldIso {
    LONG type = 0, appearance = 0, contrast = 0, color = 0, z = 0;
    double low = 0, high = 0;
    std::u16string palette;
};

class IsothermPageTest : public ::testing::Test {
protected:
    CComQIPtr<IQelIsotherm> Iso(dlgtest::SdkRig& rig) { return CComQIPtr<IQelIsotherm>(rig.Unknown()); }
    // The error is ignored, so a failing GetCount reads as 0.
    SHORT Count(dlgtest::SdkRig& rig)
    {
        SHORT n = 0;
        LONG error = 0;
        Iso(rig)->GetCount(&n, &error);
        return n;
    }
    // Only GetInfo's error is checked. The palette name is kept only when GetPalFileName, the last
    // call, leaves error at 0 with a non-null path.
    HeldIso Held(dlgtest::SdkRig& rig, LONG id)
    {
        HeldIso h;
        LONG error = 0;
        CComQIPtr<IQelIsotherm> iso = Iso(rig);
        CComBSTR label, path;
        iso->GetInfo(id, &h.type, &label, &h.low, &h.high, &error);
        EXPECT_EQ(0, error) << id;
        iso->GetAppearance(id, &h.appearance, &error);
        iso->GetContrastColor(id, &h.contrast, &error);
        iso->GetColor(id, &h.color, &error);
        iso->GetZOrder(id, &h.z, &error);
        iso->GetPalFileName(id, &path, &error);
        if (error == 0 && path.m_str) h.palette.assign(path.m_str, path.Length());
        return h;
    }
    INT_PTR Show(dlgtest::SdkRig& rig, UINT start = kIsothermTab)
    {
        return ShowImageSettingsSheet(rig.Unknown(), nullptr, start, -1);
    }

    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

TEST_F(IsothermPageTest, WithoutIsothermsEveryControlIsDisabledAndApplySendsNothing)
{
    dlgtest::SdkRig rig;
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.current(), kIsothermTab);
        win::ui::Dialog page = s.page();
        EXPECT_TRUE(page.items(IDC_ISO_LIST).empty());
        for (int id : {IDC_ISO_UP, IDC_ISO_DOWN, IDC_ISO_DELETE, IDC_ISO_SOLID, IDC_ISO_CONTRAST, IDC_ISO_PALETTE,
                       IDC_ISO_SOLID_COLOR, IDC_ISO_CONTRAST_COLOR, IDC_ISO_OPEN, IDC_ISO_MAX, IDC_ISO_MIN})
            EXPECT_FALSE(page.enabled(id)) << id;
        EXPECT_FALSE(page.visible(IDC_ISO_STRIP));
        EXPECT_FALSE(s.changed(kIsothermTab));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Count(rig), 0);
}

TEST_F(IsothermPageTest, TheLimitsShownFollowTheType)
{
    dlgtest::SdkRig rig;
    // Each isotherm's limits follow its type. Type 3 enables both limits, type 2 only the maximum,
    // and type 1 only the minimum. A disabled field stays empty, and an enabled one shows the held
    // value with one decimal.
    const LONG above = rig.AddIsotherm(1), below = rig.AddIsotherm(2), interval = rig.AddIsotherm(3);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // The last isotherm stands first.
        ASSERT_EQ(page.items(IDC_ISO_LIST).size(), 3u);
        EXPECT_EQ(page.itemData(IDC_ISO_LIST, 0), interval);
        EXPECT_EQ(page.itemData(IDC_ISO_LIST, 2), above);
        EXPECT_EQ(page.selection(IDC_ISO_LIST), 0);
        const struct {
            int row;
            LONG id;
            bool max, min;
        } rows[] = {{0, interval, true, true}, {1, below, true, false}, {2, above, false, true}};
        for (const auto& r : rows) {
            page.select(IDC_ISO_LIST, r.row);
            const HeldIso h = Held(rig, r.id);
            EXPECT_EQ(page.enabled(IDC_ISO_MAX), r.max) << r.row;
            EXPECT_EQ(page.enabled(IDC_ISO_MIN), r.min) << r.row;
            EXPECT_EQ(dlgtest::Text(page, IDC_ISO_MAX), r.max ? win::FormatA("%.1f", h.high) : "") << r.row;
            EXPECT_EQ(dlgtest::Text(page, IDC_ISO_MIN), r.min ? win::FormatA("%.1f", h.low) : "") << r.row;
            EXPECT_TRUE(page.enabled(IDC_ISO_UP));
        }
        // Showing another isotherm changes nothing.
        EXPECT_FALSE(s.changed(kIsothermTab));
        dlgtest::DrawDialog(page.hwnd(), "isotherm-page", dir.path().string());
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
}

TEST_F(IsothermPageTest, MovingTheBottomIsothermToTheTopGivesItTheHighestOrder)
{
    dlgtest::SdkRig rig;
    const LONG a = rig.AddIsotherm(1), b = rig.AddIsotherm(2), c = rig.AddIsotherm(3);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // Row 2 is the first isotherm added. Two clicks of Up bring it to the top, and a third
        // click at the top leaves the order a, c, b.
        page.select(IDC_ISO_LIST, 2);
        page.click(IDC_ISO_UP);
        page.click(IDC_ISO_UP);
        EXPECT_EQ(page.selection(IDC_ISO_LIST), 0);
        page.click(IDC_ISO_UP);  // already first: only the selection is renewed
        EXPECT_EQ(page.itemData(IDC_ISO_LIST, 0), a);
        EXPECT_EQ(page.itemData(IDC_ISO_LIST, 1), c);
        EXPECT_TRUE(s.changed(kIsothermTab));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    // The top row gets the highest order: z = 2 for row 0, 1 for row 1 and 0 for row 2.
    EXPECT_EQ(Held(rig, a).z, 2);
    EXPECT_EQ(Held(rig, c).z, 1);
    EXPECT_EQ(Held(rig, b).z, 0);
}

TEST_F(IsothermPageTest, IntervalLimitsMustRise)
{
    dlgtest::SdkRig rig;
    const LONG id = rig.AddIsotherm(3);
    const HeldIso before = Held(rig, id);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // For the interval type, equal limits are refused with focus on the maximum. Raising only
        // the maximum to 30.5 is then accepted, and the minimum of 10 is kept.
        page.setText(IDC_ISO_MAX, u"10");
        page.setText(IDC_ISO_MIN, u"10");
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, u"The number is not valid.");
            return IDOK;
        });
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(page.focusId(), IDC_ISO_MAX);
        page.setText(IDC_ISO_MAX, u"30.5");
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    const HeldIso after = Held(rig, id);
    EXPECT_DOUBLE_EQ(after.high, 30.5);
    EXPECT_DOUBLE_EQ(after.low, 10.0);
    EXPECT_NE(after.high, before.high);
}

TEST_F(IsothermPageTest, LimitsTypedForOneIsothermAreKeptWhenAnotherIsShown)
{
    dlgtest::SdkRig rig;
    const LONG first = rig.AddIsotherm(1), second = rig.AddIsotherm(2);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        ASSERT_EQ(page.itemData(IDC_ISO_LIST, 0), second);
        // The second isotherm is the first row. Its typed maximum is refused when another row is
        // chosen, and once 42 is accepted the selection moves. Each isotherm keeps its typed
        // limit, reshown as "42.0".
        page.setText(IDC_ISO_MAX, u"99999.5");
        script.messageBox(IDOK);
        page.select(IDC_ISO_LIST, 1);
        // Refused: the typed isotherm stays shown.
        EXPECT_EQ(page.selection(IDC_ISO_LIST), 0);
        EXPECT_EQ(page.focusId(), IDC_ISO_MAX);
        page.setText(IDC_ISO_MAX, u"42");
        page.select(IDC_ISO_LIST, 1);
        EXPECT_EQ(page.selection(IDC_ISO_LIST), 1);
        page.setText(IDC_ISO_MIN, u"-3");
        page.select(IDC_ISO_LIST, 0);
        EXPECT_EQ(dlgtest::Text(page, IDC_ISO_MAX), "42.0");
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_DOUBLE_EQ(Held(rig, second).high, 42.0);
    EXPECT_DOUBLE_EQ(Held(rig, first).low, -3.0);
}

TEST_F(IsothermPageTest, ContrastComesBackRedAfterSolid)
{
    dlgtest::SdkRig rig;
    const LONG id = rig.AddIsotherm(1);
    LONG error = 0;
    // Set in the SDK before the sheet opens: contrast appearance with contrast colour 3.
    Iso(rig)->SetAppearance(id, ISO_CONTRAST, &error);
    Iso(rig)->SetContrastColor(id, 3, &error);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.checked(IDC_ISO_CONTRAST), 1u);
        EXPECT_TRUE(page.enabled(IDC_ISO_CONTRAST_COLOR));
        EXPECT_FALSE(page.enabled(IDC_ISO_SOLID_COLOR));
        page.click(IDC_ISO_SOLID);
        EXPECT_TRUE(page.enabled(IDC_ISO_SOLID_COLOR));
        EXPECT_FALSE(page.enabled(IDC_ISO_CONTRAST_COLOR));
        // Going to solid and back to contrast resets the contrast colour to 1, not the 3 the SDK
        // held.
        page.click(IDC_ISO_CONTRAST);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig, id).appearance, ISO_CONTRAST);
    EXPECT_EQ(Held(rig, id).contrast, 1);
}

TEST_F(IsothermPageTest, AColourPickedInThePickerIsSent)
{
    dlgtest::SdkRig rig;
    const LONG id = rig.AddIsotherm(1);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.click(IDC_ISO_CONTRAST);
        // Right moves from the first contrast colour to the second, "Blue".
        PostMessageW(page.item(IDC_ISO_CONTRAST_COLOR), WM_KEYDOWN, VK_RIGHT, 0);
        PostMessageW(page.item(IDC_ISO_CONTRAST_COLOR), WM_KEYDOWN, VK_RETURN, 0);
        page.click(IDC_ISO_CONTRAST_COLOR);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig, id).contrast, 2);
}

TEST_F(IsothermPageTest, APaletteIsothermWithoutAFileShowsTheBuiltInPalette)
{
    dlgtest::SdkRig rig;
    const LONG id = rig.AddIsotherm(1);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // A palette isotherm without a file previews the built-in palette, from black at the
        // bottom to white at the top, and is sent as ISO_PALETTE with no file name.
        EXPECT_FALSE(page.visible(IDC_ISO_STRIP));
        page.click(IDC_ISO_PALETTE);
        EXPECT_TRUE(page.visible(IDC_ISO_STRIP));
        EXPECT_TRUE(page.enabled(IDC_ISO_OPEN));
        const std::string png = dlgtest::DrawDialog(page.hwnd(), "isotherm-palette", dir.path().string());
        qeltest::PngPixels pixels;
        ASSERT_TRUE(qeltest::ReadPng(png, pixels));
        RECT pageRect{}, strip{};
        GetWindowRect(page.hwnd(), &pageRect);
        GetWindowRect(page.item(IDC_ISO_STRIP), &strip);
        const int x = (strip.left + strip.right) / 2 - pageRect.left;
        // From black at the bottom to white at the top.
        EXPECT_EQ(pixels.At(x, strip.bottom - 1 - pageRect.top), RGB(0, 0, 0));
        EXPECT_EQ(pixels.At(x, strip.top - pageRect.top), RGB(255, 255, 255));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig, id).appearance, ISO_PALETTE);
    EXPECT_TRUE(Held(rig, id).palette.empty());
}

TEST_F(IsothermPageTest, DeletingTheOnlyIsothermDisablesTheControlsAndApplyDeletesIt)
{
    dlgtest::SdkRig rig;
    rig.AddIsotherm(2);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // The Delete key removes the only row and disables the controls. Apply deletes the
        // isotherm in the SDK at once, before OK.
        page.key(IDC_ISO_LIST, VK_DELETE);
        EXPECT_TRUE(page.items(IDC_ISO_LIST).empty());
        EXPECT_FALSE(page.enabled(IDC_ISO_DELETE));
        EXPECT_FALSE(page.enabled(IDC_ISO_MAX));
        EXPECT_TRUE(s.changed(kIsothermTab));
        s.apply();
        EXPECT_EQ(Count(rig), 0);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
}

TEST_F(IsothermPageTest, ChangesSurviveATabSwitch)
{
    dlgtest::SdkRig rig;
    const LONG a = rig.AddIsotherm(1), b = rig.AddIsotherm(2);
    float min = 0, max = 0;
    SHORT type = -1;
    LONG error = 0;
    CComQIPtr<IQelImage>(rig.Unknown())->GetScale(&min, &max, &type, &error);
    ASSERT_NE(type, 2) << "the image should start with a scale that is not fixed";
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog isoPage = s.page();
        // Rows run newest first, so this deletes b. The palette appearance then applies to a, the
        // row that remains.
        isoPage.click(IDC_ISO_DELETE);  // b, the first row
        isoPage.click(IDC_ISO_PALETTE);
        s.selectTab(kColoursTab);
        win::ui::Dialog colours = s.page();
        colours.setText(IDC_PS_MAX, u"177.5");
        s.selectTab(kIsothermTab);
        EXPECT_EQ(isoPage.items(IDC_ISO_LIST).size(), 1u);
        EXPECT_EQ(isoPage.checked(IDC_ISO_PALETTE), 1u);
        s.selectTab(kColoursTab);
        // Both pages keep their edits across tab switches. OK sends both pages: one isotherm left,
        // with the palette appearance, and a fixed scale of type 2 with the typed maximum.
        EXPECT_EQ(dlgtest::Text(colours, IDC_PS_MAX), "177.5");
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Count(rig), 1);
    EXPECT_EQ(Held(rig, a).appearance, ISO_PALETTE);
    CComQIPtr<IQelImage>(rig.Unknown())->GetScale(&min, &max, &type, &error);
    EXPECT_EQ(type, 2);
    EXPECT_FLOAT_EQ(max, 177.5f);
    (void)b;
}

TEST_F(IsothermPageTest, VisitingTheColoursPageLeavesAnAutomaticScaleAlone)
{
    dlgtest::SdkRig rig;
    float min = 0, max = 0;
    SHORT before = -1, after = -1;
    LONG error = 0;
    CComQIPtr<IQelImage>(rig.Unknown())->GetScale(&min, &max, &before, &error);
    script.sheet([&](win::ui::Sheet& s) {
        s.selectTab(kColoursTab);
        s.selectTab(kIsothermTab);
        s.selectTab(kColoursTab);
        // Merely showing the colours page must not mark it changed or turn the automatic scale
        // into a fixed one.
        EXPECT_FALSE(s.changed(kColoursTab));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    CComQIPtr<IQelImage>(rig.Unknown())->GetScale(&min, &max, &after, &error);
    EXPECT_EQ(after, before);
}

TEST_F(IsothermPageTest, AFailedSdkCallIsToldAndKeepsTheSheetOpen)
{
    dlgtest::SdkRig rig;
    const LONG gone = rig.AddIsotherm(1), kept = rig.AddIsotherm(2);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.click(IDC_ISO_DOWN);  // kept moves below gone
        // Another client removes an isotherm while the sheet is open.
        LONG error = 0;
        // The row order was changed, so OK writes to an isotherm that is now gone. The failure is
        // shown in a message box, the sheet stays open on the isotherm tab, and after Cancel one
        // isotherm remains.
        Iso(rig)->Delete(gone, &error);
        ASSERT_EQ(0, error);
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.caption, u"Dovrant");
            return IDOK;
        });
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(s.current(), kIsothermTab);
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
    EXPECT_EQ(Count(rig), 1);
    (void)kept;
}

TEST(IsothermPaletteTest, ThePagePreviewsWithTheColoursTheSdkDrawsWith)
{
    const std::span<const BYTE> page = qel::palette::IsothermPalette(), sdk = qeliso::BuiltInPalette();
    // The isotherm page's preview palette must match the SDK's built-in palette byte for byte.
    EXPECT_BYTES(sdk, page);
    ASSERT_EQ(page.size(), 360u);
}

}  // namespace
