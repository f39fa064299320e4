/*
 * Manages the analysis measurements: items live in a tool context, and the image component is
 * found by Bind. Hints from other components fit bounds, shape size and zoom to the current image,
 * reload the image's own analyses or make the tools recompute. The component's own hints go out
 * through the event manager. m_bBusy, raised while handling a hint, serialising, loading the older
 * stream and being destroyed, makes PostHint drop them. Settings and items are stored as tagged
 * records, and the older stream is read item by item.
 */
#include "QelAnalysis.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <set>

#include "QelDib.h"
#include "QelDocument.h"
#include "QelError.h"
#include "QelGUI.h"
#include "QelImage.h"
#include "QelRecords.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaLabel.h"
#include "image/IRImage.h"
#include "imagefile/ImgFile.h"

namespace {

// Record tags of the component's object.
constexpr DWORD kSettingsTag = 1000;
// A version 3 settings record holds the bounds, the default colours and the disable-select flag.
// The reader accepts lower versions field group by field group.
constexpr DWORD kSettingsVersion = 3;
constexpr DWORD kItemTag = 1001;
// Item ids of the older stream.
constexpr WORD kLegacyItem = 2028;
constexpr WORD kLegacyEnd = 2029;
// A damaged older stream never ends in its closing item; the walk stops after this many.
constexpr int kMaxLegacyItems = 100000;
// An empty label is refused with the code the dialogs show for it.
constexpr LONG kLabelEmpty = 49;
// The unique-label search appends at most this many "X".
constexpr int kMaxLabelSuffix = kMaxAnaLabelChars;

// The numbering group: areas share one, and so do lines.
LONG NumberGroup(LONG type)
{
    // Example: ANA_ELLIPSE gives the area mask, so FindByNumber searches boxes, ellipses and
    // polygons together, and an ellipse added after box 1 is numbered 2.
    if (type & (ANA_BOX | ANA_ELLIPSE | ANA_POLYGON)) return ANA_BOX | ANA_ELLIPSE | ANA_POLYGON;
    if (type & (ANA_LINE | ANA_POLYLINE)) return ANA_LINE | ANA_POLYLINE;
    return type;
}

// What a label may hold: no square brackets (they delimit references in formulas), no
// line breaks, and 64 characters.
std::u16string SanitiseLabel(std::u16string_view text)
{
    // Example: "a[b]\r\n" becomes "ab". The text is cut to the limit only after the characters are
    // removed.
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'[' || c == u']' || c == u'\r' || c == u'\n') continue;
        out.push_back(c);
    }
    if (out.size() > static_cast<std::size_t>(kMaxAnaLabelChars)) out.resize(kMaxAnaLabelChars);
    return out;
}

LONG LegacyKindType(WORD kind)
{
    // Maps the older stream's kinds 2008 to 2013 to shape types. Any other kind gives 0, which
    // LegacyLoad passes over.
    switch (kind) {
    case 2008: return ANA_SPOT;
    case 2009: return ANA_LINE;
    case 2010: return ANA_POLYLINE;
    case 2011: return ANA_BOX;
    case 2012: return ANA_POLYGON;
    case 2013: return ANA_ELLIPSE;
    default: return 0;
    }
}

}  // namespace

// Sets the flag to 1 and restores the earlier value on exit, so nested scopes keep it set until
// the outermost ends.
class CQelAnalysis::CBusyScope {
public:
    explicit CBusyScope(LONG& flag) : m_flag(flag), m_old(flag) { m_flag = 1; }
    ~CBusyScope() { m_flag = m_old; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    LONG& m_flag;
    LONG m_old;
};

CQelAnalysis::CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_ANALYSIS, doc, sdkLock, evm),
      m_context(this),
      m_receiver(evm, this),
      m_element(gui, this)
{
    // These bounds hold until FitToImage finds an image.
    m_rubberBand.SetBounds(RECT{0, 0, 320, 240});
}

CQelAnalysis::~CQelAnalysis()
{
    // Nothing is posted from here on; the items go with the context.
    m_bBusy = 1;
    // m_bBusy is raised first so nothing torn down here posts a hint.
    m_pDrawing.reset();
    DestroyTooltip();
}

// ---- links ----------------------------------------------------------------------------------

void CQelAnalysis::Bind()
{
    // m_pImage stays null without a document or image component, and every image-dependent step
    // then returns early.
    m_pImage = m_pDoc ? dynamic_cast<CQelImage*>(m_pDoc->FindComponent(COMP_IMAGE)) : nullptr;
    m_context.Bind(m_pDoc);
    if (m_pImage) FitToImage();
}

CQelImage* CQelAnalysis::ImageComponent() const { return m_pImage; }

CIRImage* CQelAnalysis::GetCurrentImage() const { return m_pImage ? m_pImage->GetImage() : nullptr; }

CZoomRect* CQelAnalysis::Zoom() const { return Gui() ? &Gui()->GetZoom() : nullptr; }

CViewTransform CQelAnalysis::ViewTransform() const
{
    const auto* dib = m_pDoc ? dynamic_cast<const CQelDib*>(m_pDoc->FindComponent(COMP_DIB)) : nullptr;
    // Without a DIB component the default transform is used.
    return dib ? CViewTransform(dib->GetViewTransform()) : CViewTransform();
}

POINT CQelAnalysis::ToImagePoint(POINT pt, bool applyZoom) const
{
    POINT p = ViewTransform().ViewToImage(pt);
    if (applyZoom) {
        if (const CZoomRect* zoom = Zoom()) p = ApplyZoom(p, *zoom);
    }
    return p;
}

void CQelAnalysis::FitToImage()
{
    const CIRImage* image = GetCurrentImage();
    if (!image) return;
    const RECT bounds{0, 0, image->GetWidth(), image->GetHeight()};
    // Unchanged bounds return here, so labels are not placed again.
    if (bounds.left == m_rcBounds.left && bounds.top == m_rcBounds.top && bounds.right == m_rcBounds.right &&
        bounds.bottom == m_rcBounds.bottom)
        return;
    m_rcBounds = bounds;
    m_rubberBand.SetBounds(bounds);
    for (CAnaTool* client : m_context.AllClients()) {
        client->SetBounds(bounds);
        if (CAnaShape* shape = client->GetShape()) shape->SetBounds(bounds);
    }
    // Labels are placed in a second pass, after every tool and shape has the new bounds, so a
    // label never places itself against an owner still holding the old ones.
    for (CAnaTool* client : m_context.AllClients()) {
        if (auto* label = dynamic_cast<CAnaLabel*>(client)) (void)label->Place(label->GetOwnerTool());
    }
}

namespace {

// The size handed to the shapes for an image setting n: 2n - 1, at least 1.
LONG ShapeSizeOf(LONG n)
{
    // Computed in 64 bits so that the doubling cannot overflow. Examples: n = 5 gives 9, n = 0
    // gives -1 which is clamped to 1, and a huge n clamps to the LONG maximum.
    const std::int64_t size = 2 * static_cast<std::int64_t>(n) - 1;
    return static_cast<LONG>(std::clamp<std::int64_t>(size, 1, std::numeric_limits<LONG>::max()));
}

}  // namespace

void CQelAnalysis::SyncShapeSize()
{
    const CIRImage* image = GetCurrentImage();
    if (!image) return;
    const LONG n = image->GetShapeSize();
    if (n == m_nShapeSize) return;
    m_nShapeSize = n;
    const LONG size = ShapeSizeOf(n);
    for (const LONG id : m_context.GetIds()) {
        CAnaTool* tool = m_context.GetTool(id);
        if (CAnaShape* shape = tool ? tool->GetShape() : nullptr) shape->SetSize(size);
    }
}

void CQelAnalysis::ApplyImageZoom()
{
    const CIRImage* image = GetCurrentImage();
    CZoomRect* zoom = Zoom();
    if (!image || !zoom) return;
    float factor = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    image->GetZoom(factor, panX, panY);
    // Only a factor above 1 is applied; otherwise the zoom stays as the caller left it.
    if (factor > 1.0f) (void)zoom->SetZoom(factor, m_rcBounds, panX, panY);
}

void CQelAnalysis::TakePaletteColor()
{
    auto* dib = m_pDoc ? dynamic_cast<CQelDib*>(m_pDoc->FindComponent(COMP_DIB)) : nullptr;
    if (!dib || !dib->GetPaletteSet()) return;
    const std::array<BYTE, 3> b = dib->GetPaletteSet()->GetSpecialColors().Get(7);
    // Example: bytes {1, 2, 3} give 0x010203.
    const COLORREF color = static_cast<COLORREF>(b[0]) * 65536u + static_cast<COLORREF>(b[1]) * 256u + b[2];
    m_defaultColors.shapeColor = color;
    m_rubberBand.SetColor(color);
}

void CQelAnalysis::TurnShapes(LONG turn)
{
    const CIRImage* image = GetCurrentImage();
    if (!image) return;
    // Unlike FitToImage, the bounds are set even when unchanged, as they come from the image as it
    // is after the turn.
    m_rcBounds = RECT{0, 0, image->GetWidth(), image->GetHeight()};
    m_rubberBand.SetBounds(m_rcBounds);
    for (const LONG id : m_context.GetIds()) {
        CAnaItem* item = m_context.GetItem(id);
        CAnaTool* tool = item ? item->GetTool() : nullptr;
        if (!tool) continue;
        tool->SetBounds(m_rcBounds);
        if (CAnaShape* shape = tool->GetShape()) (void)shape->Transform(turn, TRUE);
        if (CAnaLabel* label = tool->GetLabel()) {
            // A label is both a tool and a shape; each cast picks that base's SetBounds.
            static_cast<CAnaTool*>(label)->SetBounds(m_rcBounds);
            static_cast<CAnaShape*>(label)->SetBounds(m_rcBounds);
            (void)label->Place(tool);
        }
    }
}

namespace {

// Every tool (of a type in the mask; 0: all) recomputes from the image.
void UpdateTools(const CAnaToolContext& context, CIRImage* image, DWORD changes, LONG typeMask)
{
    // A tool's update may remove or add items: the ids are taken first.
    for (const LONG id : context.GetIds()) {
        CAnaTool* tool = context.GetTool(id);
        // A typeMask of 0 takes every tool. The change word is copied for each tool so that bits
        // one tool adds do not reach the next.
        if (!tool || (typeMask && !(tool->GetType() & typeMask))) continue;
        DWORD bits = changes;
        (void)tool->UpdateFromImage(image, bits);
    }
}

}  // namespace

// ---- hints ------------------------------------------------------------------------------------

void CQelAnalysis::PostHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam)
{
    // While busy the hint is dropped, not queued.
    if (m_bBusy) return;
    if ((nEvents & (UEV_ANA_ADDED | UEV_ZOOM)) && m_nDrawTool != TOOL_SELECT && m_nDrawTool != TOOL_FLYINGSPOT) {
        // One measurement drawn, or one zoom rectangle: the select tool is back.
        nEvents |= UEV_DRAWTOOL;
        m_nDrawTool = TOOL_SELECT;
        m_nMouseMode = MOUSE_IDLE;
    }
    if (m_pEventMgr) m_pEventMgr->PostHint(&m_receiver, nMsg, nEvents, wParam, lParam);
}

void CQelAnalysis::OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam)
{
    // Any hint posted by code run from here is dropped by PostHint.
    CBusyScope busy(m_bBusy);
    CIRImage* image = GetCurrentImage();
    if (!image) return;

    // Image hints carrying any bit of the mask, or a finished load, refit bounds and shape size
    // and update the items.
    if ((nMsg == UPD_IMAGE && (nEvents & 0x382017)) || nMsg == UPD_LOADED) {
        if ((nEvents & UEV_NEW_IMAGE) || nMsg == UPD_LOADED) {
            FitToImage();
            SyncShapeSize();
        }
        if ((nEvents & UEV_NEW_IMAGE) && nMsg == UPD_IMAGE) {
            if (CZoomRect* zoom = Zoom()) (void)zoom->Reset();
            ApplyImageZoom();
        }
        // A new image whose analyses are to be used replaces the items. REMOVED is reported if
        // there were items before, and ADDED and VALUE if there are items now.
        if ((nEvents & UEV_NEW_IMAGE) && nMsg == UPD_IMAGE && m_pImage && m_pImage->GetUseAnalysisOfNewImg()) {
            const bool hadItems = m_context.GetItemCount() > 0;
            TakeImageAnalyses();
            for (const LONG id : m_context.GetIds()) {
                CAnaTool* tool = m_context.GetTool(id);
                // Formula tools are bound again once the new items are in place.
                if (tool && tool->GetType() == ANA_FORMULA) tool->Bind();
            }
            if (hadItems) nEvents |= UEV_ANA_REMOVED;
            if (m_context.GetItemCount() > 0) nEvents |= UEV_ANA_ADDED | UEV_ANA_VALUE;
        } else if (m_context.GetItemCount() > 0) {
            // Otherwise the existing items recompute from the image, and a load also reports them
            // as added.
            UpdateTools(m_context, image, nEvents, 0);
            nEvents |= UEV_ANA_DATA;
            if (nMsg == UPD_LOADED) nEvents |= UEV_ANA_ADDED;
        }
    }
    if (nEvents & UEV_TURNED) {
        // wParam carries the turn passed to each shape's Transform.
        TurnShapes(wParam);
        UpdateTools(m_context, image, nEvents, 0);
        nEvents |= UEV_ANA_DATA;
    }
    if (nEvents & UEV_VIEW_RESET) {
        if (CZoomRect* zoom = Zoom()) (void)zoom->Reset();
    }
    if (nEvents & UEV_PALETTE) TakePaletteColor();
    // An isotherm change reaches only formula and difference tools.
    if (nMsg == UPD_ISOTHERM) UpdateTools(m_context, image, nEvents, ANA_FORMULA | ANA_DIFF);
    (void)lParam;
}


// ---- items ------------------------------------------------------------------------------------

void CQelAnalysis::UpdateTool(CAnaTool* tool, DWORD changes)
{
    if (!tool) return;
    DWORD bits = changes;
    (void)tool->UpdateFromImage(GetCurrentImage(), bits);
}

void CQelAnalysis::ApplyDefaultColors(CAnaTool* tool)
{
    if (!tool) return;
    // The tool and its label both take the defaults.
    tool->SetColors(m_defaultColors);
    if (CAnaLabel* label = tool->GetLabel()) label->SetColors(m_defaultColors);
}

void CQelAnalysis::ApplyDefaultColorsToAll()
{
    for (const LONG id : m_context.GetIds()) ApplyDefaultColors(m_context.GetTool(id));
}

std::unique_ptr<CAnaItem> CQelAnalysis::NewItem(LONG type)
{
    // An allocation failure gives null, which every caller treats as having no tool.
    try {
        auto item = std::make_unique<CAnaItem>(type, m_rcBounds, &m_context);
        ApplyDefaultColors(item->GetTool());
        // A new shape takes the size the image's shapes were given.
        if (m_nShapeSize != 0)
            if (CAnaShape* shape = item->GetToolShape()) shape->SetSize(ShapeSizeOf(m_nShapeSize));
        return item;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CQelAnalysis::AssignNumber(CAnaItem& item)
{
    CAnaTool* tool = item.GetTool();
    if (!tool) return;
    const LONG group = NumberGroup(tool->GetType());
    LONG n = 1;
    // Takes the smallest number not held by another tool of the group. Example: with 1 and 3
    // taken, the tool gets 2. A tool that already holds the number it meets keeps it.
    while (CAnaTool* other = m_context.FindByNumber(group, n)) {
        if (other == tool) break;
        ++n;
    }
    (void)tool->SetLabel(n);
}

LONG CQelAnalysis::CheckAnaLabel(LONG id, std::u16string_view label) const
{
    // Checks run in order: empty, too long, brackets, duplicate. An id of -1 is passed to
    // FindByLabel as 0.
    if (label.empty()) return kLabelEmpty;
    if (label.size() > static_cast<std::size_t>(kMaxAnaLabelChars)) return QERR_NAME_TOO_LONG;
    if (label.find_first_of(u"[]") != std::u16string_view::npos) return QERR_LABEL_BRACKET;
    if (m_context.FindByLabel(label, id == -1 ? 0 : id)) return QERR_LABEL_EXISTS;
    return QERR_OK;
}

namespace {

// Makes a label text acceptable and unique among the filed measurements: the text is
// cleaned first (no check can be cured by appending), then "X" is appended while another
// measurement has the same label, cutting the text where it would grow past 64.
template <class Verify>
void MakeLabelUnique(CAnaLabel& label, Verify&& verify)
{
    const std::u16string base = SanitiseLabel(label.GetLabelText());
    if (base != label.GetLabelText()) label.SetLabelText(base, false);
    // Only a duplicate leads to suffixes; any other result leaves the cleaned text as it is.
    if (verify(base) != QERR_LABEL_EXISTS) return;
    for (int k = 1; k <= kMaxLabelSuffix; ++k) {
        // Example: base "Sp1" with k = 1 tries "Sp1X". A 64-character base tries its first 63 plus
        // "X", then its first 62 plus "XX". After kMaxLabelSuffix tries the last candidate stays
        // even if still taken.
        const std::size_t keep = std::min(base.size(), static_cast<std::size_t>(kMaxAnaLabelChars - k));
        std::u16string candidate = base.substr(0, keep) + std::u16string(static_cast<std::size_t>(k), u'X');
        label.SetLabelText(candidate, false);
        if (verify(candidate) != QERR_LABEL_EXISTS) return;
    }
}

}  // namespace

LONG CQelAnalysis::ProposeAnaLabel(LONG type, std::u16string& label)
{
    label.clear();
    // The item is never inserted and is destroyed on return; only its label text is kept. On
    // failure the label stays empty.
    std::unique_ptr<CAnaItem> item = NewItem(type);
    CAnaTool* tool = item ? item->GetTool() : nullptr;
    if (!tool || !tool->GetLabel()) return QERR_FAILED;
    AssignNumber(*item);
    MakeLabelUnique(*tool->GetLabel(), [&](std::u16string_view text) { return CheckAnaLabel(-1, text); });
    label = tool->GetLabel()->GetLabelText();
    return QERR_OK;
}

CAnaItem* CQelAnalysis::InsertItem(std::unique_ptr<CAnaItem> item, bool assignNumber)
{
    if (!item) return nullptr;
    // The number comes first because the default label text may depend on it. The label is then
    // made unique, the tool computes from the image, and only then is the item handed to the
    // context, whose pointer is returned.
    if (assignNumber) AssignNumber(*item);
    CAnaTool* tool = item->GetTool();
    if (tool && tool->GetLabel())
        MakeLabelUnique(*tool->GetLabel(), [&](std::u16string_view text) { return CheckAnaLabel(-1, text); });
    UpdateTool(tool, UEV_OBJPAR);
    return m_context.AddItem(std::move(item));
}

LONG CQelAnalysis::RemoveItem(LONG id) { return m_context.RemoveItem(id); }

void CQelAnalysis::DeleteSelected()
{
    // Removing an item destroys its label too, so the ids are collected first.
    const std::vector<CAnaTool*> selection = m_context.GetSelection();
    std::vector<LONG> ids;
    for (CAnaTool* client : selection) {
        m_context.Deselect(client);
        if (CAnaShape* shape = client->GetShape()) shape->SetVisible(false);
        ids.push_back(static_cast<LONG>(client->GetItemId()));
    }
    for (const LONG id : ids)
        if (id > 0) (void)m_context.RemoveItem(id);
    m_nMouseMode = MOUSE_IDLE;
    m_nCursor = ANACURSOR_NORMAL;
    HideTooltip();
}

void CQelAnalysis::TakeImageAnalyses()
{
    for (const LONG id : m_context.GetIds()) {
        const CAnaItem* item = m_context.GetItem(id);
        // Formula and marker items survive; every other item goes before the image's entries are
        // added.
        if (item && item->GetType() != ANA_FORMULA && item->GetType() != ANA_MARKER) (void)m_context.RemoveItem(id);
    }
    CImgFile* file = m_pImage ? m_pImage->GetFile() : nullptr;
    if (file) {
        for (const std::unique_ptr<CStoredItem>& stored : file->GetAnaItems()) {
            auto* entry = dynamic_cast<CImageAnaItem*>(stored.get());
            if (!entry) continue;
            std::unique_ptr<CAnaItem> item = NewItem(entry->nType);
            CAnaTool* tool = item ? item->GetTool() : nullptr;
            // Entries of another kind, or whose exchange fails, are skipped without an error.
            if (!tool || !tool->ExchangeImageItem(entry, true)) continue;
            (void)InsertItem(std::move(item), false);
        }
    }
    for (const LONG id : m_context.GetIds()) {
        CAnaItem* item = m_context.GetItem(id);
        if (!item || !item->GetTool()) continue;
        // Once all items are in, each builds its formula text and sends its data.
        item->GetTool()->BuildFormulaText();
        item->SendData();
    }
}

void CQelAnalysis::ExportToImage(StoredItemList& items)
{
    // The list is emptied first; tools whose exchange fails are left out.
    items.clear();
    for (const LONG id : m_context.GetIds()) {
        CAnaTool* tool = m_context.GetTool(id);
        if (!tool) continue;
        auto entry = std::make_unique<CImageAnaItem>();
        if (tool->ExchangeImageItem(entry.get(), false)) items.push_back(std::move(entry));
    }
}

// ---- draw tool and selection flag ----------------------------------------------------------------

LONG CQelAnalysis::ChangeDrawTool(LONG tool)
{
    const LONG old = m_nDrawTool;
    // Choosing the current tool posts no hint.
    if (tool == old) return old;
    m_nDrawTool = tool;
    if (tool == TOOL_SELECT) {
        m_nMouseMode = MOUSE_IDLE;
    } else if (tool == TOOL_FLYINGSPOT) {
        m_nMouseMode = MOUSE_FLYINGSPOT;
    } else {
        m_nMouseMode = MOUSE_DRAWING;
        m_nCursor = ANACURSOR_DRAW;
    }
    PostHint(UPD_ANALYSIS, UEV_DRAWTOOL, -1, -1);
    return old;
}

void CQelAnalysis::SetDisableSelect(LONG flag)
{
    m_nDisableSelect = flag;
    // Setting the flag also calls Deselect with null; clearing it leaves the selection alone.
    if (flag) m_context.Deselect(nullptr);
}

// ---- storing ----------------------------------------------------------------------------------

void CQelAnalysis::Serialize(CQelArchive& ar)
{
    CBusyScope busy(m_bBusy);
    if (ar.IsStoring()) {
        // Layout: one object holding a settings record of 4 bounds, 7 colour words and the flag
        // (16 + 28 + 4 bytes), then for each tool an item record with its type followed by the
        // tool's own object.
        ar.WriteBeginObject();
        QelRecordWriter settings(kSettingsTag, kSettingsVersion);
        qel::ByteWriter& out = settings.out();
        out.i32(m_rcBounds.left);
        out.i32(m_rcBounds.top);
        out.i32(m_rcBounds.right);
        out.i32(m_rcBounds.bottom);
        const CAnaColors& c = m_defaultColors;
        for (DWORD v : {c.style, c.shapeColor, c.labelBackColor, c.labelTextColor, c.solidLabelBack, c.solidFill,
                        c.labelFontSize})
            out.u32(v);
        out.i32(m_nDisableSelect);
        ar.WriteRecord(settings.bytes());
        for (const LONG id : m_context.GetIds()) {
            CAnaTool* tool = m_context.GetTool(id);
            if (!tool) continue;
            QelRecordWriter rec(kItemTag, 1);
            rec.out().i32(tool->GetType());
            ar.WriteRecord(rec.bytes());
            tool->Serialize(ar);
        }
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag == kSettingsTag) {
            qel::ByteReader in = rec.fields();
            // Each version adds fields; what a short record lacks keeps its value.
            if (rec.version >= 1 && in.has(16)) {
                m_rcBounds = RECT{in.i32(), in.i32(), in.i32(), in.i32()};
                m_rubberBand.SetBounds(m_rcBounds);
            }
            if (rec.version >= 2 && in.has(28)) {
                CAnaColors& c = m_defaultColors;
                for (DWORD* p : {&c.style, &c.shapeColor, &c.labelBackColor, &c.labelTextColor, &c.solidLabelBack,
                                 &c.solidFill, &c.labelFontSize})
                    *p = in.u32();
            }
            if (rec.version >= 3 && in.has(4)) m_nDisableSelect = in.i32();
            return;
        }
        // Unknown tags and version 0 item records are ignored.
        if (rec.tag != kItemTag || rec.version == 0) return;
        qel::ByteReader in = rec.fields();
        // An item record too short for its type is a format error.
        if (!in.has(4)) qelsdk::ThrowArchiveFormat();
        std::unique_ptr<CAnaItem> item = NewItem(in.i32());
        CAnaTool* tool = item ? item->GetTool() : nullptr;
        // Without a tool the object that follows is passed over as a nested object.
        if (!tool) return;
        tool->Serialize(ar);
        (void)InsertItem(std::move(item), false);
    });
}

LONG CQelAnalysis::LegacyLoad(CLegacyStream& stream)
{
    if (stream.IsStoring()) return QERR_OK;
    CBusyScope busy(m_bBusy);
    // Bounds are fitted first, since NewItem gives each item m_rcBounds.
    FitToImage();
    std::uint8_t header[18];
    if (LONG r = stream.ReadItemHeader(header)) return r;
    const LegacyHeader head = ParseLegacyHeader(header);
    // An unmarked header means there is nothing to load.
    if (!head.marked) return QERR_OK;

    // A header word of 2 or more starts a list of items ending in kLegacyEnd, with other blocks
    // skipped. A read error ends the load quietly with QERR_OK; only running past kMaxLegacyItems
    // reports a format error.
    if (head.word >= 2) {
        for (int i = 0; i < kMaxLegacyItems; ++i) {
            std::uint8_t raw[18];
            if (stream.ReadItemHeader(raw) != QERR_OK) return QERR_OK;
            const LegacyHeader item = ParseLegacyHeader(raw);
            if (item.id == kLegacyEnd) return QERR_OK;
            if (item.id != kLegacyItem) {
                if (stream.SkipSizedBlock() != QERR_OK) return QERR_OK;
                continue;
            }
            std::unique_ptr<CAnaItem> made = NewItem(static_cast<LONG>(item.word));
            CAnaTool* tool = made ? made->GetTool() : nullptr;
            if (!tool) {
                if (stream.SkipSizedBlock() != QERR_OK) return QERR_OK;
                continue;
            }
            if (tool->LegacyLoad(stream) != QERR_OK) return QERR_OK;
            (void)InsertItem(std::move(made), false);
        }
        return QERR_ARCHIVE_FORMAT;
    }

    // An older header holds one item, whose kind is the header's id and whose settings are in one
    // sized block.
    const LONG type = LegacyKindType(head.id);
    if (!type) {
        (void)stream.SkipSizedBlock();
        return QERR_OK;
    }
    std::vector<std::uint8_t> block;
    if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_OK;
    CAnaLegacyRecord record;
    if (CAnaLegacyRecord::Parse(block, record) != QERR_OK) return QERR_OK;
    std::unique_ptr<CAnaItem> made = NewItem(type);
    CAnaTool* tool = made ? made->GetTool() : nullptr;
    if (!tool || tool->ApplySettings(&record) != QERR_OK) return QERR_OK;
    (void)InsertItem(std::move(made), false);
    return QERR_OK;
}
