// The settings for new images page against a real SDK object.
#include <gtest/gtest.h>

#include "ForwardingImage.h"
#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "NewImgSettingsPage.h"
#include "SdkRig.h"
#include "win/text.h"

namespace {

// Page index passed to ShowImageSettingsSheet to open this page first; s.changed takes the same
// index to ask whether this page is marked as edited.
constexpr int kNewImgTab = 4;

// Snapshot of the image's new-image settings, read back by Read. Every field starts at zero, so a
// getter that writes nothing leaves zero instead of garbage.
struct Flags {
    SHORT analysis = 0, iso = 0, palette = 0, colours = 0, objPar = 0, output = 0;
    float min = 0, max = 0;
    SHORT type = 0;
};

class NewImgSettingsPageTest : public ::testing::Test {
protected:
    // Opens the sheet on the rig's object at this page. The callback queued by script.sheet drives
    // it while it is open. The tests expect 1 after s.ok().
    INT_PTR Show(dlgtest::SdkRig& rig) { return ShowImageSettingsSheet(rig.Unknown(), nullptr, kNewImgTab, -1); }
    // Reads the same object through three interfaces. IQelIsotherm and IQelPalette each give one
    // flag; IQelImage3 gives the rest, including the preferred scale, whose error out value is
    // discarded here.
    Flags Read(dlgtest::SdkRig& rig)
    {
        Flags f;
        CComQIPtr<IQelImage3> image(rig.Unknown());
        image->get_UseAnalysisOfNewImg(&f.analysis);
        CComQIPtr<IQelIsotherm>(rig.Unknown())->get_UseIsoFromNewImg(&f.iso);
        CComQIPtr<IQelPalette>(rig.Unknown())->get_UsePalFromNewImg(&f.palette);
        image->get_UseColorsOfNewImg(&f.colours);
        image->get_UseObjParOfNewImg(&f.objPar);
        image->get_PrefOutputType(&f.output);
        LONG error = 0;
        image->GetPrefScale(&f.min, &f.max, &f.type, &error);
        return f;
    }

    // Folder that DrawDialog writes its page pictures into.
    qeltest::TempDir dir;
    // Holds the handlers queued with sheet, dialog and messageBox. Each runs when its window
    // appears, so it must be queued before the call that opens that window.
    qeltest::StrictScript script;
};

// Isotherm is 0 and the other four flags are 1. Only the analysis box starts checked, and only the
// object parameter box is clicked. After OK, analysis and objPar read back 0, while isotherm,
// palette and colours keep 0, 1 and 1.
TEST_F(NewImgSettingsPageTest, ChecksArePreDefinedUnlessBothFlagsTakeTheNewImage)
{
    dlgtest::SdkRig rig;
    CComQIPtr<IQelImage3> image(rig.Unknown());
    image->put_UseAnalysisOfNewImg(1);
    CComQIPtr<IQelIsotherm>(rig.Unknown())->put_UseIsoFromNewImg(0);
    CComQIPtr<IQelPalette>(rig.Unknown())->put_UsePalFromNewImg(1);
    image->put_UseColorsOfNewImg(1);
    image->put_UseObjParOfNewImg(1);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.checked(IDC_NI_ANALYSIS), 1u);
        EXPECT_EQ(page.checked(IDC_NI_PALETTE), 0u);
        EXPECT_EQ(page.checked(IDC_NI_OBJPAR), 0u);
        page.click(IDC_NI_OBJPAR);
        // A single click is enough to mark this page as changed.
        EXPECT_TRUE(s.changed(kNewImgTab));
        dlgtest::DrawDialog(page.hwnd(), "newimg-page", dir.path().string());
        s.ok();
    });
    // Show returns only after the callback above has pressed OK, so Read below sees what OK wrote.
    EXPECT_EQ(Show(rig), 1);
    const Flags f = Read(rig);
    EXPECT_EQ(f.analysis, 0);
    EXPECT_EQ(f.iso, 0);
    EXPECT_EQ(f.palette, 1);
    EXPECT_EQ(f.colours, 1);
    EXPECT_EQ(f.objPar, 0);
}

// The preferred scale type starts at 0 and shows as "from image" with the limit edits disabled.
// Choosing fixed enables them. Max 30 under min 40 is refused with a message, and the sheet stays
// open with focus on the min edit. Choosing auto disables the edits again, and that OK succeeds.
TEST_F(NewImgSettingsPageTest, PreDefinedLimitsAreCheckedAndAutoKeepsTheEarlierOnes)
{
    dlgtest::SdkRig rig;
    const Flags before = Read(rig);
    ASSERT_EQ(before.type, 0);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.checked(IDC_NI_FROM_IMAGE), 1u);
        EXPECT_FALSE(page.enabled(IDC_NI_MAX));
        page.click(IDC_NI_FIXED);
        EXPECT_TRUE(page.enabled(IDC_NI_MAX));
        page.setText(IDC_NI_MAX, u"30");
        page.setText(IDC_NI_MIN, u"40");
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, u"The number is not valid.");
            return IDOK;
        });
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(page.focusId(), IDC_NI_MIN);
        page.click(IDC_NI_AUTO);
        EXPECT_FALSE(page.enabled(IDC_NI_MIN));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    const Flags f = Read(rig);
    // The scale type is 1 after auto, and the refused 30 and 40 were never sent: min and max match
    // the values read before.
    EXPECT_EQ(f.type, 1);
    EXPECT_FLOAT_EQ(f.min, before.min);
    EXPECT_FLOAT_EQ(f.max, before.max);
}

// Output type 12 is not the object signal value, so the temperature button starts checked.
// Choosing the signal button and pressing OK stores 16.
TEST_F(NewImgSettingsPageTest, ObjectSignalIsSentAsSixteenAndTheUnitsFollow)
{
    dlgtest::SdkRig rig;
    CComQIPtr<IQelImage3> image(rig.Unknown());
    image->put_PrefOutputType(12);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // 12 is no object signal: it shows as temperature.
        EXPECT_EQ(page.checked(IDC_NI_TEMPERATURE), 1u);
        page.click(IDC_NI_SIGNAL);
        EXPECT_EQ(page.checked(IDC_NI_TEMPERATURE), 0u);
        // Apply sends the output type, so the image's unit text read next already follows the new
        // choice.
        s.apply();
        CComBSTR unit;
        image->get_OutputUnitStr(&unit);
        // A CComBSTR holding no string has a null m_str and a Length() of 0. The check turns that
        // into an empty u16string instead of reading through null.
        EXPECT_EQ(page.text(IDC_NI_MAX_UNIT), std::u16string(unit.m_str ? unit.m_str : u"", unit.Length()));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Read(rig).output, 16);
}

// The image is wrapped in a ForwardingImage whose calls list records each call by name. Both cases
// send the scale and three flags. Only the object signal case also sends the output type, then
// reads the scale and the unit texts again.
TEST_F(NewImgSettingsPageTest, ApplySendsTheScaleThenTheFlagsThenTheOutputAndRereadsTheUnits)
{
    const struct {
        const char* name;
        int click;
        std::vector<std::string> calls;  // the image's calls during Apply, property reads left out
        bool unitsRead;                  // the unit texts are read again after the output is sent
    } cases[] = {
        {"auto adjust", IDC_NI_AUTO,
         {"SetPrefScale", "put_UseAnalysisOfNewImg", "put_UseColorsOfNewImg", "put_UseObjParOfNewImg"}, false},
        {"object signal", IDC_NI_SIGNAL,
         {"SetPrefScale", "put_UseAnalysisOfNewImg", "put_UseColorsOfNewImg", "put_UseObjParOfNewImg",
          "put_PrefOutputType", "GetPrefScale"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        dlgtest::ForwardingImage image(rig.Unknown());
        script.sheet([&](win::ui::Sheet& s) {
            s.page().click(c.click);
            // Cleared after the click, so the list holds only what Apply does.
            image.calls.clear();
            s.apply();
            std::vector<std::string> calls;
            for (const std::string& call : image.calls)
                if (call.rfind("get_", 0) != 0) calls.push_back(call);
            EXPECT_EQ(calls, c.calls);
            // When the output type was not sent, sent is end(). Each search below then finds
            // nothing, which matches unitsRead false in the auto case.
            const auto sent = std::find(image.calls.begin(), image.calls.end(), "put_PrefOutputType");
            for (const char* unit : {"get_OutputUnitStr", "get_TempUnit"})
                EXPECT_EQ(std::find(sent, image.calls.end(), unit) != image.calls.end(), c.unitsRead) << unit;
            s.ok();
        });
        // The sheet is opened on the wrapper, not on the rig, so every call it makes is recorded.
        EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kNewImgTab, -1), 1);
    }
}

}  // namespace
