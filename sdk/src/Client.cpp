/*
 * Keeps registration lists: a client adds itself on construction and removes itself on
 * destruction. The list's single cursor walk survives removals, because Remove moves the cursor
 * back when an earlier entry goes.
 */
#include "Client.h"

#include <algorithm>

CClient::CClient(CClientList* list, CQelObject* owner) : m_pList(list), m_pOwner(owner)
{
    if (m_pList) m_pList->Add(this);
}

CClient::~CClient()
{
    if (m_pList) m_pList->Remove(this);
}

void CClientList::Add(CClient* client) { m_clients.push_back(client); }

void CClientList::Remove(CClient* client)
{
    const auto it = std::find(m_clients.begin(), m_clients.end(), client);
    if (it == m_clients.end()) return;
    const auto index = static_cast<std::size_t>(it - m_clients.begin());
    m_clients.erase(it);
    // Example: with the cursor at 3, removing index 1 sets it to 2, so GetNext still returns the
    // entry that would have come next.
    if (m_cursor > index) --m_cursor;
}

CClient* CClientList::GetFirst()
{
    m_cursor = 0;
    return GetNext();
}

CClient* CClientList::GetNext()
{
    if (m_cursor >= m_clients.size()) return nullptr;
    return m_clients[m_cursor++];
}
