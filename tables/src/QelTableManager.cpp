#include "QelTableManager.h"

#include <atomic>
#include <iterator>
#include <new>
#include <utility>

#include "ResultField.h"
#include "ResultTable.h"
#include "TablePersist.h"
#include "com/combase.h"
#include "random/RandomId.h"
#include "resmodule/ResourceLocator.h"
#include "win/dialog.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

constexpr UINT IDS_MANAGER_VERSION = 5075;
// The word processor's built-in dialogs that items 1 and 2 of every popup open.
constexpr long kWordDialogItem1 = 189;
constexpr long kWordDialogItem2 = 828;
constexpr LONG kPopUpCommandItem1 = 1;
constexpr LONG kPopUpCommandItem2 = 2;
// How often the running object table is asked for the word processor, and how long to wait
// after each miss: a word processor that is starting needs a few seconds to register.
constexpr int kWordLookupTries = 10;
constexpr DWORD kWordLookupPause = 1000;
// The popup owner: a captioned top-level window that is never shown.
constexpr DWORD kOwnerStyle = 0x00C00080;
constexpr const char16_t* kOwnerClass = u"QelTableManagerWindow";
constexpr const char16_t* kTableOwnerCaption = u"Dummy Table Window";
constexpr const char16_t* kFieldOwnerCaption = u"Dummy Field Window";
// The word processor's application events the sink answers.
constexpr DISPID kDispidQuit = 2;
constexpr DISPID kDispidWindowBeforeRightClick = 13;

// Runs a method body: failures of the word processor or the SDK end it with S_OK (what was
// done so far stays done); nothing else thrown crosses the interface.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const _com_error&) {
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

bool IsNameChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool RegisterOwnerClass()
{
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kOwnerClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

// The popup's owner window, destroyed however the popup ends.
class OwnerWindow {
public:
    explicit OwnerWindow(const char16_t* caption)
    {
        if (!RegisterOwnerClass()) return;
        hwnd_ = CreateWindowExW(0, kOwnerClass, caption, kOwnerStyle, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    }
    ~OwnerWindow()
    {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// Ids of the objects before and after a renumbering; a new id must be in neither.
struct TakenIds {
    const std::map<LONG, std::unique_ptr<CResultTable>>* tables[2];
    const std::map<LONG, std::unique_ptr<CResultField>>* fields[2];
};

bool IdIsTaken(DWORD id, void* context)
{
    const auto& taken = *static_cast<const TakenIds*>(context);
    const LONG key = static_cast<LONG>(id);
    for (const auto* map : taken.tables)
        if (map->contains(key)) return true;
    for (const auto* map : taken.fields)
        if (map->contains(key)) return true;
    return false;
}

}  // namespace

bool FieldIdOfCode(std::u16string_view code, LONG* id)
{
    constexpr std::u16string_view kPrefix = u"_tb";
    for (size_t at = 0; at + kPrefix.size() <= code.size(); ++at) {
        bool prefix = true;
        for (size_t i = 0; i < kPrefix.size() && prefix; ++i) {
            char16_t c = code[at + i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            prefix = c == kPrefix[i];
        }
        // The token is a whole variable name: "X_Tb1" and "_Tb1a" name other variables.
        if (!prefix || (at > 0 && IsNameChar(code[at - 1]))) continue;
        size_t pos = at + kPrefix.size();
        const bool negative = pos < code.size() && code[pos] == u'-';
        if (negative) ++pos;
        const size_t digits = pos;
        long long value = 0;
        bool fits = true;
        while (pos < code.size() && code[pos] >= u'0' && code[pos] <= u'9') {
            value = value * 10 + (code[pos] - u'0');
            // Beyond every id: remembered, and kept from growing further.
            if (value > 0x80000000LL) {
                fits = false;
                value = 0x80000000LL;
            }
            ++pos;
        }
        if (pos == digits || (pos < code.size() && IsNameChar(code[pos]))) continue;
        if (negative) value = -value;
        if (!fits || value > 0x7FFFFFFFLL) return false;
        if (id) *id = static_cast<LONG>(value);
        return true;
    }
    return false;
}

// The sink for the word processor's application events; the manager forgets itself here
// when it goes, since whoever holds the sink may call it later.
class CQelTableManager::AppEvents final : public IDispatch {
public:
    explicit AppEvents(CQelTableManager* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != Word::IID_ApplicationEvents2)
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* pVarResult,
                                     EXCEPINFO*, UINT*) override
    {
        if (pVarResult) VariantInit(pVarResult);
        // WindowBeforeRightClick (the selection, Cancel by reference) is answered and left
        // alone: Cancel keeps what the word processor put there.
        if (dispIdMember == kDispidQuit && owner_) owner_->OnWordAppEvent();
        if (dispIdMember == kDispidQuit || dispIdMember == kDispidWindowBeforeRightClick) return S_OK;
        return DISP_E_MEMBERNOTFOUND;
    }

    void Forget() { owner_ = nullptr; }

private:
    CQelTableManager* owner_;
    std::atomic<ULONG> refs_{1};
};

CQelTableManager::CQelTableManager()
    : resLib(LocateResourceDllDev(u"QelTables.QelTableManager")), appEvents_(new AppEvents(this))
{
}

CQelTableManager::~CQelTableManager()
{
    if (appEvents_) {
        appEvents_->Forget();
        appEvents_->Release();
    }
}

void CQelTableManager::FinalRelease()
{
    DeleteAll();
    if (resLib) FreeLibrary(resLib);
    resLib = nullptr;
    sdk.Release();
    word = Word::_ApplicationPtr();
}

IDispatch* CQelTableManager::AppEventsSink() const { return appEvents_; }

// ---- internal operations -------------------------------------------------------------------

void CQelTableManager::GetWordApp()
{
    if (word) return;
    CLSID clsid{};
    const HRESULT known = CLSIDFromProgID(u"Word.Application", &clsid);
    // A running word processor registers its application object only when asked.
    HWND main = FindWindowW(u"OpusApp", nullptr);
    if (main) SendMessageW(main, WM_WORD_REGISTER_ROT, 0, 0);
    if (FAILED(known)) return;
    // Without a main window no word processor is coming: waiting would only freeze the host
    // (a viewer outside the word processor) at every attach, save and load. One look still
    // finds a word processor that registered by itself. Nothing of a failed look is kept, so
    // a word processor started later is found by the next one.
    const int tries = main ? kWordLookupTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        CComPtr<IUnknown> active;
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, &active)) && active) {
            Word::_ApplicationPtr app(active.p);
            if (app) {
                word = app;
                return;
            }
        }
        if (main) Sleep(kWordLookupPause);
    }
}

void CQelTableManager::DeleteAll()
{
    for (auto& [id, table] : tables) Discard(std::move(table));
    for (auto& [id, field] : fields) Discard(std::move(field));
    tables.clear();
    fields.clear();
}

void CQelTableManager::Discard(std::unique_ptr<CResultTable> object)
{
    // The object whose menu is open runs on after its menu closes: nothing is destroyed
    // before the last popup has ended.
    if (popUps_ > 0 && object) parked_.push_back(std::move(object));
}

void CQelTableManager::OnWordAppEvent()
{
    DeleteAll();
    word = Word::_ApplicationPtr();
    sdk.Release();
}

void CQelTableManager::RelinkFields(bool attachSdk)
{
    for (auto it = fields.begin(); it != fields.end();) {
        CResultField& field = *it->second;
        field.SetWordApp(word);
        if (attachSdk) field.AttachSdk(sdk);
        if (field.ChangeId(field.GetId(), field.GetId())) {
            ++it;
            continue;
        }
        Discard(std::move(it->second));
        it = fields.erase(it);
    }
}

void CQelTableManager::EndPopUp()
{
    if (--popUps_ == 0) parked_.clear();
}

void CQelTableManager::ShowWordDialog(long number)
{
    CComPtr<Word::Dialogs> dialogs;
    Word::CheckHr(word->get_Dialogs(&dialogs));
    if (!dialogs) return;
    CComPtr<Word::Dialog> dialog;
    Word::CheckHr(dialogs->Item(number, &dialog));
    if (!dialog) return;
    CComVariant timeOut = Word::vtMissing();
    long button = 0;
    Word::CheckHr(dialog->Show(&timeOut, &button));
    Word::CheckHr(dialog->Update());
}

void CQelTableManager::RunPopUp(CResultTable& object, const char16_t* caption, LONG* shown)
{
    const OwnerWindow owner(caption);
    if (!owner.get()) return;
    *shown = 1;
    POINT cursor{};
    GetCursorPos(&cursor);
    ++popUps_;
    LONG command = 0;
    try {
        command = object.ShowPopUp(cursor, owner.get());
    } catch (...) {
        EndPopUp();
        throw;
    }
    EndPopUp();
    if (command == kPopUpCommandItem1) ShowWordDialog(kWordDialogItem1);
    if (command == kPopUpCommandItem2) ShowWordDialog(kWordDialogItem2);
}

// ---- IQelTableManager ----------------------------------------------------------------------

HRESULT CQelTableManager::AddWordTable(IUnknown*, LONG* nTableID)
{
    if (!nTableID) return E_POINTER;
    return Guarded([&] {
        dirty = true;
        if (!sdk) return S_OK;
        auto table = std::make_unique<CResultTable>();
        table->SetWordApp(word);
        table->AttachSdk(sdk);
        table->CreateInDocument(1, 2);
        const LONG id = table->GetId();
        tables[id] = std::move(table);
        *nTableID = id;
        return S_OK;
    });
}

HRESULT CQelTableManager::DeleteWordTable(LONG nTableID)
{
    return Guarded([&] {
        if (auto table = tables.extract(nTableID)) {
            Discard(std::move(table.mapped()));
            return S_OK;
        }
        if (auto field = fields.extract(nTableID)) Discard(std::move(field.mapped()));
        return S_OK;
    });
}

HRESULT CQelTableManager::ConnectTableToViewer(LONG, IUnknown*) { return S_OK; }

HRESULT CQelTableManager::put_WordApplication(IUnknown* newVal)
{
    if (!newVal) return S_OK;
    return Guarded([&] {
        Word::_ApplicationPtr app(newVal);
        // Anything but the word processor's application would leave every field unable to
        // find its document field, and the fields would all be dropped.
        if (!app) return E_NOINTERFACE;
        word = app;
        for (auto& [id, table] : tables) table->SetWordApp(word);
        RelinkFields(false);
        return S_OK;
    });
}

HRESULT CQelTableManager::GetNumOfTables(LONG* nNumOfTables)
{
    if (nNumOfTables) *nNumOfTables = static_cast<LONG>(tables.size() + fields.size());
    return S_OK;
}

HRESULT CQelTableManager::GetTableID(LONG nTableIndex, LONG* nTableID)
{
    if (!nTableID) return E_POINTER;
    if (nTableIndex < 1) return S_OK;
    size_t index = static_cast<size_t>(nTableIndex) - 1;
    if (index < tables.size()) {
        *nTableID = std::next(tables.begin(), static_cast<std::ptrdiff_t>(index))->first;
        return S_OK;
    }
    index -= tables.size();
    if (index < fields.size()) *nTableID = std::next(fields.begin(), static_cast<std::ptrdiff_t>(index))->first;
    return S_OK;
}

HRESULT CQelTableManager::GetViewerID(LONG, LONG* nViewerID)
{
    if (!nViewerID) return E_POINTER;
    *nViewerID = viewerId;
    return S_OK;
}

HRESULT CQelTableManager::AddWordField(IUnknown*, LONG* nFieldID)
{
    if (!nFieldID) return E_POINTER;
    return Guarded([&] {
        dirty = true;
        if (!sdk) return S_OK;
        auto field = std::make_unique<CResultField>();
        field->SetWordApp(word);
        field->AttachSdk(sdk);
        if (!field->InsertInDocument(1, 1)) return S_OK;
        const LONG id = field->GetId();
        fields[id] = std::move(field);
        *nFieldID = id;
        return S_OK;
    });
}

HRESULT CQelTableManager::GetVersion(BSTR* pbstrVersion)
{
    if (!pbstrVersion) return E_POINTER;
    *pbstrVersion = nullptr;
    char16_t text[260] = {};
    if (resLib) LoadStringW(resLib, IDS_MANAGER_VERSION, text, static_cast<int>(std::size(text)));
    *pbstrVersion = SysAllocString(text);
    return *pbstrVersion ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQelTableManager::ReplaceTable(LONG, IUnknown* pViewer, LONG*)
{
    // The renumbered objects wait in their own maps; whatever ends the walk early, every
    // object that was not found dead is filed again.
    std::map<LONG, std::unique_ptr<CResultTable>> newTables;
    std::map<LONG, std::unique_ptr<CResultField>> newFields;
    const auto refile = [&] {
        for (auto& [id, table] : newTables) tables[id] = std::move(table);
        for (auto& [id, field] : newFields) fields[id] = std::move(field);
        newTables.clear();
        newFields.clear();
    };
    const HRESULT hr = Guarded([&] {
        GetWordApp();
        sdk.Release();
        if (pViewer) pViewer->QueryInterface(IID_IQelIRSDK, reinterpret_cast<void**>(&sdk));
        TakenIds taken{{&tables, &newTables}, {&fields, &newFields}};

        while (!tables.empty()) {
            auto node = tables.extract(tables.begin());
            CResultTable& table = *node.mapped();
            table.SetWordApp(word);
            table.AttachSdk(sdk);
            const LONG newId = static_cast<LONG>(qel::CreateRandomId(IdIsTaken, &taken));
            // Filed before the call, so that a failure inside it loses nothing.
            node.key() = newId;
            auto filed = newTables.insert(std::move(node));
            table.ChangeId(table.GetId(), newId);
            if (table.IsDead()) {
                Discard(std::move(filed.position->second));
                newTables.erase(filed.position);
            }
        }
        tables.swap(newTables);
        for (auto& [id, table] : tables) table->Rebuild();

        while (!fields.empty()) {
            auto node = fields.extract(fields.begin());
            CResultField& field = *node.mapped();
            const LONG newId = static_cast<LONG>(qel::CreateRandomId(IdIsTaken, &taken));
            field.SetWordApp(word);
            field.AttachSdk(sdk);
            const LONG oldId = field.GetId();
            node.key() = newId;
            auto filed = newFields.insert(std::move(node));
            if (!field.ChangeId(oldId, newId)) {
                Discard(std::move(filed.position->second));
                newFields.erase(filed.position);
            }
        }
        fields.swap(newFields);
        for (auto& [id, field] : fields) field->RefreshAfterRenumber();
        return S_OK;
    });
    refile();
    return hr;
}

HRESULT CQelTableManager::put_IRViewer(IUnknown*) { return S_OK; }

HRESULT CQelTableManager::PersistLoad(LONG* pStm, LONG*)
{
    IStream* stream = reinterpret_cast<IStream*>(pStm);
    if (!stream) return E_POINTER;
    return Guarded([&] { return LoadTablesFrom(stream, *this); });
}

HRESULT CQelTableManager::PersistSave(LONG* pStm, LONG*)
{
    IStream* stream = reinterpret_cast<IStream*>(pStm);
    if (!stream) return E_POINTER;
    // A save that did not reach the stream keeps the control in need of saving, and says so.
    const HRESULT hr = Guarded([&] { return SaveTablesTo(stream, *this); });
    if (hr == S_OK) dirty = false;
    return hr;
}

HRESULT CQelTableManager::AddExcelTable(LONG*) { return S_OK; }

HRESULT CQelTableManager::put_ExcelApplication(IUnknown*) { return S_OK; }

HRESULT CQelTableManager::ShowExcelTableInfo() { return S_OK; }

// ---- IQelTableManager2 ---------------------------------------------------------------------

HRESULT CQelTableManager::UpdateTableMgr(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg)
{
    return Guarded([&] {
        if (!sdk) return S_OK;
        for (auto it = tables.begin(); it != tables.end();) {
            it->second->OnViewerUpdate(nID, lParam, wParam, nEvents, nMsg);
            if (!it->second->IsDead()) {
                ++it;
                continue;
            }
            Discard(std::move(it->second));
            it = tables.erase(it);
        }
        // The first field that reads the measurements lends its reading to the rest.
        const CResultField* lender = nullptr;
        for (auto it = fields.begin(); it != fields.end();) {
            CResultField& field = *it->second;
            {
                // Whatever ends the update, the field does not keep the borrowed reading.
                struct Borrowing {
                    CResultField& field;
                    ~Borrowing() { field.BorrowReading(nullptr); }
                } borrowing{field};
                field.BorrowReading(lender);
                field.OnViewerUpdate(nID, lParam, wParam, nEvents, nMsg);
            }
            if (!field.IsDead()) {
                if (lender == nullptr && field.CanLendReading()) lender = &field;
                ++it;
                continue;
            }
            Discard(std::move(it->second));
            it = fields.erase(it);
        }
        return S_OK;
    });
}

HRESULT CQelTableManager::ShowTablePopUp(LONG nTableID, LONG* pbResult)
{
    if (!pbResult) return E_POINTER;
    *pbResult = 0;
    return Guarded([&] {
        const auto it = tables.find(nTableID);
        if (it == tables.end() || !sdk || !word) return S_OK;
        // The host may let go of the manager while the menu or a dialog is open.
        CComPtr<IQelTableManager3> alive(this);
        RunPopUp(*it->second, kTableOwnerCaption, pbResult);
        return S_OK;
    });
}

HRESULT CQelTableManager::ShowFieldPopUp(BSTR bsFieldCode, LONG* pbResult)
{
    if (!pbResult) return E_POINTER;
    *pbResult = 0;
    return Guarded([&] {
        if (!sdk || !word) return S_OK;
        // Only the field that the code names answers: a field whose id merely occurs in
        // the code (field 123 in the code of field 123456) is another field, maybe of
        // another viewer.
        LONG id = 0;
        const std::u16string_view code = bsFieldCode ? std::u16string_view(bsFieldCode, SysStringLen(bsFieldCode))
                                                     : std::u16string_view();
        if (!FieldIdOfCode(code, &id)) return S_OK;
        const auto it = fields.find(id);
        if (it == fields.end()) return S_OK;
        CComPtr<IQelTableManager3> alive(this);
        RunPopUp(*it->second, kFieldOwnerCaption, pbResult);
        return S_OK;
    });
}

HRESULT CQelTableManager::Reload()
{
    return Guarded([&] {
        for (auto& [id, table] : tables) table->ReadAnalyses();
        for (auto& [id, field] : fields) field->ReadAnalyses();
        return S_OK;
    });
}

HRESULT CQelTableManager::SetIRSDK(IUnknown* newVal, LONG lViewerID)
{
    viewerId = lViewerID;
    return Guarded([&] {
        if (!newVal) {
            if (!sdk) return S_OK;
            sdk.Release();
            // Every object lets the SDK go, also without a word processor: one left holding
            // it would keep following it and refuse the next SDK attached.
            for (auto& [id, table] : tables) table->DetachSdk();
            for (auto& [id, field] : fields) field->DetachSdk();
            return S_OK;
        }
        if (sdk) return S_OK;
        GetWordApp();
        newVal->QueryInterface(IID_IQelIRSDK, reinterpret_cast<void**>(&sdk));
        if (word) {
            for (auto& [id, table] : tables) {
                table->SetWordApp(word);
                table->AttachSdk(sdk);
            }
            RelinkFields(true);
        }
        return Reload();
    });
}

// ---- IQelTableManager3 ---------------------------------------------------------------------

HRESULT CQelTableManager::Reset()
{
    DeleteAll();
    return S_OK;
}

// ---- IProvideClassInfo2 --------------------------------------------------------------------

HRESULT CQelTableManager::GetClassInfo(ITypeInfo** ppTI)
{
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return E_NOTIMPL;  // the platform carries no type information
}

HRESULT CQelTableManager::GetGUID(DWORD dwGuidKind, GUID* pGUID)
{
    if (!pGUID) return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID{};
        return E_INVALIDARG;
    }
    *pGUID = IID__IQelTableManagerEvents;
    return S_OK;
}
