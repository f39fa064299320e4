// The data-advise holder: the data-change connections of one data object.
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "ole/oleidl.h"

namespace {

// Keeps the data-change connections of one data object and tells each connection's sink when
// SendOnDataChange is called; connections are found by the cookie Advise hands out.
class DataAdviseHolder : public IDataAdviseHolder {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<DataAdviseHolder, IDataAdviseHolder>(),
    };

    HRESULT STDMETHODCALLTYPE Advise(IDataObject* pDataObject, FORMATETC* pFetc, DWORD advf, IAdviseSink* pAdvise,
                                     DWORD* pdwConnection) override
    {
        // The cookie is zeroed first, so a failed call never leaves the caller a stale value; real
        // cookies start at 1.
        if (pdwConnection) *pdwConnection = 0;
        if (!pFetc || !pAdvise || !pdwConnection) return E_INVALIDARG;
        Connection connection{next_++, *pFetc, advf, CComPtr<IAdviseSink>(pAdvise)};
        // The stored copy keeps no target-device pointer, so it never points into memory the
        // caller owns.
        connection.format.ptd = nullptr;
        connections_.push_back(connection);
        *pdwConnection = connection.cookie;
        if ((advf & ADVF_PRIMEFIRST) && pDataObject) {
            // Holds the holder alive while the priming call runs, in case the sink releases it
            // from inside that call.
            CComPtr<IDataAdviseHolder> keep(this);
            send(pDataObject, connection.cookie);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) override
    {
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            // Only the first connection with this cookie is removed; an unknown cookie gives
            // OLE_E_NOCONNECTION.
            if (it->cookie != dwConnection) continue;
            connections_.erase(it);
            return S_OK;
        }
        return OLE_E_NOCONNECTION;
    }

    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) override
    {
        if (ppenumAdvise) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE SendOnDataChange(IDataObject* pDataObject, DWORD, DWORD) override
    {
        if (!pDataObject) return E_INVALIDARG;
        // Keeps the holder alive through the calls, since a sink may drop the last other reference
        // to it.
        CComPtr<IDataAdviseHolder> keep(this);
        // The connections of this moment: a sink may unadvise itself or another, or
        // advise a new one, from inside its call.
        std::vector<DWORD> cookies;
        cookies.reserve(connections_.size());
        for (const Connection& c : connections_) cookies.push_back(c.cookie);
        // Each cookie is looked up again by send, so a connection removed by an earlier sink is
        // skipped.
        for (DWORD cookie : cookies) send(pDataObject, cookie);
        return S_OK;
    }

private:
    struct Connection {
        DWORD cookie;
        FORMATETC format;
        DWORD advf;
        CComPtr<IAdviseSink> sink;
    };

    void send(IDataObject* data, DWORD cookie)
    {
        auto it = connections_.begin();
        while (it != connections_.end() && it->cookie != cookie) ++it;
        if (it == connections_.end()) return;
        // A copy, because an ADVF_ONLYONCE connection is erased before its sink is called and the
        // copy keeps the sink's reference.
        const Connection connection = *it;
        if (connection.advf & ADVF_ONLYONCE) connections_.erase(it);
        FORMATETC format = connection.format;
        STGMEDIUM medium{};
        medium.tymed = TYMED_NULL;
        if (!(connection.advf & ADVF_NODATA)) {
            // A rendering that fails still tells the sink that the data changed.
            if (FAILED(data->GetData(&format, &medium))) {
                medium.tymed = TYMED_NULL;
                medium.hGlobal = nullptr;
                medium.pUnkForRelease = nullptr;
            }
            // The sink is shown the advised format, whatever GetData did to the local copy.
            format = connection.format;
        }
        connection.sink->OnDataChange(&format, &medium);
        // Frees whatever GetData rendered once the sink has seen it; a TYMED_NULL medium frees
        // nothing.
        ReleaseStgMedium(&medium);
    }

    std::vector<Connection> connections_;
    DWORD next_ = 1;
};

}  // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** ppDAHolder)
{
    // A null out-pointer is refused before any object is made.
    if (!ppDAHolder) return E_INVALIDARG;
    return com::Object<DataAdviseHolder>::CreateInstance(IID_IDataAdviseHolder, reinterpret_cast<void**>(ppDAHolder));
}
