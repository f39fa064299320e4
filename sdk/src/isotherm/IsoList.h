// The isotherm list of the bitmap component: the isotherms in drawing order (later ones win
// where ranges overlap), their colour maps for the last rendering, the two default colours
// that new isotherms take in turn, the drag on the colour scale, and the list's stored
// forms. Its `IQelIsotherm`-shaped methods (HRESULT and plError) are what the bitmap
// component's interface forwards to.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CritSec.h"
#include "QelObject.h"
#include "com/bstr.h"
#include "isotherm/Isotherm.h"
#include "win/types.h"

class CIRImage;

// What the list needs of the component that owns it.
class IIsoListHost {
public:
    virtual ~IIsoListHost() = default;
    // The current image, or the image component's default image; null when there is none.
    // Its scale (`CIRImage::GetScale`) gives the levels of new isotherms.
    virtual CIRImage* GetIsoImage() = 0;
    // Re-renders and posts hint 104 (UPD_ISOTHERM) with the change bits, wParam the
    // isotherm's id, lParam −1.
    virtual void PostIsoChange(DWORD nEvents, LONG nId) = 0;
};

// Drag state on the colour scale.
struct IsoDragState {
    LONG nId = -1;
    LONG nPart = ISO_PART_NONE;
    LONG nCursor = 0;
    POINT last{0, 0};
    bool bDragging = false;
};

class CIsoList : public CQelObject {
public:
    CIsoList();
    ~CIsoList() override;

    // The owner (image, re-render and hints) and the SDK lock that Delete
    // holds. Both may be null (the methods then work on the list alone).
    void SetHost(IIsoListHost* pHost, CCritSec* pSdkLock);

    // ---- IQelIsotherm, as the bitmap component forwards it ---------------------------------
    // Levels are in the image's current output type and unit; colours are COLORREF values.
    // E_POINTER for a null out pointer; every other outcome is S_OK with the code in plError.
    HRESULT Add(LONG lType, LONG* plError);
    HRESULT Delete(LONG lID, LONG* plError);
    HRESULT GetCount(SHORT* pnCount, LONG* plError);
    HRESULT GetIdFromIndex(SHORT nIndex, LONG* plID, LONG* plError);
    HRESULT GetInfo(LONG lID, LONG* plType, BSTR* pbstrLabel, DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError);
    HRESULT get_UseIsoFromNewImg(SHORT* pbUse);
    HRESULT put_UseIsoFromNewImg(SHORT newVal);
    // The z-order reported is the isotherm's position in the list (0 … count − 1), the
    // position SetZOrder takes.
    HRESULT GetZOrder(LONG lID, LONG* plZOrder, LONG* plError);
    HRESULT SetZOrder(LONG lID, LONG lZOrder, LONG* plError);
    HRESULT GetAppearance(LONG lID, LONG* plAppearance, LONG* plError);
    HRESULT SetAppearance(LONG lID, LONG lAppearance, LONG* plError);
    HRESULT GetColor(LONG lID, LONG* plColor, LONG* plError);
    HRESULT SetColor(LONG lID, LONG lColor, LONG* plError);
    HRESULT GetContrastColor(LONG lID, LONG* plContrastColor, LONG* plError);
    HRESULT SetContrastColor(LONG lID, LONG lContrastColor, LONG* plError);
    HRESULT GetPalFileName(LONG lID, BSTR* psFileName, LONG* plError);
    HRESULT LoadPalette(LONG lID, BSTR sPath, LONG* plError);
    HRESULT GetTemp(LONG lID, DOUBLE* pdblLow, DOUBLE* pdblHigh, LONG* plError);
    HRESULT SetTemp(LONG lID, DOUBLE dblLow, DOUBLE dblHigh, LONG* plError);

    // ---- list operations -------------------------------------------------------------------
    // A new isotherm of that type with levels from the scale's minimum and maximum (the dew
    // point from `pImage`, which may be null for the other types), held in nOutputType.
    // The id, or −1 when the type is refused, the list is full, a level is not finite or
    // there is no dew point.
    LONG Add(LONG nType, LONG nOutputType, double dScaleMin, double dScaleMax, CIRImage* pImage = nullptr);
    // id ≤ 0 deletes every isotherm; false when nothing was deleted.
    bool Delete(LONG nId);
    // Exchanges the isotherm with the one at that position; false for an absent id or a
    // position outside 0 … count − 1.
    bool SetZOrder(LONG nId, LONG nPosition);
    // The smallest positive id not in use.
    LONG NextFreeId() const;
    CIsotherm* Find(LONG nId) const;
    // The position in the list, −1 when absent.
    LONG IndexOf(LONG nId) const;
    CIsotherm* FindByLabel(std::u16string_view label) const;
    std::size_t Count() const { return m_isos.size(); }
    CIsotherm* At(std::size_t i) const { return i < m_isos.size() ? m_isos[i].get() : nullptr; }
    // Appends an isotherm made elsewhere (stored state, the older stream); with its
    // default-colour flag it takes the alternating default colour. False (and the isotherm
    // is dropped) when the list is full.
    bool Append(std::unique_ptr<CIsotherm> pIso);

    // ---- rendering -------------------------------------------------------------------------
    // The colour entries all isotherms add after the palette colours.
    LONG TotalColorCount() const;
    // Copies every isotherm's colours into the colour table (3 bytes an entry) from entry
    // nFirstFree (8 + the palette's colours) on and gives each colour map its index range;
    // the maps then stand in GetColorMaps in list order. False (and no maps) when an
    // isotherm with a ramp or palette has no colour table or the table is too small.
    bool BuildColorMaps(std::span<BYTE> colorTable, LONG nFirstFree);
    // The maps of the last BuildColorMaps: the isotherms' own maps, for
    // `CQelScale::ApplyIsotherms` (which fills in their raw ranges and mappings).
    std::span<ScaleIsoMap* const> GetColorMaps() const { return m_maps; }
    // The render part of those maps, in the same order.
    std::vector<IsoIndexMap> GetIndexMaps() const;
    // Limits held in another output type than the image's are converted to it.
    void ConvertLimits(CIRImage& image);

    // ---- the image's isotherm items ---------------------------------------------------------
    // Only with UseIsoFromNewImg: replaces the isotherms by the image file's isotherm items
    // (at most kMaxIsotherms). True when the list then holds isotherms.
    bool TakeFromImage(const StoredItemList& items);
    // Empties `items` and appends one CImageIsoItem per isotherm; false for an empty list.
    bool ExportToImage(StoredItemList& items) const;

    // ---- colours the owner sets -------------------------------------------------------------
    // Special colours 5 and 6 of the palette (stored bytes).
    void SetDefaultColors(const std::array<BYTE, 3>& first, const std::array<BYTE, 3>& second);
    void SetPaletteColorCount(LONG n) { m_nPaletteColors = n; }
    LONG GetPaletteColorCount() const { return m_nPaletteColors; }
    // The default colour an isotherm appended now takes (the first for an even count).
    const std::array<BYTE, 3>& NextDefaultColor() const;

    BOOL GetUseIsoFromNewImg() const { return m_bUseIsoFromNewImg; }
    void SetUseIsoFromNewImg(BOOL b) { m_bUseIsoFromNewImg = b; }

    // ---- drag on the colour scale (logical units, y up) --------------------------------------
    // The colour strip of the scale; the levels run from the scale's maximum at its top to
    // its minimum at its bottom.
    void SetDragStrip(const RECT& rc) { m_dragStrip = rc; }
    const RECT& GetDragStrip() const { return m_dragStrip; }
    bool InDragStrip(POINT pt) const;
    // The isotherm and part under the point, with the cursor code (10 a limit, 11 a whole
    // interval); id −1, part 0, cursor 0 when none.
    IsoDragState HitTest(POINT pt) const;
    // True when a drag started (an isotherm was hit).
    bool OnButtonDown(POINT pt);
    // The id of the isotherm moved, −1 when none.
    LONG OnMouseMove(POINT pt);
    // Ends a drag, limiting the moved level to the scale; the id dragged or −1.
    LONG OnButtonUp(POINT pt);
    // Drops a drag; the id dragged or −1.
    LONG CancelDrag();
    LONG GetCursor() const { return m_drag.nCursor; }
    const IsoDragState& GetDragState() const { return m_drag; }

    // ---- stored forms -------------------------------------------------------------------------
    // Record 1000 (24 bytes, UseIsoFromNewImg), then per isotherm a marker 1001 and its
    // object. Loading replaces the list; isotherms beyond kMaxIsotherms are skipped.
    void Serialize(CQelArchive& ar) override;
    // The older stream's item 2005: reads one sized block holding an isotherm record and
    // appends the isotherm (the first such item since construction empties the list).
    // 0, or a legacy-stream code (36 for a record that does not hold what it announces).
    LONG LoadLegacyIsoItem(CLegacyStream& stream);
    // The older stream's item 2032: the list's own block (ignored), an item header and,
    // when its magic matches, one isotherm from the block that follows.
    LONG LegacyLoad(CLegacyStream& stream) override;

private:
    CIsotherm* FindForCall(LONG lID) const { return lID > 0 ? Find(lID) : nullptr; }
    void Post(DWORD nEvents, LONG nId);
    // An isotherm's value for the interface (0 and 32 for an absent id).
    template <class Get>
    HRESULT GetIsoValue(LONG lID, LONG* pOut, LONG* plError, Get get) const;
    // Applies a change to an isotherm and reports it; nRefused for an absent id or a
    // change the isotherm refuses.
    template <class Change>
    HRESULT ChangeIso(LONG lID, LONG* plError, LONG nRefused, Change change);
    LONG AddFromInterface(LONG lType);
    LONG ReadLegacyIsotherm(CLegacyStream& stream, std::unique_ptr<CIsotherm>& out);
    // 0, or 32 when the list is full.
    LONG AppendLegacy(std::unique_ptr<CIsotherm> pIso);
    double ValueAt(LONG y, double dMin, double dMax) const;
    void ScaleLimits(double& dMin, double& dMax) const;

    IIsoListHost* m_pHost = nullptr;
    CCritSec* m_pSdkLock = nullptr;
    std::vector<std::unique_ptr<CIsotherm>> m_isos;
    std::vector<ScaleIsoMap*> m_maps;
    LONG m_nPaletteColors = 0;
    std::array<BYTE, 3> m_defaultColor[2];
    BOOL m_bUseIsoFromNewImg = TRUE;
    bool m_bLegacyItemSeen = false;
    RECT m_dragStrip{0, 0, 0, 0};
    IsoDragState m_drag;
};
