/*
 * Implements the isotherm list. It assigns ids, builds colour maps into a shared colour table,
 * converts levels between output types, and exchanges isotherms with an image's stored items. The
 * list owns its isotherms in drawing order. m_maps points at maps that live inside the isotherms,
 * so Delete and SetZOrder clear it. Callers must run BuildColorMaps again before GetIndexMaps
 * returns anything. A drag runs OnButtonDown, repeated OnMouseMove, then OnButtonUp or CancelDrag,
 * all sharing m_drag. ValueAt maps y coordinates on the drag strip to values of the host image's
 * scale, or to 0…100 when there is none.
 */
#include "isotherm/IsoList.h"

#include <algorithm>
#include <cmath>

#include "image/IRImage.h"

namespace {

// Shares of the scale's span: the width a new isotherm covers, and how near a level a
// point on the colour strip must lie to grab it.
constexpr double kNewEdgeShare = 0.05;
// With a span of 100, an interval centred at 50 covers 47.5…52.5; a level is grabbed within 1.5,
// an interval limit within 2.
constexpr double kNewIntervalHalfShare = 0.025;
constexpr double kGrabLevelShare = 0.015;
constexpr double kGrabIntervalShare = 0.02;
// The span the drag assumes when there is no scale.
constexpr double kNoScaleMax = 100.0;

// Cursor codes of the drag.
constexpr LONG kCursorLevel = 10;
// HitTest and OnMouseMove hand these out through IsoDragState.nCursor.
constexpr LONG kCursorInterval = 11;

// Special colours 5 and 6 of a new palette.
constexpr std::array<BYTE, 3> kSecondDefaultColor{22, 160, 229};

}  // namespace

// The first default colour comes from qeliso, the second from kSecondDefaultColor.
CIsoList::CIsoList() : m_defaultColor{qeliso::kDefaultSolidColor, kSecondDefaultColor} {}

CIsoList::~CIsoList() = default;

void CIsoList::SetHost(IIsoListHost* pHost, CCritSec* pSdkLock)
{
    m_pHost = pHost;
    m_pSdkLock = pSdkLock;
}

// ---- list operations -----------------------------------------------------------------------

LONG CIsoList::Add(LONG nType, LONG nOutputType, double dScaleMin, double dScaleMax, CIRImage* pImage)
{
    // Refused types and a full list give −1 before any level is computed.
    if (!qeliso::IsValidType(nType) || m_isos.size() >= qeliso::kMaxIsotherms) return -1;
    const double d = dScaleMax - dScaleMin;
    double lo = 0.0;
    double hi = 0.0;
    switch (nType) {
    case ISO_ABOVE:
        // For a scale of 20…40, span 20: an ABOVE isotherm gets 39…40.
        lo = dScaleMax - kNewEdgeShare * d;
        hi = dScaleMax;
        break;
    case ISO_BELOW:
        lo = dScaleMin;
        // The same scale gives a BELOW isotherm 20…21.
        hi = dScaleMin + kNewEdgeShare * d;
        break;
    case ISO_INTERVAL:
        // The same scale gives an INTERVAL isotherm 29.5…30.5, centred on 30.
        lo = dScaleMin + 0.5 * d - kNewIntervalHalfShare * d;
        hi = dScaleMin + 0.5 * d + kNewIntervalHalfShare * d;
        break;
    default: {
        // Any other valid type runs from the scale's minimum up to the image's dew point, so it
        // needs an image with one.
        if (!pImage) return -1;
        const auto dp = qeliso::DewPointOf(*pImage);
        if (!dp) return -1;
        lo = dScaleMin;
        hi = *dp;
        break;
    }
    }
    // Catches, for example, an infinite scale limit or dew point.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return -1;

    auto iso = std::make_unique<CIsotherm>();
    iso->SetType(nType);
    iso->SetLow(lo);
    iso->SetHigh(hi);
    iso->SetOutputType(nOutputType);
    // Taken before push_back, so the count is still the new isotherm's index and colours
    // alternate.
    iso->SetSolidColor(NextDefaultColor());
    iso->SetId(NextFreeId());
    iso->SetLabel(iso->DefaultLabel());
    const LONG id = iso->GetId();
    m_isos.push_back(std::move(iso));
    return id;
}

bool CIsoList::Delete(LONG nId)
{
    // An empty list gives false even for an id ≤ 0.
    if (m_isos.empty()) return false;
    if (nId <= 0) {
        // Maps are cleared before the isotherms that hold them are destroyed.
        m_maps.clear();
        m_isos.clear();
        return true;
    }
    const LONG i = IndexOf(nId);
    if (i < 0) return false;
    // The maps may point into the isotherm that goes.
    m_maps.clear();
    m_isos.erase(m_isos.begin() + i);
    return true;
}

bool CIsoList::SetZOrder(LONG nId, LONG nPosition)
{
    const LONG i = IndexOf(nId);
    if (i < 0 || nPosition < 0 || static_cast<std::size_t>(nPosition) >= m_isos.size()) return false;
    // A swap, not a shift: moving A of [A, B, C] to position 2 gives [C, B, A].
    if (i != nPosition) {
        std::swap(m_isos[static_cast<std::size_t>(i)], m_isos[static_cast<std::size_t>(nPosition)]);
        m_maps.clear();
    }
    return true;
}

// With ids 1, 2 and 4 in use, the loop returns 3.
LONG CIsoList::NextFreeId() const
{
    // With at most kMaxIsotherms in use, one of 1 … count + 1 is free.
    for (LONG id = 1;; ++id)
        if (IndexOf(id) < 0) return id;
}

CIsotherm* CIsoList::Find(LONG nId) const
{
    const LONG i = IndexOf(nId);
    return i < 0 ? nullptr : m_isos[static_cast<std::size_t>(i)].get();
}

LONG CIsoList::IndexOf(LONG nId) const
{
    // A linear search that returns the first match.
    for (std::size_t i = 0; i < m_isos.size(); ++i)
        if (m_isos[i]->GetId() == nId) return static_cast<LONG>(i);
    return -1;
}

CIsotherm* CIsoList::FindByLabel(std::u16string_view label) const
{
    // When several isotherms share a label, the earliest in drawing order is returned.
    for (const auto& iso : m_isos)
        if (iso->GetLabel() == label) return iso.get();
    return nullptr;
}

bool CIsoList::Append(std::unique_ptr<CIsotherm> pIso)
{
    // On a refusal pIso is destroyed when the function returns.
    if (!pIso || m_isos.size() >= qeliso::kMaxIsotherms) return false;
    // Ids name isotherms at the interface and in hints, so a stored id that is not a
    // positive one of its own is replaced.
    if (pIso->GetId() <= 0 || IndexOf(pIso->GetId()) >= 0) pIso->SetId(NextFreeId());
    // As in Add, the colour is picked by the count before the push.
    if (pIso->GetDefaultColorFlag()) pIso->SetSolidColor(NextDefaultColor());
    m_isos.push_back(std::move(pIso));
    return true;
}

// ---- rendering ----------------------------------------------------------------------------

LONG CIsoList::TotalColorCount() const
{
    LONG n = 0;
    for (const auto& iso : m_isos) n += iso->RenderColorCount();
    return n;
}

bool CIsoList::BuildColorMaps(std::span<BYTE> colorTable, LONG nFirstFree)
{
    // Maps are cleared first, so any failure below leaves none.
    m_maps.clear();
    if (nFirstFree < 0) return false;
    std::vector<ScaleIsoMap*> maps;
    // Index counts entries of 3 bytes, not bytes.
    std::size_t index = static_cast<std::size_t>(nFirstFree);
    for (const auto& iso : m_isos) {
        const LONG appearance = iso->GetAppearance();
        // Other appearances use the single solid colour, one entry of 3 bytes.
        const bool bTable = appearance == ISO_APPEAR_RAMP || appearance == ISO_APPEAR_PALETTE;
        std::span<const BYTE> colors = bTable ? iso->GetColorTable() : std::span<const BYTE>(iso->GetSolidColor());
        // A ramp or palette isotherm without its colours cannot be drawn.
        if (colors.empty()) return false;
        const std::size_t n = colors.size() / 3;
        // Both tests avoid overflow. With a 256-entry table, index 250 and n = 8, 8 > 256 − 250
        // fails.
        if (index > colorTable.size() / 3 || n > colorTable.size() / 3 - index) return false;
        std::copy(colors.begin(), colors.end(), colorTable.begin() + static_cast<std::ptrdiff_t>(index * 3));
        CIsoColorMap& map = iso->GetMap();
        map.type = iso->GetType();
        map.firstIndex = static_cast<LONG>(index);
        // With nFirstFree 40, a solid isotherm then a 4-colour ramp get 40…40 and 41…44.
        map.lastIndex = static_cast<LONG>(index + n - 1);
        index += n;
        maps.push_back(&map);
    }
    // Maps are kept only once every isotherm has fitted.
    m_maps = std::move(maps);
    return true;
}

std::vector<IsoIndexMap> CIsoList::GetIndexMaps() const
{
    std::vector<IsoIndexMap> out;
    out.reserve(m_maps.size());
    // Empty until a BuildColorMaps succeeds after the last clear.
    for (const ScaleIsoMap* map : m_maps) out.push_back(map->IndexMap());
    return out;
}

void CIsoList::ConvertLimits(CIRImage& image)
{
    const LONG to = image.GetOutputType();
    for (const auto& iso : m_isos) {
        const LONG from = iso->GetOutputType();
        if (from == to) continue;
        double lo = iso->GetLow();
        double hi = iso->GetHigh();
        // A level whose conversion fails or is not finite keeps its old number, yet the output
        // type below still becomes the image's.
        const bool bLow = image.ConvertValueFrom(from, lo) && std::isfinite(lo);
        const bool bHigh = image.ConvertValueFrom(from, hi) && std::isfinite(hi);
        if (bLow) iso->SetLow(lo);
        if (bHigh) iso->SetHigh(hi);
        iso->SetOutputType(to);
    }
}

// ---- the image's isotherm items --------------------------------------------------------------

bool CIsoList::TakeFromImage(const StoredItemList& items)
{
    // With the flag off, the list is left as it is.
    if (!m_bUseIsoFromNewImg) return false;
    // Id 0 empties the list and its maps.
    Delete(0);
    for (const auto& stored : items) {
        const auto* item = dynamic_cast<const CImageIsoItem*>(stored.get());
        if (!item || !qeliso::IsValidType(item->nType)) continue;
        // Levels that are not numbers would colour nothing sensible.
        if (!std::isfinite(item->dLow) || !std::isfinite(item->dHigh)) continue;
        // Items beyond kMaxIsotherms are dropped, even valid ones.
        if (m_isos.size() >= qeliso::kMaxIsotherms) break;
        CImageIsoItem taken = *item;
        // A copy keeps the stored item unchanged; an id ≤ 0 or one already in use gets the next
        // free id before TakeImageItem.
        if (taken.nId <= 0 || IndexOf(taken.nId) >= 0) taken.nId = NextFreeId();
        auto iso = std::make_unique<CIsotherm>();
        iso->TakeImageItem(taken);
        // Append also gives the alternating default colour when the isotherm carries the
        // default-colour flag.
        Append(std::move(iso));
    }
    return !m_isos.empty();
}

bool CIsoList::ExportToImage(StoredItemList& items) const
{
    items.clear();
    for (const auto& iso : m_isos) items.push_back(std::make_unique<CImageIsoItem>(iso->ToImageItem()));
    return !m_isos.empty();
}

// ---- colours ---------------------------------------------------------------------------------

void CIsoList::SetDefaultColors(const std::array<BYTE, 3>& first, const std::array<BYTE, 3>& second)
{
    m_defaultColor[0] = first;
    m_defaultColor[1] = second;
}

// The first colour for an even count, the second for an odd count.
const std::array<BYTE, 3>& CIsoList::NextDefaultColor() const { return m_defaultColor[m_isos.size() % 2]; }

// ---- drag on the colour scale ----------------------------------------------------------------

bool CIsoList::InDragStrip(POINT pt) const
{
    // The strip may be given with either edge first; right and high edges are excluded.
    const LONG left = std::min(m_dragStrip.left, m_dragStrip.right);
    const LONG right = std::max(m_dragStrip.left, m_dragStrip.right);
    const LONG low = std::min(m_dragStrip.top, m_dragStrip.bottom);
    const LONG high = std::max(m_dragStrip.top, m_dragStrip.bottom);
    return pt.x >= left && pt.x < right && pt.y >= low && pt.y < high;
}

void CIsoList::ScaleLimits(double& dMin, double& dMax) const
{
    // Without host, image or scale, the drag assumes 0…100.
    dMin = 0.0;
    dMax = kNoScaleMax;
    CIRImage* image = m_pHost ? m_pHost->GetIsoImage() : nullptr;
    IImageScale* scale = image ? image->GetScale() : nullptr;
    if (scale) scale->GetMinMax(dMin, dMax);
}

double CIsoList::ValueAt(LONG y, double dMin, double dMax) const
{
    const LONG height = m_dragStrip.bottom - m_dragStrip.top;
    if (height == 0) return dMax;
    // The strip's top gives dMax and its bottom dMin. With top 100, bottom 0 and 0…100, y = 25
    // gives 100 − (100 / −100) × (25 − 100) = 25. A zero height gives dMax.
    return dMax - (dMax - dMin) / height * static_cast<double>(y - m_dragStrip.top);
}

IsoDragState CIsoList::HitTest(POINT pt) const
{
    IsoDragState hit;
    double dMin = 0.0;
    double dMax = 0.0;
    ScaleLimits(dMin, dMax);
    // Grab distances are shares of this span, so they follow the scale.
    const double span = dMax - dMin;
    const double v = ValueAt(pt.y, dMin, dMax);
    const auto take = [&](const CIsotherm& iso, LONG part, LONG cursor) {
        hit.nId = iso.GetId();
        hit.nPart = part;
        hit.nCursor = cursor;
    };
    for (const auto& iso : m_isos) {
        const double lo = iso->GetLow();
        const double hi = iso->GetHigh();
        switch (iso->GetType()) {
        case ISO_ABOVE:
            // Only an ABOVE isotherm's low level and a BELOW isotherm's high level can be grabbed.
            if (std::fabs(v - lo) < kGrabLevelShare * span) take(*iso, ISO_PART_LOW, kCursorLevel);
            break;
        case ISO_BELOW:
            if (std::fabs(v - hi) < kGrabLevelShare * span) take(*iso, ISO_PART_HIGH, kCursorLevel);
            break;
        case ISO_INTERVAL: {
            const double g = kGrabIntervalShare * span;
            // For span 100 and levels 40…50: values from 38 to 40, exclusive, grab the low limit;
            // from 50 to 52, exclusive, the high limit; 40…50 the whole interval.
            if (lo - g < v && v < lo)
                take(*iso, ISO_PART_LOW, kCursorLevel);
            else if (hi < v && v < hi + g)
                take(*iso, ISO_PART_HIGH, kCursorLevel);
            else if (lo <= v && v <= hi)
                take(*iso, ISO_PART_INTERVAL, kCursorInterval);
            break;
        }
        default: break;
        }
        // The first isotherm hit in list order wins.
        if (hit.nId != -1) break;
    }
    return hit;
}

bool CIsoList::OnButtonDown(POINT pt)
{
    // A press outside the strip or on no isotherm starts no drag.
    if (!InDragStrip(pt)) return false;
    const IsoDragState hit = HitTest(pt);
    if (hit.nId == -1) return false;
    m_drag = hit;
    m_drag.last = pt;
    m_drag.bDragging = true;
    return true;
}

LONG CIsoList::OnMouseMove(POINT pt)
{
    // An unmoved pointer changes nothing.
    if (pt.x == m_drag.last.x && pt.y == m_drag.last.y) return -1;
    const POINT last = m_drag.last;
    m_drag.last = pt;
    // Without a drag, a move only updates the cursor inside the strip and resets the state outside
    // it.
    if (!m_drag.bDragging) {
        if (InDragStrip(pt))
            m_drag.nCursor = HitTest(pt).nCursor;
        else
            m_drag = IsoDragState{-1, ISO_PART_NONE, 0, pt, false};
        return -1;
    }
    CIsotherm* iso = Find(m_drag.nId);
    // An isotherm deleted during the drag ends the drag.
    if (!iso) {
        m_drag = IsoDragState{-1, ISO_PART_NONE, 0, pt, false};
        return -1;
    }
    double dMin = 0.0;
    double dMax = 0.0;
    ScaleLimits(dMin, dMax);
    const double v = ValueAt(pt.y, dMin, dMax);
    switch (m_drag.nPart) {
    // A limit jumps to the value under the pointer.
    case ISO_PART_LOW: iso->SetLow(v); break;
    case ISO_PART_HIGH: iso->SetHigh(v); break;
    case ISO_PART_INTERVAL: {
        // A whole interval moves by the value between the previous and the current point, so its
        // width stays.
        const double delta = v - ValueAt(last.y, dMin, dMax);
        iso->SetLow(iso->GetLow() + delta);
        iso->SetHigh(iso->GetHigh() + delta);
        break;
    }
    default: break;
    }
    // A limit of an interval dragged past the other one becomes that other limit.
    if (iso->GetType() == ISO_INTERVAL && m_drag.nPart != ISO_PART_INTERVAL && iso->GetLow() > iso->GetHigh()) {
        const double lo = iso->GetLow();
        iso->SetLow(iso->GetHigh());
        iso->SetHigh(lo);
        m_drag.nPart = m_drag.nPart == ISO_PART_LOW ? ISO_PART_HIGH : ISO_PART_LOW;
    }
    return iso->GetId();
}

LONG CIsoList::OnButtonUp(POINT pt)
{
    // The state is reset first, so later moves are not taken as a drag.
    const IsoDragState drag = m_drag;
    m_drag = IsoDragState{-1, ISO_PART_NONE, 0, pt, false};
    if (!drag.bDragging) return -1;
    if (CIsotherm* iso = Find(drag.nId)) {
        double dMin = 0.0;
        double dMax = 0.0;
        ScaleLimits(dMin, dMax);
        // Only a dragged single limit is clamped to the scale; a moved whole interval may stay
        // partly outside.
        const double lo = std::min(dMin, dMax);
        const double hi = std::max(dMin, dMax);
        if (drag.nPart == ISO_PART_LOW) iso->SetLow(std::clamp(iso->GetLow(), lo, hi));
        if (drag.nPart == ISO_PART_HIGH) iso->SetHigh(std::clamp(iso->GetHigh(), lo, hi));
    }
    return drag.nId;
}

LONG CIsoList::CancelDrag()
{
    // Without an active drag, the id is −1 even when a hover hit set one.
    const LONG id = m_drag.bDragging ? m_drag.nId : -1;
    m_drag = IsoDragState{-1, ISO_PART_NONE, 0, m_drag.last, false};
    return id;
}
