// The palette of the bitmap component: the palette colours that the colour distribution
// spreads over the scale range, the eight special colours, and the flags that decide how
// values outside the scale are drawn. Every colour is 3 bytes in the order blue, green,
// red (the byte order of a 24-bit DIB pixel).
//
// The bitmap component holds one CPaletteSet and forwards each IQelPalette method to the
// method of the same name here. A change that alters rendering is reported to the
// component through the IPaletteOwner callback it registers with SetOwner; the component
// re-renders and posts hint UPD_PALETTE with UEV_PALETTE from there. The palette itself
// never posts and holds no pointer to the event manager.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "CritSec.h"
#include "QelObject.h"
#include "objbase.h"
#include "palette/PaletteColors.h"
#include "palette/PaletteFile.h"

class CImgFile;

namespace qelsdk {

// The palette pieces shared with the dialog manager, under the names the SDK uses.
using qel::palette::SpecialColorIndex;
using qel::palette::SPC_BLACK;
using qel::palette::SPC_UNDERFLOW;
using qel::palette::SPC_OVERFLOW;
using qel::palette::SPC_BELOW_SCALE;
using qel::palette::SPC_ABOVE_SCALE;
using qel::palette::SPC_ISO_FIRST;
using qel::palette::SPC_ISO_SECOND;
using qel::palette::SPC_MEASUREMENT;
using qel::palette::kSpecialColorCount;
using qel::palette::BgrToColorRef;
using qel::palette::RgbBytes;
using qel::palette::YCrCbBytes;
using qel::palette::YCbCrToRgb;
using qel::palette::RgbToYCbCr;

// The render colour table: the eight special colours come first, the palette colours
// start at this entry, the isotherm colours follow them.
inline constexpr int kColorHeadEntries = 8;
// The most palette colours the SDK takes from any source (a 16-bit count in every stored
// form); a larger stated count is refused as damage.
inline constexpr LONG kMaxPaletteColors = 65535;

}  // namespace qelsdk

// The palette colours with their names and flags.
class CPaletteData {
public:
    // The default palette.
    CPaletteData() { SetDefault(); }

    // 224 colours from a cubic ramp in YCbCr, kind 2, kind flag set, not inverted; the file
    // name and folder are left as they are.
    void SetDefault();
    // Reverses the colours in place and toggles the inverted flag; a palette without
    // colours is left alone.
    void Invert();
    // Replaces the colours (count × 3 bytes, blue, green, red).
    void SetColors(std::vector<BYTE> colors) { m_colors = std::move(colors); }

    // The FFF palette block of these colours with the given special colours: a 112-byte
    // header and the colours as Y, Cr, Cb. 43 without a size pointer or block, 5 when the
    // block cannot be allocated, else 0.
    LONG BuildFffBlock(const CSpecialColors& special, BOOL bPresentationOfUf, std::vector<BYTE>* pBlock,
                       DWORD* pSize) const;

    LONG GetCount() const { return static_cast<LONG>(m_colors.size() / 3); }
    std::span<const BYTE> GetColors() const { return m_colors; }
    const std::u16string& GetFileName() const { return m_strFileName; }
    const std::u16string& GetFolder() const { return m_strFolder; }
    void SetFileName(std::u16string name) { m_strFileName = std::move(name); }
    void SetFolder(std::u16string folder) { m_strFolder = std::move(folder); }

    BOOL m_bInverted = FALSE;
    // Set whenever the kind byte is non-zero.
    BOOL m_bKindFlag = FALSE;
    BOOL m_bHighResolution = FALSE;
    BYTE m_nKind = 0;

private:
    // The folder is the value text of a settings key the SDK never loads: it is kept here
    // and never written to the registry.
    std::u16string m_strFolder;
    std::u16string m_strFileName;
    std::vector<BYTE> m_colors;
};

class CPaletteSet;

// What the bitmap component does when the palette changed. Both are called on the thread
// of the palette method that made the change.
class IPaletteOwner {
public:
    // A palette file replaced the palette. Called with the SDK lock held (see SetOwner):
    // the owner gives the isotherm list special colours 5 and 6 and the colour count,
    // re-renders and posts UPD_PALETTE with UEV_PALETTE, wParam and lParam -1.
    virtual void OnPaletteLoaded(CPaletteSet& palette) = 0;
    // A flag or the colour order changed (Invert, PresentationOfUf, SourceSaturation): the
    // owner re-renders and posts UPD_PALETTE with UEV_PALETTE, wParam and lParam -1. Called
    // without taking the SDK lock.
    virtual void OnPaletteChanged(CPaletteSet& palette) = 0;

protected:
    ~IPaletteOwner() = default;
};

class CPaletteSet : public CQelObject {
public:
    CPaletteSet() = default;

    // The callback for changes and the SDK lock that LoadFromFile takes while it replaces
    // the palette and calls OnPaletteLoaded. Either may be null (no report, no lock).
    void SetOwner(IPaletteOwner* pOwner, CCritSec* pSdkLock)
    {
        m_pOwner = pOwner;
        m_pSdkLock = pSdkLock;
    }

    // ---- operations for the other parts of the SDK ------------------------------------
    // Reads a palette file and, on success, replaces colours, special colours, names and
    // flags. 0, 2 (cannot be opened or is not a palette) or 5 (no colours in it, or no
    // memory); on failure the palette stays as it was.
    LONG LoadFile(LPCWSTR pszPath);
    // Entries 0 to 7 and 8 onwards of the render colour table from the special colours and
    // the palette colours. False (nothing written) when the table is null or shorter than
    // ColorHeadBytes(); true and nothing written for a palette without colours.
    BOOL BuildColorHead(std::span<BYTE> table) const;
    std::size_t ColorHeadBytes() const { return (qelsdk::kColorHeadEntries + GetCount()) * std::size_t{3}; }
    // Applies an FFF palette block; false (nothing changed) for a block that does not
    // hold what its header states.
    BOOL FromFff(std::span<const BYTE> block);
    // With UsePalFromNewImg on, takes the palette block of a newly opened image; true when
    // the palette was replaced.
    BOOL FromImage(CImgFile* pImgFile);
    // The FFF palette block of the current palette (see CPaletteData::BuildFffBlock).
    LONG BuildFffBlock(std::vector<BYTE>* pBlock, DWORD* pSize) const
    {
        return m_data.BuildFffBlock(m_special, m_bPresentationOfUf, pBlock, pSize);
    }

    LONG GetCount() const { return m_data.GetCount(); }
    std::span<const BYTE> GetColors() const { return m_data.GetColors(); }
    const CSpecialColors& GetSpecialColors() const { return m_special; }
    const CPaletteData& GetData() const { return m_data; }
    BOOL IsFromImage() const { return m_bFromImage; }
    BOOL IsInverted() const { return m_data.m_bInverted; }
    BOOL UsePalFromNewImg() const { return m_bUsePalFromNewImg != 0; }
    BOOL PresentationOfUf() const { return m_bPresentationOfUf != 0; }
    BOOL SourceSaturation() const { return m_bSourceSaturation != 0; }

    // ---- stored forms --------------------------------------------------------------------
    // Record 1000, the colour table 106 and the two names, inside the palette's own object.
    // Loading refuses (CQelArchiveError 36) a record shorter than its layout and a colour
    // table whose count is larger than its bytes or differs from record 1000's.
    void Serialize(CQelArchive& ar) override;
    // The palette record of the older record stream: one sized block.
    LONG LegacyLoad(CLegacyStream& stream) override;
    // The same record from memory (its length word included). 36 when it is shorter than
    // its fixed part or its colours; nothing changes then.
    LONG LoadLegacyRecord(std::span<const BYTE> record);

    // ---- IQelPalette, as the bitmap component forwards it ---------------------------------
    HRESULT LoadFromFile(BSTR sPath, LONG* plError);
    HRESULT get_Invert(SHORT* pbInvert);
    HRESULT put_Invert(SHORT newVal);
    HRESULT get_HighResolution(SHORT* pbHighResolution);
    HRESULT put_HighResolution(SHORT newVal);
    HRESULT get_PresentationOfUf(SHORT* pbPresentation);
    HRESULT put_PresentationOfUf(SHORT newVal);
    HRESULT get_SourceSaturation(SHORT* pbSaturation);
    HRESULT put_SourceSaturation(SHORT newVal);
    HRESULT get_UsePalFromNewImg(SHORT* pbUse);
    HRESULT put_UsePalFromNewImg(SHORT newVal);
    HRESULT GetFileName(BSTR* psFileName, LONG* plError);
    // plLUT is the address of the caller's buffer of count × 3 bytes.
    HRESULT GetPalLUT(LONG_PTR plLUT, LONG* plError);
    // plLUT is the address of the caller's buffer of 24 bytes.
    HRESULT GetSpecialColorLUT(LONG_PTR plLUT, LONG* plError);
    HRESULT get_NumberOfColors(LONG* plCount);

private:
    // Takes what a palette file gave: colours, special colours, names; clears the flags.
    LONG ApplyFile(LPCWSTR pszPath, CPaletteFile::Content&& content, const CSpecialColors& special);
    void NotifyChanged();

    CPaletteData m_data;
    CSpecialColors m_special;
    LONG m_bPresentationOfUf = 0;
    LONG m_bSourceSaturation = 0;
    LONG m_bUsePalFromNewImg = 1;
    BOOL m_bFromImage = FALSE;
    IPaletteOwner* m_pOwner = nullptr;
    CCritSec* m_pSdkLock = nullptr;
};
