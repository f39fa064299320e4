// IQelAnalysis to IQelAnalysis4: the analysis component's COM face. Every method reports
// its outcome in its last out argument and returns S_OK, E_POINTER for a null out pointer,
// or the fixed failure of a member that was declared but never carried out.
#include "QelAnalysis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>

#include "QelError.h"
#include "anadata/AnaDataRecord.h"
#include "anastream/AnaDataStream.h"
#include "anashapes/PolyShape.h"
#include "anatools/AnaCalc.h"
#include "anatools/AnaLabel.h"
#include "bytes/ByteCursor.h"
#include "image/FreqTable.h"

namespace {

// The side of the square a new formula gets.
constexpr LONG kFormulaSquare = 20;

// A null BSTR becomes an empty view, so callers need no null test of their own; the length comes
// from SysStringLen, so embedded null characters are kept. The view copies nothing and is valid
// only while the BSTR lives.
std::u16string_view TextOf(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

}  // namespace

// ---- IDispatch ----------------------------------------------------------------------------

HRESULT CQelAnalysis::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    // GetFreqTable fills a block of the caller's memory whose size only the vtable caller
    // can vouch for; a dispatch caller hands over one value at most.
    if (dispIdMember == IQelAnalysis::DISPID_GetFreqTable) return DISP_E_MEMBERNOTFOUND;
    // Every other dispatch id is passed unchanged to the com::DualImpl base. Only GetFreqTable is
    // turned away above, with DISP_E_MEMBERNOTFOUND, as though the member did not exist.
    return com::DualImpl<IQelAnalysis4, IQelAnalysis4NotImpl>::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams,
                                                                      pVarResult, pExcepInfo, puArgErr);
}

// ---- IQelAnalysis ------------------------------------------------------------------------

HRESULT CQelAnalysis::GetAnaValues(LONG, LONG*, LONG_PTR*, LONG* plError)
{
    // Here plError is optional: a null pointer is skipped rather than refused, and the call fails
    // with E_NOTIMPL either way.
    if (plError) *plError = QERR_FAILED;
    return E_NOTIMPL;
}

HRESULT CQelAnalysis::GetAllAnalysisFromType(LONG, LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError)
{
    // Both counts are zeroed before failing, so a caller that reads them after E_NOTIMPL sees no
    // items. lpAnaTypes may be null.
    if (!plError || !lpItems) return E_POINTER;
    *lpItems = 0;
    if (lpAnaTypes) *lpAnaTypes = 0;
    *plError = QERR_FAILED;
    return E_NOTIMPL;
}

// The members kept for older clients that have nothing left to do: they take the lock
// like the working members and report a fixed outcome.
HRESULT CQelAnalysis::ReportOnly(LONG* plError, LONG error)
{
    // The out pointer is checked before locking, so a null pointer returns E_POINTER without
    // touching m_pSdkLock.
    if (!plError) return E_POINTER;
    // The lock is held only while the outcome is written. That keeps these members in order with
    // the working members that share the same lock.
    CCritSecLock lock(*m_pSdkLock);
    *plError = error;
    return S_OK;
}

HRESULT CQelAnalysis::AddLine(SHORT, SHORT, SHORT, SHORT, LONG* plAnaID, LONG* lpError)
{
    // plAnaID must be non-null but is not written. The caller's id keeps whatever it held, while
    // lpError reports QERR_OK.
    if (!plAnaID) return E_POINTER;
    return ReportOnly(lpError, QERR_OK);
}

HRESULT CQelAnalysis::GetAnalysis(LONG, LONG_PTR* pAnalysis, LONG* lpError)
{
    if (!pAnalysis || !lpError) return E_POINTER;
    *lpError = QERR_FAILED;
    return E_NOTIMPL;
}

// The spot id and coordinates are ignored; only plError is written.
HRESULT CQelAnalysis::MoveSpot(LONG, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::MoveArea(LONG, SHORT, SHORT, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::MoveLine(LONG, SHORT, SHORT, SHORT, SHORT, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::AddEllipse(SHORT, SHORT, SHORT, SHORT, LONG* plAnaID, LONG* plError)
{
    if (!plAnaID) return E_POINTER;
    return ReportOnly(plError, QERR_OK);
}

HRESULT CQelAnalysis::GetAnaToolSettings(LONG, LONG_PTR* pAnaStruct, LONG* plError)
{
    // pAnaStruct must be non-null, but nothing is written through it.
    if (!pAnaStruct) return E_POINTER;
    return ReportOnly(plError, QERR_OK);
}

HRESULT CQelAnalysis::SetAnaToolSettings(LONG, LONG_PTR, LONG* plError) { return ReportOnly(plError, QERR_OK); }

HRESULT CQelAnalysis::GetAnaToolSettingsByIndex(LONG, LONG_PTR, LONG* plError)
{
    // Unlike its neighbours, this member reports a fixed QERR_NO_SUCH_ANALYSIS for any index.
    return ReportOnly(plError, QERR_NO_SUCH_ANALYSIS);
}

// The count is passed through ReportOnly's error slot, so the number of settings reported is 0 for
// every call.
HRESULT CQelAnalysis::GetNumberOfAnaToolSettings(LONG* pNumAna) { return ReportOnly(pNumAna, 0); }

// ---- IQelAnalysis2 -----------------------------------------------------------------------

HRESULT CQelAnalysis::get_FreqTableMinResolution(DOUBLE* pResolution)
{
    if (!pResolution) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pResolution = 0.05;
    return S_OK;
}

HRESULT CQelAnalysis::GetFormula(LONG, LONG_PTR* pFormula, LONG* lpError)
{
    // When both pointers are present, the call fails with E_FAIL and leaves lpError unwritten;
    // otherwise it returns E_POINTER.
    return pFormula && lpError ? E_FAIL : E_POINTER;
}

HRESULT CQelAnalysis::ChangeFormula(LONG_PTR pFormula, LONG* lpError)
{
    return pFormula && lpError ? E_FAIL : E_POINTER;
}

HRESULT CQelAnalysis::GetAllFormulas(LONG* lpItems, LONG_PTR* lpAnaTypes, LONG* plError)
{
    if (!plError || !lpItems) return E_POINTER;
    *lpItems = 0;
    if (lpAnaTypes) *lpAnaTypes = 0;
    // Unlike GetAllAnalysisFromType, plError is checked but not written, and the failure is
    // E_FAIL.
    return E_FAIL;
}

// ---- IQelAnalysis: measurements --------------------------------------------------------------

HRESULT CQelAnalysis::AddSpot(SHORT x, SHORT y, LONG* plAnaID, LONG* lpError)
{
    if (!plAnaID || !lpError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *lpError = QERR_NO_SUCH_ANALYSIS;
    try {
        // The new spot item is owned by this unique_ptr. If a step fails before InsertItem, the
        // item is destroyed when the pointer leaves scope.
        std::unique_ptr<CAnaItem> item = NewItem(ANA_SPOT);
        CAnaShape* shape = item ? item->GetToolShape() : nullptr;
        if (!shape) return S_OK;
        (void)shape->AddPoint(POINT{x, y}, FALSE);
        // InsertItem takes ownership. The returned pointer is used only to read the id, and a null
        // return means nothing was filed.
        const CAnaItem* filed = InsertItem(std::move(item), true);
        if (!filed) return S_OK;
        *plAnaID = filed->GetId();
        *lpError = QERR_OK;
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}

HRESULT CQelAnalysis::RemoveAnalysis(LONG lAnaID, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // Callers take 0 as "gone": an id that was never filed is gone as well.
    (void)RemoveItem(lAnaID);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::SetDrawTool(SHORT DrawTool, SHORT* pOldTool)
{
    if (!pOldTool) return E_POINTER;
    *pOldTool = static_cast<SHORT>(ChangeDrawTool(static_cast<LONG>(DrawTool)));
    return S_OK;
}

HRESULT CQelAnalysis::GetDrawTool(LONG* plDrawTool)
{
    if (!plDrawTool) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *plDrawTool = CurrentDrawTool();
    return S_OK;
}

HRESULT CQelAnalysis::GetAnalysisCount(LONG* lCount)
{
    if (!lCount) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *lCount = m_context.GetItemCount();
    return S_OK;
}

// ---- IQelAnalysis: line cursors --------------------------------------------------------------

namespace {

// The vertex shape of a line or polyline; null for every other measurement.
CPolyShape* LineShapeOf(CAnaTool* tool)
{
    // GetType is tested as a bit mask: a type with either the ANA_LINE or the ANA_POLYLINE bit set
    // passes. The dynamic_cast then yields null if the shape is not a CPolyShape.
    if (!tool || !(tool->GetType() & (ANA_LINE | ANA_POLYLINE))) return nullptr;
    return dynamic_cast<CPolyShape*>(tool->GetShape());
}

}  // namespace

HRESULT CQelAnalysis::SetCursorIndex(LONG lAnaID, LONG lIndex, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // GetTool returns null for an id that is not filed. The error only reflects whether the id
    // exists, so an existing non-line measurement reports QERR_OK although nothing changes.
    CAnaTool* tool = m_context.GetTool(lAnaID);
    *plError = tool ? QERR_OK : QERR_NO_SUCH_ANALYSIS;
    // Only the line tools have a cursor; every other measurement is left as it is.
    if (CPolyShape* line = LineShapeOf(tool)) {
        (void)line->SetCursorIndex(lIndex);
        // The view is invalidated so the moved cursor is redrawn. Whether lIndex is in range is
        // left to CPolyShape::SetCursorIndex, whose result is ignored.
        Invalidate();
    }
    return S_OK;
}

HRESULT CQelAnalysis::EnableCursor(LONG bEnable, LONG lAnaID, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lAnaID);
    *plError = tool ? QERR_OK : QERR_NO_SUCH_ANALYSIS;
    if (CPolyShape* line = LineShapeOf(tool)) {
        (void)line->EnableCursor(bEnable ? TRUE : FALSE);
        // Invalidate runs only when a line shape was actually changed.
        Invalidate();
    }
    return S_OK;
}

HRESULT CQelAnalysis::GetCursor(LONG lID, SHORT* pbCursor, LONG* plError)
{
    if (!pbCursor || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pbCursor = 0;
    // pbCursor was cleared first, so an unknown id or a non-line tool reads as having no cursor.
    CAnaTool* tool = m_context.GetTool(lID);
    *plError = tool ? QERR_OK : QERR_NO_SUCH_ANALYSIS;
    // HasCursor's result is folded to exactly 0 or 1.
    if (const CPolyShape* line = LineShapeOf(tool)) *pbCursor = line->HasCursor() ? 1 : 0;
    return S_OK;
}

// ---- IQelAnalysis: reading by index -----------------------------------------------------------

namespace {

// The measured value a GetAnalysisAsOutput code names, from the analysis' data record.
bool OutputOf(const qel::anadata::AnaDataRecord& record, SHORT nInfo, AnaValue& out)
{
    // slot copies value, state and word of one entry of record.values into out and always reports
    // success.
    const auto slot = [&](std::size_t i) {
        const qel::anadata::AnaDataValue& v = record.values[i];
        out = AnaValue{v.value, v.state, v.word};
        return true;
    };
    // Codes 3 to 7 select record.values entries: 3 gives entry 0, 4 and 5 both give entry 1, 6
    // gives entry 2 and 7 gives entry 3. Code 19 reads the formula block. Any other code returns
    // false, which GetAnalysisAsOutput reports as QERR_NO_INFO.
    switch (nInfo) {
    case 3: return slot(0);
    case 4:
    case 5: return slot(1);
    case 6: return slot(2);
    case 7: return slot(3);
    case 19: {
        // The result of a formula or difference, from its formula block.
        qel::formula::FormulaBlock block;
        // A formula block that does not decode makes code 19 unavailable rather than yielding
        // zeros. A decoded block supplies no word, so 0 is used.
        if (!qel::formula::FormulaBlock::Decode(record.formulaBlock, block)) return false;
        out = AnaValue{block.value, block.state, 0};
        return true;
    }
    default: return false;
    }
}

}  // namespace

CAnaTool* CQelAnalysis::ToolByIndex(LONG index) const
{
    // index is a position in the context's list, not an analysis id. An index with no item gives a
    // null tool, which callers report as QERR_NO_SUCH_ANALYSIS.
    const CAnaItem* item = m_context.GetItemByIndex(index);
    return item ? item->GetTool() : nullptr;
}

HRESULT CQelAnalysis::GetAnalysisAsDouble(LONG lAnaIndex, SHORT nInfo, DOUBLE* pdValue, LONG* plError)
{
    if (!pdValue || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    const CAnaTool* tool = ToolByIndex(lAnaIndex);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    *plError = QERR_OK;
    // Only codes 1 (emissivity) and 2 (distance in unit) are served. Any other code leaves pdValue
    // untouched and reports QERR_NO_INFO.
    switch (nInfo) {
    case 1: *pdValue = tool->GetObjParams().GetEmissivity(); break;
    case 2: *pdValue = tool->GetObjParams().GetDistanceInUnit(); break;
    default: *plError = QERR_NO_INFO; break;
    }
    return S_OK;
}

HRESULT CQelAnalysis::GetAnalysisAsLong(LONG lAnaIndex, SHORT nInfo, LONG* plValue, LONG* plError)
{
    if (!plValue || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = ToolByIndex(lAnaIndex);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    // GetShapeFacts fills the rectangle read by codes 12 to 15; code 11 needs only the type.
    AnaShapeFacts facts;
    (void)tool->GetShapeFacts(facts);
    *plError = QERR_OK;
    // The rectangle's corners are returned as stored. GetSize treats them as inclusive, so right
    // minus left plus one is the width.
    switch (nInfo) {
    case 11: *plValue = tool->GetType(); break;
    case 12: *plValue = facts.rect.left; break;
    case 13: *plValue = facts.rect.top; break;
    case 14: *plValue = facts.rect.right; break;
    case 15: *plValue = facts.rect.bottom; break;
    default: *plError = QERR_NO_INFO; break;
    }
    return S_OK;
}

HRESULT CQelAnalysis::GetAnalysisAsString(LONG lAnaIndex, SHORT nInfo, BSTR* pstrValue, LONG* plError)
{
    if (!pstrValue || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // text starts empty, so each path that sets nothing still hands back an empty BSTR rather than
    // a null one.
    std::u16string text;
    try {
        CAnaTool* tool = ToolByIndex(lAnaIndex);
        const CAnaLabel* label = tool ? tool->GetLabel() : nullptr;
        if (!tool) {
            *plError = QERR_NO_SUCH_ANALYSIS;
        } else if (nInfo == 10) {
            // Code 10 is the label text; a tool without a label gives empty text with QERR_OK.
            if (label) text = label->GetLabelText();
            *plError = QERR_OK;
        } else if (nInfo == 20) {
            // Code 20 applies only to ANA_DIFF. Its text is the label followed directly by the
            // formula block's text, with no separator: label "Dif" and block text "x" give "Difx".
            // Other types, or a record that fails to decode, give empty text with QERR_OK.
            if (tool->GetType() == ANA_DIFF) {
                qel::anadata::AnaDataRecord record;
                qel::formula::FormulaBlock block;
                // Here ReadRecord is given no image, unlike GetAnalysisAsOutput, so the formula
                // text is read without the current image.
                if (ReadRecord(*tool, nullptr, record) &&
                    qel::formula::FormulaBlock::Decode(record.formulaBlock, block))
                    text = (label ? label->GetLabelText() : std::u16string()) + block.text;
            }
            *plError = QERR_OK;
        } else {
            *plError = QERR_NO_INFO;
        }
    } catch (const std::bad_alloc&) {
        *plError = QERR_NO_MEMORY;
        // Clearing drops any partly built text, so the caller gets an empty string alongside
        // QERR_NO_MEMORY.
        text.clear();
    }
    *pstrValue = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT CQelAnalysis::GetAnalysisAsOutput(LONG lAnaIndex, SHORT nInfo, DOUBLE* pdValue, SHORT* pState,
                                          LONG* plError)
{
    if (!pdValue || !pState || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = ToolByIndex(lAnaIndex);
    // Output values are measured on the current image, so a missing tool, a missing image or a
    // record that does not decode are all reported as QERR_NO_SUCH_ANALYSIS.
    CIRImage* image = GetCurrentImage();
    qel::anadata::AnaDataRecord record;
    if (!tool || !image || !ReadRecord(*tool, image, record)) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    AnaValue value{};
    // pdValue and pState are written only once a code has been resolved; on QERR_NO_INFO they keep
    // the caller's values.
    if (!OutputOf(record, nInfo, value)) {
        *plError = QERR_NO_INFO;
        return S_OK;
    }
    *pdValue = value.value;
    *pState = static_cast<SHORT>(value.state);
    *plError = QERR_OK;
    return S_OK;
}

bool CQelAnalysis::ReadRecord(CAnaTool& tool, CIRImage* image, qel::anadata::AnaDataRecord& record)
{
    // The buffer has the fixed record size and starts zero-filled. GetAnaData's own result is
    // ignored, so success rests only on DecodeRecord accepting the bytes.
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> bytes{};
    (void)tool.GetAnaData(bytes, image);
    return qel::anadata::DecodeRecord(bytes, record);
}

// ---- frequency tables -----------------------------------------------------------------------

LONG CQelAnalysis::FillFreqTable(CAnaTool& tool, qel::anadata::FreqTableBlock& block)
{
    // The request fields of the caller's block are copied into a QelFreqTable, the tool fills it,
    // and the results are copied back into the same block.
    QelFreqTable table;
    table.lower = block.lower;
    table.upper = block.upper;
    table.rangeMode = block.rangeMode;
    table.thresholdMode = block.thresholdMode;
    table.threshold1 = block.threshold1;
    table.threshold2 = block.threshold2;
    // One zeroed count is prepared for each class the caller's block has room for.
    table.classCounts.assign(block.classes.size(), 0);
    // The tool's result is passed back unchanged as the caller's error code. The block is copied
    // back whatever that result is.
    const LONG result = tool.GetFreqTable(table, GetCurrentImage());
    // Bounds are written back as well as read, so any adjustment the tool makes to them reaches
    // the caller.
    block.lower = table.lower;
    block.upper = table.upper;
    block.below = table.belowThreshold;
    block.band = table.betweenThresholds;
    block.above = table.aboveThreshold;
    block.largestClass = table.largestClass;
    block.belowRange = table.belowRange;
    block.aboveRange = table.aboveRange;
    block.counted = table.counted;
    // The block keeps the number of classes the caller made room for.
    table.classCounts.resize(block.classes.size(), 0);
    // After the resize the counts exactly fill block.classes.
    std::copy(table.classCounts.begin(), table.classCounts.end(), block.classes.begin());
    return result;
}

HRESULT CQelAnalysis::GetFreqTable(LONG lAnaID, LONG* lpFreqTable, LONG* plError)
{
    if (!lpFreqTable || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // The caller's block states its own size in its first word: the table is filled only
    // when that size has room for every class the block asks for.
    auto* base = reinterpret_cast<std::uint8_t*>(lpFreqTable);
    // The first 8 bytes of the caller's memory are read as two 32-bit words: the stated size, then
    // the magic.
    qel::ByteReader head(std::span<const std::uint8_t>(base, 8));
    const std::uint32_t size = head.u32();
    const std::uint32_t magic = head.u32();
    // The span covers at least the 8 header bytes: a stated size of 4 still gives an 8-byte span.
    // DecodeFreqTable then judges whether the stated classes fit.
    const std::span<std::uint8_t> block(base, std::max<std::uint32_t>(size, 8));
    qel::anadata::FreqTableBlock table;
    // A wrong magic or an undecodable block fails with QERR_FAILED before the id is looked up, and
    // nothing is written back.
    if (magic != qel::anadata::kFreqTableMagic || !qel::anadata::DecodeFreqTable(block, table)) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    CAnaTool* tool = m_context.GetTool(lAnaID);
    // A frequency table is counted on the current image, so a missing image is reported the same
    // way as an unknown id.
    if (!tool || !GetCurrentImage()) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    try {
        *plError = FillFreqTable(*tool, table);
        // EncodeFreqTable serialises the whole updated block. The copy below is capped at the
        // caller's span, so it never writes past the size the caller stated.
        const std::vector<std::uint8_t> bytes = qel::anadata::EncodeFreqTable(table);
        // Everything up to the last class count goes back; the block's last word stays.
        std::copy_n(bytes.begin(), std::min(bytes.size() - 4, block.size()), block.begin());
    } catch (const std::bad_alloc&) {
        *plError = QERR_NO_MEMORY;
    }
    return S_OK;
}

// ---- IQelAnalysis2 ---------------------------------------------------------------------------

HRESULT CQelAnalysis::AddFormula(LONG* pFormulaID, LONG* lpError)
{
    if (!pFormulaID || !lpError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *lpError = QERR_FAILED;
    try {
        std::unique_ptr<CAnaItem> item = NewItem(ANA_FORMULA);
        CAnaShape* shape = item ? item->GetToolShape() : nullptr;
        // A missing item or shape leaves QERR_FAILED. Otherwise the square is placed from half of
        // m_rcBounds: with right 640 and bottom 480, it runs from 320,240 to 340,260.
        if (!shape) return S_OK;
        // A formula shows no area of its own: a small square in the middle, never drawn.
        const POINT at{m_rcBounds.right / 2, m_rcBounds.bottom / 2};
        (void)shape->SetPoints({at, POINT{at.x + kFormulaSquare, at.y + kFormulaSquare}});
        shape->SetVisible(false);
        // Ownership passes as in AddSpot; a null return leaves QERR_FAILED and pFormulaID
        // unwritten.
        const CAnaItem* filed = InsertItem(std::move(item), true);
        if (!filed) return S_OK;
        *pFormulaID = filed->GetId();
        *lpError = QERR_OK;
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}

// ---- IQelAnalysis3: the data stream and the one-off transfers ---------------------------------

HRESULT CQelAnalysis::SubscribeAnaData(LONG* plCookie, IStream** pStream)
{
    if (!plCookie || !pStream) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    try {
        // Subscribe's HRESULT is returned directly; this member has no error out argument.
        return m_context.Subscribe(pStream, plCookie);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQelAnalysis::UnSubscribeAnaData(LONG lCookie, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *plError = m_context.Unsubscribe(lCookie);
    return S_OK;
}

HRESULT CQelAnalysis::GetAnaIRValues(LONG lID, IStream** pStream, LONG* plError)
{
    if (!pStream || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    // The tool writes its values into the caller's stream. An allocation failure is stored in
    // plError as the HRESULT E_OUTOFMEMORY rather than as a QERR code.
    try {
        *plError = tool->GetIRValues(*pStream);
    } catch (const std::bad_alloc&) {
        *plError = E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQelAnalysis::GetAnaFreqTable(LONG lID, IStream** pStream, LONG* plError)
{
    if (!pStream || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    try {
        *plError = FillAnaFreqTable(*pStream, [&](qel::anadata::FreqTableBlock& block) {
            // FillAnaFreqTable receives a callback that fills each block through FillFreqTable for
            // this one tool. The lambda captures tool by reference and is used only during the
            // call.
            return FillFreqTable(*tool, block);
        });
    } catch (const std::bad_alloc&) {
        *plError = E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- IQelAnalysis3: one measurement by id -----------------------------------------------------

HRESULT CQelAnalysis::SetAnaLabel(LONG lID, BSTR sName, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    // A null BSTR gives an empty name, which passes the length check below.
    const std::u16string_view name = TextOf(sName);
    // A label is at most 64 characters wherever it comes from, so that it always fits the
    // data record and a stored label comes back as it went.
    if (name.size() > static_cast<std::size_t>(kMaxAnaLabelChars)) {
        *plError = QERR_NAME_TOO_LONG;
        return S_OK;
    }
    try {
        // A tool without a label still reports QERR_OK, and the name is then not stored anywhere.
        if (CAnaLabel* label = tool->GetLabel()) label->SetLabelText(std::u16string(name), true);
        *plError = QERR_OK;
    } catch (const std::bad_alloc&) {
        *plError = QERR_NO_MEMORY;
    }
    return S_OK;
}

HRESULT CQelAnalysis::SetAnaColor(LONG lID, LONG color, SHORT bSolidLabel, LONG textcolor, LONG textbkgndcolor,
                                  SHORT bSolidFill, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // An id of -1 changes the defaults rather than one tool. ApplyDefaultColorsToAll then pushes
    // them to every filed measurement. Note the parameter order: text colour comes before
    // background colour.
    if (lID == -1) {
        m_defaultColors.shapeColor = static_cast<COLORREF>(color);
        m_defaultColors.labelBackColor = static_cast<COLORREF>(textbkgndcolor);
        m_defaultColors.labelTextColor = static_cast<COLORREF>(textcolor);
        m_defaultColors.solidLabelBack = static_cast<DWORD>(bSolidLabel);
        m_defaultColors.solidFill = static_cast<DWORD>(bSolidFill);
        ApplyDefaultColorsToAll();
        *plError = QERR_OK;
        return S_OK;
    }
    CAnaTool* tool = m_context.GetTool(lID);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    AnaShapeFacts facts;
    // If the shape facts cannot be read, the shape's colours stay as they are, but the label below
    // is still recoloured.
    if (tool->GetShapeFacts(facts)) {
        // Only colour and fill change: the shape keeps its visibility.
        CAnaColors colors = m_defaultColors;
        // The shape's current visibility is carried into style, so applying the colours does not
        // show or hide it.
        colors.style = static_cast<DWORD>(facts.visible);
        colors.shapeColor = static_cast<COLORREF>(color);
        colors.solidFill = static_cast<DWORD>(bSolidFill);
        tool->SetColors(colors);
    }
    // The label takes the text, background and solid-background settings; the shape took the
    // outline colour and fill.
    if (CAnaLabel* label = tool->GetLabel()) {
        label->SetColor(static_cast<COLORREF>(textcolor));
        label->SetBackColor(static_cast<COLORREF>(textbkgndcolor));
        label->SetSolidBackground(bSolidLabel != 0);
    }
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::SetAnaValueMember(LONG lID, LONG lNewValueMember, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // For a known id, the tool's own SetValueMember result becomes the error code.
    CAnaTool* tool = m_context.GetTool(lID);
    *plError = tool ? tool->SetValueMember(static_cast<DWORD>(lNewValueMember)) : LONG{QERR_NO_SUCH_ANALYSIS};
    return S_OK;
}

HRESULT CQelAnalysis::SetAnaVisible(LONG lID, SHORT bVisible, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    CAnaShape* shape = tool ? tool->GetShape() : nullptr;
    // A tool without a shape still reports QERR_OK.
    if (shape) shape->SetVisible(bVisible != 0);
    *plError = tool ? QERR_OK : QERR_NO_SUCH_ANALYSIS;
    return S_OK;
}

HRESULT CQelAnalysis::SendAnaUpdatedEvent(LONG lID, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    constexpr DWORD kValueAndData = ANACHG_VALUE | ANACHG_DATA;
    if (CAnaTool* tool = m_context.GetTool(lID)) {
        // A known id updates that tool alone. Any id that is not filed, -1 included, updates every
        // tool instead, and the call still reports QERR_OK.
        UpdateTool(tool, kValueAndData);
    } else {
        // The id list is walked and each id is looked up again before its update.
        for (const LONG id : m_context.GetIds()) UpdateTool(m_context.GetTool(id), kValueAndData);
    }
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::SetAnaObjParams(LONG lID, SHORT bEmiss, FLOAT fEmiss, SHORT bDist, FLOAT fDist, SHORT bAmb,
                                      FLOAT fAmb, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // The three flags choose which of the three values are applied; the tool checks them against
    // the current image.
    CAnaTool* tool = m_context.GetTool(lID);
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    // A value outside its limits is not taken, and the caller hears of it.
    *plError = tool->SetObjParams(GetCurrentImage(), bEmiss != 0, fEmiss, bDist != 0, fDist, bAmb != 0, fAmb);
    return S_OK;
}

HRESULT CQelAnalysis::SetSize(LONG lID, LONG lLeft, LONG lTop, LONG lWidth, LONG lHeight, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    // The shape is fetched before the tool check, but it is used only after the tool has been
    // found.
    CAnaShape* shape = tool ? tool->GetShape() : nullptr;
    if (!tool) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    // A size of zero or less covers no pixel: refused before anything moves.
    if (lWidth <= 0 || lHeight <= 0) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    // The committed vertices alone: a polygon's point list repeats its first vertex at the
    // end, and writing that back would add a vertex at every call.
    std::vector<POINT> points;
    // A tool without a shape, or one with no committed vertices, is left unmoved but still reports
    // QERR_OK.
    if (shape) points = shape->GetCommitted();
    if (!points.empty()) {
        // Worked out wide and saturated: any far-off result is brought onto the image by
        // the shape's own SetPoints.
        const auto saturate = [](std::int64_t v) {
            return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(),
                                                              std::numeric_limits<LONG>::max()));
        };
        // Every vertex moves by the same amount, so that the first vertex lands on lLeft,lTop. A
        // first vertex at 10,20 with lLeft 100 and lTop 50 gives dx 90 and dy 30, so a vertex at
        // 15,25 moves to 105,55.
        const std::int64_t dx = std::int64_t{lLeft} - points.front().x;
        const std::int64_t dy = std::int64_t{lTop} - points.front().y;
        for (POINT& p : points) p = POINT{saturate(p.x + dx), saturate(p.y + dy)};
        // For a box or ellipse, the second point becomes the inclusive opposite corner: left 100
        // with width 30 gives right 129. For other types, width and height are used only in the
        // check for positive values above.
        if ((tool->GetType() & (ANA_BOX | ANA_ELLIPSE)) && points.size() >= 2)
            points[1] = POINT{saturate(std::int64_t{points[0].x} + lWidth - 1),
                              saturate(std::int64_t{points[0].y} + lHeight - 1)};
        (void)shape->SetPoints(points);
    }
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::GetSize(LONG lID, LONG* plLeft, LONG* plTop, LONG* plWidth, LONG* plHeight, LONG* plError)
{
    if (!plLeft || !plTop || !plWidth || !plHeight || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CAnaTool* tool = m_context.GetTool(lID);
    AnaShapeFacts facts;
    // A tool whose facts cannot be read is reported as missing. The rectangle is inclusive, so
    // left 100 and right 129 give a width of 30, the inverse of SetSize.
    if (!tool || !tool->GetShapeFacts(facts)) {
        *plError = QERR_NO_SUCH_ANALYSIS;
        return S_OK;
    }
    *plLeft = facts.rect.left;
    *plTop = facts.rect.top;
    *plWidth = facts.rect.right - facts.rect.left + 1;
    *plHeight = facts.rect.bottom - facts.rect.top + 1;
    *plError = QERR_OK;
    return S_OK;
}

// ---- IQelAnalysis3: formulas -------------------------------------------------------------------

HRESULT CQelAnalysis::SetExpression(LONG lID, BSTR sExpression, LONG* plError)
{
    if (!plError) return E_POINTER;
    // No settings are passed, so the formula keeps its current radians and precision.
    CCritSecLock lock(*m_pSdkLock);
    *plError = SetCalcExpression(lID, TextOf(sExpression), nullptr);
    return S_OK;
}

HRESULT CQelAnalysis::SetExpressionEx(LONG lID, BSTR sExpression, SHORT bRadians, SHORT nPrecision, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // The Ex variant always applies both settings along with the expression.
    const CalcSettings settings{bRadians != 0, nPrecision};
    *plError = SetCalcExpression(lID, TextOf(sExpression), &settings);
    return S_OK;
}

LONG CQelAnalysis::SetCalcExpression(LONG id, std::u16string_view text, const CalcSettings* settings)
{
    CAnaTool* tool = m_context.GetTool(id);
    // The tool must both carry a bit of kCalcTypeMask and actually be a CAnaCalc; anything else is
    // reported as QERR_NO_SUCH_ANALYSIS.
    auto* calc = tool && (tool->GetType() & kCalcTypeMask) ? dynamic_cast<CAnaCalc*>(tool) : nullptr;
    if (!calc) return QERR_NO_SUCH_ANALYSIS;
    try {
        // The settings are applied before the expression, so the new expression is evaluated with
        // them; they stay applied even if SetExpression then fails.
        if (settings) {
            calc->SetRadians(settings->radians);
            calc->SetPrecision(settings->precision);
        }
        // The expression's result is returned as it is, and the update is sent whatever that
        // result is.
        const LONG result = calc->SetExpression(text, true);
        UpdateTool(calc, ANACHG_VALUE | ANACHG_DATA);
        return result;
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
}

// ---- IQelAnalysis3: labels ---------------------------------------------------------------------

HRESULT CQelAnalysis::SetFontSize(LONG lID, LONG lFontDim, LONG* plError)
{
    if (!plError) return E_POINTER;
    // An id of -1 sets the default label font size and reapplies the defaults to all measurements.
    if (lID == -1) {
        m_defaultColors.labelFontSize = static_cast<DWORD>(lFontDim);
        ApplyDefaultColorsToAll();
        *plError = QERR_OK;
        return S_OK;
    }
    CAnaTool* tool = m_context.GetTool(lID);
    CAnaLabel* label = tool ? tool->GetLabel() : nullptr;
    // A missing tool or label is reported as QERR_ARCHIVE_EOF, not QERR_NO_SUCH_ANALYSIS.
    if (!label) {
        *plError = QERR_ARCHIVE_EOF;
        return S_OK;
    }
    // The order matters: the size is set first, then the layout is reset, then the label is placed
    // against its tool, so placement uses the new size.
    label->SetFontSize(lFontDim, true);
    label->DefaultLayout();
    (void)label->Place(tool);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::GetFontSize(LONG lID, LONG* plFontDim, LONG* plError)
{
    if (!plFontDim || !plError) return E_POINTER;
    // An id of -1 reads the default font size kept in m_defaultColors.
    if (lID == -1) {
        *plFontDim = static_cast<LONG>(m_defaultColors.labelFontSize);
        *plError = QERR_OK;
        return S_OK;
    }
    const CAnaTool* tool = m_context.GetTool(lID);
    const CAnaLabel* label = tool ? tool->GetLabel() : nullptr;
    if (!label) {
        *plError = QERR_ARCHIVE_EOF;
        return S_OK;
    }
    *plFontDim = label->GetFontSize();
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelAnalysis::VerifyAnaLabel(LONG lID, BSTR sLabel, LONG* plError)
{
    if (!plError) return E_POINTER;
    // CheckAnaLabel's code is returned unchanged as the caller's error.
    CCritSecLock lock(*m_pSdkLock);
    *plError = CheckAnaLabel(lID, TextOf(sLabel));
    return S_OK;
}

HRESULT CQelAnalysis::CreateUniqueAnaLabel(LONG lAnaType, BSTR* pstrLabel, LONG* plError)
{
    if (!pstrLabel || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    std::u16string label;
    // ProposeAnaLabel fills label with a proposal for the given type. The BSTR is allocated
    // afterwards on every path, and is empty after an allocation failure.
    try {
        *plError = ProposeAnaLabel(lAnaType, label);
    } catch (const std::bad_alloc&) {
        *plError = QERR_FAILED;
        label.clear();
    }
    *pstrLabel = SysAllocStringLen(label.data(), static_cast<UINT>(label.size()));
    return S_OK;
}

HRESULT CQelAnalysis::HideLabel(LONG lID, SHORT bHide, LONG* plError)
{
    if (!plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // An id of -1 matches every tool; any other id matches at most one tool. An id that is not
    // filed matches nothing, yet the call still reports QERR_OK.
    for (const LONG id : m_context.GetIds()) {
        if (lID != -1 && id != lID) continue;
        const CAnaTool* tool = m_context.GetTool(id);
        // A non-zero bHide hides the label, and zero shows it.
        if (CAnaLabel* label = tool ? tool->GetLabel() : nullptr) label->SetVisible(bHide == 0);
    }
    *plError = QERR_OK;
    return S_OK;
}

// ---- IQelAnalysis4 ---------------------------------------------------------------------------

HRESULT CQelAnalysis::put_DisableSelect(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    // newVal is passed as it is, with no range check here.
    SetDisableSelect(newVal);
    return S_OK;
}

HRESULT CQelAnalysis::get_DisableSelect(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pVal = static_cast<SHORT>(GetDisableSelect());
    return S_OK;
}

HRESULT CQelAnalysis::GetValueAt(LONG x, LONG y, BSTR* pVal, LONG* plError)
{
    if (!pVal || !plError) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    std::u16string text;
    // An allocation failure yields an empty string rather than an error HRESULT. The BSTR is
    // allocated either way, and the caller owns it.
    try {
        text = GetValueTextAt(POINT{x, y});
    } catch (const std::bad_alloc&) {
        text.clear();
    }
    *pVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}
