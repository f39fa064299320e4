// The calculated-value tools (formula and difference): an expression over other
// measurements, values of the image, isotherms and text comments, resolved to the objects
// it names, evaluated from its parsed form, and evaluated again whenever one of them
// changes.
#pragma once

#include <string>
#include <string_view>

#include "anatools/AnaTool.h"
#include "formula/FormulaEngine.h"

class CAnaItem;
class CIsoList;
class CTextCmtList;

// Change bits a calculated tool reacts to or adds.
inline constexpr DWORD ANACHG_REMOVED = 0x40;
inline constexpr DWORD ANACHG_ISOTHERM = 0x40000;
inline constexpr DWORD ANACHG_AFTER_EVALUATE = 0x1000000;
inline constexpr DWORD ANACHG_REFETCH = 0x100 | 0x400 | 0x800 | 0x20000000;
// The types whose value is a formula block.
inline constexpr LONG kCalcTypeMask = ANA_FORMULA | ANA_DIFF;

namespace qelana {

// References written "[" name "." member "]" without a kind get one: "ir" before the name
// "image", "iso" before a name of four or more characters that begins with "iso", "ana"
// before anything else. A reference without "." or "]" after its "[" leaves the whole
// text as it stands.
std::u16string ConvertOldSyntax(std::u16string_view text);

// The number a text comment spells: the first run of digits, "." and "," after leading
// blanks, with "," read as "."; false when the text starts with anything else.
bool CommentNumber(std::u16string_view text, double& value);

}  // namespace qelana

class CAnaCalc : public CAnaTool {
public:
    static constexpr DWORD kCalcRecordTag = 1004;
    static constexpr DWORD kCalcRecordVersion = 3;
    static constexpr DWORD kCalcRecordSize = 534;

    CAnaCalc(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel);

    // The tool's legacy record, then one whose text (after its first 8 bytes) is an
    // expression in the oldest syntax.
    LONG LegacyLoad(CLegacyStream& stream) override;
    // The tool's object, then the calculated level's object with record 1004.
    void Serialize(CQelArchive& ar) override;
    void Bind() override { ResolveOperands(); }
    LONG GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image) override;
    // The result with its state and the precision word; always true.
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;
    std::u16string GetTooltipText(CIRImage* image) override;
    void OnAnalysisChanged(CAnaTool* tool, DWORD changes) override;
    void OnAnalysisAdded(IAnaToolOwner* item) override;
    // The common part, the radians flag and the other's expression (from its user form);
    // the result is invalid until evaluated again.
    void CopyFrom(const CAnaTool& other) override;
    LONG Recalculate(CIRImage* image, DWORD& changes) override;

    // Copies the 1184-byte block; false for null.
    virtual bool GetFormulaBlock(std::uint8_t* block);
    // What the tool does after each evaluation (the difference tool moves its connector).
    virtual void AfterEvaluate() {}
    // Finds the objects every reference names, fetches their values and evaluates. Does
    // nothing while resolved or without a filed item.
    virtual void ResolveOperands();

    // Sets the expression (the user's form); with `update` resolves and evaluates. Returns
    // 0 or the parse error code (the previous expression is gone then).
    LONG SetExpression(std::u16string_view text, bool update);
    const std::u16string& GetExpression() const { return m_engine.GetExpression(); }
    const std::u16string& GetDisplayText() const { return m_engine.GetDisplayText(); }
    bool GetRadians() const { return m_bRadians != 0; }
    void SetRadians(bool radians);
    std::int16_t GetPrecision() const { return m_block.precision; }
    void SetPrecision(std::int16_t precision) { m_block.precision = precision; }
    const qel::formula::FormulaBlock& GetBlock() const { return m_block; }
    bool IsResolved() const { return m_bResolved != 0; }
    // The engine's references, for the difference tool and the tests.
    std::span<qel::formula::FormulaToken* const> References() const { return m_engine.References(); }

protected:
    DWORD TooltipMember() const override { return 0x1; }
    // Fetches every analysis operand, then the image, isotherm and text operands, and
    // evaluates.
    void Evaluate(CIRImage* image);

private:
    CAnaItem* Item() const;
    CAnaTool* FindTool(LONG id) const;
    CIsoList* IsoList() const;
    CTextCmtList* TextComments() const;
    // Whether taking `target` as an operand would close a ring of formulas: `target`
    // already hears, directly or through other formulas, of this tool's changes.
    bool WouldCloseRing(const CAnaItem& target) const;
    void FetchAnalysisOperand(qel::formula::FormulaToken& ref);
    void UpdateOperands();
    void FetchImageOperands(CIRImage* image);
    void RunEvaluation();
    void ReadCalcRecord(const QelRecord& rec);

    qel::formula::CFormulaEngine m_engine;
    qel::formula::FormulaBlock m_block;
    LONG m_bRadians = 0;
    LONG m_bResolved = 0;
    LONG m_bUsesImage = 0;
    LONG m_bUsesIso = 0;
    LONG m_bUsesText = 0;
    LONG m_bUsesAna = 0;
};
