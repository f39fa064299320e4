// The formula engine: one expression, parsed once into a postfix list, evaluated as often as
// its owner fills in new operand values, into the formula block that travels with the
// calculated tools' records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/FormulaSyntax.h"

namespace qel::formula {

// Result flags of the formula block.
enum FormulaResultFlag : std::uint32_t {
    FRES_NUMERIC = 0x1,
    FRES_TEXT = 0x2,
    FRES_COLOUR = 0x4,
};

// The formula block: 1184 bytes as stored in the analysis data record.
struct FormulaBlock {
    static constexpr std::size_t kBytes = 1184;
    static constexpr std::size_t kExpressionUnits = 256;  // terminator included
    static constexpr std::size_t kTextUnits = 64;

    std::u16string stored;  // the expression, "." and ","
    std::u16string user;    // the expression with the user's separators
    double value = 0.0;
    std::int32_t state = 0;
    std::int16_t precision = 1;  // decimals shown; kept through every evaluation
    std::u16string text;         // text result or the message of an evaluation error
    std::uint32_t flags = 0;
    std::uint32_t radians = 0;
    std::uint32_t colour = 0;

    // Clears everything but the precision.
    void Reset();
    std::array<std::uint8_t, kBytes> Encode() const;
    // False (nothing taken) when fewer than 1184 bytes are given.
    static bool Decode(std::span<const std::uint8_t> bytes, FormulaBlock& out);
    bool operator==(const FormulaBlock&) const = default;
};

// The texts of evaluation errors.
std::u16string_view FormulaErrorText(std::int32_t code);

class CFormulaEngine {
public:
    explicit CFormulaEngine(FormulaSeparators separators = {}) : m_separators(separators) {}

    // Clears, then parses: with `localised` the text is the user form, else the stored
    // form. Returns 0 or the parse error code; after a failure both forms stay as given
    // and there are no tokens and no references.
    std::int32_t SetExpression(std::u16string_view text, bool localised);
    // Evaluates the postfix list over the current operand values into the block (all of
    // it but the precision). False when an operand has no value, an argument fails, or the
    // expression does not evaluate; arithmetic errors give a text result and true.
    bool Evaluate(FormulaBlock& block);
    const std::u16string& GetExpression() const { return m_stored; }
    const std::u16string& GetDisplayText() const { return m_user; }
    // Every reference named `oldLabel` (CR and LF removed from both) is named `newLabel`,
    // in the tokens and in both forms.
    void RenameLabel(std::u16string_view oldLabel, std::u16string_view newLabel);
    void Clear();

    // The reference operands, for the owner to resolve and fill.
    std::span<FormulaToken* const> References() const { return m_refs; }
    std::int32_t ErrorCode() const { return m_error; }
    bool HasColour() const { return m_expr.hasColour; }
    std::uint32_t Colour() const { return m_expr.colour; }
    bool Radians() const { return m_radians; }
    void SetRadians(bool radians) { m_radians = radians; }
    FormulaSeparators Separators() const { return m_separators; }
    void SetSeparators(FormulaSeparators separators) { m_separators = separators; }

private:
    std::int32_t m_error = 0;
    FormulaExpr m_expr;
    std::vector<FormulaToken*> m_refs;
    std::u16string m_stored;
    std::u16string m_user;
    bool m_radians = false;
    FormulaSeparators m_separators;
    std::vector<FormulaValue> m_stack;  // kept between evaluations so they allocate nothing
};

}  // namespace qel::formula
