// A text comment Apply that the SDK refuses: the image keeps the comments it held, and the
// page keeps what the user typed, stays changed and says so, so that nothing is lost and a
// later OK can write it. The SDK is reached through a wrapper that passes every call on to a
// real SDK object but fails the comment writes the test names.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingImage.h"
#include "ImageSettingsSheet.h"
#include "SdkRig.h"
#include "TextCmtPage.h"
#include "com/dispatch_table.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

// Index of the text comment page. It is passed as the start page to ShowImageSettingsSheet and
// expected back from the sheet after a failed write.
constexpr int kTextTab = 2;
using Comments = std::vector<std::pair<std::string, std::string>>;
using dlgtest::Refusal;

// Reads the comments from the real SDK in index order, not through the wrapper, so it shows what
// is actually stored. Per-comment errors are not checked.
Comments Held(IUnknown* sdk)
{
    Comments out;
    CComQIPtr<IQelImage> image(sdk);
    LONG n = 0;
    image->GetNumberOfTextCmts(&n);
    for (LONG i = 0; i < n; ++i) {
        CComBSTR label, value;
        LONG error = 0;
        image->GetTextCmt(i, &label, &value, &error);
        out.emplace_back(win::WideToUtf8(label.View()), win::WideToUtf8(value.View()));
    }
    return out;
}

// Column 0 of each row is the label and column 1 the value, the same pair order Held returns.
Comments Rows(const win::ui::Dialog& page)
{
    Comments out;
    const size_t n = page.items(IDC_TC_LIST).size();
    for (size_t row = 0; row < n; ++row)
        out.emplace_back(win::WideToUtf8(page.cell(IDC_TC_LIST, static_cast<int>(row), 0)),
                         win::WideToUtf8(page.cell(IDC_TC_LIST, static_cast<int>(row), 1)));
    return out;
}

TEST(TextCmtApplyFailureTest, ARefusedWriteLosesNoCommentAndLeavesThePageChanged)
{
    enum class Gesture { Add, EditSelected };
    enum class Press { Apply, Ok };
    struct Case {
        const char* name;
        Comments held;
        Gesture gesture;
        const char16_t* label;
        const char16_t* value;
        // Which writes fail, and how.
        std::function<std::optional<Refusal>(const std::u16string&, const std::u16string&)> refuse;
        Press press;
        Comments typed;  // the page's rows after the gesture
    };
    // Makes a rule that refuses every write whose label equals the given one, whatever the value.
    const auto refuseLabel = [](std::u16string label, Refusal how) {
        return [label, how](const std::u16string& l, const std::u16string&) -> std::optional<Refusal> {
            if (l == label) return how;
            return std::nullopt;
        };
    };
    // Narrower than refuseLabel: only that exact label and value pair is refused.
    const auto refusePair = [](std::u16string label, std::u16string value, Refusal how) {
        return [label, value, how](const std::u16string& l, const std::u16string& v) -> std::optional<Refusal> {
            if (l == label && v == value) return how;
            return std::nullopt;
        };
    };
    // The first case refuses with a call that returns S_OK but reports error 4, and the second
    // with a failing HRESULT. The last case refuses only writes with an empty label, which its
    // name ties to removing the comments the image held.
    const Case cases[] = {
        {"a new comment refused with an SDK error", {{"Site", "Plant 4"}}, Gesture::Add, u"Room", u"Hall",
         refuseLabel(u"Room", {S_OK, 4}), Press::Apply, {{"Site", "Plant 4"}, {"Room", "Hall"}}},
        {"a new comment refused with a failed call, on OK", {{"Site", "Plant 4"}}, Gesture::Add, u"Room", u"Hall",
         refuseLabel(u"Room", {E_FAIL, 0}), Press::Ok, {{"Site", "Plant 4"}, {"Room", "Hall"}}},
        {"a changed value refused, the first of two comments", {{"Site", "Plant 4"}, {"Unit", "Pump B"}},
         Gesture::EditSelected, u"Site", u"Plant 5", refusePair(u"Site", u"Plant 5", {E_OUTOFMEMORY, 0}), Press::Apply,
         {{"Site", "Plant 5"}, {"Unit", "Pump B"}}},
        {"the old comments cannot be removed", {{"Site", "Plant 4"}, {"Unit", "Pump B"}}, Gesture::Add, u"Room",
         u"Hall",
         [](const std::u16string& l, const std::u16string&) -> std::optional<Refusal> {
             if (l.empty()) return Refusal{E_FAIL, 0};
             return std::nullopt;
         },
         Press::Ok, {{"Site", "Plant 4"}, {"Unit", "Pump B"}, {"Room", "Hall"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh SDK holding its own comments, so nothing written or refused
        // carries over.
        dlgtest::SdkRig rig(c.held);
        dlgtest::ForwardingImage image(rig.Unknown());
        // The sheet is opened on the wrapper, not on the rig, so every comment write the page
        // makes passes through this rule.
        image.refuse = c.refuse;
        qeltest::StrictScript script;
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            // The Edit dialog's step is queued before the click that opens it.
            script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
                d.setText(IDC_TE_LABEL, c.label);
                d.setText(IDC_TE_VALUE, c.value);
                d.click(IDOK);
            });
            page.click(c.gesture == Gesture::Add ? IDC_TC_ADD : IDC_TC_EDIT);
            ASSERT_EQ(Rows(page), c.typed);

            // Exactly one error box is expected, owned by the page itself, whether Apply or OK is
            // pressed.
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.caption, u"Dovrant");
                EXPECT_EQ(box.text, u"An error occurred.");
                EXPECT_EQ(box.owner, page.hwnd());
                return IDOK;
            });
            if (c.press == Press::Apply) s.apply();
            else s.ok();
            EXPECT_EQ(script.stepsLeft(), 0u) << "no failure was shown";
            EXPECT_FALSE(image.refused.empty()) << "the wrapper refused nothing";
            // Even after OK the sheet stays open on the text page, keeping the typed rows and an
            // enabled Apply for another try.
            ASSERT_TRUE(s.isOpen());
            EXPECT_EQ(s.current(), kTextTab);
            EXPECT_EQ(Rows(page), c.typed) << "the typed comments are kept";
            EXPECT_TRUE(s.changed(kTextTab));
            EXPECT_TRUE(s.applyEnabled());
            EXPECT_EQ(Held(rig.Unknown()), c.held) << "the image keeps its comments";

            // Once the SDK takes the comments, OK writes what the user typed.
            image.refuse = nullptr;
            s.ok();
        });
        // The result is 1 because the final OK succeeds. The SDK then holds exactly the typed
        // rows, including the old ones.
        EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kTextTab, -1), 1);
        EXPECT_EQ(Held(rig.Unknown()), c.typed);
    }
}

}  // namespace
