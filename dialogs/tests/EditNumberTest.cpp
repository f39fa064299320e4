// Numbers read from edits: the forms accepted, the codes of refusals, and what a refusal
// does to the edit.
#include <gtest/gtest.h>

#include "EditNumber.h"
#include "testing/uitest.h"
#include "win/registry.h"

namespace {

// ParseFloat accepts surrounding spaces, one sign, a leading or trailing point and an exponent. It
// refuses trailing text, a comma, empty text, nan, inf, hex forms, values beyond float range such
// as 1e39, a bare point or exponent, and a doubled sign.
TEST(EditNumberTest, FloatFormsAcceptedAndRefused)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"12.5", true, 12.5f}, {" 12.5 ", true, 12.5f}, {"-0.25", true, -0.25f}, {"+3", true, 3.0f},
        {".5", true, 0.5f},    {"5.", true, 5.0f},      {"1e3", true, 1000.0f}, {"2.5E-1", true, 0.25f},
        {"12.5 x", false, 0},  {"12,5", false, 0},      {"", false, 0},         {"nan", false, 0},
        {"inf", false, 0},     {"-infinity", false, 0}, {"0x1p3", false, 0},    {"1e999", false, 0},
        {"1e39", false, 0},    {".", false, 0},         {"1e", false, 0},       {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        // Preset to -7 so that the check on refusal proves the output was left untouched.
        float value = -7;
        EXPECT_EQ(CEditNumber::ParseFloat(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, -7) << c.text;
        }
    }
}

TEST(EditNumberTest, IntFormsAcceptedAndRefused)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // 2147483648 is one past the int maximum and is refused. -2147483648 is accepted, and it is
    // written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    const Case cases[] = {
        {"11", true, 11},         {" -4 ", true, -4},       {"+9", true, 9},        {"1.5", false, 0},
        {"12 a", false, 0},       {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},           {"+-3", false, 0},
    };
    for (const Case& c : cases) {
        int value = -7;
        EXPECT_EQ(CEditNumber::ParseInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

class EditNumberEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // edit_ first holds the dialog itself and is then replaced by child 1; TearDown reaches
        // the dialog again through GetParent.
        edit_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, nullptr, 0);
        ASSERT_NE(edit_, nullptr);
        other_ = GetDlgItem(edit_, 2);
        edit_ = GetDlgItem(edit_, 1);
        // The focus starts on the other edit, so a refusal that moves the focus can be seen.
        SetFocus(other_);
    }
    void TearDown() override { DestroyWindow(GetParent(edit_)); }

    static constexpr DLGCONTROL kControls[] = {
        {1, WC_EDITW, 0, 0, 40, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP, 0},
        {2, WC_EDITW, 0, 14, 40, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP, 0},
    };
    static constexpr DLGTABLE kTable = {1, 50, 30, WS_POPUP, u"", 0, nullptr, 0, kControls, 2};
    HWND edit_ = nullptr;
    HWND other_ = nullptr;
    qeltest::StrictScript script_;
    CEditNumber number_;
};

TEST_F(EditNumberEditTest, OutOfRangeSelectsTheTextAndFocusesTheEdit)
{
    SetWindowTextA(edit_, "11");
    int value = 5;
    // 11 is above the maximum of 10, so the value stays 5, the focus moves to the edit and its
    // whole text, 0 to 2, is selected.
    EXPECT_EQ(number_.GetIntInRange(edit_, 1, 10, value), CEditNumber::kAboveMax);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(GetFocus(), edit_);
    DWORD start = 9, end = 9;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u);
    SetWindowTextA(edit_, "0");
    EXPECT_EQ(number_.GetIntInRange(edit_, 1, 10, value), CEditNumber::kBelowMin);
    SetWindowTextA(edit_, "7");
    EXPECT_EQ(number_.GetIntInRange(edit_, 1, 10, value), CEditNumber::kOk);
    EXPECT_EQ(value, 7);
}

TEST_F(EditNumberEditTest, EmptyEditBeepsAndIsInvalid)
{
    float value = 0;
    // An empty edit gives kInvalid, and the script records exactly one beep with the warning icon.
    EXPECT_EQ(number_.GetFloat(edit_, value), CEditNumber::kInvalid);
    ASSERT_EQ(script_.beeps().size(), 1u);
    EXPECT_EQ(script_.beeps()[0], static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(GetFocus(), edit_);
    SetWindowTextA(edit_, "0.95");
    EXPECT_EQ(number_.GetFloatInRange(edit_, 0.1f, 1.0f, value), CEditNumber::kOk);
    EXPECT_FLOAT_EQ(value, 0.95f);
}

TEST(IntlSettingsTest, DefaultsWithoutAnIntlSection)
{
    // A fresh registry is seeded with the locale's regional settings; the defaults are
    // what is left when the user has removed them.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel\\International"));
    CIntlSettings intl;
    EXPECT_EQ(intl.DecimalSeparator(), '.');
    EXPECT_EQ(intl.ListSeparator(), ';');
    EXPECT_EQ(intl.ShortDate(), "yy-MM-dd");
    EXPECT_EQ(intl.TimeSeparator(), ':');
}

}  // namespace
