// The icon buttons of the pages and formula dialogs, drawn with the resource library's
// icons: each shows its own picture (greyed while disabled), and without the library its
// label instead.
#include <gtest/gtest.h>

#include "EditFormulaDlg.h"
#include "FormulaDlgs.h"
#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "IsothermPage.h"
#include "SdkRig.h"
#include "TextCmtPage.h"
#include "testing/png.h"
#include "win/text.h"

namespace {

// The start page handed to ShowImageSettingsSheet, as an index into the sheet's tabs: 1 opens on
// the isotherm page and 2 on the text comments page, following the titles the sheet test reads.
constexpr int kIsothermTab = 1;
constexpr int kTextTab = 2;
// Probes compare whole COLORREF values for equality, so the icons must be drawn with exactly these
// colours; a blended or anti-aliased pixel fails the probe.
constexpr COLORREF kGreen = RGB(0, 0xA0, 0);
constexpr COLORREF kBlue = RGB(0, 0x50, 0xC0);
constexpr COLORREF kRed = RGB(0xD0, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Loads the resource library from the test binary folder. When the load fails, h stays null; tests
// that need the icons assert on that first, and the no-library test simply never uses h.
struct Library {
    HMODULE h = LoadLibraryW(win::AnsiToWide((qeltest::BinDir() / "TavResources.so").string()).c_str());
    ~Library()
    {
        if (h) FreeLibrary(h);
    }
};

// A pixel of the picture that rests on a button, as a point of its 16 x 16 icon centred
// in the button.
struct Probe {
    // Offsets inside the 16 x 16 icon, from its top-left corner, not from the button's corner.
    int x, y;
    COLORREF colour;
    bool equal = true;  // false: any colour but this one
};

class ButtonPicture {
public:
    // Draws the dialog to a PNG under the given name and folder and reads it back. A failed read
    // only records a test failure: the object is still built, and every later probe then reads
    // from whatever png_ holds.
    ButtonPicture(HWND dialog, const std::string& name, const std::string& folder) : dialog_(dialog)
    {
        EXPECT_TRUE(qeltest::ReadPng(dlgtest::DrawDialog(dialog, name, folder), png_));
    }
    // Window rectangles are in screen coordinates, so subtracting the dialog's corner gives PNG
    // coordinates, with the picture's origin at the dialog's top-left. For example, a button 24
    // pixels wide whose left edge is 10 pixels into the dialog centres the icon at 10 + (24 - 16)
    // / 2 = 14, so x = 7 reads column 21.
    COLORREF At(HWND button, int x, int y) const
    {
        RECT window{}, rc{};
        GetWindowRect(dialog_, &window);
        GetWindowRect(button, &rc);
        const int left = rc.left - window.left + (rc.right - rc.left - 16) / 2;
        const int top = rc.top - window.top + (rc.bottom - rc.top - 16) / 2;
        return png_.At(left + x, top + y);
    }
    // Each failing probe reports its own point, so one broken pixel does not hide the others.
    void Expect(HWND button, const std::vector<Probe>& probes) const
    {
        for (const Probe& p : probes) {
            if (p.equal) EXPECT_EQ(At(button, p.x, p.y), p.colour) << p.x << ", " << p.y;
            else EXPECT_NE(At(button, p.x, p.y), p.colour) << p.x << ", " << p.y;
        }
    }
    // A disabled icon: the pixel is a light grey, not the button's face.
    void ExpectGreyed(HWND button, int x, int y) const
    {
        // A grey has equal red, green and blue; the last two checks require a light one that is
        // not the face colour, so an empty button does not pass as greyed.
        const COLORREF c = At(button, x, y);
        EXPECT_EQ(GetRValue(c), GetGValue(c)) << x << ", " << y;
        EXPECT_EQ(GetGValue(c), GetBValue(c)) << x << ", " << y;
        EXPECT_GE(GetRValue(c), 128);
        EXPECT_NE(c, RGB(225, 225, 225));
    }
    // How many pixels of the button have the colour.
    int Count(HWND button, COLORREF colour) const
    {
        // Scans the whole button rectangle, frame and face included, not just the centred icon. It
        // converts each screen point to PNG coordinates the same way At does.
        RECT window{}, rc{};
        GetWindowRect(dialog_, &window);
        GetWindowRect(button, &rc);
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += png_.At(x - window.left, y - window.top) == colour;
        return n;
    }

private:
    HWND dialog_;
    qeltest::PngPixels png_;
};

// The up and down probes mirror each other: for up, (1, 8) is blue and (1, 7) is not; for down it
// is the reverse. A picture drawn on the wrong button therefore fails.
const std::vector<Probe> kUp = {{7, 2, kBlue}, {1, 8, kBlue}, {1, 7, kBlue, false}, {7, 13, kBlue}};
const std::vector<Probe> kDown = {{7, 13, kBlue}, {1, 7, kBlue}, {1, 8, kBlue, false}, {7, 2, kBlue}};
// The delete cross is red at its centre and two upper corners but not at (7, 3) between them. This
// separates it from a filled red square.
const std::vector<Probe> kDelete = {{7, 7, kRed}, {3, 3, kRed}, {12, 3, kRed}, {7, 3, kRed, false}};
// The spot has a red centre and black at (1, 7), while (5, 5) must not be black, so a plain black
// outline alone does not match.
const std::vector<Probe> kSpot = {{7, 7, kRed}, {1, 7, kBlack}, {5, 5, kBlack, false}};

// Callbacks registered on script before a modal call act on the dialog once it is shown; each
// test's callback ends the dialog itself.
class IconButtonsTest : public ::testing::Test {
protected:
    Library library;
    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

TEST_F(IconButtonsTest, IsothermListButtonsShowUpDownAndDelete)
{
    ASSERT_NE(library.h, nullptr);
    // Two isotherms, so both move buttons are enabled and show their coloured arrows, unlike the
    // single-isotherm test below.
    dlgtest::SdkRig rig;
    rig.AddIsotherm(1);
    rig.AddIsotherm(2);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        ButtonPicture picture(page.hwnd(), "isotherm-icons", dir.path().string());
        picture.Expect(page.item(IDC_ISO_UP), kUp);
        picture.Expect(page.item(IDC_ISO_DOWN), kDown);
        picture.Expect(page.item(IDC_ISO_DELETE), kDelete);
        s.cancel();
    });
    // Cancelled by the callback, so the sheet returns 0.
    EXPECT_EQ(ShowImageSettingsSheet(rig.Unknown(), library.h, kIsothermTab, -1), 0);
}

TEST_F(IconButtonsTest, WithOneIsothermMovingIsGreyed)
{
    ASSERT_NE(library.h, nullptr);
    dlgtest::SdkRig rig;
    rig.AddIsotherm(1);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        ButtonPicture picture(page.hwnd(), "isotherm-one", dir.path().string());
        // With a single isotherm neither move is possible. The arrows are greyed, and a count of
        // zero blue pixels proves no coloured part of the up arrow remains.
        picture.ExpectGreyed(page.item(IDC_ISO_UP), 7, 2);
        picture.ExpectGreyed(page.item(IDC_ISO_DOWN), 7, 13);
        EXPECT_EQ(picture.Count(page.item(IDC_ISO_UP), kBlue), 0);
        picture.Expect(page.item(IDC_ISO_DELETE), kDelete);
        s.cancel();
    });
    EXPECT_EQ(ShowImageSettingsSheet(rig.Unknown(), library.h, kIsothermTab, -1), 0);
}

TEST_F(IconButtonsTest, WithoutTheLibraryTheButtonsKeepTheirLabels)
{
    dlgtest::SdkRig rig;
    rig.AddIsotherm(1);
    rig.AddIsotherm(2);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        ButtonPicture picture(page.hwnd(), "isotherm-labels", dir.path().string());
        for (int id : {IDC_ISO_UP, IDC_ISO_DOWN, IDC_ISO_DELETE}) {
            SCOPED_TRACE(id);
            // Passing nullptr as the library below leaves the labels. No icon colour may appear on
            // any of the three buttons, and more than 10 pixels in the button text colour show
            // that a label is drawn.
            EXPECT_EQ(picture.Count(page.item(id), kBlue) + picture.Count(page.item(id), kRed), 0);
            EXPECT_GT(picture.Count(page.item(id), GetSysColor(COLOR_BTNTEXT)), 10);
        }
        s.cancel();
    });
    EXPECT_EQ(ShowImageSettingsSheet(rig.Unknown(), nullptr, kIsothermTab, -1), 0);
}

TEST_F(IconButtonsTest, VoiceButtonsShowPlayPauseAndStop)
{
    ASSERT_NE(library.h, nullptr);
    // Long enough to be still playing when its pictures are drawn on a loaded machine.
    dlgtest::SdkRig rig(std::vector<std::pair<std::string, std::string>>{},
                        dlgtest::SdkRig::Voice{dlgtest::SilentVoice(400)});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // Started by the voice icon: playing, so Play is greyed and Pause and Stop show.
        {
            ButtonPicture picture(page.hwnd(), "voice-playing", dir.path().string());
            // While playing, Play is greyed and carries no green anywhere, while Pause shows two
            // blue bars with a gap at (7, 7).
            picture.ExpectGreyed(page.item(IDC_TC_PLAY), 6, 7);
            EXPECT_EQ(picture.Count(page.item(IDC_TC_PLAY), kGreen), 0);
            picture.Expect(page.item(IDC_TC_PAUSE), {{5, 7, kBlue}, {10, 7, kBlue}, {7, 7, kBlue, false}});
            picture.Expect(page.item(IDC_TC_STOP), {{7, 7, kRed}, {4, 4, kBlack}});
        }
        // Pausing switches the states. Play becomes enabled and green, and Pause is greyed.
        page.click(IDC_TC_PAUSE);
        {
            ButtonPicture picture(page.hwnd(), "voice-paused", dir.path().string());
            picture.Expect(page.item(IDC_TC_PLAY), {{6, 7, kGreen}, {13, 7, kGreen}, {3, 7, kBlack}});
            picture.ExpectGreyed(page.item(IDC_TC_PAUSE), 5, 7);
        }
        s.cancel();
    });
    EXPECT_EQ(ShowImageSettingsSheet(rig.Unknown(), library.h, kTextTab, 0), 0);
}

TEST_F(IconButtonsTest, FormulaAddButtonsShowTheAnalysisSpot)
{
    ASSERT_NE(library.h, nullptr);
    dlgtest::SetSeparators(".", ";");
    dlgtest::SdkRig rig;
    CAnaCollection collection;
    // Both formula dialogs below are built on this one collection, so its Init must succeed first.
    ASSERT_EQ(S_OK, collection.Init(rig.Unknown(), -1));
    script.dialog(IDD_FORMULA_IF, [&](win::ui::Dialog& d) {
        ButtonPicture picture(d.hwnd(), "formula-if-icons", dir.path().string());
        for (int id : {IDC_IF_ADD_TEST, IDC_IF_ADD_TRUE, IDC_IF_ADD_FALSE}) {
            SCOPED_TRACE(id);
            picture.Expect(d.item(id), kSpot);
        }
        d.click(IDCANCEL);
    });
    CFormulaIfDlg ifDlg(collection, library.h);
    // The callback clicks Cancel, so DoModal returns IDCANCEL.
    EXPECT_EQ(ifDlg.DoModal(nullptr), IDCANCEL);

    AnaEntry entry;
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        ButtonPicture picture(d.hwnd(), "edit-formula-icons", dir.path().string());
        picture.Expect(d.item(IDC_KEY_ADD), kSpot);
        d.click(IDCANCEL);
    });
    // A default AnaEntry opened as kNew, with the library, so the key add button carries the spot
    // icon.
    CEditFormulaDlg editDlg(collection, entry, CEditFormulaDlg::kNew, library.h);
    EXPECT_EQ(editDlg.DoModal(nullptr), IDCANCEL);
}

}  // namespace
