/*
 * Holds the filed measurements by id and keeps the lists that point into them: the selection, the
 * draw list and each item's dependents. AddItem files an item under a free id, enters its selected
 * and visible clients in those lists, lets the other tools react and writes its record to the
 * value store. RemoveItem undoes this through Forget before the item is destroyed. Hints raise a
 * batch depth and are posted to the analysis only when EndBatch brings it back to zero. Records
 * reach the store only while someone subscribes.
 */
#include "analysis/AnaToolContext.h"

#include <algorithm>
#include <array>

#include "QelAnalysis.h"
#include "analysis/AnaItem.h"
#include "anageom/AnaShape.h"
#include "anatools/AnaLabel.h"
#include "anatools/AnaTool.h"
#include "win/text.h"

namespace {

bool IdTaken(DWORD id, void* context)
{
    // AddItem passes this context; an id is taken when an item with it is filed.
    return static_cast<const CAnaToolContext*>(context)->GetItem(static_cast<LONG>(id)) != nullptr;
}

// Half-open: the right and bottom edges are outside.
bool Inside(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

bool Visible(CAnaTool* client)
{
    // A null client, or one without a shape, counts as hidden.
    const CAnaShape* shape = client ? client->GetShape() : nullptr;
    return shape && shape->IsVisible();
}

// Labels are compared as the 8-bit code page shows them, without regard to case.
std::string FoldLabel(std::u16string_view text)
{
    std::string narrow = win::WideToAnsi(text);
    for (char& c : narrow) {
        const auto u = static_cast<unsigned char>(c);
        // Example: 'q' (0x71) becomes 'Q' (0x51); other bytes, including 0xF7 and 0xFF, stay as
        // they are.
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
        // The accented small letters of the code page lie 32 above their capitals.
        else if ((u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 32);
    }
    return narrow;
}

}  // namespace

CAnaToolContext::CAnaToolContext(CQelAnalysis* analysis) : m_pAnalysis(analysis) {}

CAnaToolContext::~CAnaToolContext()
{
    // Items go before the lists that point into them.
    m_selection.clear();
    m_drawList.clear();
    m_items.clear();
}

void CAnaToolContext::Bind(CQelDocument* doc) { m_pDoc = doc; }

CIRImage* CAnaToolContext::GetImage() const { return m_pAnalysis ? m_pAnalysis->GetCurrentImage() : nullptr; }

CAnaItem* CAnaToolContext::GetItem(LONG id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

CAnaTool* CAnaToolContext::GetTool(LONG id) const
{
    const CAnaItem* item = GetItem(id);
    return item ? item->GetTool() : nullptr;
}

CAnaItem* CAnaToolContext::GetItemByIndex(LONG index) const
{
    // Counts only items that have a tool, in the map's iteration order. With items 3 (no tool), 5
    // and 9, index 0 gives 5 and index 1 gives 9; an index past the last gives null.
    if (index < 0) return nullptr;
    for (const auto& [id, item] : m_items) {
        if (!item->GetTool()) continue;
        if (index-- == 0) return item.get();
    }
    return nullptr;
}

std::vector<LONG> CAnaToolContext::GetIds() const
{
    // A copy of the keys, so callers such as AddItem, RemoveItem and Subscribe can run code that
    // adds or erases items while they walk it.
    std::vector<LONG> ids;
    ids.reserve(m_items.size());
    for (const auto& entry : m_items) ids.push_back(entry.first);
    return ids;
}

std::vector<CAnaTool*> CAnaToolContext::AllClients() const
{
    // Item by item in map order, with each item's clients in registration order; SelectNext cycles
    // in this order.
    std::vector<CAnaTool*> clients;
    for (const auto& entry : m_items)
        for (CAnaTool* client : entry.second->GetClients()) clients.push_back(client);
    return clients;
}

CAnaTool* CAnaToolContext::FindByLabel(std::u16string_view text, LONG exceptId) const
{
    const std::string wanted = FoldLabel(text);
    // The first tool whose folded label equals the folded text wins; the item exceptId is skipped,
    // so a label can be checked against all the others.
    for (const auto& [id, item] : m_items) {
        if (id == exceptId) continue;
        CAnaTool* tool = item->GetTool();
        const CAnaLabel* label = tool ? tool->GetLabel() : nullptr;
        if (label && FoldLabel(label->GetLabelText()) == wanted) return tool;
    }
    return nullptr;
}

CAnaTool* CAnaToolContext::FindByNumber(LONG typeMask, LONG number) const
{
    for (const auto& entry : m_items) {
        CAnaTool* tool = entry.second->GetTool();
        // The mask is tested with a bitwise AND, so one call can search several tool types at
        // once.
        if (tool && (tool->GetType() & typeMask) && tool->GetNumber() == number) return tool;
    }
    return nullptr;
}

void CAnaToolContext::WriteRecord(CAnaItem& item, bool add)
{
    CAnaTool* tool = item.GetTool();
    // Without subscribers nothing is written; Subscribe writes every record when the first
    // subscriber arrives.
    if (!tool || !m_store.HasSubscribers()) return;
    // The record starts zeroed, so bytes the tool does not fill stay 0; it is keyed by the item's
    // id.
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    (void)tool->GetAnaData(record, GetImage());
    const auto key = static_cast<std::uint32_t>(item.GetId());
    if (add) (void)m_store.AddRecord(record, key);
    else (void)m_store.UpdateRecord(record, key);
}

CAnaItem* CAnaToolContext::AddItem(std::unique_ptr<CAnaItem> owned)
{
    if (!owned) return nullptr;
    CAnaItem* item = owned.get();
    // Ids below 1, and ids already filed, are replaced by a fresh random one, so the map key stays
    // unique.
    if (item->GetId() < 1 || GetItem(item->GetId()))
        item->SetId(static_cast<LONG>(qelana::CreateRandomId(&IdTaken, this)));
    m_items[item->GetId()] = std::move(owned);

    for (CAnaTool* client : item->GetClients()) {
        const CAnaShape* shape = client->GetShape();
        if (!shape) continue;
        // Select ignores clients without a shape and adds each client at most once.
        if (shape->IsSelected()) Select(client);
        // A shape filed while selected is drawn too; otherwise it would vanish for good.
        if (shape->IsVisible()) m_drawList.push_back(client);
    }
    CAnaTool* tool = item->GetTool();
    if (tool) {
        // The item is in the map but not yet marked filed. Until SetFiled below, Update calls
        // coming from Bind or from other tools' reactions neither rewrite records nor queue hints.
        tool->Bind();
        for (const LONG id : GetIds()) {
            CAnaItem* other = GetItem(id);
            if (!other || other == item || !other->GetTool()) continue;
            other->GetTool()->OnAnalysisAdded(item);
        }
        WriteRecord(*item, true);
    }
    // Hint 101 with bit 0x80 announces the addition; the paired EndBatch posts it at once unless
    // an outer batch is open.
    QueueHint(101, 0x80, item->GetId(), item->GetType());
    EndBatch();
    item->SetFiled(true);
    return item;
}

void CAnaToolContext::Forget(CAnaItem& item)
{
    for (CAnaTool* client : item.GetClients()) {
        // Only the other items' dependent lists are cleaned; the item's own list goes with the
        // item.
        for (auto& entry : m_items)
            if (entry.second.get() != &item) entry.second->RemoveDependent(client);
        Deselect(client);
        std::erase(m_drawList, client);
    }
}

LONG CAnaToolContext::RemoveItem(LONG id)
{
    // An id below 1 removes every item. The store is emptied in one step instead of record by
    // record, and the selection and draw list are cleared before the items are told.
    if (id < 1) {
        m_store.Reset();
        for (CAnaTool* client : m_selection)
            if (CAnaShape* shape = client->GetShape()) shape->SetSelected(false);
        m_selection.clear();
        m_drawList.clear();
        for (const LONG each : GetIds()) {
            auto it = m_items.find(each);
            if (it == m_items.end()) continue;
            CAnaItem& item = *it->second;
            Forget(item);
            // Bit 0x40 makes Update skip the record rewrite but still queue the removal hint and
            // tell the dependents, while the item is still in the map.
            item.Update(0x40);
            m_items.erase(each);
        }
        // Removing all returns 0, as does an unknown id; only a single removal returns 1.
        return 0;
    }
    auto it = m_items.find(id);
    if (it == m_items.end()) return 0;
    CAnaItem& item = *it->second;
    Forget(item);
    if (m_store.HasSubscribers()) (void)m_store.RemoveRecord(static_cast<std::uint32_t>(id));
    item.Update(0x40);
    // The update may have run code that removed the item already.
    m_items.erase(id);
    return 1;
}

CAnaTool* CAnaToolContext::HitTest(POINT pt, LONG& code) const
{
    code = HANDLE_NONE;
    CAnaTool* found = nullptr;
    RECT foundRect{};
    for (const auto& entry : m_items) {
        for (CAnaTool* client : entry.second->GetClients()) {
            const CAnaShape* shape = client->GetShape();
            if (!shape) continue;
            const LONG hit = shape->HitTest(pt);
            if (hit == HANDLE_NONE) continue;
            if (hit != HANDLE_BODY) {
                // A handle hit wins at once over any body, taken in item and client order.
                code = hit;
                return client;
            }
            // Example: with an earlier body at {2,2,5,5} and this one at {0,0,10,10}, both earlier
            // corners lie inside, so the earlier body stays. With this one at {0,0,5,5}, the
            // corner (5,5) falls outside the half-open rectangle and this body takes over.
            const RECT rc = shape->GetRect();
            // A body inside the earlier one's rectangle does not take over: the inner stays.
            if (found && Inside(rc, POINT{foundRect.left, foundRect.top}) &&
                Inside(rc, POINT{foundRect.right, foundRect.bottom}))
                continue;
            found = client;
            foundRect = rc;
            code = hit;
        }
    }
    return found;
}

void CAnaToolContext::Select(CAnaTool* client)
{
    // A null client replaces the current selection with every visible client.
    if (!client) {
        Deselect(nullptr);
        for (CAnaTool* each : AllClients())
            if (Visible(each)) Select(each);
        return;
    }
    CAnaShape* shape = client->GetShape();
    if (!shape) return;
    shape->SetSelected(true);
    if (std::find(m_selection.begin(), m_selection.end(), client) == m_selection.end()) m_selection.push_back(client);
}

void CAnaToolContext::Deselect(CAnaTool* client)
{
    if (!client) {
        for (CAnaTool* each : m_selection)
            if (CAnaShape* shape = each->GetShape()) shape->SetSelected(false);
        m_selection.clear();
        return;
    }
    // The shape flag is cleared even when the client was not in the selection list.
    if (CAnaShape* shape = client->GetShape()) shape->SetSelected(false);
    std::erase(m_selection, client);
}

void CAnaToolContext::SelectInRect(const RECT& rc)
{
    // The selection is replaced, not extended; only visible shapes whose HitRect reports a hit
    // join it.
    Deselect(nullptr);
    for (CAnaTool* client : AllClients()) {
        const CAnaShape* shape = client->GetShape();
        if (shape && shape->IsVisible() && shape->HitRect(rc) != HANDLE_NONE) Select(client);
    }
}

void CAnaToolContext::SelectNext(bool backwards)
{
    std::vector<CAnaTool*> clients = AllClients();
    if (backwards) std::reverse(clients.begin(), clients.end());
    CAnaTool* next = nullptr;
    bool passed = false;
    // Picks the first visible client after the first selected visible one. Example: with visible
    // A, B and C and B selected, this gives C. With C selected nothing follows, so the second loop
    // wraps to A.
    for (CAnaTool* client : clients) {
        if (!Visible(client)) continue;
        if (passed) {
            next = client;
            break;
        }
        if (client->GetShape()->IsSelected()) passed = true;
    }
    if (!next) {
        for (CAnaTool* client : clients) {
            if (!Visible(client)) continue;
            next = client;
            break;
        }
    }
    // Afterwards exactly one client is selected, or none when nothing is visible.
    Deselect(nullptr);
    if (next) Select(next);
}

RECT CAnaToolContext::SelectionBounds() const
{
    // With nothing selected the result is the empty rectangle at the origin; min and max treat
    // left and top as the low edges.
    RECT u{0, 0, 0, 0};
    bool any = false;
    for (CAnaTool* client : m_selection) {
        const CAnaShape* shape = client->GetShape();
        if (!shape) continue;
        const RECT r = shape->GetRect();
        if (!any) {
            u = r;
            any = true;
            continue;
        }
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
    }
    return u;
}

void CAnaToolContext::QueueHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam)
{
    // Each queued hint opens one batch level, which its caller closes with EndBatch.
    m_hints.push_back(AnaHintEntry{0, nMsg, nEvents, wParam, lParam});
    ++m_nBatchDepth;
}

void CAnaToolContext::EndBatch()
{
    // The depth never drops below zero, so an extra EndBatch only posts what is queued.
    if (m_nBatchDepth > 0) --m_nBatchDepth;
    if (m_nBatchDepth > 0) return;
    // Posting may queue again (a hint handler that changes a measurement): those wait
    // for the next round, so take the queue as it stands.
    std::vector<AnaHintEntry> hints;
    hints.swap(m_hints);
    for (const AnaHintEntry& h : hints)
        if (m_pAnalysis) m_pAnalysis->PostHint(h.nMsg, h.nEvents, h.wParam, h.lParam);
}

HRESULT CAnaToolContext::Subscribe(IStream** ppStream, LONG* pCookie)
{
    if (!ppStream || !pCookie) return E_POINTER;
    std::uint32_t cookie = 0;
    bool first = false;
    const HRESULT hr = m_store.Subscribe(ppStream, &cookie, &first);
    *pCookie = static_cast<LONG>(cookie);
    // Only the first subscriber fills the store, because no records were written while nobody
    // listened.
    if (FAILED(hr) || !first) return hr;
    for (const LONG id : GetIds())
        if (CAnaItem* item = GetItem(id)) WriteRecord(*item, true);
    return hr;
}

HRESULT CAnaToolContext::Unsubscribe(LONG cookie) { return m_store.Unsubscribe(static_cast<std::uint32_t>(cookie)); }
