// What components register with each other: hint receivers with the event manager, GUI
// elements with the GUI component. A list keeps its clients in registration order.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"

class CQelObject;
class CClientList;

class CClient {
public:
    // Appends the client to the list; `owner` is the component that owns the list.
    CClient(CClientList* list, CQelObject* owner);
    // Clients normally live as long as their SDK object; one that goes earlier leaves the
    // list so that nobody calls it afterwards.
    virtual ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    virtual CClientList* GetRegistry() const { return m_pList; }
    CQelObject* GetOwner() const { return m_pOwner; }

private:
    CClientList* m_pList;
    CQelObject* m_pOwner;
};

class CHintReceiver : public CClient {
public:
    using CClient::CClient;
    // nEvents is the hint's change word: bits added here reach the receivers after this
    // one and the clients of the `Updated` event.
    virtual void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam) = 0;
};

class CClientList {
public:
    // A list outlives its clients: the components that own lists are constructed before,
    // and destroyed after, the components whose clients they hold.
    CClientList() = default;
    ~CClientList() = default;
    CClientList(const CClientList&) = delete;
    CClientList& operator=(const CClientList&) = delete;

    void Add(CClient* client);
    void Remove(CClient* client);

    // The one iteration cursor of the list.
    CClient* GetFirst();
    CClient* GetNext();

    // Index-based walk for callers that may nest walks of the same list.
    std::size_t GetCount() const { return m_clients.size(); }
    CClient* GetAt(std::size_t i) const { return i < m_clients.size() ? m_clients[i] : nullptr; }

private:
    std::vector<CClient*> m_clients;
    std::size_t m_cursor = 0;
};
