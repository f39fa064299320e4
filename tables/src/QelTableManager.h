// The table manager: the object every IR viewer owns to keep the result tables and result
// fields that show its image's values in the word-processor document. It hands each change
// of the viewer's SDK object on to them, stores them in the viewer's stream (through the
// persistence functions, which work on the maps below), shows their popup menus, renumbers
// them when a document is relinked, and finds the running word processor by itself.
//
// A window-only control that is never shown: its window exists only while a popup menu
// is open, as the menu's owner.
#pragma once

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "QELSDK.h"
#include "QelTables.h"
#include "com/connpoint.h"
#include "com/object.h"
#include "com/ocidl.h"
#include "com/ptr.h"
#include "win/types.h"
#include "word/wrappers.h"

class CResultTable;
class CResultField;

// Sent to the word processor's main window so that it registers its application object in
// the running object table before a client asks for it there.
inline constexpr UINT WM_WORD_REGISTER_ROT = 0x0400 + 18;

// The number in the "_Tb<number>" token of a field code (an optional minus, then decimal
// digits, as the field's id was written), or false when the code holds no such token or
// its number does not fit.
bool FieldIdOfCode(std::u16string_view code, LONG* id);

class CQelTableManager : public com::DualImpl<IQelTableManager3>,
                         public IProvideClassInfo2,
                         public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CQelTableManager, IQelTableManager3, IQelTableManager>(),
        com::Entry<CQelTableManager, IQelTableManager3, IQelTableManager2>(),
        com::Entry<CQelTableManager, IQelTableManager3>(),
        com::Entry<CQelTableManager, IQelTableManager3, IDispatch>(),
        com::Entry<CQelTableManager, IProvideClassInfo2>(),
        com::Entry<CQelTableManager, IProvideClassInfo2, IProvideClassInfo>(),
        com::Entry<CQelTableManager, IConnectionPointContainer>(),
    };

    CQelTableManager();
    virtual ~CQelTableManager();
    void FinalRelease();

    // IQelTableManager
    HRESULT STDMETHODCALLTYPE AddWordTable(IUnknown* pViewer, LONG* nTableID) override;
    HRESULT STDMETHODCALLTYPE DeleteWordTable(LONG nTableID) override;
    HRESULT STDMETHODCALLTYPE ConnectTableToViewer(LONG nTableID, IUnknown* pViewer) override;
    HRESULT STDMETHODCALLTYPE put_WordApplication(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE GetNumOfTables(LONG* nNumOfTables) override;
    HRESULT STDMETHODCALLTYPE GetTableID(LONG nTableIndex, LONG* nTableID) override;
    HRESULT STDMETHODCALLTYPE GetViewerID(LONG nTableID, LONG* nViewerID) override;
    HRESULT STDMETHODCALLTYPE AddWordField(IUnknown* pViewer, LONG* nFieldID) override;
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* pbstrVersion) override;
    HRESULT STDMETHODCALLTYPE ReplaceTable(LONG nOldID, IUnknown* pViewer, LONG* nNewID) override;
    HRESULT STDMETHODCALLTYPE put_IRViewer(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE PersistLoad(LONG* pStm, LONG* pMap) override;
    HRESULT STDMETHODCALLTYPE PersistSave(LONG* pStm, LONG* pMap) override;
    HRESULT STDMETHODCALLTYPE AddExcelTable(LONG* nTableID) override;
    HRESULT STDMETHODCALLTYPE put_ExcelApplication(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE ShowExcelTableInfo() override;
    // IQelTableManager2
    HRESULT STDMETHODCALLTYPE UpdateTableMgr(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg) override;
    HRESULT STDMETHODCALLTYPE ShowTablePopUp(LONG nTableID, LONG* pbResult) override;
    HRESULT STDMETHODCALLTYPE ShowFieldPopUp(BSTR bsFieldCode, LONG* pbResult) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE SetIRSDK(IUnknown* newVal, LONG lViewerID) override;
    // IQelTableManager3
    HRESULT STDMETHODCALLTYPE Reset() override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // Looks the running word processor up when none is held: its main window is asked to
    // register in the running object table, then the table is asked up to ten times, with
    // a second's sleep after each failed try. Without it, `word` stays null.
    void GetWordApp();
    // Destroys every table, then every field; nothing is removed from the document.
    void DeleteAll();
    // The word processor's Quit, had the application-events sink been subscribed: every
    // object goes, and the word processor and the SDK are let go.
    void OnWordAppEvent();

    // The sink for the word processor's application events. It is never subscribed, so
    // its handlers never run; it answers Quit (2) and WindowBeforeRightClick (13).
    IDispatch* AppEventsSink() const;

    // ---- State (the persistence functions read and fill these) ---------------------------

    // Result tables and result fields by id, each in ascending id order; the maps own them.
    std::map<LONG, std::unique_ptr<CResultTable>> tables;
    std::map<LONG, std::unique_ptr<CResultField>> fields;
    Word::_ApplicationPtr word;
    CComPtr<IQelIRSDK> sdk;
    LONG viewerId = 0;
    HMODULE resLib = nullptr;
    // The control's needs-saving flag: set by a table or field added, cleared by a save.
    bool dirty = false;

private:
    class AppEvents;

    // Hands the word processor to every field and relinks it under its own id; a field
    // whose word-processor field is gone is destroyed.
    void RelinkFields(bool attachSdk);
    // The popup of one table or field over a hidden owner window made for the menu's time;
    // the menu's items 1 and 2 open the word processor's built-in dialogs. `shown` becomes
    // 1 once the owner window is there.
    void RunPopUp(CResultTable& object, const char16_t* caption, LONG* shown);
    void ShowWordDialog(long number);
    // Destroys a table or field let go, or keeps it until no popup is open any more: a
    // menu's modal loop lets updates and calls in that may drop the object showing it.
    void Discard(std::unique_ptr<CResultTable> object);
    void EndPopUp();

    AppEvents* appEvents_ = nullptr;  // one reference of ours
    int popUps_ = 0;                                   // popups open now
    std::vector<std::unique_ptr<CResultTable>> parked_;  // let go while a popup was open
    com::ConnectionPoint events_{*this, IID__IQelTableManagerEvents};
};
