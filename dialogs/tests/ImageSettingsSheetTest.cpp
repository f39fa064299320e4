// The Image Settings sheet against a real SDK object: the colours page's palette list,
// strip and swatches, the Advanced dialog, and what Apply and OK hand to the SDK.
#include <fstream>

#include <gtest/gtest.h>

#include "ForwardingImage.h"
#include "ForwardingPalette.h"
#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "SdkRig.h"
#include "testing/png.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

// A binary palette: the 120-byte header (103, the count, format byte 1, the special
// colours, the kind byte at 32), then the colours as blue, green, red.
std::vector<BYTE> BinaryPalette(const std::vector<std::array<BYTE, 3>>& bgr, BYTE kind)
{
    // The header starts as 120 zero bytes, and only the listed offsets are set. The colour count
    // is little-endian in bytes 4 and 5: for example, 2 colours give 2 and 0, and 300 colours give
    // 44 and 1. Counts above 65535 are truncated. The kind byte decides whether high resolution is
    // offered; the tests use 0 for a plain palette and 3 for one that offers it.
    std::vector<BYTE> out(120, 0);
    out[0] = 103;
    out[4] = static_cast<BYTE>(bgr.size());
    out[5] = static_cast<BYTE>(bgr.size() >> 8);
    out[10] = 1;
    // Six special colours fill bytes 11 to 28, three bytes each, as distinct greys.
    const BYTE specials[6][3] = {{4, 4, 4}, {3, 3, 3}, {2, 2, 2}, {1, 1, 1}, {5, 5, 5}, {6, 6, 6}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) out[static_cast<size_t>(11 + i * 3 + j)] = specials[i][j];
    out[32] = kind;
    // Colours follow the header in the caller's blue, green, red order.
    for (const auto& c : bgr) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Binary mode, so the palette bytes reach the file unchanged.
void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Text mode, for the text palettes and the files that must be skipped.
void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A text palette of three colours, red, green and blue (each repeated to fill 120).
const char kRgbText[] = "1 3\n9 9 9\n255 0 0\n0 255 0\n0 0 255\n";

// A snapshot of the palette and scale state the sheet can change; the tests compare snapshots
// taken before and after showing the sheet.
struct SdkPalette {
    std::u16string fileName;  // empty when it did not come from a file
    SHORT invert = 0, outOfRange = 0, saturation = 0;
    SHORT distribution = 0;
    float min = 0, max = 0;
    SHORT scaleType = 0;
};

// Both interfaces are queried from the same rig object. Return codes are not checked. The file
// name is filled only when GetFileName reports error 0 and a non-null name, so an empty fileName
// means the palette did not come from a file.
SdkPalette ReadSdk(dlgtest::SdkRig& rig)
{
    SdkPalette out;
    CComQIPtr<IQelPalette> palette(rig.Unknown());
    CComQIPtr<IQelImage> image(rig.Unknown());
    CComBSTR name;
    LONG error = 0;
    palette->GetFileName(&name, &error);
    if (error == 0 && name.m_str) out.fileName.assign(name.m_str, name.Length());
    palette->get_Invert(&out.invert);
    palette->get_PresentationOfUf(&out.outOfRange);
    palette->get_SourceSaturation(&out.saturation);
    image->get_ColorDistr(&out.distribution);
    image->GetScale(&out.min, &out.max, &out.scaleType, &error);
    return out;
}

// The colour of the page's pixel in the middle of a control, at a height from its bottom.
COLORREF PixelOf(HWND page, int id, int fromBottom, const std::string& png)
{
    qeltest::PngPixels pixels;
    EXPECT_TRUE(qeltest::ReadPng(png, pixels));
    RECT pageRect{}, rc{};
    GetWindowRect(page, &pageRect);
    GetWindowRect(GetDlgItem(page, id), &rc);
    // x is the control's middle column. rc.bottom - 1 is the last row inside the control, so a
    // fromBottom of 0 reads the bottom row: a control ending at screen row 300 on a page whose top
    // is 100 gives y = 199.
    const int x = (rc.left + rc.right) / 2 - pageRect.left;
    const int y = rc.bottom - 1 - fromBottom - pageRect.top;
    return pixels.At(x, y);
}

class ImageSettingsSheetTest : public ::testing::Test {
protected:
    // Every test starts with an empty palettes folder under its temp dir, and the palette path
    // setting points at it. The setting ends with a slash, the form the browse test expects back.
    void SetUp() override
    {
        std::filesystem::create_directory(palettes());
        CPalettePath folder(SK_PALETTE_PATH);
        folder.SetFolder(palettes().string() + "/");
    }
    std::filesystem::path palettes() const { return dir / "palettes"; }
    std::string PalettePathSetting() const { return CPalettePath(SK_PALETTE_PATH).GetFolder(); }
    // No resource library, and the colours page opens by default.
    INT_PTR Show(dlgtest::SdkRig& rig, UINT start = 0) { return ShowImageSettingsSheet(rig.Unknown(), nullptr, start, -1); }

    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

TEST_F(ImageSettingsSheetTest, ListsEveryReadablePaletteOfTheFolderOnce)
{
    // Only two entries qualify. rgb.pal and Iron.PAL are readable palettes, the second with an
    // upper-case extension. broken.pal cannot be read, notes.txt has the wrong extension, and
    // old.pal is a folder.
    WriteText(palettes() / "rgb.pal", kRgbText);
    WriteBytes(palettes() / "Iron.PAL", BinaryPalette({{0, 0, 0}, {255, 255, 255}}, 0));
    WriteText(palettes() / "broken.pal", "0 0\n");
    WriteText(palettes() / "notes.txt", kRgbText);
    std::filesystem::create_directory(palettes() / "old.pal");
    dlgtest::SdkRig rig;
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.titles(), (std::vector<std::u16string>{u"Colors", u"Isotherms", u"Text Comments", u"Object Parameters", u"New Images"}));
        win::ui::Dialog page = s.page();
        // Names are listed without their extension, and each appears only once.
        EXPECT_EQ(page.items(IDC_PS_LIST), (std::vector<std::u16string>{u"Iron", u"rgb"}));
        // The image's palette came with the image, not from a file.
        EXPECT_EQ(page.selection(IDC_PS_LIST), -1);
        // Both limits show the same unit text.
        EXPECT_EQ(page.text(IDC_PS_MAX_UNIT), page.text(IDC_PS_MIN_UNIT));
        dlgtest::DrawDialog(s.hwnd(), "image-settings-sheet", dir.path().string());
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
}

TEST_F(ImageSettingsSheetTest, ChoosingAPaletteShowsItAndApplyLoadsIt)
{
    WriteText(palettes() / "rgb.pal", kRgbText);
    dlgtest::SdkRig rig;
    const SdkPalette before = ReadSdk(rig);
    ASSERT_TRUE(before.fileName.empty());
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // Apply starts disabled and is enabled only by a change; selecting a palette marks page 0
        // changed.
        EXPECT_FALSE(s.applyEnabled());
        page.select(IDC_PS_LIST, 0);
        EXPECT_TRUE(s.changed(0));
        const std::string png = dlgtest::DrawDialog(page.hwnd(), "colours-page", dir.path().string());
        // The first colour at the bottom of the strip, the last at its top; the swatches
        // without special colours show the ends of the palette.
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_STRIP, 0, png), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_SAT_UNDER, 0, png), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_SAT_OVER, 0, png), RGB(0, 0, 255));
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_UNDER, 0, png), RGB(255, 0, 0));
        // Apply loads the palette into the SDK and clears the page's changed state; the SDK then
        // reports the bare file name, not the full path.
        s.apply();
        EXPECT_FALSE(s.changed(0));
        EXPECT_EQ(ReadSdk(rig).fileName, u"rgb.pal");
        s.ok();
    });
    // Show returns 1 when the sheet ends with OK and 0 when it ends with Cancel.
    EXPECT_EQ(Show(rig), 1);
    const SdkPalette after = ReadSdk(rig);
    // Nothing of the scale was typed: the scale is as it was.
    EXPECT_EQ(after.scaleType, before.scaleType);
    EXPECT_EQ(after.min, before.min);
}

TEST_F(ImageSettingsSheetTest, DoubleClickOnAPalettePressesOk)
{
    WriteText(palettes() / "rgb.pal", kRgbText);
    dlgtest::SdkRig rig;
    // A double-click ends the sheet as OK by itself, so the callback needs no s.ok().
    script.sheet([&](win::ui::Sheet& s) { s.page().doubleClickRow(IDC_PS_LIST, 0); });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(ReadSdk(rig).fileName, u"rgb.pal");
}

TEST_F(ImageSettingsSheetTest, AFilePaletteOfTheImageIsSelectedAndShownInverted)
{
    WriteText(palettes() / "rgb.pal", kRgbText);
    dlgtest::SdkRig rig;
    CComQIPtr<IQelPalette> palette(rig.Unknown());
    // Starts at -1, so a LoadFromFile that never writes the error fails the check below.
    LONG error = -1;
    CComBSTR path(dir.wide("palettes/rgb.pal"));
    ASSERT_EQ(S_OK, palette->LoadFromFile(path, &error));
    ASSERT_EQ(0, error);
    // With inversion on, the last colour, blue, sits at the bottom of the strip instead of red.
    palette->put_Invert(1);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // The image's palette file is in the folder, so its row is selected.
        EXPECT_EQ(page.selection(IDC_PS_LIST), 0);
        const std::string png = dlgtest::DrawDialog(page.hwnd(), "colours-inverted", dir.path().string());
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_STRIP, 0, png), RGB(0, 0, 255));
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
}

TEST_F(ImageSettingsSheetTest, ScaleLimitsAreCheckedThenMakeAFixedScale)
{
    struct Case {
        const char16_t* max;
        const char16_t* min;
        const char16_t* message;  // empty: accepted
        int focus;
    };
    // Equal limits are refused with focus on the minimum. 100001, -100001 and text are refused
    // with focus on the field that holds them. Only the last pair, which rises, is accepted.
    const Case cases[] = {
        {u"20", u"20", u"The number is not valid.", IDC_PS_MIN},
        {u"100001", u"10", u"The number is not valid.", IDC_PS_MAX},
        {u"30", u"-100001", u"The number is not valid.", IDC_PS_MIN},
        {u"abc", u"10", u"The number is not valid.", IDC_PS_MAX},
        {u"35.5", u"20.25", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToAnsi(c.max) + " / " + win::WideToAnsi(c.min));
        // A fresh rig for each case, so a refused case leaves no state for the next one.
        dlgtest::SdkRig rig;
        const SdkPalette before = ReadSdk(rig);
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            page.setText(IDC_PS_MAX, c.max);
            page.setText(IDC_PS_MIN, c.min);
            EXPECT_TRUE(s.changed(0));
            // A non-empty message marks a case that must be refused.
            if (*c.message) {
                // The message box must come after OK is pressed. The sheet then stays open with
                // focus on the offending field and is cancelled, so nothing reaches the SDK.
                script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                    EXPECT_EQ(box.text, c.message);
                    EXPECT_EQ(box.caption, u"Dovrant");
                    return IDOK;
                });
                s.ok();
                EXPECT_TRUE(s.isOpen());
                EXPECT_EQ(page.focusId(), c.focus);
                s.cancel();
                return;
            }
            s.ok();
        });
        const INT_PTR answer = Show(rig);
        const SdkPalette after = ReadSdk(rig);
        if (*c.message) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(after.scaleType, before.scaleType);
            EXPECT_EQ(after.max, before.max);
        } else {
            EXPECT_EQ(answer, 1);
            // An accepted pair turns the scale into type 2, the fixed scale, with exactly the
            // typed limits.
            EXPECT_EQ(after.scaleType, 2);
            EXPECT_FLOAT_EQ(after.max, 35.5f);
            EXPECT_FLOAT_EQ(after.min, 20.25f);
        }
    }
}

TEST_F(ImageSettingsSheetTest, AdvancedCancelledChangesNothing)
{
    dlgtest::SdkRig rig;
    const SdkPalette before = ReadSdk(rig);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        script.dialog(IDD_ADV_PALETTE, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.focusId(), IDC_AP_INVERT);
            // Both changes are made and then cancelled. The page must not count as changed, and OK
            // must send nothing for them.
            d.click(IDC_AP_INVERT);
            d.click(IDC_AP_HISTOGRAM);
            d.click(IDCANCEL);
        });
        page.click(IDC_PS_ADVANCED);
        EXPECT_FALSE(s.changed(0));
        // Opened again, it shows the settings as they were.
        script.dialog(IDD_ADV_PALETTE, [&](win::ui::Dialog& d) {
            // Reopening the dialog must show the SDK's original state, not the cancelled clicks.
            EXPECT_EQ(d.checked(IDC_AP_INVERT), before.invert ? 1u : 0u);
            d.click(IDCANCEL);
        });
        page.click(IDC_PS_ADVANCED);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    const SdkPalette after = ReadSdk(rig);
    EXPECT_EQ(after.invert, before.invert);
    EXPECT_EQ(after.distribution, before.distribution);
}

TEST_F(ImageSettingsSheetTest, AdvancedSettingsReachTheSdkOnApply)
{
    WriteText(palettes() / "rgb.pal", kRgbText);
    dlgtest::SdkRig rig;
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.select(IDC_PS_LIST, 0);
        script.dialog(IDD_ADV_PALETTE, [&](win::ui::Dialog& d) {
            // A text palette offers no high resolution.
            EXPECT_FALSE(d.enabled(IDC_AP_HIGH_RES));
            EXPECT_EQ(d.checked(IDC_AP_HIGH_RES), 0u);
            d.click(IDC_AP_INVERT);
            d.click(IDC_AP_OUT_OF_RANGE);
            // The clicks are confirmed with OK. The strip's bottom pixel then turns blue because
            // the palette is inverted, and after OK the SDK reports invert 1, out-of-range 1 and
            // distribution 2.
            d.click(IDC_AP_SIGNAL_LINEAR);
            d.click(IDOK);
        });
        page.click(IDC_PS_ADVANCED);
        const std::string png = dlgtest::DrawDialog(page.hwnd(), "colours-advanced", dir.path().string());
        EXPECT_EQ(PixelOf(page.hwnd(), IDC_PS_STRIP, 0, png), RGB(0, 0, 255));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    const SdkPalette after = ReadSdk(rig);
    EXPECT_EQ(after.fileName, u"rgb.pal");
    EXPECT_EQ(after.invert, 1);
    EXPECT_EQ(after.outOfRange, 1);
    EXPECT_EQ(after.distribution, 2);
}

TEST_F(ImageSettingsSheetTest, HighResolutionIsOfferedByABinaryPaletteWithAKind)
{
    // The kind byte 3 is what makes this palette offer high resolution; the text palette in the
    // test above does not.
    WriteBytes(palettes() / "fine.pal", BinaryPalette({{0, 0, 0}, {255, 255, 255}}, 3));
    dlgtest::SdkRig rig;
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.select(IDC_PS_LIST, 0);
        script.dialog(IDD_ADV_PALETTE, [&](win::ui::Dialog& d) {
            EXPECT_TRUE(d.enabled(IDC_AP_HIGH_RES));
            d.click(IDCANCEL);
        });
        page.click(IDC_PS_ADVANCED);
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
}

// Offered, the flag reaches the SDK as the check box leaves it, unchecked as well as
// checked; a palette that does not offer it sends nothing for it.
TEST_F(ImageSettingsSheetTest, HighResolutionReachesTheSdkCheckedOrNot)
{
    WriteBytes(palettes() / "fine.pal", BinaryPalette({{0, 0, 0}, {255, 255, 255}}, 3));
    WriteText(palettes() / "rgb.pal", kRgbText);
    // In each case, held is what the wrapper answers for get_HighResolution, and sent lists the
    // values of every HighResolution put. For example, with "checked and unchecked again", held is
    // 0, and two clicks bring the box back to 0, so {0} is sent.
    const struct {
        const char* name;
        int row;  // in the palette list: "fine", then "rgb"
        SHORT held;  // what the SDK says of its palette
        int clicks;  // on the check box
        std::vector<SHORT> sent;
    } cases[] = {
        {"unchecked by the user", 0, 1, 1, {0}},
        {"checked by the user", 0, 0, 1, {1}},
        {"left unchecked", 0, 0, 0, {0}},
        {"left checked", 0, 1, 0, {1}},
        {"checked and unchecked again", 0, 0, 2, {0}},
        {"not offered", 1, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        // The wrapper forwards every call to the rig's palette and records each put in order; it
        // answers get_HighResolution from highResolution instead of the SDK. Other interfaces are
        // queried through to the real object.
        dlgtest::ForwardingPalette palette(rig.Unknown());
        palette.highResolution = c.held;
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            page.select(IDC_PS_LIST, c.row);
            script.dialog(IDD_ADV_PALETTE, [&](win::ui::Dialog& d) {
                // The state of the check box is checked only when the palette offers high
                // resolution.
                if (!c.sent.empty()) {
                    EXPECT_EQ(d.checked(IDC_AP_HIGH_RES), c.held ? 1u : 0u);
                }
                for (int i = 0; i < c.clicks; ++i) d.click(IDC_AP_HIGH_RES);
                d.click(IDOK);
            });
            page.click(IDC_PS_ADVANCED);
            s.ok();
        });
        // The sheet is shown on the wrapper, not on the rig, so its puts are recorded.
        EXPECT_EQ(ShowImageSettingsSheet(palette.Unknown(), nullptr, 0, -1), 1);
        std::vector<SHORT> sent;
        // Only the HighResolution puts are compared; the other puts from OK, such as Invert, are
        // ignored. Their order is kept, so a repeated put would show in sent.
        for (const auto& [name, value] : palette.puts)
            if (name == "HighResolution") sent.push_back(value);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(ImageSettingsSheetTest, BrowseTakesAPaletteFromAnotherFolder)
{
    const std::filesystem::path other = dir / "other";
    std::filesystem::create_directory(other);
    WriteText(other / "sea.pal", kRgbText);
    WriteText(other / "bad.pal", "nothing here\n");
    dlgtest::SdkRig rig;
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // The palettes folder is empty, so the list starts empty.
        EXPECT_TRUE(page.items(IDC_PS_LIST).empty());
        script.openFile([&](const win::ui::FileRequest& request) {
            EXPECT_EQ(request.defExt, u"pal");
            EXPECT_EQ(request.owner, page.hwnd());
            EXPECT_TRUE(request.flags & OFN_HIDEREADONLY);
            // bad.pal is answered first. The message must name the chosen path and leave no %
            // placeholder unfilled, and the page stays unchanged.
            return win::ui::FileAnswer::Path(win::AnsiToWide((other / "bad.pal").string()));
        });
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_NE(box.text.find(win::AnsiToWide((other / "bad.pal").string())), std::u16string::npos);
            EXPECT_EQ(box.text.find(u"%"), std::u16string::npos);
            return IDOK;
        });
        page.click(IDC_PS_BROWSE);
        EXPECT_FALSE(s.changed(0));
        script.openFile([&](const win::ui::FileRequest&) {
            return win::ui::FileAnswer::Path(win::AnsiToWide((other / "sea.pal").string()));
        });
        page.click(IDC_PS_BROWSE);
        // After a readable file, the list shows the other folder's palettes, with the chosen one
        // selected and focused.
        EXPECT_EQ(page.items(IDC_PS_LIST), std::vector<std::u16string>{u"sea"});
        EXPECT_EQ(page.selection(IDC_PS_LIST), 0);
        EXPECT_EQ(page.focusId(), IDC_PS_LIST);
        EXPECT_TRUE(s.changed(0));
        s.cancel();
    });
    EXPECT_EQ(Show(rig), 0);
    // The folder is remembered even though the sheet was cancelled.
    EXPECT_EQ(PalettePathSetting(), other.string() + "/");
    // Cancelled, so the SDK never received the palette.
    EXPECT_TRUE(ReadSdk(rig).fileName.empty());
}

TEST_F(ImageSettingsSheetTest, EveryPageVisitedAndNothingChangedSendsNothing)
{
    // One property and one isotherm, so every page has something to show.
    dlgtest::SdkRig rig(std::vector<std::pair<std::string, std::string>>{{"Site", "Plant 4"}});
    rig.AddIsotherm(1, "Iso");
    // The wrapper records the name of each call made through it; the sheet is shown on the wrapper
    // below.
    dlgtest::ForwardingImage image(rig.Unknown());
    const SdkPalette before = ReadSdk(rig);
    script.sheet([&](win::ui::Sheet& s) {
        for (int tab = 1; tab < 5; ++tab) s.selectTab(tab);
        s.selectTab(0);
        EXPECT_FALSE(s.applyEnabled());
        // At least one GetScale was seen, so the pages read through the wrapper.
        EXPECT_NE(std::find(image.calls.begin(), image.calls.end(), "GetScale"), image.calls.end())
            << "the pages read the image through the wrapper";
        // Cleared before OK, so only the calls made while the sheet closes are checked.
        image.calls.clear();
        s.ok();
    });
    EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, 0, -1), 1);
    std::vector<std::string> writes;
    for (const std::string& call : image.calls)
        if (call.rfind("Get", 0) != 0 && call.rfind("get_", 0) != 0 && call != "HasSound") writes.push_back(call);
    EXPECT_TRUE(writes.empty()) << testing::PrintToString(writes);
    const SdkPalette after = ReadSdk(rig);
    EXPECT_EQ(after.scaleType, before.scaleType);
    EXPECT_EQ(after.distribution, before.distribution);
}

}  // namespace
