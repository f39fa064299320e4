// The difference tool: the difference of two measured values (of two analyses, of the
// image, or of an isotherm) as a calculated value, shown as a delta glyph with connectors
// to its operands. Its expression is either set by a client or built from the operand
// block that comes with an image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "anashapes/DiffShape.h"
#include "anashapes/ShapeTool.h"
#include "anatools/AnaCalc.h"

inline constexpr DWORD TAG_ANADIFF = 1005;

// The operands of a difference as an image stores them: nine i32.
struct DiffOperands {
    static constexpr std::size_t kBytes = 36;
    // Operand kinds.
    static constexpr LONG kAnalysis = 1;
    static constexpr LONG kImage = 2;
    static constexpr LONG kIsotherm = 4;

    LONG absolute = 0;
    std::array<LONG, 2> kind{};
    std::array<LONG, 2> type{};
    // The tool number of an analysis operand; the identifier of an isotherm operand.
    std::array<LONG, 2> number{};
    std::array<DWORD, 2> member{};

    std::array<BYTE, kBytes> Encode() const;
    static DiffOperands Decode(std::span<const BYTE, kBytes> bytes);
    bool operator==(const DiffOperands&) const = default;
};

class CAnaDiff : public CShapeTool<CDiffShape, CAnaCalc> {
public:
    CAnaDiff(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);

    // Diff-shape objects, the calculated tool's objects, then record 1005.
    void Serialize(CQelArchive& ar) override;
    // The calculated tool's two records, then one further record that is passed over.
    LONG LegacyLoad(CLegacyStream& stream) override;
    void Bind() override { CAnaCalc::Bind(); }
    void OnAnalysisChanged(CAnaTool* tool, DWORD changes) override;
    // The calculated part, then the glyph's colours, visibility, point and size.
    void CopyFrom(const CAnaTool& other) override;
    // To the tool: the item's operand block is kept for BuildFormulaText. From the tool:
    // the first two usable operands of the expression; 0 unless exactly two were found.
    LONG ExchangeImageItem(CImageAnaItem* item, bool toTool) override;
    // The expression made from the operand block; nothing when an operand cannot be found.
    void BuildFormulaText() override;
    // The connectors go to the operands' positions nearest to the glyph.
    void UpdateReferencePoints();

    const std::optional<DiffOperands>& GetOperands() const { return m_operands; }
    void SetOperands(const DiffOperands& operands) { m_operands = operands; }
    void AfterEvaluate() override { UpdateReferencePoints(); }

private:
    // Whether the expression takes an absolute value anywhere.
    bool UsesAbs() const;

    std::optional<DiffOperands> m_operands;
    // The item being removed while its removal is announced: its operand no longer has a
    // position.
    LONG m_nRemovedId = 0;
};
