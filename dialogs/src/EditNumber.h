// Numbers typed in edit controls, read in the C convention (a point as decimal
// separator) whatever the regional settings say, and the regional separators the
// formula texts use.
#pragma once

#include <string>

#include "win/dialog.h"

// The [intl] settings of WIN.INI, loaded once per process on the first construction.
class CIntlSettings {
public:
    CIntlSettings();
    std::string ShortDate() const;
    std::string AM() const;
    std::string PM() const;
    char TimeSeparator() const;
    char DateSeparator() const;
    char DecimalSeparator() const;
    char ListSeparator() const;
    int TimeFormat() const;
    int TimeLeadingZero() const;
};

// The text between leading and trailing blanks (space, tab, line breaks, vertical tab and
// form feed).
std::string Trimmed(const std::string& text);

class CEditNumber {
public:
    // QelError codes of the checks.
    enum : long { kOk = 0, kAboveMax = 17, kBelowMin = 18, kInvalid = 19 };

    // Line 0 of the edit; empty (with the text selected and the edit focused) when it
    // holds nothing.
    std::string GetLine(HWND edit);
    long GetFloat(HWND edit, float& value);
    long GetInt(HWND edit, int& value);
    long GetFloatInRange(HWND edit, float min, float max, float& value);
    long GetIntInRange(HWND edit, int min, int max, int& value);

    // The number forms an edit accepts: one decimal number with blanks around it and
    // nothing else; values that are not finite (or do not fit) are refused.
    static bool ParseFloat(const std::string& text, float& value);
    static bool ParseInt(const std::string& text, int& value);

private:
    void Refuse(HWND edit) const;
    CIntlSettings intl_;
};
