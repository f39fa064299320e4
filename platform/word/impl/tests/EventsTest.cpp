// The application's events as a sink connected to ApplicationEvents2 receives them, in
// one log with the display step and the end of each document's controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WordSession.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"

using namespace Word;
using wordtest::WordSession;

namespace {

// Names each DISPID for the log. Any event not listed shows as "event N", so an unexpected event
// still appears in a comparison.
std::string EventName(DISPID id)
{
    switch (id) {
    case DISPID_AppQuit: return "Quit";
    case DISPID_AppDocumentChange: return "DocumentChange";
    case DISPID_AppDocumentOpen: return "DocumentOpen";
    case DISPID_AppDocumentBeforeClose: return "DocumentBeforeClose";
    case DISPID_AppDocumentBeforePrint: return "DocumentBeforePrint";
    case DISPID_AppDocumentBeforeSave: return "DocumentBeforeSave";
    case DISPID_AppNewDocument: return "NewDocument";
    default: return "event " + std::to_string(id);
    }
}

// Returns "?" when the argument is not a _Document or its name cannot be read.
std::string NameOf(IDispatch* doc)
{
    CComQIPtr<_Document> d(doc);
    BSTR name = nullptr;
    if (!d || FAILED(d->get_Name(&name))) return "?";
    return win::WideToUtf8(TakeText(name));
}

// Records each event with its document and its flags, and sets Cancel when asked to.
class RecordingSink final : public IDispatch {
public:
    explicit RecordingSink(std::vector<std::string>& log) : log_(log) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Answering for ApplicationEvents2 is what lets the connection point accept this object in
        // Advise.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ApplicationEvents2) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The reference counts are fixed, so COM never deletes the sink. The test or fixture owns it,
    // and it must outlive its advise.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // No type info is offered; events arrive only by DISPID through Invoke.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        std::string line = EventName(id);
        // Arguments arrive in reverse order: the document stands last.
        if (params->cArgs > 0 && params->rgvarg[params->cArgs - 1].vt == VT_DISPATCH)
            line += " " + NameOf(params->rgvarg[params->cArgs - 1].pdispVal);
        // DocumentBeforeSave passes Doc, SaveAsUI and Cancel. Because the arguments are reversed,
        // rgvarg[1] is the by-reference SaveAsUI flag, and " SaveAsUI" is added only when it is
        // true.
        if (id == DISPID_AppDocumentBeforeSave && params->cArgs == 3)
            line += *params->rgvarg[1].pboolVal ? " SaveAsUI" : "";
        log_.push_back(line);
        // Cancel is the last parameter, so it sits in rgvarg[0]. It is set only when the event
        // matches cancel and the slot is a by-reference bool.
        if (cancel == id && params->cArgs > 0 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL))
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        // onEvent runs after the line is logged and any Cancel is set, so a test can act, even
        // Unadvise, from inside the event.
        if (onEvent) onEvent(id);
        return S_OK;
    }

    // Set to an event's DISPID to veto that event.
    DISPID cancel = 0;
    std::function<void(DISPID)> onEvent;

private:
    // A reference to a log owned elsewhere, which must outlive the sink.
    std::vector<std::string>& log_;
};

// The control hosting's two steps, in the same log.
class RecordingHosting final : public word::ControlHosting {
public:
    explicit RecordingHosting(std::vector<std::string>& log) : log_(log) {}
    // Logs the control-hosting steps as plain lines, so they interleave with the sink's event
    // lines in order.
    void ActivateControls(word::DocObj& doc) override { log_.push_back("activate controls " + name(doc)); }
    void CloseControls(word::DocObj& doc) override { log_.push_back("close controls " + name(doc)); }

private:
    static std::string name(word::DocObj& doc) { return win::WideToUtf8(doc.name_); }
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hosting is installed before the session exists and removed in TearDown. The log is
        // cleared after Advise, so nothing from start-up reaches a test.
        word::SetControlHosting(&hosting);
        session = std::make_unique<WordSession>();
        advise(sink, cookie);
        log.clear();
    }
    void TearDown() override
    {
        word::SetControlHosting(nullptr);
        // Unadvise runs only when a session was made.
        if (!session) return;
        point->Unadvise(cookie);
    }
    void advise(RecordingSink& s, DWORD& c)
    {
        // The connection point is looked up once and reused, so every sink joins the same point in
        // the order advise is called.
        if (!point) {
            CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(app().GetInterfacePtr()));
            ASSERT_TRUE(cpc);
            ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
        }
        ASSERT_HR(S_OK, point->Advise(&s, &c));
    }
    const _ApplicationPtr& app() const { return session->app(); }
    std::u16string savedFile(const std::string& name)
    {
        const std::u16string path = dir.wide(name);
        // Adds an invisible document (the fourth argument is false), saves it and closes it. This
        // leaves a file on disk and no open document, but uses up a Document number.
        _DocumentPtr d = app().GetDocuments().Add(vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
        d.SaveAs(path);
        d.Close(CComVariant(false));
        return path;
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    Log log;
    // Log is declared before hosting and sink because both keep references to it.
    RecordingHosting hosting{log};
    std::unique_ptr<WordSession> session;
    RecordingSink sink{log};
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

TEST_F(Events, OpenAndAddShowVisibleDocumentsBetweenTheirEventAndDocumentChange)
{
    const std::u16string path = savedFile("v.doc");
    log.clear();
    _DocumentPtr made = app().GetDocuments().Add();
    // Document3 appears because Document1 is the session's own and savedFile used Document2. A
    // visible document gets its control activation between NewDocument and DocumentChange.
    EXPECT_EQ((Log{"NewDocument Document3", "activate controls Document3", "DocumentChange"}), log);
    log.clear();
    _DocumentPtr hidden = app().GetDocuments().Add(vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
    // A hidden document fires only NewDocument.
    EXPECT_EQ((Log{"NewDocument Document4"}), log);
    log.clear();
    _DocumentPtr opened = app().GetDocuments().Open(path);
    EXPECT_EQ((Log{"DocumentOpen v.doc", "activate controls v.doc", "DocumentChange"}), log);
    EXPECT_EQ(u"v.doc", app().GetActiveDocument().GetName());
    // Opening a document already open hands it back without an event.
    log.clear();
    app().GetDocuments().Open(path);
    // Opening a document that is already open gives it back without firing any event.
    EXPECT_TRUE(log.empty());
}

TEST_F(Events, InvisibleOpenFiresOnlyDocumentOpenAndActivationShowsNothing)
{
    const std::u16string path = savedFile("i.doc");
    log.clear();
    _DocumentPtr opened = app().GetDocuments().Open(path, CComVariant(false));
    EXPECT_EQ((Log{"DocumentOpen i.doc"}), log);
    // The invisible open does not change the active document.
    EXPECT_EQ(u"Document1", app().GetActiveDocument().GetName());
    log.clear();
    opened.Activate();
    opened.Activate();
    // Activating twice gives a single DocumentChange and no control activation.
    EXPECT_EQ((Log{"DocumentChange"}), log);
}

TEST_F(Events, ANeverSavedDocumentAsksForItsNameAndCancelFails)
{
    session->paragraph(u"text");
    qeltest::StrictScript script;
    const std::u16string path = dir.wide("named.doc");
    std::u16string offered;
    // The first save-file step answers with a path and records the offered name. The second step
    // cancels. stepsLeft at the end proves both were used.
    script.saveFile([&](const win::ui::FileRequest& request) {
        offered = request.file;
        return win::ui::FileAnswer::Path(path);
    });
    script.saveFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    session->doc().Save();
    EXPECT_EQ(u"Document1.doc", offered);
    EXPECT_EQ((Log{"DocumentBeforeSave Document1 SaveAsUI"}), log);
    EXPECT_EQ(u"named.doc", session->doc().GetName());
    EXPECT_EQ(path, session->doc().GetFullName());
    EXPECT_TRUE(std::filesystem::exists(dir / "named.doc"));
    EXPECT_EQ(VARIANT_TRUE, session->doc().GetSaved());
    // Saved once, it saves in place without asking.
    log.clear();
    session->paragraph(u"more");
    session->doc().Save();
    // Once the document has a name, Save writes in place without SaveAsUI and without a dialog.
    EXPECT_EQ((Log{"DocumentBeforeSave named.doc"}), log);
    // A new document whose save dialog is cancelled stays unsaved.
    _DocumentPtr other = session->newDocument();
    log.clear();
    // Save fails once the second save dialog is cancelled, and the path stays empty.
    EXPECT_HR(WDE_CMD_FAILED, other->Save());
    EXPECT_EQ((Log{"DocumentBeforeSave Document2 SaveAsUI"}), log);
    EXPECT_EQ(u"", other.GetPath());
    EXPECT_EQ(0u, script.stepsLeft());
}

TEST_F(Events, CancelledSaveCloseAndPrintLeaveTheDocument)
{
    const std::u16string path = dir.wide("c.doc");
    session->doc().SaveAs(path);
    session->paragraph(u"changed");
    log.clear();
    // Each event is vetoed in turn. Save and Close fail, while the vetoed print still returns
    // S_OK. The document stays open and unsaved.
    sink.cancel = DISPID_AppDocumentBeforeSave;
    EXPECT_HR(WDE_CMD_FAILED, session->doc()->Save());
    EXPECT_EQ(VARIANT_FALSE, session->doc().GetSaved());
    sink.cancel = DISPID_AppDocumentBeforeClose;
    EXPECT_HR(WDE_CMD_FAILED, session->doc()->Close(nullptr, nullptr, nullptr));
    sink.cancel = DISPID_AppDocumentBeforePrint;
    EXPECT_HR(S_OK, session->doc()->PrintOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr));
    EXPECT_EQ(1, app().GetDocuments().GetCount());
    EXPECT_EQ((Log{"DocumentBeforeSave c.doc", "DocumentBeforeClose c.doc", "DocumentBeforePrint c.doc"}), log);
}

TEST_F(Events, SaveAsAnnouncesTheSaveUnderTheOldNameAndItsCancelWritesNothing)
{
    session->paragraph(u"text");
    const std::u16string first = dir.wide("first.doc");
    session->doc().SaveAs(first);
    // Named by the caller: no save-file dialog is asked for, even for a new document.
    EXPECT_EQ((Log{"DocumentBeforeSave Document1"}), log);
    EXPECT_TRUE(std::filesystem::exists(dir / "first.doc"));

    log.clear();
    sink.cancel = DISPID_AppDocumentBeforeSave;
    session->paragraph(u"more");
    CComVariant second(dir.wide("second.doc").c_str());
    EXPECT_HR(WDE_CMD_FAILED, session->doc()->SaveAs(&second, nullptr));
    // The SaveAs to second.doc is announced under the current name, first.doc. Its veto leaves the
    // name unchanged and writes no file.
    EXPECT_EQ((Log{"DocumentBeforeSave first.doc"}), log);
    EXPECT_FALSE(std::filesystem::exists(dir / "second.doc"));
    EXPECT_EQ(first, session->doc().GetFullName());
    EXPECT_EQ(VARIANT_FALSE, session->doc().GetSaved());
}

struct CloseCase {
    const char* name;
    // Holds the SaveChanges argument: 0 does not save, -1 saves and -2 prompts.
    CComVariant saveChanges;  // VT_ERROR: omitted
    int boxAnswer;            // 0: no message box expected
    HRESULT result;
    Log log;
    // True when the reopened file must hold the edit.
    bool written;
};

TEST_F(Events, CloseSavesAsAskedAndAsksWhenUnsaved)
{
    const std::vector<CloseCase> cases = {
        {"no", CComVariant(0), 0, S_OK, {"DocumentBeforeClose c.doc", "close controls c.doc", "DocumentChange"}, false},
        {"yes", CComVariant(-1), 0, S_OK,
         {"DocumentBeforeClose c.doc", "DocumentBeforeSave c.doc", "close controls c.doc", "DocumentChange"}, true},
        {"asked, yes", vtMissing(), IDYES, S_OK,
         {"DocumentBeforeClose c.doc", "DocumentBeforeSave c.doc", "close controls c.doc", "DocumentChange"}, true},
        {"asked, no", vtMissing(), IDNO, S_OK,
         {"DocumentBeforeClose c.doc", "close controls c.doc", "DocumentChange"}, false},
        {"asked, cancel", CComVariant(-2), IDCANCEL, WDE_CMD_FAILED, {"DocumentBeforeClose c.doc"}, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites c.doc as an empty saved document, then opens it visibly and edits it,
        // so the close starts from the same state every time.
        const std::u16string path = savedFile("c.doc");
        _DocumentPtr doc = app().GetDocuments().Open(path);
        doc.GetContent().PutText(u"edited");
        log.clear();
        qeltest::StrictScript script;
        std::u16string boxText;
        if (c.boxAnswer) {
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                boxText = box.text;
                return c.boxAnswer;
            });
        }
        CComVariant save(c.saveChanges);
        EXPECT_HR(c.result, doc->Close(&save, nullptr, nullptr));
        EXPECT_EQ(c.log, log);
        if (c.boxAnswer) {
            // The prompt names the file being closed.
            EXPECT_NE(std::u16string::npos, boxText.find(u"c.doc"));
        }
        if (SUCCEEDED(c.result)) {
            // The file is reopened hidden so its content shows what the close wrote: "edited\r" if
            // it saved, or only the final mark if not.
            _DocumentPtr back = app().GetDocuments().Open(path, CComVariant(false));
            EXPECT_EQ(c.written ? u"edited\r" : u"\r", back.GetContent().GetText());
            back.Close(CComVariant(0));
        } else {
            // A cancelled close leaves the document open, so it is closed here without saving
            // before the next case.
            doc.Close(CComVariant(0));
        }
        EXPECT_EQ(0u, script.stepsLeft());
    }
}

TEST_F(Events, AnUnchangedDocumentClosesWithoutAsking)
{
    qeltest::StrictScript script;  // no step: a message box would fail the test
    session->doc().Close();
    EXPECT_EQ((Log{"DocumentBeforeClose Document1", "close controls Document1", "DocumentChange"}), log);
    // Closing the only document leaves none open.
    EXPECT_EQ(0, app().GetDocuments().GetCount());
}

TEST_F(Events, ClosingTheActiveDocumentActivatesTheOneActiveBefore)
{
    _DocumentPtr second = session->newDocument();
    _DocumentPtr third = session->newDocument();
    second.Activate();
    third.Activate();
    // Closing the active document goes back to the one active before it: third leads to Document2,
    // then to Document1. With none left, asking for the active document fails with WDE_NO_DOC.
    third.Close(CComVariant(0));
    EXPECT_EQ(u"Document2", app().GetActiveDocument().GetName());
    second.Close(CComVariant(0));
    EXPECT_EQ(u"Document1", app().GetActiveDocument().GetName());
    session->doc().Close(CComVariant(0));
    EXPECT_HR(WDE_NO_DOC, [&] {
        CComPtr<_Document> none;
        return app()->get_ActiveDocument(&none);
    }());
}

TEST_F(Events, QuitClosesEveryDocumentThenFiresQuitAndDisconnects)
{
    _DocumentPtr second = session->newDocument();
    second.GetContent().PutText(u"unsaved");
    log.clear();
    qeltest::StrictScript script;
    // Only Document2 holds unsaved text, so exactly one prompt is expected; it is answered No.
    script.messageBox(IDNO);
    CComVariant omitted = vtMissing();
    ASSERT_HR(S_OK, app()->Quit(&omitted, nullptr, nullptr));
    // Each document closes in order with its own events, and Quit fires last. Afterwards the
    // application answers RPC_E_DISCONNECTED and the closed document answers WDE_DELETED.
    EXPECT_EQ((Log{"DocumentBeforeClose Document1", "close controls Document1", "DocumentChange",
                   "DocumentBeforeClose Document2", "close controls Document2", "DocumentChange", "Quit"}),
              log);
    CComPtr<Documents> docs;
    EXPECT_HR(RPC_E_DISCONNECTED, app()->get_Documents(&docs));
    EXPECT_HR(RPC_E_DISCONNECTED, app()->Quit(nullptr, nullptr, nullptr));
    EXPECT_HR(WDE_DELETED, second->Activate());
}

TEST_F(Events, ACancelledCloseStopsQuit)
{
    sink.cancel = DISPID_AppDocumentBeforeClose;
    // A vetoed close stops Quit at the first document and leaves it open.
    EXPECT_HR(WDE_CMD_FAILED, app()->Quit(nullptr, nullptr, nullptr));
    EXPECT_EQ((Log{"DocumentBeforeClose Document1"}), log);
    EXPECT_EQ(1, app().GetDocuments().GetCount());
}

TEST_F(Events, SinksHearEventsInAdviseOrderAndMayLeaveInsideOne)
{
    Log second;
    RecordingSink other(second);
    DWORD otherCookie = 0;
    // The second sink is advised after the fixture's sink, so it hears each event second.
    advise(other, otherCookie);
    sink.onEvent = [&](DISPID) { log.push_back("first done"); };
    other.onEvent = [&](DISPID id) {
        log.push_back("second heard " + EventName(id));
        point->Unadvise(otherCookie);
    };
    session->newDocument();
    // For NewDocument, the first sink logs and runs its callback, then the second sink runs and
    // unadvises itself inside the event. So DocumentChange reaches only the first sink, and the
    // second log holds one line.
    EXPECT_EQ((Log{"NewDocument Document2", "first done", "second heard NewDocument", "activate controls Document2",
                   "DocumentChange", "first done"}),
              log);
    EXPECT_EQ((Log{"NewDocument Document2"}), second);
}

}  // namespace
