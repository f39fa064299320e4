// The SDK object's document: the disabled-items word, the one SDK lock, the window handle
// for updates and the components in the order they registered. It also loads and stores
// the whole state of the SDK object (the "IRSDK" archive and the older raw stream).
#pragma once

#include <functional>
#include <vector>

#include "CritSec.h"
#include "QelObject.h"

class CQelDocument : public CQelObject {
public:
    CQelDocument();
    ~CQelDocument() override = default;

    DWORD GetDisabledItems() const { return m_dwDisabledItems; }
    void SetDisabledItems(DWORD dw) { m_dwDisabledItems = dw; }
    CCritSec& GetLock() { return m_lock; }
    LONG_PTR GetHwndForUpdates() const { return m_hwndForUpdates; }
    void SetHwndForUpdates(LONG_PTR hWnd) { m_hwndForUpdates = hWnd; }

    void AddComponent(CQelObject* component);
    // The first component of the id in registration order; null when none (the document
    // itself, id 0, is not in its own list).
    CQelObject* FindComponent(LONG id) const;

    // The older raw stream: reads the component records on a loading stream, writes the
    // components and the closing record on a storing one. 0 or a QelError code.
    LONG LegacyLoad(CLegacyStream& stream) override;
    // The "IRSDK" archive object: the header record, then each component's marker and
    // object in the stored order.
    void Serialize(CQelArchive& ar) override;

    // Loads the whole state from the stream's position: an archive, else the older raw
    // stream. Returns 0 or a QelError code; never throws.
    LONG PersistLoad(IStream* stream);
    // Stores the whole state as an "IRSDK" archive. The stream is written only when the
    // whole state was serialized. Returns 0 or a QelError code; never throws.
    LONG PersistSave(IStream* stream);

    // Components report their destruction here; a watcher may listen (the order in which
    // the parts of an SDK object go is part of its contract).
    void ComponentDestroyed(LONG id);
    void SetDestroyWatcher(std::function<void(LONG id)> watcher) { m_destroyWatcher = std::move(watcher); }

    // The order in which components are stored.
    static constexpr LONG kStoredOrder[] = {COMP_IMAGE, COMP_DIB, COMP_ANALYSIS, COMP_SOUND, COMP_EVENTMGR, COMP_GUI};

protected:
    // Tells every component that a load changed the state (hint 105, no sender).
    virtual void PostLoaded();

private:
    LONG LoadLegacyStream(IStream* stream);
    LONG StoreLegacy(CLegacyStream& stream);

    DWORD m_dwDisabledItems = 0;
    CCritSec m_lock;
    LONG_PTR m_hwndForUpdates = 0;
    std::vector<CQelObject*> m_components;
    // Set once a load has handed data to a component.
    bool m_bLoadTouched = false;
    std::function<void(LONG id)> m_destroyWatcher;
};
