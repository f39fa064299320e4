// The application's events as a sink connected to ApplicationEvents2 receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WordSession.h"
#include "testing/support.h"

using namespace Word;
using wordtest::WordSession;

namespace {

// Records each event's dispatch id and sets the Cancel argument of the events that
// have one when asked to.
class RecordingSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ApplicationEvents2) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        log.push_back(id);
        // Cancel is the last argument, so it stands first in the reversed array.
        if (cancel && params->cArgs > 0 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL))
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        if (params->cArgs > 0) {
            const VARIANT& doc = params->rgvarg[params->cArgs - 1];
            if (doc.vt == VT_DISPATCH) docs.push_back(doc.pdispVal);
        }
        return S_OK;
    }

    std::vector<DISPID> log;
    std::vector<IDispatch*> docs;
    bool cancel = false;
};

class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(w.app().GetInterfacePtr()));
        ASSERT_TRUE(cpc);
        ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
        ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    }
    void TearDown() override { EXPECT_HR(S_OK, point->Unadvise(cookie)); }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
    RecordingSink sink;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

TEST_F(Events, NewOpenActivateAndCloseFireInOrder)
{
    _DocumentPtr made = w.newDocument();
    EXPECT_EQ((std::vector<DISPID>{DISPID_AppNewDocument, DISPID_AppDocumentChange}), sink.log);
    EXPECT_EQ(static_cast<IDispatch*>(made.GetInterfacePtr()), sink.docs.at(0));
    const std::u16string path = dir.wide("e.doc");
    made.SaveAs(path);
    made.Close(CComVariant(false));
    sink.log.clear();
    _DocumentPtr opened = w.app().GetDocuments().Open(path, CComVariant(false));
    // Opened invisibly: DocumentOpen, no change of the active document.
    EXPECT_EQ((std::vector<DISPID>{DISPID_AppDocumentOpen}), sink.log);
    sink.log.clear();
    opened.Activate();
    opened.Activate();
    EXPECT_EQ((std::vector<DISPID>{DISPID_AppDocumentChange}), sink.log);
}

TEST_F(Events, CancelledCloseAndSaveLeaveTheDocument)
{
    const std::u16string path = dir.wide("c.doc");
    w.doc().SaveAs(path);
    w.paragraph(u"changed");
    sink.cancel = true;
    EXPECT_HR(WDE_CMD_FAILED, w.doc()->Save());
    EXPECT_HR(WDE_CMD_FAILED, w.doc()->Close(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, w.app().GetDocuments().GetCount());
    EXPECT_EQ((std::vector<DISPID>{DISPID_AppDocumentBeforeSave, DISPID_AppDocumentBeforeClose}), sink.log);
    sink.cancel = false;
    sink.log.clear();
    // Closing an unsaved document without saying saves it rather than losing the edit.
    w.doc().Close();
    EXPECT_EQ((std::vector<DISPID>{DISPID_AppDocumentBeforeClose, DISPID_AppDocumentBeforeSave,
                                   DISPID_AppDocumentChange}),
              sink.log);
    EXPECT_EQ(0, w.app().GetDocuments().GetCount());
    EXPECT_HR(WDE_NO_DOC, [&] {
        CComPtr<_Document> none;
        return w.app()->get_ActiveDocument(&none);
    }());
    _DocumentPtr back = w.app().GetDocuments().Open(path);
    EXPECT_EQ(u"changed\r\r", back.GetContent().GetText());
}

}  // namespace
