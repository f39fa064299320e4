// The measurement half of every analysis tool: its type, own object parameters and their
// overrides, running number and label, value member, the measurement block its statistics
// fill, and the records it keeps in the archive. The graphic half is the tool's shape.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QelObject.h"
#include "image/AnaValue.h"
#include "radiometry/QelObjParams.h"
#include "random/RandomId.h"

class CAnaShape;
class CAnaLabel;
class CAnaTool;
class CIRImage;
class CImageAnaItem;
struct CAnaLegacyRecord;
struct QelFreqTable;
struct IStream;

// Analysis type codes.
enum QelAnaType : LONG {
    ANA_NONE = 0,
    ANA_SPOT = 1,
    ANA_BOX = 4,
    ANA_ELLIPSE = 8,
    ANA_POLYGON = 16,
    ANA_LINE = 64,
    ANA_POLYLINE = 128,
    ANA_FORMULA = 512,
    ANA_DIFF = 1024,
    ANA_LABEL = 0x4000,
    ANA_MARKER = 0x8000,
};

// The value members the tools deliver beyond those the image answers (image/AnaValue.h).
inline constexpr QelValueMember VM_VAL{0x1};
inline constexpr QelValueMember VM_TEMP{0x2};
inline constexpr QelValueMember VM_AVG{0x10};
inline constexpr QelValueMember VM_STDEV{0x20};
// The line tool reports its cursor value under this bit (named "major" in the table).
inline constexpr QelValueMember VM_LINE_CURSOR{0x40000};
inline constexpr QelValueMember VM_CURSOR{0x40000000};

// Change bits the tools send and receive.
enum QelAnaChange : DWORD {
    ANACHG_OBJPARAMS = 0x4,
    ANACHG_OUTPUT = 0x10,
    ANACHG_ADDED = 0x80,
    ANACHG_DATA = 0x100,
    ANACHG_PARAMS_TAKEN = 0x200,
    ANACHG_VALUE = 0x800,
    ANACHG_IMAGE_PARAMS = 0x2000,
    ANACHG_LABEL = 0x800000,
};

namespace qelana {

// The member table: 36 names, index 0 "none", index i (1..31) the bit 1 << (i - 1),
// indices 32..35 without a bit.
inline constexpr int kMemberCount = 36;
std::u16string_view MemberName(int index);         // empty outside 0..35
std::u16string_view MemberDescription(int index);  // empty outside 0..35
// The name of the lowest set bit; "none" for 0.
std::u16string_view MemberNameOfBits(DWORD bits);
// The bit of a name (exact match); 0 for "none", names without a bit and unknown names.
DWORD MemberBitOfName(std::u16string_view name);

// Object kinds of formula references and member groups, short and long forms.
inline constexpr int kObjectKindCount = 11;
std::u16string_view ObjectKindName(int index);
std::u16string_view ObjectKindDescription(int index);
inline constexpr int kMemberGroupCount = 5;
std::u16string_view MemberGroupName(int index);
std::u16string_view MemberGroupShortName(int index);

// The fixed facts of each type: label prefix ("Mk" takes no number), allowed value
// members, and the tag of the concrete tool's own record (0 where its owner stores none).
struct ToolTypeInfo {
    LONG type;
    std::u16string_view prefix;
    DWORD allowedMembers;
    DWORD recordTag;
};
// Null for a type that is not a tool.
const ToolTypeInfo* FindToolType(LONG type);

// The module's identifier generator.
using qel::CreateRandomId;
using qel::SeedRandomId;

// The common size of one analysis data record.
inline constexpr std::size_t kAnaDataRecordSize = 1640;
// The label field of the record: 64 UTF-16 units, terminator included.
inline constexpr std::size_t kAnaDataLabelUnits = 64;

}  // namespace qelana

// The colour block of an analysis (eight u32, stored in this order).
struct CAnaColors {
    DWORD style = 1;                 // shape visible
    COLORREF shapeColor = 0xFFFF00;
    COLORREF labelBackColor = 0xE1FFFF;
    COLORREF labelTextColor = 0;
    DWORD solidLabelBack = 1;
    DWORD solidFill = 1;
    DWORD labelFontSize = 1;
    DWORD labelVisible = 1;

    static constexpr std::size_t kBytes = 32;
    void Write(qel::ByteWriter& out) const;
    // False (nothing taken) when fewer than 32 bytes are left.
    bool Read(qel::ByteReader& in);
};

// The display block kept verbatim with a tool: twelve i16 and three u32.
struct AnaDisplayBlock {
    std::array<std::int16_t, 12> words{};
    std::array<DWORD, 3> dwords{};
    static constexpr std::size_t kBytes = 36;
};

// What a tool needs of the analysis item that owns it. The analysis component implements
// it; tests use a double.
class IAnaToolOwner {
public:
    virtual ~IAnaToolOwner() = default;
    virtual DWORD GetItemId() const = 0;
    // A loaded tool hands the stored identifier back to its item.
    virtual void SetItemId(DWORD id) = 0;
    // Tool and label register with their item when they are made.
    virtual void RegisterTool(CAnaTool* tool) = 0;
    // The tool changed (change bits): the item sends its hint and informs dependents.
    virtual void OnToolChanged(CAnaTool* tool, DWORD changes) = 0;
    // The image of the owner's component, or null.
    virtual CIRImage* GetImage() const = 0;
};

// The facts of the shape half that the common part of the data record holds.
struct AnaShapeFacts {
    RECT rect{};
    LONG visible = 0;
    COLORREF color = 0;
    LONG solidFill = 0;
    LONG selected = 0;
};

class CAnaTool : public CQelObject {
public:
    // Record tags of the tool's own object.
    static constexpr DWORD kToolRecordTag = 1002;
    static constexpr DWORD kToolRecordVersion = 3;
    static constexpr DWORD kToolRecordSize = 78;
    static constexpr DWORD kObjParamsTag = 1011;
    static constexpr DWORD kLabelTag = 1013;

    // Registers the tool with its owner; with `withLabel` and an owner, makes the label.
    CAnaTool(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel);
    ~CAnaTool() override;

    // Stores or loads the CAnaTool object (records 1002, 1011 + parameters, 1013 + label).
    // A damaged record throws CQelArchiveError(36).
    void Serialize(CQelArchive& ar) override;

    // Refreshes the own parameters from the image as the change bits ask, recalculates,
    // and tells the owner. Returns Recalculate's result.
    virtual LONG UpdateFromImage(CIRImage* image, DWORD& changes);
    virtual void NoOp() {}
    virtual CAnaShape* GetShape() = 0;
    // Fills the common part of the data record (the rest is zeroed). 4 for a null image
    // argument is not an error: image fields are then left 0.
    virtual LONG GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image);
    // The value array with its count into the stream, as the IR-values transfer of the
    // analysis data stream; E_FAIL without a stream.
    virtual HRESULT GetIRValues(IStream* stream);
    virtual bool GetValue(DWORD member, AnaValue& out, CIRImage* image) = 0;
    // A tool without a frequency table marks the table as not counted and returns 37;
    // tools with an area fill it (9 without an image, 4 without points).
    virtual LONG GetFreqTable(QelFreqTable& table, CIRImage* image);
    // Stores the number and names the label after it; returns the label text (empty
    // without a label).
    virtual std::u16string SetLabel(LONG number);
    virtual std::u16string GetTooltipText(CIRImage* image);
    virtual void OnAnalysisChanged(CAnaTool* tool, DWORD changes);
    virtual void OnAnalysisAdded(IAnaToolOwner* item);
    // Applies an older-stream record held in memory (its item identifier excepted); 36 for
    // null, else 0.
    virtual LONG ApplySettings(const CAnaLegacyRecord* record);
    // Own parameters and the any-override flag of a tool of the same type.
    virtual void CopyFrom(const CAnaTool& other);
    // Tool to image item (toTool false) or back; 1, or 0 for a null item.
    virtual LONG ExchangeImageItem(CImageAnaItem* item, bool toTool);
    // Tools whose value is a formula build its text; nothing here.
    virtual void BuildFormulaText() {}
    virtual void SetColors(const CAnaColors& colors) = 0;
    // 0 success, 9 without an image, 4 with too few points.
    virtual LONG Recalculate(CIRImage* image, DWORD& changes) = 0;

    // The facts of the shape the data record shows; none in the base.
    virtual bool GetShapeFacts(AnaShapeFacts& facts);
    // The shape's points as its GetPoints gives them (tracking points while dragged);
    // false without a shape.
    virtual bool GetShapePoints(std::vector<POINT>& points);

    LONG GetType() const { return m_nType; }
    const RECT& GetBounds() const { return m_bounds; }
    void SetBounds(const RECT& bounds) { m_bounds = bounds; }
    DWORD GetItemId() const;
    IAnaToolOwner* GetOwner() const { return m_pOwner; }
    CAnaLabel* GetLabel() const { return m_pLabel.get(); }
    CQelObjParams& GetObjParams() { return m_objParams; }
    const CQelObjParams& GetObjParams() const { return m_objParams; }
    DWORD GetValueMember() const { return m_nValueMember; }
    DWORD GetAllowedMembers() const { return m_nAllowedMembers; }
    // 0 when unchanged or stored; 0 clears; 43 (nothing changes) for a member outside the
    // allowed mask.
    LONG SetValueMember(DWORD member);
    LONG GetNumber() const { return m_nNumber; }
    bool AnyOverride() const { return m_bAnyOverride != 0; }
    bool EmissivityOverride() const { return m_bEmissOverride != 0; }
    bool DistanceOverride() const { return m_bDistOverride != 0; }
    bool AmbTempOverride() const { return m_bAmbOverride != 0; }
    const AnaValues& GetValues() const { return m_values; }
    const std::vector<AnaValue>& GetValueArray() const { return m_valueArray; }
    const AnaDisplayBlock& GetDisplayBlock() const { return m_display; }
    void SetDisplayBlock(const AnaDisplayBlock& block) { m_display = block; }
    bool ShowMaxMarker() const { return m_bShowMaxMarker != 0; }
    bool ShowMinMarker() const { return m_bShowMinMarker != 0; }

    // Overrides the three parameters (distance in the current distance unit, reflected
    // temperature in the image's output unit) or follows the image where a flag is clear.
    // Returns 0, or 9 when a given value is outside its limits (nothing of it is stored).
    LONG SetObjParams(CIRImage* image, bool bEmiss, double fEmiss, bool bDist, double fDist, bool bAmb,
                      double fAmb);

    // The parameters a measurement of this tool is converted with: its own when it
    // overrides any, else null (the image's own conversion). The image prepares one
    // conversion per measurement from them, so each distinct raw value is converted once.
    const CQelObjParams* GetMeasureParams() const { return m_bAnyOverride ? &m_objParams : nullptr; }

    // The label text followed by ":" and the value of a member, as the label shows it;
    // empty without an image or when the tool does not deliver the member.
    std::u16string BuildValueText(DWORD member, CIRImage* image);

protected:
    // The member whose value the tooltip shows.
    virtual DWORD TooltipMember() const { return VM_MAX; }
    void SetAllowedMembers(DWORD mask) { m_nAllowedMembers = mask; }
    AnaValues& Values() { return m_values; }
    std::vector<AnaValue>& ValueArray() { return m_valueArray; }
    void SetMarkerFlags(bool showMax, bool showMin)
    {
        m_bShowMaxMarker = showMax;
        m_bShowMinMarker = showMin;
    }
    // Takes the emissivity, reflected temperature and distance that are not overridden
    // (all of them when nothing is) from the image's parameters.
    void TakeImageParams(CIRImage& image);

private:
    void WriteToolRecord(CQelArchive& ar) const;
    void ReadToolRecord(const QelRecord& rec);

    LONG m_nType;
    RECT m_bounds;
    std::vector<AnaValue> m_valueArray;
    AnaValues m_values{};
    CQelObjParams m_objParams;
    LONG m_bEmissOverride = 0;
    LONG m_bDistOverride = 0;
    LONG m_bAmbOverride = 0;
    LONG m_bAnyOverride = 0;
    LONG m_nNumber = 0;
    IAnaToolOwner* m_pOwner;
    std::unique_ptr<CAnaLabel> m_pLabel;
    DWORD m_nValueMember = 0;
    DWORD m_nAllowedMembers = 0;
    AnaDisplayBlock m_display{};
    LONG m_bShowMaxMarker = 0;
    LONG m_bShowMinMarker = 0;
};
