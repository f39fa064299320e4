// What every measurement of one analysis component shares: the items by id, the value
// store the subscribers read, the selection, the drawing order, and the queue in which
// hints wait until the outermost change is over.
#pragma once

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "anastream/AnaDataStream.h"
#include "win/types.h"

class CAnaItem;
class CAnaTool;
class CAnaShape;
class CIRImage;
class CQelAnalysis;
class CQelDocument;

// One waiting hint.
struct AnaHintEntry {
    LONG reserved = 0;
    LONG nMsg = 0;
    DWORD nEvents = 0;
    LONG wParam = 0;
    LONG lParam = 0;
};

class CAnaToolContext {
public:
    explicit CAnaToolContext(CQelAnalysis* analysis = nullptr);
    ~CAnaToolContext();
    CAnaToolContext(const CAnaToolContext&) = delete;
    CAnaToolContext& operator=(const CAnaToolContext&) = delete;

    // Finds the components the tools work with.
    void Bind(CQelDocument* doc);
    CQelAnalysis* GetAnalysis() const { return m_pAnalysis; }
    // The image the measurements measure (the current file's, or the default one).
    CIRImage* GetImage() const;

    // Files an item under its id (a fresh id when the id is taken), puts its clients into
    // the selection or the drawing order, tells the other tools, writes its first record
    // and queues hint 101/0x80. Returns the filed item.
    CAnaItem* AddItem(std::unique_ptr<CAnaItem> item);
    // Removes the item of the id, or every item for an id below 1. 1 when an item of the
    // id was removed, else 0.
    LONG RemoveItem(LONG id);
    CAnaItem* GetItem(LONG id) const;
    CAnaTool* GetTool(LONG id) const;
    // Items that have a tool, in ascending id order, counted from 0.
    CAnaItem* GetItemByIndex(LONG index) const;
    LONG GetItemCount() const { return static_cast<LONG>(m_items.size()); }
    // Ids of every filed item in ascending order (a copy: callers may change the map).
    std::vector<LONG> GetIds() const;
    // The tool whose label reads the text (compared case-insensitively, 8-bit); the item
    // `exceptId` is passed over.
    CAnaTool* FindByLabel(std::u16string_view text, LONG exceptId = 0) const;
    // The tool of a type in the mask that carries the number.
    CAnaTool* FindByNumber(LONG typeMask, LONG number) const;

    // The client under the point and its hit code; null and -1 when nothing is hit.
    CAnaTool* HitTest(POINT pt, LONG& code) const;
    void Select(CAnaTool* client);
    void Deselect(CAnaTool* client);
    void SelectInRect(const RECT& rc);
    void SelectNext(bool backwards);
    const std::vector<CAnaTool*>& GetSelection() const { return m_selection; }
    // The union of the selected shapes' rectangles.
    RECT SelectionBounds() const;
    const std::vector<CAnaTool*>& GetDrawList() const { return m_drawList; }

    // Hints wait here while a change runs; EndBatch posts them when the outermost ends.
    void QueueHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam);
    void EndBatch();
    LONG GetBatchDepth() const { return m_nBatchDepth; }

    // The subscription stream: the first subscriber gets a record of every measurement.
    HRESULT Subscribe(IStream** ppStream, LONG* pCookie);
    HRESULT Unsubscribe(LONG cookie);
    CAnaValueStore& GetValueStore() { return m_store; }
    // Writes an item's record into the store: added when it is new there, else replaced.
    void WriteRecord(CAnaItem& item, bool add);

    // Every client of every item in id order, then list order.
    std::vector<CAnaTool*> AllClients() const;

private:
    friend class CAnaItem;
    void Forget(CAnaItem& item);

    CAnaValueStore m_store;
    std::map<LONG, std::unique_ptr<CAnaItem>> m_items;
    std::vector<CAnaTool*> m_selection;
    std::vector<CAnaTool*> m_drawList;
    std::vector<AnaHintEntry> m_hints;
    LONG m_nBatchDepth = 0;
    CQelDocument* m_pDoc = nullptr;
    CQelAnalysis* m_pAnalysis;
};
