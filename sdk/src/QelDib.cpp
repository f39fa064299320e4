/*
 * Renders the source's image into a coloured bitmap and a scale bar, then draws them in a laid-out
 * view, into client bitmaps, thumbnails and bitmap files. The source is by default an adapter over
 * the document's image component, which Bind finds. It feeds BuildColours, which fills one colour
 * table from the palette and isotherm list before the image bitmap is deferred; Realize makes its
 * pixels on first use. Layout sets m_layout, m_rcLastLayout and m_transform, which drawing, hit
 * tests and mouse handling share. Hints, mouse and key input, and palette or isotherm callbacks
 * rerender and post hints. State persists as records, and an older item stream can still be read.
 */
#include "QelDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "QelDocument.h"
#include "QelError.h"
#include "QelGUI.h"
#include "QelImage.h"
#include "QelRecords.h"
#include "QelAnalysis.h"
#include "QelScaleSlider.h"
#include "ZoomRect.h"
#include "comments/TextCmtList.h"
#include "dib/BitmapFile.h"
#include "dib/CommentIcons.h"
#include "image/IRImage.h"
#include "imagefile/ImgFile.h"
#include "util/Saturate.h"
#include "resmodule/ValueFormatter.h"
#include "win/memory.h"

namespace {

// The component's stored record: tag 1000, version 1, 26 bytes.
constexpr DWORD kDibRecordSize = 26;
// Bare marker records, each written just before one sub-object's own serialized data; on load the
// marker's tag decides which sub-object reads the data that follows.
constexpr DWORD kMarkerImageBitmap = 1002;
constexpr DWORD kMarkerScaleBar = 1003;
constexpr DWORD kMarkerPalette = 1004;
constexpr DWORD kMarkerIsoList = 1005;
// Items of the older record stream.
constexpr WORD kItemSettings = 2002;
constexpr WORD kItemImageBitmap = 2003;
constexpr WORD kItemPalette = 2004;
constexpr WORD kItemIsotherm = 2005;
// Id in an item header that ends a multi-item list in LegacyLoad.
constexpr WORD kItemListEnd = 2029;
constexpr WORD kItemScaleBar = 2031;
constexpr WORD kItemIsoList = 2032;
// More items than any stored component held: a list that does not end is damaged.
constexpr int kMaxLegacyItems = 100000;
// Virtual-key code of the space bar, the only key OnKeyUp answers.
constexpr LONG kSpaceKey = 32;
// Rendering needs at most 8 special + 65535 palette + 255 × 256 isotherm colours.
constexpr std::uint64_t kMaxColourEntries = 8 + 65535 + 255 * 256;

// Bits of MakeBitmap's lMethod: 2 adds the measurements drawn by the analysis element, 4 lays the
// bitmap out with room for the scale bar.
constexpr LONG kMethodMeasurements = 2;
constexpr LONG kMethodWithScale = 4;

// A negative value shrinks that direction. Where bottom is less than top in value, as in the
// overview rectangles, a negative dy moves top up and bottom down, so Inflated(inset, 2, -2) grows
// the inset on all four sides.
RECT Inflated(RECT rc, LONG dx, LONG dy)
{
    rc.left -= dx;
    rc.right += dx;
    rc.top -= dy;
    rc.bottom += dy;
    return rc;
}

// Field-by-field comparison, used to tell whether the layout rectangle or the zoom view changed.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives 0 when the offset cannot be reached or fewer bytes than needed remain, so a short block
// reads as zero instead of failing.
std::uint32_t U32At(const std::vector<std::uint8_t>& block, std::size_t at)
{
    qel::ByteReader r(block);
    if (!r.seek(at)) return 0;
    const std::uint32_t v = r.u32();
    return r.ok() ? v : 0;
}

// A memory context with a bitmap selected, given back on destruction.
class CMemoryCanvas {
public:
    // When neither context nor bitmap can be made or selected, the canvas stays empty and Ok()
    // reports false; every caller checks Ok before drawing.
    CMemoryCanvas(CQelDC* pCompatible, int w, int h)
    {
        // A context that cannot have a compatible one (a recording context) gets the
        // screen's.
        if (!m_dc.CreateCompatibleDC(pCompatible) && !(pCompatible && m_dc.CreateCompatibleDC(nullptr))) return;
        m_hBitmap = ::CreateCompatibleBitmap(m_dc.m_hDC, w, h);
        // m_hOld is set only when the selection succeeded, so the destructor restores the original
        // only in that case.
        if (m_hBitmap) m_hOld = m_dc.SelectObject(m_hBitmap);
    }
    // The original bitmap is selected back before ours is deleted, because a GDI bitmap still
    // selected into a context should not be deleted.
    ~CMemoryCanvas()
    {
        if (m_hOld) m_dc.SelectObject(m_hOld);
        if (m_hBitmap) ::DeleteObject(m_hBitmap);
    }
    CMemoryCanvas(const CMemoryCanvas&) = delete;
    CMemoryCanvas& operator=(const CMemoryCanvas&) = delete;

    // Both are needed: a bitmap that could not be selected into the context cannot be drawn on.
    bool Ok() const { return m_hBitmap && m_hOld; }
    CQelDC& DC() { return m_dc; }
    // Hands the bitmap to the caller (it is selected out first).
    HBITMAP Release()
    {
        if (m_hOld) m_dc.SelectObject(m_hOld);
        m_hOld = nullptr;
        HBITMAP h = m_hBitmap;
        // With both handles cleared, the destructor neither reselects nor deletes anything, so the
        // caller owns the returned bitmap and must DeleteObject it.
        m_hBitmap = nullptr;
        return h;
    }

private:
    CQelDC m_dc;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// Copies the source rectangle onto the target rectangle (both left, top, right, bottom in
// their context's logical units), nearest neighbour.
void StretchCopy(CQelDC& to, const RECT& target, CQelDC& from, const RECT& source)
{
    // COLORONCOLOR drops pixels instead of blending them, which gives the nearest-neighbour copy.
    // The old mode is restored only when the call returned one, since 0 signals failure.
    const int previous = to.SetStretchBltMode(COLORONCOLOR);
    // Widths and heights are right−left and bottom−top. A rectangle whose bottom is less than its
    // top gives a negative height, which StretchBlt treats as a mirror, so source and target must
    // run in the same direction.
    to.StretchBlt(target.left, target.top, target.right - target.left, target.bottom - target.top, &from,
                  source.left, source.top, source.right - source.left, source.bottom - source.top, SRCCOPY);
    if (previous) to.SetStretchBltMode(previous);
}

// Device pixels of a memory context as its logical rectangle.
// The mapping saturates at the integer limits; the frames drawn around a view add their
// pen widths, so the result is held where those offsets cannot overflow.
RECT LogicalOf(CQelDC& dc, RECT rc)
{
    // DPtoLP converts in place through the context's current mapping, so the context must already
    // have its scaled mapping set.
    dc.DPtoLP(&rc);
    // For example, a view edge that maps far outside the range is held at ±kPixelLimit, leaving
    // room for Inflated(view, 13, -13).
    const auto hold = [](LONG v) { return std::clamp<LONG>(v, -qelsdk::kPixelLimit, qelsdk::kPixelLimit); };
    return RECT{hold(rc.left), hold(rc.top), hold(rc.right), hold(rc.bottom)};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The image component as the bitmap component sees it

class CQelDib::CImageComponentSource : public IDibImageSource {
public:
    // The adapter holds only a reference to the CQelDib that owns it (m_pOwnSource). Each query
    // looks the image component up anew through the owner's m_pImageComponent.
    explicit CImageComponentSource(CQelDib& owner) : m_owner(owner) {}

    CIRImage* GetImage() override
    {
        // Every query gives nullptr when no image component is bound or when the bound one is not
        // a CQelImage.
        CQelImage* c = Component();
        return c ? c->GetImage() : nullptr;
    }
    CImgFile* GetFile() override
    {
        CQelImage* c = Component();
        return c ? c->GetFile() : nullptr;
    }
    IDibScale* GetScale() override
    {
        CQelImage* c = Component();
        // The adapter is refilled on each call, so the pointer returned reflects the scale current
        // at this call; it is nullptr when the component has no scale.
        m_scale.SetScale(c ? c->GetQelScale() : nullptr);
        return m_scale.GetQelScale() ? &m_scale : nullptr;
    }
    bool HasSound() override
    {
        CQelImage* c = Component();
        SHORT sound = 0;
        LONG error = 0;
        // Sound counts only when the call succeeds, reports error 0 and sets a non-zero flag; any
        // failure reads as no sound.
        return c && SUCCEEDED(static_cast<IQelImage*>(c)->HasSound(&sound, &error)) && error == 0 && sound != 0;
    }
    bool HasTextComments() override
    {
        CImgFile* file = GetFile();
        const CTextCmtList* list = file ? file->GetTextCmtList() : nullptr;
        // A missing or empty comment list counts as no text comments.
        return list && list->GetCount() > 0;
    }
    void FormatLimits(const AnaValue& minRec, const AnaValue& maxRec, std::u16string& minText,
                      std::u16string& maxText) override
    {
        CIRImage* image = GetImage();
        // The image's output type is the formatter's unit, so both limits use the image's unit;
        // with no image the value 24 is passed instead.
        const int unit = image ? static_cast<int>(image->GetOutputType()) : 24;
        CValueFormatterW f;
        f.Init(false, true, 1, false);
        const char16_t* t = f.Format(QelValueWithState{minRec.value, minRec.state}, unit);
        // A null result from the formatter becomes an empty string, never a null pointer.
        minText = t ? t : u"";
        t = f.Format(QelValueWithState{maxRec.value, maxRec.state}, unit);
        maxText = t ? t : u"";
    }

private:
    // dynamic_cast gives nullptr for a missing component or one of another type, and every query
    // above relies on that.
    CQelImage* Component() const { return dynamic_cast<CQelImage*>(m_owner.m_pImageComponent); }

    CQelDib& m_owner;
    CDibScaleAdapter m_scale;
};

// ---------------------------------------------------------------------------------------
// Construction

CQelDib::CQelDib(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_DIB, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this), m_pGui(gui),
      m_pOwnSource(std::make_unique<CImageComponentSource>(*this))
{
    // Until SetImageSource supplies another source, images are read through this object's own
    // adapter over the document's image component.
    m_pSource = m_pOwnSource.get();
    // The brush mirrors m_crBackground; SetBackgroundColor replaces both together.
    m_hBackground = ::CreateSolidBrush(m_crBackground);
    // The palette and isotherm list get this object and the SDK lock; the callbacks
    // OnPaletteLoaded, OnPaletteChanged, GetIsoImage and PostIsoChange are this object's side of
    // that link.
    m_palette.SetOwner(this, sdkLock);
    m_isoList.SetHost(this, sdkLock);
}

CQelDib::~CQelDib()
{
    // The links are cleared before the members are destroyed, so neither member is left pointing
    // at an object being torn down.
    m_palette.SetOwner(nullptr, nullptr);
    m_isoList.SetHost(nullptr, nullptr);
    if (m_hBackground) ::DeleteObject(m_hBackground);
}

// Passing nullptr restores the own adapter, so m_pSource is never null.
void CQelDib::SetImageSource(IDibImageSource* source) { m_pSource = source ? source : m_pOwnSource.get(); }

void CQelDib::SetBackgroundColor(COLORREF cr)
{
    // The new brush is made first. If it cannot be created, the old brush and the old colour both
    // stay, so brush and colour never disagree.
    HBRUSH brush = ::CreateSolidBrush(cr);
    if (!brush) return;
    if (m_hBackground) ::DeleteObject(m_hBackground);
    m_hBackground = brush;
    m_crBackground = cr;
}

// The zoom state lives in the GUI; without a GUI the zoom paths below return early or report no
// zoom.
CZoomRect* CQelDib::Zoom() const { return m_pGui ? &m_pGui->GetZoom() : nullptr; }

CQelScaleSlider* CQelDib::Slider() const
{
    // The slider is found anew on each call; the result is nullptr without a document or without a
    // slider component.
    return m_pDoc ? dynamic_cast<CQelScaleSlider*>(m_pDoc->FindComponent(COMP_SCALESLIDER)) : nullptr;
}

CGuiElement* CQelDib::AnalysisElement() const
{
    // The element is reached through the analysis component, looked up on each call; the result is
    // nullptr when either is missing.
    auto* analysis = m_pDoc ? dynamic_cast<CQelAnalysis*>(m_pDoc->FindComponent(COMP_ANALYSIS)) : nullptr;
    return analysis ? analysis->GetElement() : nullptr;
}

// The isotherm list takes its two default colours from the palette's special colours. It also
// needs the palette size, because its colours are placed after the palette's in the colour table.
// This runs whenever the palette may have changed.
void CQelDib::PassPaletteToIsoList()
{
    const CSpecialColors& special = m_palette.GetSpecialColors();
    m_isoList.SetDefaultColors(special.Get(qelsdk::SPC_ISO_FIRST), special.Get(qelsdk::SPC_ISO_SECOND));
    m_isoList.SetPaletteColorCount(m_palette.GetCount());
}

void CQelDib::Bind()
{
    // Bind must run once the document holds its image component. It caches that component in
    // m_pImageComponent, which the own adapter and the slider getters depend on.
    m_pImageComponent = m_pDoc ? m_pDoc->FindComponent(COMP_IMAGE) : nullptr;
    PassPaletteToIsoList();
    CIRImage* image = m_pSource->GetImage();
    IDibScale* scale = m_pSource->GetScale();
    // Without an image or a scale nothing is rendered, but the palette has already been passed to
    // the isotherm list.
    if (!image || !scale) return;
    // A zero-sized image keeps the size already stored.
    if (image->GetWidth() > 0 && image->GetHeight() > 0) {
        m_nImageWidth = image->GetWidth();
        m_nImageHeight = image->GetHeight();
    }
    (void)RenderBitmaps(*image, *scale);
}

// ---------------------------------------------------------------------------------------
// Rendering

LONG CQelDib::BuildColours(IDibScale& scale, DibColours& colours)
{
    // The table holds 8 special colours, then n palette colours, then the isotherm colours, at 3
    // bytes per entry. For example, 256 palette colours and 512 isotherm colours give 8+256+512 =
    // 776 entries, or 2328 bytes.
    const LONG n = m_palette.GetCount();
    // An empty palette fails before any allocation and leaves the scale untouched.
    if (n <= 0) return QERR_FAILED;
    // The count is computed in 64 bits so the sum cannot overflow before the limit test; a
    // negative isotherm count counts as 0.
    const std::uint64_t entries =
        8 + static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(std::max<LONG>(m_isoList.TotalColorCount(), 0));
    if (entries > kMaxColourEntries) return QERR_FAILED;
    try {
        // assign zeroes every byte, so entries the palette or isotherms do not write stay zero.
        colours.table.assign(static_cast<std::size_t>(entries) * 3, 0);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    colours.nPaletteColours = n;
    // The palette writes the head of the table (special and palette colours); the isotherm list
    // then writes its maps from entry 8+n onward.
    if (!m_palette.BuildColorHead(colours.table)) return QERR_FAILED;
    // The count is passed again so the isotherm maps use the size of the palette just read, even
    // if it changed since the last PassPaletteToIsoList.
    m_isoList.SetPaletteColorCount(n);
    if (!m_isoList.BuildColorMaps(colours.table, 8 + n)) return QERR_FAILED;
    // Any non-zero result from the distribution is returned as the error. The isotherms are
    // applied only after it succeeds, and a failure while applying them is ignored.
    if (LONG r = scale.ComputeColorDistr(n)) return r;
    (void)scale.ApplyIsotherms(m_isoList.GetColorMaps());
    // The index maps travel with the colours to the deferred image render.
    colours.isoMaps = m_isoList.GetIndexMaps();
    return QERR_OK;
}

LONG CQelDib::RenderBitmaps(CIRImage& image, IDibScale& scale)
{
    DibColours colours;
    // The colours go into the scale's table and the isotherms at once: clients read those
    // without the bitmap. The image's pixels are made when something first reads them.
    if (LONG r = BuildColours(scale, colours)) return r;
    // The image's deferral result is the return value. The scale bar is still rendered when
    // deferral failed, and the scale bar's own result is ignored.
    const LONG r = m_image.Defer(image, scale.GetLut(), colours);
    AnaValue minRec;
    AnaValue maxRec;
    double dMin = 0;
    double dMax = 0;
    // The limits come back as value-and-state records, which are formatted as text, and as
    // doubles, which are passed to the scale bar.
    scale.GetLimits(minRec, maxRec, dMin, dMax);
    std::u16string minText;
    std::u16string maxText;
    m_pSource->FormatLimits(minRec, maxRec, minText, maxText);
    (void)m_scaleBar.Render(minText, maxText, dMin, dMax, colours, &scale);
    return r;
}

// Passing nullptr invalidates the whole view.
void CQelDib::Invalidate()
{
    if (m_pGui) m_pGui->InvalidateView(nullptr);
}

void CQelDib::PostHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam)
{
    // Without an event manager the hint is dropped without notice.
    if (m_pEventMgr) m_pEventMgr->PostHint(&m_receiver, nMsg, nEvents, wParam, lParam);
}

LONG CQelDib::Render()
{
    // The method returns QERR_NO_IMAGE_DATA only when the image or scale is missing; otherwise
    // render failures are ignored and the view is invalidated.
    CIRImage* image = m_pSource->GetImage();
    IDibScale* scale = m_pSource->GetScale();
    if (!image || !scale) return QERR_NO_IMAGE_DATA;
    (void)RenderBitmaps(*image, *scale);
    Invalidate();
    return QERR_OK;
}

void CQelDib::ResetZoom()
{
    if (CZoomRect* zoom = Zoom()) zoom->Reset();
}

// ---------------------------------------------------------------------------------------
// Hints

void CQelDib::OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG)
{
    // UPD_DISABLEITEMS is handled on its own: with its event bit set, the zoom is reset and
    // everything is rerendered. Any message other than UPD_IMAGE or UPD_LOADED is then ignored.
    if (nMsg == UPD_DISABLEITEMS) {
        if (nEvents & UEV_DISABLEITEMS) {
            ResetZoom();
            (void)Render();
        }
        return;
    }
    // Image and load hints need image, file and scale; without them the hint is dropped and
    // nEvents is left as it was.
    if (nMsg != UPD_IMAGE && nMsg != UPD_LOADED) return;
    CIRImage* image = m_pSource->GetImage();
    CImgFile* file = m_pSource->GetFile();
    IDibScale* scale = m_pSource->GetScale();
    if (!image || !file || !scale) return;

    // Geometry and the comment icons.
    const bool hasText = m_pSource->HasTextComments();
    // A change in text comments alone is enough to enter here, and it also passes the inner test,
    // so the flags are brought up to date.
    if ((nEvents & (UEV_NEW_IMAGE | UEV_TURNED)) || hasText != (m_bHasText != 0)) {
        const LONG w = image->GetWidth();
        const LONG h = image->GetHeight();
        // On a load, sound is read from the image component; otherwise it is read from whether the
        // file has a sound block.
        const bool voice = nMsg == UPD_LOADED ? m_pSource->HasSound() : file->HasSoundBlock() != FALSE;
        // Layout is redone only when the size or a comment flag really changed, because the
        // comment icons take room in the layout.
        if (w != m_nImageWidth || h != m_nImageHeight || voice != (m_bHasVoice != 0) || hasText != (m_bHasText != 0)) {
            // A zero size keeps the old size, but the comment flags are still taken.
            if (w > 0 && h > 0) {
                m_nImageWidth = w;
                m_nImageHeight = h;
            }
            m_bHasVoice = voice;
            m_bHasText = hasText;
            (void)Layout(m_rcLastLayout);
        }
    }
    // A new image may bring its palette and its isotherms.
    if (nEvents & UEV_NEW_IMAGE) {
        // On a load the palette is not taken from the file. Otherwise UEV_PALETTE is added when
        // the palette came from the image; nEvents is a reference, so the caller sees the added
        // bits.
        if (nMsg != UPD_LOADED && m_palette.FromImage(file)) nEvents |= UEV_PALETTE;
        PassPaletteToIsoList();
        // Read before the list may be replaced, so existing isotherms can be reported as removed.
        const bool hadIsotherms = m_isoList.Count() > 0;
        // A loaded document keeps its stored isotherms and reports them as added. With
        // UseIsoFromNewImg, the image's isotherms replace the old ones, which are reported as
        // removed. Otherwise existing isotherms stay and are reported as dragging.
        if (nMsg == UPD_LOADED) {
            if (hadIsotherms) nEvents |= UEV_ISO_ADDED;
        } else if (m_isoList.GetUseIsoFromNewImg()) {
            if (hadIsotherms) nEvents |= UEV_ISO_REMOVED;
            if (m_isoList.TakeFromImage(file->GetIsoItems())) nEvents |= UEV_ISO_ADDED;
        } else if (hadIsotherms) {
            nEvents |= UEV_ISO_DRAGGING;
        }
    }
    // On an output change the isotherm limits are converted for the image before the bitmaps are
    // rebuilt, so the isotherm colours follow the new output.
    if (nEvents & UEV_OUTPUT) m_isoList.ConvertLimits(*image);
    (void)RenderBitmaps(*image, *scale);

    CZoomRect* zoom = Zoom();
    if (!zoom) return;
    // The view is turned only while zoom is on; wParam carries the turn that came with the hint.
    if ((nEvents & UEV_TURNED) && zoom->IsZoomActive()) zoom->Turn(wParam);
    if (nEvents & UEV_ZOOM) {
        // The whole image, with zoom on: the smallest factor above 1 shows every pixel.
        if (!zoom->IsZoomActive())
            zoom->SetZoom(std::nextafter(1.0f, 2.0f), RECT{0, 0, m_nImageWidth, m_nImageHeight}, 0, 0);
    }
    // A view reset clears the zoom and rebuilds the bitmaps a second time.
    if (nEvents & UEV_VIEW_RESET) {
        zoom->Reset();
        (void)RenderBitmaps(*image, *scale);
    }
}

// ---------------------------------------------------------------------------------------
// Layout

dib::LayoutInput CQelDib::MakeLayoutInput(const RECT& rc) const
{
    // Without a slider component, sliderVisible and sliderPlacement keep their LayoutInput
    // defaults.
    dib::LayoutInput in;
    in.client = rc;
    in.imageWidth = m_nImageWidth;
    in.imageHeight = m_nImageHeight;
    if (CQelScaleSlider* slider = Slider()) {
        in.sliderVisible = slider->IsVisible() != FALSE;
        in.sliderPlacement = slider->GetPlacement();
    }
    in.showScale = m_bShowScale != 0;
    in.keepAspect = m_bKeepAspect != 0;
    in.alignment = m_nAlignment;
    // One flag covers both icons: the layout leaves room when either kind of comment is present.
    in.hasComment = m_bHasVoice || m_bHasText;
    return in;
}

BOOL CQelDib::Layout(const RECT& rc)
{
    // The rectangle is stored even if the layout fails; DrawView still retries because it also
    // checks m_layout.ok.
    m_rcLastLayout = rc;
    m_layout = dib::Layout(MakeLayoutInput(rc));
    // On failure the previous transform is kept, so measurements keep the last good mapping.
    if (m_layout.ok) m_transform = m_layout.transform;
    // The slider is told its place after every layout, including a failed one, together with
    // whether the scale is shown.
    if (CQelScaleSlider* slider = Slider()) slider->SetLayout(m_layout.slider, IsScaleShown());
    return m_layout.ok ? TRUE : FALSE;
}

void CQelDib::LayoutOffscreen(const RECT& rc)
{
    // Only the transform is replaced; m_layout and m_rcLastLayout stay as they are, and
    // DrawMeasurementsOffscreen saves and restores the transform around its use.
    m_transform = dib::LayoutOffscreen(rc, m_nImageWidth, m_nImageHeight, m_bKeepAspect != 0).transform;
}

// ---------------------------------------------------------------------------------------
// Drawing

void CQelDib::DrawMeasurements(CQelDC& dc)
{
    // The element draws through m_transform.image, so the transform in effect decides where the
    // measurements land.
    if (CGuiElement* analysis = AnalysisElement()) analysis->Draw(&dc, m_transform.image);
}

void CQelDib::DrawView(CQelDC& dc, const RECT& rc)
{
    (void)m_image.Realize();
    // The whole rectangle is filled first, so any part the layout leaves free shows the
    // background.
    dc.FillRect(rc, m_hBackground);
    // Layout is redone only for a new rectangle or after a failed layout; if it still fails, only
    // the background is drawn.
    if (!SameRect(rc, m_rcLastLayout) || !m_layout.ok) {
        if (!Layout(rc)) return;
    }
    const RECT& img = m_layout.image;
    if (m_bImageVisible) {
        CZoomRect* zoom = Zoom();
        // With zoom on, RenderToDC draws the zoomed view, measurements included, into the image
        // rectangle. Otherwise the whole image is drawn into that rectangle and the measurements
        // go on top.
        if (zoom && zoom->IsZoomActive()) {
            RenderToDC(dc, FALSE);
        } else {
            m_image.Draw(dc, img.left, img.top, img.right - img.left, img.bottom - img.top);
            DrawMeasurements(dc);
        }
    }
    const bool printing = dc.IsPrinting() != FALSE;
    if (IsScaleShown()) {
        const RECT& s = m_layout.scale;
        // The isotherm drag strip spans 15 to 45 units right of the scale's left edge and reaches
        // 40 units past its top and bottom. For example, a scale of (100, 50, 160, 450) gives a
        // strip of (115, 10, 145, 490).
        m_isoList.SetDragStrip(RECT{s.left + 15, s.top - 40, s.left + 45, s.bottom + 40});
        m_scaleBar.Draw(dc, s.left, s.top, s.right - s.left, s.bottom - s.top);
        // Comment icons are not drawn when printing, and neither is the slider below.
        if (!printing) DrawCommentIcons(dc);
    }
    if (printing) return;
    if (CQelScaleSlider* slider = Slider()) slider->GetElement()->Draw(&dc, rc);
}

void CQelDib::DrawCommentIcons(CQelDC& dc)
{
    // The remembered rectangles are cleared at the start of each draw and set again only for icons
    // that actually draw, so hit tests use what was last drawn.
    m_rcVoiceIcon = RECT{0, 0, 0, 0};
    m_rcTextIcon = RECT{0, 0, 0, 0};
    if (!m_bShowCommentIcon) return;
    const RECT& s = m_layout.scale;
    const auto draw = [&](UINT resource, LONG x, RECT& remembered) {
        // The icon's top is the scale's bottom edge and its bottom is kCommentIconSize less. For
        // example, with s.bottom at 450 and a size of 24, the icon runs from 450 down to 426.
        const RECT rc{x, s.bottom, x + dib::kCommentIconSize, s.bottom - dib::kCommentIconSize};
        if (dib::DrawCommentIcon(dc, resource, rc)) remembered = rc;
    };
    // The voice icon starts 15 units right of the scale's left edge, and the text icon starts 69
    // units right of it.
    if (m_bHasVoice) draw(kVoiceIconResource, s.left + 15, m_rcVoiceIcon);
    if (m_bHasText) draw(kTextIconResource, s.left + 69, m_rcTextIcon);
}

void CQelDib::DrawOffscreen(CQelDC& memDC, const RECT& rcLayout, bool bMeasurements)
{
    (void)m_image.Realize();
    // Stretching is switched off so the image is drawn at its own pixel size at the origin; the
    // client's stretch setting is then put back.
    const BOOL stretch = m_image.GetStretch();
    m_image.SetStretch(FALSE);
    m_image.Draw(memDC, 0, 0, m_image.Width(), m_image.Height());
    m_image.SetStretch(stretch);
    // rcLayout is the rectangle the measurements are fitted to, in the context's logical units.
    if (bMeasurements) DrawMeasurementsOffscreen(memDC, rcLayout);
}

void CQelDib::DrawMeasurementsOffscreen(CQelDC& dc, const RECT& rc)
{
    // The screen transform is saved and restored around the draw, so drawing into a bitmap leaves
    // later screen draws unchanged.
    const dib::ViewTransform saved = m_transform;
    LayoutOffscreen(rc);
    DrawMeasurements(dc);
    m_transform = saved;
}

void CQelDib::CopyZoomView(CQelDC& mem, SIZE bitmap, SIZE mapping, const RECT& view, const RECT& target)
{
    // The view is copied out of a snapshot, so source and target never overlap.
    CMemoryCanvas snap(&mem, bitmap.cx, bitmap.cy);
    // Without a snapshot, the bitmap keeps its unzoomed drawing.
    if (!snap.Ok()) return;
    ::BitBlt(snap.DC().m_hDC, 0, 0, bitmap.cx, bitmap.cy, mem.m_hDC, 0, 0, SRCCOPY);
    // The snapshot is given the same scaled mapping that mem received, so the zoom view converts
    // to the same logical units on both.
    snap.DC().SetScaledMapping(mapping.cx, mapping.cy, 1, 1, 1, 1, 1);
    // The zoom view is taken as device pixels of the snapshot and stretched over the target, so
    // the target shows only the zoomed part.
    StretchCopy(mem, target, snap.DC(), LogicalOf(snap.DC(), view));
}

void CQelDib::RenderToDC(CQelDC& dc, BOOL)
{
    CZoomRect* zoom = Zoom();
    (void)m_image.Realize();
    // Without zoom or image bits, nothing is drawn.
    if (!zoom || !m_image.HasBits()) return;
    const LONG w = m_image.Width();
    const LONG h = m_image.Height();
    const bool printing = dc.IsPrinting() != FALSE;
    // For a printer, the canvas is compatible with the screen; otherwise it is compatible with the
    // target context.
    CMemoryCanvas canvas(printing ? nullptr : &dc, w, h);
    if (!canvas.Ok()) return;
    CQelDC& mem = canvas.DC();
    // The canvas is mapped with the image's own size, so LogicalOf can convert the zoom view,
    // given in image pixels, to logical units.
    mem.SetScaledMapping(w, h, 1, 1, 1, 1, 1);
    DrawOffscreen(mem, LogicalOf(mem, RECT{0, 0, w, h}), true);
    // Only the zoom view of the canvas is stretched into the laid-out image rectangle.
    StretchCopy(dc, m_layout.image, mem, LogicalOf(mem, zoom->GetView()));
    // The overview inset appears on screen only, never in print.
    if (m_bOverview && !printing) DrawZoomOverview(mem, dc, w, h);
}

void CQelDib::DrawZoomOverview(CQelDC& mem, CQelDC& target, LONG w, LONG h)
{
    CZoomRect* zoom = Zoom();
    if (!zoom) return;
    // The frames are drawn on the canvas after it was already copied to the target, so they show
    // only in the inset copied below. They are a 12-wide white frame on the view and a black one
    // moved 13 units per side by Inflated.
    const RECT view = LogicalOf(mem, zoom->GetView());
    HPEN white12 = ::CreatePen(PS_SOLID, 12, RGB(255, 255, 255));
    HPEN black12 = ::CreatePen(PS_SOLID, 12, RGB(0, 0, 0));
    HPEN white2 = ::CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    HPEN black2 = ::CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    // A null brush keeps Rectangle from filling, so only outlines are drawn; the old pen and brush
    // are selected back before the pens are deleted.
    const HGDIOBJ oldBrush = mem.SelectObject(::GetStockObject(NULL_BRUSH));
    const HGDIOBJ oldPen = mem.SelectObject(white12);
    mem.Rectangle(view);
    mem.SelectObject(black12);
    mem.Rectangle(Inflated(view, 13, -13));
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);

    // The whole picture, a fifth of its size, in the top-right corner of the image.
    const RECT& img = m_layout.image;
    const RECT whole = LogicalOf(mem, RECT{0, 0, w, h});
    // The inset ends 10 units left of the image's right edge and starts 10 less than the image's
    // top, with bottom below top in value. For example, right 800, top 600, w 320 and h 240 give
    // (726, 590, 790, 542).
    const RECT inset{img.right - 10 - w / 5, img.top - 10, img.right - 10, img.top - 10 - h / 5};
    StretchCopy(target, inset, mem, whole);
    const HGDIOBJ oldTargetBrush = target.SelectObject(::GetStockObject(NULL_BRUSH));
    const HGDIOBJ oldTargetPen = target.SelectObject(white2);
    target.Rectangle(inset);
    target.SelectObject(black2);
    target.Rectangle(Inflated(inset, 2, -2));
    target.SelectObject(oldTargetPen);
    target.SelectObject(oldTargetBrush);
    // All four pens are deleted only after both contexts have their old pens back; a pen that
    // could not be created is skipped.
    for (HPEN p : {white12, black12, white2, black2})
        if (p) ::DeleteObject(p);
}

// ---------------------------------------------------------------------------------------
// Bitmaps for clients

HBITMAP CQelDib::MakeBitmap(LONG lMethod, LONG lDimensions)
{
    (void)m_image.Realize();
    // Realize builds the deferred pixels; if there are none, no bitmap is made.
    if (!m_image.HasBits()) return nullptr;
    const LONG w = m_image.Width();
    const LONG h = m_image.Height();
    // The output size comes from lDimensions and the image size; a non-positive side gives no
    // bitmap.
    const SIZE out = dib::OutputSize(lDimensions, w, h);
    if (out.cx <= 0 || out.cy <= 0) return nullptr;
    CZoomRect* zoom = Zoom();
    const bool zoomed = zoom && zoom->IsZoomActive();
    const bool measurements = (lMethod & kMethodMeasurements) != 0;

    if (lMethod & kMethodWithScale) {
        // The layout is made on a context of the output size, then the bitmap is sized to
        // what the layout needs.
        CQelDC probe;
        // The probe context only converts coordinates; no bitmap is ever selected into it.
        if (!probe.CreateCompatibleDC(nullptr)) return nullptr;
        probe.SetScaledMapping(out.cx, out.cy, 1, 1, 1, 1, 1);
        // The layout is planned in the probe's logical units, and lay.bitmap is converted back to
        // device pixels to size the canvas.
        const RECT o = LogicalOf(probe, RECT{0, 0, out.cx, out.cy});
        // With ShowScale off no room is made for the scale and none is drawn.
        const bool withScale = m_bShowScale != 0;
        const dib::BitmapLayoutResult lay = dib::BitmapLayout(o, withScale);
        RECT device = lay.bitmap;
        probe.LPtoDP(&device);
        // abs allows for a mapping whose y axis runs opposite to the device's, where the converted
        // rectangle has its bottom above its top.
        const int bw = std::abs(device.right - device.left);
        const int bh = std::abs(device.bottom - device.top);
        CMemoryCanvas canvas(nullptr, bw, bh);
        if (!canvas.Ok()) return nullptr;
        CQelDC& mem = canvas.DC();
        // The canvas gets the same mapping as the probe, so the planned logical rectangles land
        // where the layout put them.
        mem.SetScaledMapping(out.cx, out.cy, 1, 1, 1, 1, 1);
        mem.FillRect(lay.bitmap, m_hBackground);
        const RECT& ia = lay.image;
        m_image.Draw(mem, ia.left, ia.top, ia.right - ia.left, ia.bottom - ia.top);
        // The measurements follow the image, wherever the layout put it.
        if (measurements) DrawMeasurementsOffscreen(mem, ia);
        // The zoom is applied after the image and measurements are drawn, so the measurements are
        // zoomed with the image. The scale bar is drawn afterwards and stays unzoomed.
        if (zoomed) CopyZoomView(mem, SIZE{bw, bh}, out, zoom->GetView(), ia);
        if (withScale) {
            const RECT& s = lay.scale;
            m_scaleBar.Draw(mem, s.left, s.top, s.right - s.left, s.bottom - s.top);
        }
        // The caller owns the returned bitmap.
        return canvas.Release();
    }

    // Both sides go through dib::RoundUpTo4 before the canvas is made, while the mapping below
    // still uses the unrounded output size.
    const int bw = dib::RoundUpTo4(out.cx);
    const int bh = dib::RoundUpTo4(out.cy);
    CMemoryCanvas canvas(nullptr, bw, bh);
    if (!canvas.Ok()) return nullptr;
    CQelDC& mem = canvas.DC();
    mem.SetScaledMapping(out.cx, out.cy, 1, 1, 1, 1, 1);
    // The output size only sizes the bitmap: the image keeps its own size at the origin,
    // so a half bitmap holds the image's top-left quarter and a larger one holds the image
    // in its top-left corner. The measurements are laid out on the image's own rectangle,
    // where its pixels are.
    DrawOffscreen(mem, LogicalOf(mem, RECT{0, 0, w, h}), measurements);
    // With zoom on, the zoom view is stretched over the whole bitmap, rounded area included.
    if (zoomed) CopyZoomView(mem, SIZE{bw, bh}, out, zoom->GetView(), LogicalOf(mem, RECT{0, 0, bw, bh}));
    return canvas.Release();
}

HBITMAP CQelDib::MakeThumbNail(LONG nCx, LONG nCy)
{
    (void)m_image.Realize();
    if (!m_image.HasBits() || nCx <= 0 || nCy <= 0) return nullptr;
    const LONG w = m_image.Width();
    const LONG h = m_image.Height();
    // The image is first drawn at full size, with measurements, on its own canvas, and then
    // stretched into the thumbnail.
    CMemoryCanvas picture(nullptr, w, h);
    if (!picture.Ok()) return nullptr;
    CQelDC& mem = picture.DC();
    mem.SetScaledMapping(w, h, 1, 1, 1, 1, 1);
    DrawOffscreen(mem, LogicalOf(mem, RECT{0, 0, w, h}), true);
    // The copy is made in device pixels: neither context is mapped for it.
    mem.SetMapMode(MM_TEXT);
    const int tw = dib::RoundUpTo4(nCx);
    const int th = dib::RoundUpTo4(nCy);
    CMemoryCanvas thumb(nullptr, tw, th);
    if (!thumb.Ok()) return nullptr;
    // The stretch fills the whole thumbnail bitmap, from device pixel (0, 0) to (tw, th).
    StretchCopy(thumb.DC(), RECT{0, 0, tw, th}, mem, RECT{0, 0, w, h});
    // The full-size canvas is destroyed on return; only the thumbnail's bitmap is handed out.
    return thumb.Release();
}

BOOL CQelDib::SaveBitmapFile(LPCWSTR path, BOOL bWithMeasurements, BOOL bWithScale)
{
    // A null or empty path fails before anything is drawn.
    if (!path || !*path) return FALSE;
    // For example, with both flags set the method is 1|2|4 = 7, and with neither it is 1;
    // dimensions 0 are passed on.
    const LONG method = 1 | (bWithMeasurements ? kMethodMeasurements : 0) | (bWithScale ? kMethodWithScale : 0);
    HBITMAP bitmap = MakeBitmap(method, 0);
    if (!bitmap) return FALSE;
    // Each handle is released once the next form exists: the bitmap after packing, and the packed
    // block after its bytes are taken.
    HGLOBAL packed = dib::CreatePackedDib(bitmap);
    ::DeleteObject(bitmap);
    if (!packed) return FALSE;
    const std::vector<std::uint8_t> bytes = dib::BitmapFileBytes(packed);
    GlobalFree(packed);
    if (bytes.empty()) return FALSE;
    return dib::WriteFileReplacing(path, bytes) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Mouse and keys

LONG CQelDib::HitTest(POINT pt)
{
    // The test returns 1 over the scale outside the slider's track, which is widened by 20 units
    // on each side, and 1 over a drawn comment icon; it returns 0 elsewhere.
    if (IsScaleShown() && dib::InsideStrict(m_layout.scale, pt)) {
        CQelScaleSlider* slider = Slider();
        if (slider && slider->IsVisible() && dib::InsideStrict(Inflated(slider->GetTrackRect(), 20, 0), pt))
            return 0;
        return 1;
    }
    // The icon rectangles are those remembered from the last draw and are empty until icons have
    // been drawn.
    if (m_bShowCommentIcon && (dib::InsideStrict(m_rcVoiceIcon, pt) || dib::InsideStrict(m_rcTextIcon, pt)))
        return 1;
    return 0;
}

LONG CQelDib::OnLButtonDown(POINT pt)
{
    // A drag starts only inside the drag strip and only when the list accepts the press. Capture
    // is then given to m_element, which OnLButtonUp and OnRButtonDown release.
    if (m_isoList.InDragStrip(pt) && m_isoList.OnButtonDown(pt)) {
        if (m_pGui) {
            m_pGui->CaptureMouse(&m_element);
            m_pGui->SetMouseCursor(m_isoList.GetCursor());
        }
        return 1;
    }
    // Icon clicks count only while the scale and icons are shown and a GUI exists to receive the
    // hint.
    if (!IsScaleShown() || !m_bShowCommentIcon || !m_pGui) return 0;
    LONG which = -1;
    // which is 0 for the voice icon and 1 for the text icon; it goes with HINT_IMG_SETTINGS as the
    // hint's parameter.
    if (dib::InsideStrict(m_rcVoiceIcon, pt)) which = 0;
    else if (dib::InsideStrict(m_rcTextIcon, pt)) which = 1;
    if (which < 0) return 0;
    m_pGui->SetMouseCursor(0);
    m_pGui->SendGuiHint(HINT_IMG_SETTINGS, which, 0);
    return 1;
}

LONG CQelDib::OnMouseMove(POINT pt)
{
    // Any result other than -1 is the id of the isotherm being dragged: the bitmaps are rebuilt at
    // once and UEV_ISO_DRAGGING is posted for it.
    const LONG id = m_isoList.OnMouseMove(pt);
    if (id != -1) {
        if (m_pGui) m_pGui->SetMouseCursor(m_isoList.GetCursor());
        (void)Render();
        PostHint(UPD_ISOTHERM, UEV_ISO_DRAGGING, id, -1);
        return 1;
    }
    // Otherwise the list's cursor is used. It is replaced by the icon cursor only when the list
    // has none (0) and the point is over a drawn icon.
    LONG cursor = m_isoList.GetCursor();
    if (cursor == 0 && m_bShowCommentIcon &&
        (dib::InsideStrict(m_rcVoiceIcon, pt) || dib::InsideStrict(m_rcTextIcon, pt)))
        cursor = kDibCursorIcon;
    if (m_pGui) m_pGui->SetMouseCursor(cursor);
    // Every mouse move is reported as handled.
    return 1;
}

LONG CQelDib::OnLButtonUp(POINT pt)
{
    const LONG id = m_isoList.OnButtonUp(pt);
    // Capture is released only when this component holds it, even if no drag ended.
    if (m_pGui && m_pGui->GetCaptureElement() == &m_element) m_pGui->ReleaseMouse();
    // -1 means no isotherm changed; otherwise the change is rendered and posted as
    // UEV_ISO_CHANGED.
    if (id == -1) return 0;
    (void)Render();
    PostHint(UPD_ISOTHERM, UEV_ISO_CHANGED, id, -1);
    return 1;
}

LONG CQelDib::OnRButtonDown(POINT pt)
{
    // Only right clicks on the shown scale count. Any drag in progress is cancelled and reported
    // as changed, and then the viewer menu hint is sent.
    if (!IsScaleShown() || !dib::InsideStrict(m_layout.scale, pt)) return 0;
    const LONG id = m_isoList.CancelDrag();
    if (m_pGui && m_pGui->GetCaptureElement() == &m_element) m_pGui->ReleaseMouse();
    if (id != -1) PostHint(UPD_ISOTHERM, UEV_ISO_CHANGED, id, -1);
    if (m_pGui) {
        m_pGui->SetMouseCursor(0);
        m_pGui->SendGuiHint(HINT_VIEWER_MENU, 0, 0);
    }
    return 1;
}

LONG CQelDib::OnKeyUp(LONG nVirtKey)
{
    if (nVirtKey != kSpaceKey) return 0;
    // Space ends the zoom: a view-reset hint is posted, the zoom is reset and the view is
    // rerendered. Other keys return 0.
    PostHint(UPD_IMAGE, UEV_VIEW_RESET, -1, -1);
    ResetZoom();
    if (m_pGui) m_pGui->SetMouseCursor(0);
    (void)Render();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Palette and isotherm list callbacks

void CQelDib::OnPaletteLoaded(CPaletteSet&)
{
    // A load passes the new special colours and count to the isotherm list before rendering;
    // OnPaletteChanged skips that step.
    PassPaletteToIsoList();
    (void)Render();
    PostHint(UPD_PALETTE, UEV_PALETTE, -1, -1);
}

void CQelDib::OnPaletteChanged(CPaletteSet&)
{
    (void)Render();
    PostHint(UPD_PALETTE, UEV_PALETTE, -1, -1);
}

// The isotherm list reads its image through the current source.
CIRImage* CQelDib::GetIsoImage() { return m_pSource->GetImage(); }

void CQelDib::PostIsoChange(DWORD nEvents, LONG nId)
{
    (void)Render();
    // The isotherm id goes as wParam, and lParam is -1, as in the other isotherm hints here.
    PostHint(UPD_ISOTHERM, nEvents, nId, -1);
}

// ---------------------------------------------------------------------------------------
// Persistence

void CQelDib::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        // Stored order: the component record, then a marker record followed by each sub-object's
        // data, for the image bitmap, scale bar, palette and isotherm list.
        ar.WriteBeginObject();
        QelRecordWriter w(TAG_COMPONENT, 1);
        // The fields are the background colour as 32 bits, then ShowScale and KeepAspect as one
        // byte each; the load reads them in the same order.
        w.out().u32(m_crBackground);
        w.out().u8(static_cast<std::uint8_t>(m_bShowScale));
        w.out().u8(static_cast<std::uint8_t>(m_bKeepAspect));
        const auto record = w.bytes();
        ar.WriteRecord(record);
        qelsdk::WriteBareRecord(ar, kMarkerImageBitmap, 0);
        m_image.Serialize(ar);
        qelsdk::WriteBareRecord(ar, kMarkerScaleBar, 0);
        m_scaleBar.Serialize(ar);
        qelsdk::WriteBareRecord(ar, kMarkerPalette, 0);
        m_palette.Serialize(ar);
        qelsdk::WriteBareRecord(ar, kMarkerIsoList, 0);
        m_isoList.Serialize(ar);
        ar.WriteEndObject();
        return;
    }
    // ReadObject passes each record to the lambda. A marker makes the matching sub-object read its
    // data from the archive straight away; other tags are ignored here.
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case TAG_COMPONENT: {
            // Versions below 1 are ignored. The size is checked by RequireRecordSize, and a read
            // that runs short throws through ThrowArchiveFormat.
            if (rec.version < 1) return;
            qelsdk::RequireRecordSize(rec, kDibRecordSize);
            qel::ByteReader r = rec.fields();
            const COLORREF background = r.u32();
            const std::uint8_t showScale = r.u8();
            const std::uint8_t keepAspect = r.u8();
            if (r.failed()) qelsdk::ThrowArchiveFormat();
            // SetBackgroundColor keeps the brush in step with the loaded colour.
            SetBackgroundColor(background);
            m_bShowScale = showScale;
            m_bKeepAspect = keepAspect;
            return;
        }
        case kMarkerImageBitmap: m_image.Serialize(ar); return;
        case kMarkerScaleBar: m_scaleBar.Serialize(ar); return;
        case kMarkerPalette: m_palette.Serialize(ar); return;
        case kMarkerIsoList: m_isoList.Serialize(ar); return;
        default: return;
        }
    });
    // After loading, the isotherm list gets the loaded palette's colours and count, whatever order
    // the records arrived in.
    PassPaletteToIsoList();
}

LONG CQelDib::LegacyItem(CLegacyStream& stream, WORD id, bool bInList)
{
    switch (id) {
    case kItemSettings: {
        // The settings block is read whole, so the stream moves past it whatever its content.
        std::vector<std::uint8_t> block;
        if (LONG r = stream.ReadSizedBlock(block)) return r;
        // The flags count only when the block says it carries them and holds them.
        if (block.size() >= 20 && U32At(block, 4) != 0) {
            // For example, a 20-byte block with a non-zero word at offset 4 takes ShowScale from
            // bytes 12 to 15 and KeepAspect from bytes 16 to 19; a shorter block leaves both
            // unchanged.
            m_bShowScale = U32At(block, 12);
            m_bKeepAspect = U32At(block, 16);
        }
        return QERR_OK;
    }
    case kItemPalette: {
        // The palette's result is returned, and only a good load is passed to the isotherm list.
        const LONG r = m_palette.LegacyLoad(stream);
        if (r == QERR_OK) PassPaletteToIsoList();
        return r;
    }
    // A whole isotherm list is read only inside a list, and a single isotherm only outside one;
    // the other case is skipped by its size.
    case kItemIsoList:
        if (bInList) return m_isoList.LegacyLoad(stream);
        return stream.SkipSizedBlock();
    case kItemIsotherm:
        if (!bInList) return m_isoList.LoadLegacyIsoItem(stream);
        return stream.SkipSizedBlock();
    // Image bitmap and scale bar items, and any unknown id, are skipped by their size.
    case kItemImageBitmap:
    case kItemScaleBar:
    default: return stream.SkipSizedBlock();
    }
}

LONG CQelDib::LegacyLoad(CLegacyStream& stream)
{
    // Nothing is written in the older format; storing succeeds at once.
    if (stream.IsStoring()) return QERR_OK;
    std::uint8_t header[18];
    if (LONG r = stream.ReadItemHeader(header)) return r;
    const LegacyHeader head = ParseLegacyHeader(header);
    // An unmarked header ends the load as a success.
    if (!head.marked) return QERR_OK;
    const WORD firstId = head.id;
    const std::uint32_t count = head.word;
    // A count of 0 or 1 means a single item whose id is in this header; a larger count starts a
    // list in which each item has its own header.
    if (count <= 1) return LegacyItem(stream, firstId, false);
    // Inside a list, a header read error or an item error ends the load as a success with what was
    // read so far; the end id stops it normally.
    for (int i = 0; i < kMaxLegacyItems; ++i) {
        std::uint8_t item[18];
        if (stream.ReadItemHeader(item) != QERR_OK) return QERR_OK;
        qel::ByteReader r(std::span<const std::uint8_t>(item, sizeof item));
        (void)r.seek(4);
        // The item's id is the 16-bit word at byte 4 of its 18-byte header.
        const WORD id = r.u16();
        if (id == kItemListEnd) return QERR_OK;
        if (LegacyItem(stream, id, true) != QERR_OK) return QERR_OK;
    }
    // A list that passes kMaxLegacyItems items without its end id is reported as a format error.
    return QERR_ARCHIVE_FORMAT;
}

// ---------------------------------------------------------------------------------------
// IQelDib

HRESULT CQelDib::ReadFlag(DWORD CQelDib::*flag, SHORT* pVal)
{
    // A shared getter for DWORD flags: it reads the member through the pointer-to-member under the
    // SDK lock and narrows it to SHORT.
    if (!pVal) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pVal = static_cast<SHORT>(this->*flag);
    return S_OK;
}

HRESULT CQelDib::HandOut(HBITMAP h, LONG_PTR* pHandle)
{
    // A null bitmap gives E_FAIL and leaves *pHandle as it was; both callers zero it beforehand.
    if (!h) return E_FAIL;
    *pHandle = reinterpret_cast<LONG_PTR>(h);
    return S_OK;
}

HRESULT CQelDib::AddISO(SHORT nISOType, DOUBLE, DOUBLE, SHORT, LONG* plError)
{
    // Only the type is used; the other arguments are ignored and the call goes to the isotherm
    // list's Add.
    return m_isoList.Add(static_cast<LONG>(nISOType), plError);
}

HRESULT CQelDib::get_StretchImage(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pVal = static_cast<SHORT>(m_image.GetStretch());
    return S_OK;
}

HRESULT CQelDib::put_StretchImage(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    // Only the view is invalidated; the bitmaps are not rebuilt.
    m_image.SetStretch(newVal);
    Invalidate();
    return S_OK;
}

HRESULT CQelDib::GetThumbNail(SHORT nCx, SHORT nCy, LONG_PTR* lBMHandle)
{
    if (!lBMHandle) return E_POINTER;
    *lBMHandle = 0;
    // The sizes are checked before the lock is taken; the thumbnail is made under the lock.
    if (nCx <= 0 || nCy <= 0) return E_INVALIDARG;
    CCritSecLock lock(*m_pSdkLock);
    return HandOut(MakeThumbNail(nCx, nCy), lBMHandle);
}

HRESULT CQelDib::get_ShowScale(SHORT* pVal) { return ReadFlag(&CQelDib::m_bShowScale, pVal); }

HRESULT CQelDib::put_ShowScale(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    // The slider's visibility follows ShowScale, and the layout is then redone on the last
    // rectangle.
    m_bShowScale = newVal != 0;
    if (CQelScaleSlider* slider = Slider()) slider->SetVisible(m_bShowScale);
    (void)Layout(m_rcLastLayout);
    Invalidate();
    return S_OK;
}

HRESULT CQelDib::get_ShowLS(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    CQelScaleSlider* slider = Slider();
    // E_POINTER here also means no image component is bound or no slider exists.
    if (!m_pImageComponent || !slider) return E_POINTER;
    *pVal = slider->IsVisible() ? 1 : 0;
    return S_OK;
}

HRESULT CQelDib::put_ShowLS(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    CQelScaleSlider* slider = Slider();
    if (!m_pImageComponent || !slider) return E_POINTER;
    slider->SetVisible(newVal != 0);
    (void)Layout(m_rcLastLayout);
    Invalidate();
    return S_OK;
}

HRESULT CQelDib::AutoAdjust()
{
    CCritSecLock lock(*m_pSdkLock);
    CQelScaleSlider* slider = Slider();
    if (!m_pImageComponent || !slider) return E_POINTER;
    // The slider's own result is returned.
    return slider->AutoAdjust();
}

// ---- IQelDib2 ----------------------------------------------------------------------------

HRESULT CQelDib::GetBitmapPixelData(LONG_PTR* ppbPixels, LONG_PTR pBitmapInfo, LONG* plError)
{
    if (!ppbPixels || !pBitmapInfo || !plError) {
        // plError receives QERR_OUT_OF_RANGE when any pointer is null, provided plError itself can
        // be written.
        if (plError) *plError = QERR_OUT_OF_RANGE;
        return E_POINTER;
    }
    CCritSecLock lock(*m_pSdkLock);
    *ppbPixels = 0;
    (void)m_image.Realize();
    if (!m_image.HasBits()) {
        *plError = QERR_NO_INFO;
        return E_UNEXPECTED;
    }
    const std::span<const BYTE> bits = m_image.Bits();
    // The pixels are copied into a fresh VirtualAlloc block handed to the caller, which frees it
    // with VirtualFree.
    void* block = VirtualAlloc(nullptr, bits.size(), MEM_COMMIT, PAGE_READWRITE);
    if (!block) {
        *plError = QERR_NO_MEMORY;
        return E_UNEXPECTED;
    }
    std::memcpy(block, bits.data(), bits.size());
    // The header and one colour entry; a 24-bit bitmap has no colours, so the entry is 0.
    BITMAPINFO info{};
    info.bmiHeader = m_image.Header();
    // pBitmapInfo is taken as the address of a caller's BITMAPINFO, filled with the header and a
    // zero colour entry.
    std::memcpy(reinterpret_cast<void*>(pBitmapInfo), &info, sizeof info);
    *ppbPixels = reinterpret_cast<LONG_PTR>(block);
    *plError = QERR_OK;
    return S_OK;
}

// ---- IQelDib3 ----------------------------------------------------------------------------

HRESULT CQelDib::GetBestFit(LONG* plLeft, LONG* plTop, LONG* plRight, LONG* plBottom)
{
    if (!plLeft || !plTop || !plRight || !plBottom) return E_POINTER;
    // The layout for the given rectangle is computed only to read what it covers, and the previous
    // layout is restored afterwards. On a failed layout, the four values come back as they were
    // given.
    const RECT previous = m_rcLastLayout;
    if (Layout(RECT{*plLeft, *plTop, *plRight, *plBottom})) {
        const RECT& c = m_layout.covered;
        *plLeft = c.left;
        *plTop = c.top;
        *plRight = c.right;
        *plBottom = c.bottom;
    }
    (void)Layout(previous);
    return S_OK;
}

HRESULT CQelDib::SetZoom(FLOAT fZoomFactor, FLOAT fPanX, FLOAT fPanY, LONG* plError)
{
    if (!plError) return E_POINTER;
    CZoomRect* zoom = Zoom();
    *plError = QERR_OK;
    // Without a GUI, zoom does nothing and reports QERR_OK.
    if (!zoom) return S_OK;
    // Zoom is set over the image's full rectangle. A rerender and a UEV_ZOOM hint follow only when
    // the on/off state or the view changed, so repeating the same values posts nothing.
    const bool wasActive = zoom->IsZoomActive();
    const RECT before = zoom->GetView();
    zoom->SetZoom(fZoomFactor, RECT{0, 0, m_nImageWidth, m_nImageHeight}, fPanX, fPanY);
    if (wasActive == zoom->IsZoomActive() && SameRect(before, zoom->GetView())) return S_OK;
    (void)Render();
    PostHint(UPD_IMAGE, UEV_ZOOM, -1, -1);
    return S_OK;
}

HRESULT CQelDib::GetZoom(FLOAT* pfZoomFactor, FLOAT* pfPanX, FLOAT* pfPanY, LONG* plError)
{
    if (!pfZoomFactor || !pfPanX || !pfPanY || !plError) return E_POINTER;
    CZoomRect* zoom = Zoom();
    *pfZoomFactor = 1.0f;
    *pfPanX = 0.0f;
    *pfPanY = 0.0f;
    *plError = QERR_OK;
    if (!zoom || !zoom->IsZoomActive()) return S_OK;
    const RECT& v = zoom->GetView();
    const LONG width = v.right - v.left;
    // A view of zero or negative width keeps the defaults instead of being divided by.
    if (width <= 0) return S_OK;
    // The factor is the image width over the view width: a 640-wide image with a 320-wide view
    // gives 2. The pan is the view's MidPoint less half the image size.
    const POINT centre = CZoomRect::MidPoint(v);
    *pfZoomFactor = static_cast<float>(m_nImageWidth) / static_cast<float>(width);
    *pfPanX = static_cast<float>(centre.x - m_nImageWidth / 2);
    *pfPanY = static_cast<float>(centre.y - m_nImageHeight / 2);
    return S_OK;
}

HRESULT CQelDib::GetBitmap(LONG lMethod, LONG lDimensions, LONG_PTR* lBMHandle)
{
    if (!lBMHandle) return E_POINTER;
    *lBMHandle = 0;
    CCritSecLock lock(*m_pSdkLock);
    // The caller owns the returned handle.
    return HandOut(MakeBitmap(lMethod, lDimensions), lBMHandle);
}

// ---- IQelDib4 ----------------------------------------------------------------------------

HRESULT CQelDib::get_ShowCommentIcon(SHORT* pVal) { return ReadFlag(&CQelDib::m_bShowCommentIcon, pVal); }

HRESULT CQelDib::put_ShowCommentIcon(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    m_bShowCommentIcon = newVal != 0;
    (void)Render();
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// IQelPalette: the palette's own methods

HRESULT CQelDib::LoadFromFile(BSTR sPath, LONG* plError) { return m_palette.LoadFromFile(sPath, plError); }
// Each of these passes the call unchanged to the palette member; none of them takes the SDK lock
// here.
HRESULT CQelDib::get_Invert(SHORT* p) { return m_palette.get_Invert(p); }
HRESULT CQelDib::put_Invert(SHORT v) { return m_palette.put_Invert(v); }
HRESULT CQelDib::get_HighResolution(SHORT* p) { return m_palette.get_HighResolution(p); }
HRESULT CQelDib::put_HighResolution(SHORT v) { return m_palette.put_HighResolution(v); }
HRESULT CQelDib::get_PresentationOfUf(SHORT* p) { return m_palette.get_PresentationOfUf(p); }
HRESULT CQelDib::put_PresentationOfUf(SHORT v) { return m_palette.put_PresentationOfUf(v); }
HRESULT CQelDib::get_SourceSaturation(SHORT* p) { return m_palette.get_SourceSaturation(p); }
HRESULT CQelDib::put_SourceSaturation(SHORT v) { return m_palette.put_SourceSaturation(v); }
HRESULT CQelDib::get_UsePalFromNewImg(SHORT* p) { return m_palette.get_UsePalFromNewImg(p); }
HRESULT CQelDib::put_UsePalFromNewImg(SHORT v) { return m_palette.put_UsePalFromNewImg(v); }
HRESULT CQelDib::GetFileName(BSTR* p, LONG* e) { return m_palette.GetFileName(p, e); }
HRESULT CQelDib::GetPalLUT(LONG_PTR p, LONG* e) { return m_palette.GetPalLUT(p, e); }
HRESULT CQelDib::GetSpecialColorLUT(LONG_PTR p, LONG* e) { return m_palette.GetSpecialColorLUT(p, e); }
HRESULT CQelDib::get_NumberOfColors(LONG* p) { return m_palette.get_NumberOfColors(p); }

// ---------------------------------------------------------------------------------------
// IQelIsotherm: the isotherm list's own methods

HRESULT CQelDib::Add(LONG t, LONG* e) { return m_isoList.Add(t, e); }
// Each of these passes the call unchanged to the isotherm list; none of them takes the SDK lock
// here.
HRESULT CQelDib::Delete(LONG id, LONG* e) { return m_isoList.Delete(id, e); }
HRESULT CQelDib::GetCount(SHORT* n, LONG* e) { return m_isoList.GetCount(n, e); }
HRESULT CQelDib::GetIdFromIndex(SHORT i, LONG* id, LONG* e) { return m_isoList.GetIdFromIndex(i, id, e); }
HRESULT CQelDib::GetInfo(LONG id, LONG* t, BSTR* l, DOUBLE* lo, DOUBLE* hi, LONG* e)
{
    return m_isoList.GetInfo(id, t, l, lo, hi, e);
}
HRESULT CQelDib::get_UseIsoFromNewImg(SHORT* p) { return m_isoList.get_UseIsoFromNewImg(p); }
HRESULT CQelDib::put_UseIsoFromNewImg(SHORT v) { return m_isoList.put_UseIsoFromNewImg(v); }
HRESULT CQelDib::GetZOrder(LONG id, LONG* z, LONG* e) { return m_isoList.GetZOrder(id, z, e); }
HRESULT CQelDib::SetZOrder(LONG id, LONG z, LONG* e) { return m_isoList.SetZOrder(id, z, e); }
HRESULT CQelDib::GetAppearance(LONG id, LONG* a, LONG* e) { return m_isoList.GetAppearance(id, a, e); }
HRESULT CQelDib::SetAppearance(LONG id, LONG a, LONG* e) { return m_isoList.SetAppearance(id, a, e); }
HRESULT CQelDib::GetColor(LONG id, LONG* c, LONG* e) { return m_isoList.GetColor(id, c, e); }
HRESULT CQelDib::SetColor(LONG id, LONG c, LONG* e) { return m_isoList.SetColor(id, c, e); }
HRESULT CQelDib::GetContrastColor(LONG id, LONG* c, LONG* e) { return m_isoList.GetContrastColor(id, c, e); }
HRESULT CQelDib::SetContrastColor(LONG id, LONG c, LONG* e) { return m_isoList.SetContrastColor(id, c, e); }
HRESULT CQelDib::GetPalFileName(LONG id, BSTR* f, LONG* e) { return m_isoList.GetPalFileName(id, f, e); }
HRESULT CQelDib::LoadPalette(LONG id, BSTR p, LONG* e) { return m_isoList.LoadPalette(id, p, e); }
HRESULT CQelDib::GetTemp(LONG id, DOUBLE* lo, DOUBLE* hi, LONG* e) { return m_isoList.GetTemp(id, lo, hi, e); }
HRESULT CQelDib::SetTemp(LONG id, DOUBLE lo, DOUBLE hi, LONG* e) { return m_isoList.SetTemp(id, lo, hi, e); }
