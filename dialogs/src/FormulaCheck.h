// The syntax check the formula dialogs run on every expression the user gives them, and
// the references read out of a checked expression. It stands on the SDK's own parser, so a
// text that passes here is a text the SDK accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One reference of a checked expression, in the order it stands in the text.
struct FormulaRef {
    long kind = 0;       // 1 ana, 2 ir, 3 fo, 4 iso, 5 txt
    std::string object;  // the name between the kind and the last '.'
    std::string member;  // the value keyword
    std::uint32_t bit = 0;
};

class CFormulaCheck {
public:
    // Checks one expression (Windows-1252 text; `localised`: with the user's separators).
    // Returns 0 or the parse error code; the references and the colour suffix stay until
    // the next call.
    long SetExpression(const std::string& text, bool localised = true);
    long ErrorCode() const { return error_; }
    const std::vector<FormulaRef>& References() const { return refs_; }
    bool HasColour() const { return hasColour_; }
    std::uint32_t Colour() const { return colour_; }

    // The user form in the stored form ('.' and ','), brackets left alone; at most 255
    // characters are converted.
    static std::string ToStoredForm(const std::string& user);

private:
    long error_ = 0;
    std::vector<FormulaRef> refs_;
    bool hasColour_ = false;
    std::uint32_t colour_ = 0;
};
