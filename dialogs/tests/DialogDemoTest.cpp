// The dialog demo program against servers registered in the test's registry: it ends well
// and draws every menu, dialog and sheet tab it promises, and each control it lists beside a
// picture is there in the picture, where the platform paints that kind of control.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/png.h"
#include "testing/support.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

// How many colours a picture holds, up to a limit.
size_t Colours(const qeltest::PngPixels& png, size_t enough)
{
    std::set<COLORREF> seen;
    for (int y = 0; y < png.height && seen.size() < enough; ++y)
        for (int x = 0; x < png.width && seen.size() < enough; ++x) seen.insert(png.At(x, y));
    return seen.size();
}

// One line of the list the demo writes beside a picture.
struct Control {
    std::string className;
    int id = 0;
    DWORD style = 0, exStyle = 0;
    int textLength = 0;
    RECT rc{};
};

std::vector<Control> ReadControls(const std::filesystem::path& path, bool& found)
{
    std::vector<Control> out;
    std::ifstream in(path);
    found = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Control c;
        std::string style, exStyle;
        fields >> c.className >> c.id >> style >> exStyle >> c.textLength >> c.rc.left >> c.rc.top >> c.rc.right >>
            c.rc.bottom;
        if (!fields) {
            ADD_FAILURE() << path << ": unreadable line \"" << line << "\"";
            continue;
        }
        c.style = static_cast<DWORD>(std::stoul(style, nullptr, 16));
        c.exStyle = static_cast<DWORD>(std::stoul(exStyle, nullptr, 16));
        out.push_back(c);
    }
    return out;
}

// The platform's colours for controls.
constexpr COLORREF kFace = RGB(240, 240, 240);         // dialog background
constexpr COLORREF kWindow = RGB(255, 255, 255);       // edit and list insides
constexpr COLORREF kButtonFace = RGB(225, 225, 225);   // push buttons, set off from the dialog
constexpr COLORREF kFieldFrame = RGB(122, 122, 122);   // edits, combo boxes, list boxes
constexpr COLORREF kListViewFrame = RGB(130, 135, 144);
constexpr COLORREF kShadow = RGB(160, 160, 160);       // group boxes, etched frames
constexpr COLORREF kText = RGB(0, 0, 0);

// A pixel that a kind of control paints with a colour of its own.
struct Probe {
    POINT at;
    COLORREF colour;
};

// What to look for in a control: a known pixel, or, for one whose look is its content
// (text, an icon, owner drawing), anything that is neither dialog background nor blank.
// Nothing for a plain text static without text: it shows the background and nothing else.
enum class Look { Pixel, Ink, Nothing };

Look LookOf(const Control& c, Probe& probe)
{
    const RECT& r = c.rc;
    const LONG h = r.bottom - r.top;
    const bool disabled = (c.style & WS_DISABLED) != 0;
    if (c.className == "Button") {
        switch (c.style & BS_TYPEMASK) {
        case BS_GROUPBOX: probe = {{r.left, r.bottom - 1}, kShadow}; return Look::Pixel;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: probe = {{r.left, r.top + (h - 13) / 2}, kText}; return Look::Pixel;  // the box's edge
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_OWNERDRAW: return Look::Ink;
        default: probe = {{r.left + 2, r.top + 2}, kButtonFace}; return Look::Pixel;
        }
    }
    if (c.className == "Edit") {
        if ((c.style & WS_BORDER) || (c.exStyle & WS_EX_CLIENTEDGE)) {
            probe = {{r.left, r.top}, kFieldFrame};
        } else {
            probe = {{r.right - 2, r.top + 1}, (disabled || (c.style & ES_READONLY)) ? kFace : kWindow};
        }
        return Look::Pixel;
    }
    if (c.className == "ComboBox" || c.className == "ListBox") {
        probe = {{r.left, r.top}, kFieldFrame};
        return Look::Pixel;
    }
    if (c.className == "SysListView32") {
        probe = {{r.left, r.top}, kListViewFrame};
        return Look::Pixel;
    }
    if (c.className == "Static") {
        switch (c.style & SS_TYPEMASK) {
        case SS_ETCHEDFRAME: probe = {{r.left, r.top}, kShadow}; return Look::Pixel;
        case SS_BLACKRECT: probe = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, kText}; return Look::Pixel;
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT: return c.textLength > 0 ? Look::Ink : Look::Nothing;
        default: return Look::Ink;
        }
    }
    return Look::Ink;
}

bool HasInk(const qeltest::PngPixels& png, const RECT& r)
{
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, png.height); ++y)
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, png.width); ++x) {
            const COLORREF c = png.At(x, y);
            if (c != kFace && c != kWindow) return true;
        }
    return false;
}

// The controls of one picture that are not where the platform paints them, one line each.
std::vector<std::string> Missing(const qeltest::PngPixels& png, const std::vector<Control>& controls)
{
    std::vector<std::string> out;
    for (const Control& c : controls) {
        const std::string name = c.className + " " + std::to_string(c.id);
        Probe probe{};
        switch (LookOf(c, probe)) {
        case Look::Nothing: break;
        case Look::Ink:
            if (!HasInk(png, c.rc)) out.push_back(name + ": nothing drawn");
            break;
        case Look::Pixel: {
            const POINT p = probe.at;
            if (p.x < 0 || p.y < 0 || p.x >= png.width || p.y >= png.height) {
                out.push_back(name + ": outside the picture");
                break;
            }
            const COLORREF found = png.At(p.x, p.y);
            if (found != probe.colour) {
                char text[96];
                std::snprintf(text, sizeof text, ": at (%ld, %ld) 0x%06X, not 0x%06X", static_cast<long>(p.x),
                              static_cast<long>(p.y), static_cast<unsigned>(found), static_cast<unsigned>(probe.colour));
                out.push_back(name + text);
            }
            break;
        }
        }
    }
    return out;
}

TEST(DialogDemoTest, DrawsTheMenusDialogsAndEveryTabOfTheSheetsWithTheirControls)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}));
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelIRDlgMgr.so").string()}));
    qeltest::TempDir dir;
    ASSERT_EQ(0, qeltest::RunProgram("qeldlgdemo", {dir.path().string()}));

    struct Picture {
        const char* name;
        int minWidth, minHeight;
        size_t minColours;
        bool controls;  // a dialog or a sheet, whose list of controls is not empty
    };
    const Picture pictures[] = {
        {"dialogs-1-view", 640, 480, 3, false},
        {"dialogs-2-analysis-menu", 60, 60, 3, false},
        {"dialogs-3-analysis-settings-1-label", 300, 200, 6, true},
        {"dialogs-3-analysis-settings-2-object-parameters", 300, 200, 6, true},
        {"dialogs-3-analysis-settings-3-position", 300, 200, 6, true},
        {"dialogs-4-viewer-menu", 60, 150, 3, false},
        {"dialogs-5-image-settings-1-colors", 300, 200, 6, true},
        {"dialogs-5-image-settings-2-isotherms", 300, 200, 6, true},
        {"dialogs-5-image-settings-3-text-comments", 300, 200, 6, true},
        {"dialogs-5-image-settings-4-object-parameters", 300, 200, 6, true},
        {"dialogs-5-image-settings-5-new-images", 300, 200, 6, true},
        {"dialogs-6-comments-playing", 300, 200, 6, true},
        {"dialogs-7-formulas", 200, 120, 6, true},
        {"dialogs-8-edit-formula", 200, 120, 6, true},
        {"dialogs-9-if", 200, 120, 6, true},
        {"dialogs-10-deltat", 200, 120, 6, true},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        qeltest::PngPixels png;
        ASSERT_TRUE(qeltest::ReadPng((dir / (std::string(p.name) + ".png")).string(), png));
        EXPECT_GE(png.width, p.minWidth);
        EXPECT_GE(png.height, p.minHeight);
        EXPECT_GE(Colours(png, p.minColours), p.minColours) << "something drawn, not a blank window";
        bool listed = false;
        const std::vector<Control> controls = ReadControls(dir / (std::string(p.name) + ".controls"), listed);
        EXPECT_TRUE(listed) << "no list of controls beside the picture";
        EXPECT_EQ(!controls.empty(), p.controls);
        const std::vector<std::string> missing = Missing(png, controls);
        EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
    }
}

// The probes themselves: a picture where one control of each kind is painted as the
// platform paints it passes, and the same controls on a blank surface do not.
TEST(DialogDemoTest, ProbesTellAPaintedControlFromABlankSurface)
{
    qeltest::PngPixels painted;
    painted.width = 100;
    painted.height = 20;
    painted.rgb.assign(static_cast<size_t>(painted.width * painted.height * 3), 240);
    const auto set = [&](int x, int y, COLORREF c) {
        unsigned char* p = &painted.rgb[(static_cast<size_t>(y) * painted.width + x) * 3];
        p[0] = GetRValue(c);
        p[1] = GetGValue(c);
        p[2] = GetBValue(c);
    };
    const std::vector<Control> controls = {
        {"Button", 1, WS_VISIBLE | BS_PUSHBUTTON, 0, 2, {0, 0, 10, 20}},
        {"Edit", 2, WS_VISIBLE | WS_BORDER, 0, 0, {10, 0, 20, 20}},
        {"ComboBox", 3, WS_VISIBLE, 0, 0, {20, 0, 30, 20}},
        {"Button", 4, WS_VISIBLE | BS_GROUPBOX, 0, 4, {30, 0, 40, 20}},
        {"Button", 5, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 4, {40, 0, 60, 19}},
        {"Static", 6, WS_VISIBLE | SS_LEFT, 0, 4, {60, 0, 70, 20}},
        {"Button", 7, WS_VISIBLE | BS_OWNERDRAW, 0, 0, {70, 0, 80, 20}},
        {"Static", 8, WS_VISIBLE | SS_LEFT, 0, 0, {80, 0, 90, 20}},  // no text: nothing to see
    };
    qeltest::PngPixels blank = painted;
    blank.rgb.assign(blank.rgb.size(), 255);
    set(2, 2, kButtonFace);
    set(10, 0, kFieldFrame);
    set(20, 0, kFieldFrame);
    set(30, 19, kShadow);
    set(40, 3, kText);
    set(63, 8, kText);
    set(75, 10, RGB(200, 0, 0));
    EXPECT_TRUE(Missing(painted, controls).empty()) << testing::PrintToString(Missing(painted, controls));
    EXPECT_EQ(Missing(blank, controls).size(), 7u) << testing::PrintToString(Missing(blank, controls));
}

}  // namespace
