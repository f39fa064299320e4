/*
 * Gives one measurement its id and tool and passes the tool's changes on. The constructor draws an
 * id that no item of the context holds yet, then has the type switch in CreateTool build the tool
 * with this item as owner. Tools call back through RegisterTool and OnToolChanged. Update writes
 * the record and queues a hint only once the context has filed the item, then tells each dependent
 * tool, and it is guarded against re-entry. CopyFrom reuses the factory, so a copy gets a tool of
 * the other item's type before it takes over that tool's state and label look.
 */
#include "analysis/AnaItem.h"

#include <algorithm>
#include <new>

#include "QelAnalysis.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaDiff.h"
#include "anashapes/AnaEllipse.h"
#include "anashapes/AnaPolygon.h"
#include "anashapes/AnaFormula.h"
#include "anashapes/AnaLine.h"
#include "anashapes/AnaMarker.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaLabel.h"

namespace {

// Callback for CreateRandomId: an id counts as taken when the context already holds an item with
// it. A null context takes none, so any drawn id is accepted.
bool IdTaken(DWORD id, void* context)
{
    const auto* ctx = static_cast<const CAnaToolContext*>(context);
    return ctx && ctx->GetItem(static_cast<LONG>(id)) != nullptr;
}

}  // namespace

CAnaItem::CAnaItem(LONG type, const RECT& bounds, CAnaToolContext* context) : m_nType(type), m_pContext(context)
{
    // The id is only checked against the items filed at this moment; AddItem draws again if the id
    // is below 1 or was taken in the meantime.
    m_nId = static_cast<LONG>(qelana::CreateRandomId(&IdTaken, m_pContext));
    CreateTool(bounds);
}

CAnaItem::~CAnaItem()
{
    // The tool goes first and takes its label with it; nobody may reach either afterwards.
    m_dependents.clear();
    m_pTool.reset();
    m_clients.clear();
}

void CAnaItem::CreateTool(const RECT& bounds)
{
    // A second call keeps the existing tool, so CreateTool never replaces one.
    if (m_pTool) return;
    try {
        switch (m_nType) {
        case ANA_SPOT:
            m_pTool = std::make_unique<CAnaSpot>(this, bounds, true);
            break;
        case ANA_BOX:
            m_pTool = std::make_unique<CAnaBox>(this, bounds, true);
            break;
        case ANA_ELLIPSE:
            m_pTool = std::make_unique<CAnaEllipse>(this, bounds, true);
            break;
        case ANA_POLYGON:
            m_pTool = std::make_unique<CAnaPolygon>(this, bounds, true);
            break;
        case ANA_FORMULA:
            // A formula's label starts invisible.
            m_pTool = std::make_unique<CAnaFormula>(this, bounds, true);
            if (m_pTool && m_pTool->GetLabel()) m_pTool->GetLabel()->SetVisible(false);
            break;
        case ANA_LINE:
        case ANA_POLYLINE:
            // Lines and polylines share one tool class, which is told which of the two it is.
            m_pTool = std::make_unique<CAnaLine>(this, bounds, m_nType, true);
            break;
        case ANA_DIFF:
            m_pTool = std::make_unique<CAnaDiff>(this, bounds, true);
            break;
        case ANA_MARKER:
            m_pTool = std::make_unique<CAnaMarker>(this, bounds, true);
            break;
        default:
            // Labels are made by their owner tools; unknown codes make nothing.
            break;
        }
    } catch (const std::bad_alloc&) {
        // The tool and both pointer lists are dropped together, so neither list keeps a pointer
        // that a partly built tool may have registered before the failure.
        m_pTool.reset();
        m_clients.clear();
        m_dependents.clear();
    }
}

LONG CAnaItem::GetToolType() const { return m_pTool ? m_pTool->GetType() : 0; }

CAnaShape* CAnaItem::GetToolShape() const { return m_pTool ? m_pTool->GetShape() : nullptr; }

void CAnaItem::RegisterTool(CAnaTool* tool)
{
    if (!tool) return;
    // Clients are not checked for duplicates here; AddDependent skips a tool that is already in
    // the dependents list.
    m_clients.push_back(tool);
    AddDependent(tool);
}

void CAnaItem::AddDependent(CAnaTool* tool)
{
    if (tool && !IsDependent(tool)) m_dependents.push_back(tool);
}

void CAnaItem::RemoveDependent(CAnaTool* tool) { std::erase(m_dependents, tool); }

bool CAnaItem::IsDependent(const CAnaTool* tool) const
{
    return std::find(m_dependents.begin(), m_dependents.end(), tool) != m_dependents.end();
}

CIRImage* CAnaItem::GetImage() const { return m_pContext ? m_pContext->GetImage() : nullptr; }

void CAnaItem::OnToolChanged(CAnaTool*, DWORD changes) { Update(changes); }

void CAnaItem::SendData()
{
    if (m_pContext && m_pTool) m_pContext->WriteRecord(*this, false);
}

void CAnaItem::Update(DWORD changes)
{
    // A change that reaches this item again while it is still spreading one is dropped, which ends
    // loops through dependent tools.
    if (m_bUpdating) return;
    m_bUpdating = true;
    const bool filed = m_pContext && IsFiled();
    if (filed) {
        // Bit 0x40 marks the removal, whose record the context deletes itself, so no rewrite is
        // sent.
        if (!(changes & 0x40)) SendData();
        // QueueHint raises the context's batch depth and the EndBatch below lowers it again. Both
        // run only for a filed item, so they stay paired, and the hints post when the outermost
        // batch closes.
        m_pContext->QueueHint(101, changes, m_nId, m_nType);
    }
    // A dependent may drop itself (or others) from the list while it reacts.
    const std::vector<CAnaTool*> dependents = m_dependents;
    for (CAnaTool* tool : dependents) {
        // The item's own tool is skipped, so a tool listed as a dependent is not told of its own
        // change.
        if (tool == m_pTool.get() || !IsDependent(tool)) continue;
        tool->OnAnalysisChanged(m_pTool.get(), changes);
    }
    if (filed) m_pContext->EndBatch();
    m_bUpdating = false;
}

void CAnaItem::CopyFrom(const CAnaItem& other)
{
    m_nType = other.m_nType;
    if (!other.m_pTool) return;
    // The type is copied first, so CreateTool builds a tool of the other item's kind at the other
    // tool's bounds.
    RECT bounds = other.m_pTool->GetBounds();
    if (!m_pTool) CreateTool(bounds);
    if (!m_pTool) return;
    m_pTool->CopyFrom(*other.m_pTool);
    CAnaLabel* mine = m_pTool->GetLabel();
    const CAnaLabel* theirs = other.m_pTool->GetLabel();
    // The label look is copied only when both tools have a label.
    if (mine && theirs) {
        mine->SetVisible(theirs->IsVisible());
        mine->SetColor(theirs->GetColor());
        mine->SetBackColor(theirs->GetBackColor());
        mine->SetSolidBackground(theirs->SolidBackground());
        mine->SetFontSize(theirs->GetFontSize(), true);
    }
    (void)m_pTool->SetValueMember(other.m_pTool->GetValueMember());
}
