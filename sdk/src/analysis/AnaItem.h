// One measurement of the analysis component: the item owns its tool (which owns the
// tool's label), carries the measurement's id, and spreads every change of the tool to
// the value store, the hint queue and the tools that depend on it.
#pragma once

#include <memory>
#include <vector>

#include "anatools/AnaTool.h"

class CAnaShape;
class CAnaToolContext;

class CAnaItem : public IAnaToolOwner {
public:
    // Draws a fresh id and lets the factory make the tool of the type (none for a type
    // the factory does not know).
    CAnaItem(LONG type, const RECT& bounds, CAnaToolContext* context);
    ~CAnaItem() override;
    CAnaItem(const CAnaItem&) = delete;
    CAnaItem& operator=(const CAnaItem&) = delete;

    // Makes the tool of the item's type when it has none yet. Types without a tool here
    // (labels, which their owner tool makes, and kinds built elsewhere) leave it null.
    void CreateTool(const RECT& bounds);
    CAnaTool* GetTool() const { return m_pTool.get(); }
    // 0 without a tool.
    LONG GetToolType() const;
    // Null without a tool.
    CAnaShape* GetToolShape() const;
    LONG GetType() const { return m_nType; }
    LONG GetId() const { return m_nId; }
    void SetId(LONG id) { m_nId = id; }
    CAnaToolContext* GetContext() const { return m_pContext; }
    bool IsFiled() const { return m_bFiled != 0; }
    void SetFiled(bool b) { m_bFiled = b ? 1 : 0; }
    // The tool and its label, in the order they registered.
    const std::vector<CAnaTool*>& GetClients() const { return m_clients; }

    // The tool changed: its record is rewritten (unless the change is the removal), a
    // hint is queued, and every dependent tool hears of it; the hints go out when the
    // outermost change ends.
    void Update(DWORD changes);
    // Writes the tool's fresh record into the value store when anybody subscribed.
    void SendData();
    // A copy of another item's tool (a Ctrl-drag): the type and the tool's state. The
    // copy keeps its own id.
    void CopyFrom(const CAnaItem& other);
    void AddDependent(CAnaTool* tool);
    void RemoveDependent(CAnaTool* tool);
    bool IsDependent(const CAnaTool* tool) const;
    const std::vector<CAnaTool*>& GetDependents() const { return m_dependents; }

    // IAnaToolOwner
    DWORD GetItemId() const override { return static_cast<DWORD>(m_nId); }
    void SetItemId(DWORD id) override { m_nId = static_cast<LONG>(id); }
    void RegisterTool(CAnaTool* tool) override;
    void OnToolChanged(CAnaTool* tool, DWORD changes) override;
    CIRImage* GetImage() const override;

private:
    std::vector<CAnaTool*> m_clients;
    std::unique_ptr<CAnaTool> m_pTool;
    LONG m_nType;
    CAnaToolContext* m_pContext;
    LONG m_bFiled = 0;
    std::vector<CAnaTool*> m_dependents;
    LONG m_nId = 0;
    // Set while the item spreads a change, so a change that comes back round a ring of
    // dependent tools ends there.
    bool m_bUpdating = false;
};
