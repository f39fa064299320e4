// The numeric fields of the graphs' settings pages: what counts as one number, the limits,
// the beep of an empty field, and the refused field left selected and focused.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "NumberFieldCheck.h"
#include "testing/uitest.h"
#include "win/window.h"

namespace {

// One parsing case: the text given to Parse and the float it must yield, where nullopt means Parse
// must refuse the text.
struct ParseCase {
    std::u16string text;
    std::optional<float> value;
};

// Accepted forms include a sign, a point with digits on one side only, and an exponent with or
// without its own sign. Refused forms include special words, hexadecimal, trailing text, inner
// blanks, a comma, an exponent with no digits, a bare sign or point, blanks only, non-ASCII
// digits, and a non-ASCII blank.
TEST(NumberFieldParse, OneDecimalNumberWithBlanksAroundItAndNothingElse)
{
    // 100001 parses here even though the axis limits later refuse it, because Parse applies no
    // limits and CheckRange does that.
    const ParseCase cases[] = {
        {u"12", 12.0f},
        {u"  -12.5\t", -12.5f},
        {u"+3", 3.0f},
        {u"5.", 5.0f},
        {u".5", 0.5f},
        {u"-.25e1", -2.5f},
        {u"1E3", 1000.0f},
        {u"1e+2", 100.0f},
        {u"100001", 100001.0f},
        // Not numbers, whatever a C library's scan would make of them.
        {u"nan", std::nullopt},
        {u"NAN", std::nullopt},
        {u"inf", std::nullopt},
        {u"-Infinity", std::nullopt},
        {u"0x10", std::nullopt},
        {u"0x1p3", std::nullopt},
        {u"12abc", std::nullopt},
        {u"5%", std::nullopt},
        {u"1 2", std::nullopt},
        {u"1,5", std::nullopt},
        {u"1e", std::nullopt},
        {u"1e+", std::nullopt},
        {u".", std::nullopt},
        {u"-", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"\u0661\u0662", std::nullopt},  // digits of another script
        {u"1\u00A0", std::nullopt},        // a blank outside the C set
    };
    // The ASSERT on presence ends the test at the first case that is accepted or refused wrongly,
    // so *got is never read when it is empty.
    for (const ParseCase& c : cases) {
        const std::optional<float> got = CNumberFieldCheck::Parse(c.text);
        // Each UTF-16 unit is narrowed to one char only to label failure messages, so the
        // non-ASCII cases print unreadably but are still compared exactly.
        const std::string shown(c.text.begin(), c.text.end());
        ASSERT_EQ(c.value.has_value(), got.has_value()) << shown;
        if (c.value) {
            // Values are compared within a few float steps; for example, -.25e1 must give -2.5.
            EXPECT_FLOAT_EQ(*c.value, *got) << shown;
        }
    }
}

// An overflow must become an infinity of the same sign, and an underflow must become zero, rather
// than a refusal.
TEST(NumberFieldParse, NumbersBeyondAFloatBecomeInfinitiesOfTheirSign)
{
    // So that the limits refuse them as too large or too small rather than as no number.
    const std::optional<float> huge = CNumberFieldCheck::Parse(u"1e39");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(*huge) && *huge > 0);
    const std::optional<float> negative = CNumberFieldCheck::Parse(u"-1e400");
    ASSERT_TRUE(negative);
    EXPECT_TRUE(std::isinf(*negative) && *negative < 0);
    // value_or(-1) tells a refusal, which gives -1, apart from the expected result 0.
    EXPECT_EQ(0.0f, CNumberFieldCheck::Parse(u"1e-400").value_or(-1.0f));
}

// A process locale with a decimal comma must not change what Parse accepts.
TEST(NumberFieldParse, ThePointIsTheDecimalSeparatorWhateverTheProcessLocale)
{
    // setlocale with nullptr only queries the setting, and the next setlocale call may overwrite
    // the returned text, so it is copied into saved first.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Either of two comma locales will do; the test is skipped if neither is installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const std::optional<float> point = CNumberFieldCheck::Parse(u"2.5");
    const std::optional<float> comma = CNumberFieldCheck::Parse(u"2,5");
    // The locale is restored before any ASSERT can leave the test early, so later tests run under
    // the saved setting.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(2.5f, *point);
    // The comma stays refused even though it is this locale's separator.
    EXPECT_FALSE(comma);
}

// A field in a dialog of its own, beside a second control that holds the focus at first.
class NumberFieldCheckTest : public ::testing::Test {
protected:
    // Dialog item IDs of the field under test and of the control that takes the focus away from
    // it.
    static constexpr int kField = 40;
    static constexpr int kOther = 41;
    void SetUp() override
    {
        // The dialog is built modeless from the in-memory template kTable; Proc does no work of
        // its own.
        dialog_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, &Proc, 0);
        ASSERT_TRUE(dialog_);
        field_ = GetDlgItem(dialog_, kField);
        // The focus starts on the other control, so focus on the field after a check shows that
        // the check moved it there.
        SetFocus(GetDlgItem(dialog_, kOther));
    }
    void TearDown() override { DestroyWindow(dialog_); }
    // Returning TRUE only for WM_INITDIALOG leaves every other message to the dialog manager's
    // default handling.
    static INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    // SetWindowTextW replaces the whole text, and the copy into a u16string supplies the
    // terminator that a string_view lacks.
    void Type(std::u16string_view text) { SetWindowTextW(field_, std::u16string(text).c_str()); }
    // A refused field has its whole text selected and holds the focus; for an empty field, 0 to 0
    // counts as the whole text.
    bool SelectedAndFocused() const
    {
        DWORD start = 0, end = 0;
        // EM_GETSEL writes the selection's start and end through the two pointers.
        SendMessageW(field_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const int length = GetWindowTextLengthW(field_);
        return GetFocus() == field_ && start == 0 && static_cast<int>(end) == length;
    }

    // The field has ES_AUTOHSCROLL, so text wider than its 100 units, such as the 600-digit line,
    // can still be typed into it.
    static constexpr DLGCONTROL kControls[] = {
        {kField, WC_EDITW, 4, 4, 100, 12, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
        {kOther, WC_EDITW, 4, 20, 100, 12, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    };
    // Two controls, matching the two entries of kControls.
    static constexpr DLGTABLE kTable = {1, 120, 40, WS_POPUP, u"", 0, nullptr, 0, kControls, 2};

    // Records the beeps that the checks make, which the tests count.
    qeltest::StrictScript script_;
    HWND dialog_ = nullptr;
    HWND field_ = nullptr;
    // One checker serves every case of a test, so a case cannot depend on a fresh checker.
    CNumberFieldCheck check_;
};

struct RangeCase {
    std::u16string text;
    // 0 means accepted; otherwise this is the QERR_NUM_ code that CheckRange must return.
    long code;
    float value;  // when the code is 0
};

// Both limits are inclusive: -100000 and 100000 pass, and anything one further fails, with
// infinity counted as above the maximum.
TEST_F(NumberFieldCheckTest, TheLimitsOfTheAxisFields)
{
    const RangeCase cases[] = {
        {u"50", 0, 50.0f},
        {u"-100000", 0, -100000.0f},
        {u"100000", 0, 100000.0f},
        {u"100001", QERR_NUM_ABOVE_MAX, 0},
        {u"-100001", QERR_NUM_BELOW_MIN, 0},
        {u"1e39", QERR_NUM_ABOVE_MAX, 0},
        {u"12abc", QERR_NUM_INVALID, 0},
        {u"nan", QERR_NUM_INVALID, 0},
        {u"inf", QERR_NUM_INVALID, 0},
        {u"0x10", QERR_NUM_INVALID, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        Type(c.text);
        // The focus moves away before each check, so each case sees afresh whether CheckRange
        // selected and focused the field.
        SetFocus(GetDlgItem(dialog_, kOther));
        // -7 is a sentinel that no case expects, so an untouched value shows that nothing was
        // written.
        float value = -7.0f;
        EXPECT_EQ(c.code, check_.CheckRange(field_, -100000.0f, 100000.0f, value));
        if (c.code == 0) {
            EXPECT_FLOAT_EQ(c.value, value);
            EXPECT_NE(field_, GetFocus());  // an accepted field is left as it was
        } else {
            EXPECT_FLOAT_EQ(-7.0f, value);  // a refusal leaves the value alone
            EXPECT_TRUE(SelectedAndFocused());
        }
    }
    // No case leaves the field empty, so none may beep.
    EXPECT_TRUE(script_.beeps().empty());
}

// A lower limit of 0.1 shows that the limits are compared as floats, not whole numbers.
TEST_F(NumberFieldCheckTest, ThePercentageLimitsAreFractional)
{
    float value = 0;
    Type(u"0.05");
    EXPECT_EQ(QERR_NUM_BELOW_MIN, check_.CheckRange(field_, 0.1f, 100.0f, value));
    Type(u"150");
    EXPECT_EQ(QERR_NUM_ABOVE_MAX, check_.CheckRange(field_, 0.1f, 100.0f, value));
    Type(u"5%");
    // The percent sign makes the text no number at all; it is not read as a percentage.
    EXPECT_EQ(QERR_NUM_INVALID, check_.CheckRange(field_, 0.1f, 100.0f, value));
    Type(u"0.1");
    // The minimum itself is accepted, since "0.1" parses to the same float as the limit 0.1f.
    EXPECT_EQ(0, check_.CheckRange(field_, 0.1f, 100.0f, value));
    EXPECT_FLOAT_EQ(0.1f, value);
}

TEST_F(NumberFieldCheckTest, AnEmptyFieldBeepsAWarningAndCountsAsNoNumber)
{
    Type(u"");
    float value = 3.0f;
    // An empty field is refused as no number and leaves the value unchanged.
    EXPECT_EQ(QERR_NUM_INVALID, check_.CheckRange(field_, -1.0f, 1.0f, value));
    EXPECT_FLOAT_EQ(3.0f, value);
    ASSERT_EQ(1u, script_.beeps().size());
    // The one beep is of the warning type.
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), script_.beeps()[0]);
    // The empty field also ends up focused.
    EXPECT_EQ(field_, GetFocus());

    // Blanks are no number either, but they are text: no beep.
    Type(u"   ");
    // Blank text is refused like the empty field, but the beep count stays at one.
    EXPECT_EQ(QERR_NUM_INVALID, check_.CheckRange(field_, -1.0f, 1.0f, value));
    EXPECT_EQ(1u, script_.beeps().size());
}

TEST_F(NumberFieldCheckTest, ALineLongerThanTheBufferIsReadToItsCapacity)
{
    // 600 digits: the field holds more than the 519 characters a line is read with.
    Type(std::u16string(600, u'1'));
    // The line is cut to its capacity rather than refused, so a result is still present.
    const std::optional<std::u16string> line = check_.ReadLine(field_);
    ASSERT_TRUE(line);
    // The result holds kLineChars - 1 characters, one less than the buffer size.
    EXPECT_EQ(static_cast<size_t>(CNumberFieldCheck::kLineChars - 1), line->size());
}

}  // namespace
