// A scripted session as a client and an add-in live it: the word processor created from
// the registry, documents with fake controls made, saved, printed, closed, opened again
// and activated, and one log in which the add-in's events and the controls' reports
// (each control's window creation, found through the running object table) interleave.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AddInReport.h"
#include "AddInSession.h"
#include "FakeControl.h"
#include "RegisterFakeControl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace Word;
using faketest::CLSID_RecordingAddIn;
using faketest::IFakeControl;

namespace {

using namespace wordaddintest;
using wordaddintest::AddIns;  // not the word processor's AddIns collection

CComPtr<IFakeControl> FakeOf(const InlineShapePtr& shape)
{
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<IFakeControl> fake{static_cast<IUnknown*>(object.p)};
    return CComPtr<IFakeControl>(fake.p);
}

bool AddInRunning()
{
    CComPtr<IUnknown> found;
    return SUCCEEDED(GetActiveObject(CLSID_RecordingAddIn, nullptr, &found)) && found;
}

class Session : public AddIns {
protected:
    void SetUp() override
    {
        AddIns::SetUp();
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
    }

    // Two fake controls at the end of the document, named in the log by their
    // identifiers (kept in their stored state, so a re-opened copy reports the same one).
    void insertControls(const _DocumentPtr& doc, const std::string& first, const std::string& second)
    {
        for (const std::string& name : {first, second}) {
            const int end = static_cast<int>(doc.GetContent().GetEnd() - 1);
            RangePtr at = doc.Range(CComVariant(end), CComVariant(end));
            InlineShapePtr shape = doc.GetInlineShapes().AddOLEControl(
                faketest::kFakeControlProgId, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
            CComPtr<IFakeControl> fake = FakeOf(shape);
            ASSERT_TRUE(fake);
            long id = 0;
            ASSERT_HR(S_OK, fake->get_Identifier(&id));
            names_["ObjectCreated " + std::to_string(id)] = "ObjectCreated " + name;
        }
    }

    // The log since the last look, controls named.
    Log named()
    {
        Log lines = log();
        for (std::string& line : lines) {
            const auto it = names_.find(line);
            if (it != names_.end()) line = it->second;
        }
        return lines;
    }

private:
    std::map<std::string, std::string> names_;
};

TEST_F(Session, TheAddInHearsEachDocumentsControlsOnceBetweenTheDocumentEvents)
{
    _ApplicationPtr app = start();
    EXPECT_EQ((Log{"QelWordTest.RecordingAddIn OnConnection 1 with _Application",
                   "QelWordTest.RecordingAddIn OnAddInsUpdate", "QelWordTest.RecordingAddIn OnStartupComplete"}),
              named());
    EXPECT_TRUE(AddInRunning());
    app.PutVisible(VARIANT_TRUE);
    DocumentsPtr documents = app.GetDocuments();
    qeltest::StrictScript script;
    const std::u16string first = dir.wide("first.doc");
    const std::u16string second = dir.wide("second.doc");

    note("add");
    _DocumentPtr a = documents.Add();
    note("insert");
    insertControls(a, "a1", "a2");
    note("save");
    script.saveFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(first); });
    a.Save();
    note("print");
    ASSERT_HR(S_OK, a->PrintOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    note("add another");
    _DocumentPtr b = documents.Add();
    insertControls(b, "b1", "b2");
    b.SaveAs(second);
    note("activate the first");
    a.Activate();
    note("close both");
    a.Close();
    b.Close();
    EXPECT_EQ((Log{"add", "NewDocument Document1", "DocumentChange",
                   // Inserted into a displayed document: each window comes inside the call.
                   "insert", "ObjectCreated a1", "ObjectCreated a2",
                   "save", "DocumentBeforeSave Document1 SaveAsUI",
                   "print", "DocumentBeforePrint first.doc",
                   "add another", "NewDocument Document2", "DocumentChange", "ObjectCreated b1", "ObjectCreated b2",
                   "DocumentBeforeSave Document2",
                   "activate the first", "DocumentChange",
                   "close both", "DocumentBeforeClose first.doc", "DocumentChange", "DocumentBeforeClose second.doc",
                   "DocumentChange"}),
              named());

    // Opened again: the controls are loaded without windows, the add-in hears the
    // document first and then each control once, as the display step creates its window.
    note("open");
    a = documents.Open(first);
    note("save again");
    a.Save();
    note("new from the first");
    _DocumentPtr c = documents.Add(TextArg(first));
    note("open hidden");
    b = documents.Open(second, CComVariant(false));
    note("activate hidden");
    b.Activate();
    note("activate a hidden control");
    b.GetInlineShapes().Item(2).Activate();
    note("activate the first");
    a.Activate();
    note("quit");
    quit(app);
    app = _ApplicationPtr();
    EXPECT_EQ((Log{"open", "DocumentOpen first.doc", "ObjectCreated a1", "ObjectCreated a2", "DocumentChange",
                   "save again", "DocumentBeforeSave first.doc",
                   // Made from a file: its controls are re-created, then displayed like an opened one's.
                   "new from the first", "NewDocument Document3", "ObjectCreated a1", "ObjectCreated a2",
                   "DocumentChange",
                   // Invisible: no display step, so no window and no report until asked.
                   "open hidden", "DocumentOpen second.doc",
                   "activate hidden", "DocumentChange",
                   "activate a hidden control", "ObjectCreated b2",
                   "activate the first", "DocumentChange",
                   "quit", "DocumentBeforeClose first.doc", "DocumentChange", "DocumentBeforeClose Document3",
                   "DocumentChange", "DocumentBeforeClose second.doc", "DocumentChange", "Quit", "QelWordTest.RecordingAddIn OnBeginShutdown",
                   "QelWordTest.RecordingAddIn OnDisconnection 0", "QelWordTest.RecordingAddIn released"}),
              named());
    EXPECT_FALSE(AddInRunning());
    EXPECT_EQ(0u, script.stepsLeft());
}

// The add-in stands in the running object table only while connected; a control whose
// window is created while it is away finds nobody and is hosted all the same.
TEST_F(Session, AControlCreatedWhileTheAddInIsAwayReportsNothing)
{
    _ApplicationPtr app = start();
    app.PutVisible(VARIANT_TRUE);
    _DocumentPtr doc = app.GetDocuments().Add();
    log();
    CComPtr<Office::COMAddIn> item = addIn(app, 1);
    ASSERT_HR(S_OK, item->put_Connect(VARIANT_FALSE));
    EXPECT_FALSE(AddInRunning());
    note("insert while away");
    insertControls(doc, "away", "away too");
    ASSERT_EQ(2, doc.GetInlineShapes().GetCount());
    LONG_PTR window = 0;
    ASSERT_HR(S_OK, FakeOf(doc.GetInlineShapes().Item(1))->get_Window(&window));
    EXPECT_NE(0, window);

    ASSERT_HR(S_OK, item->put_Connect(VARIANT_TRUE));
    EXPECT_TRUE(AddInRunning());
    note("insert with the add-in back");
    insertControls(doc, "back", "back too");
    EXPECT_EQ((Log{"QelWordTest.RecordingAddIn OnDisconnection 1", "QelWordTest.RecordingAddIn released",
                   "insert while away", "QelWordTest.RecordingAddIn OnConnection 0 with _Application",
                   "insert with the add-in back", "ObjectCreated back", "ObjectCreated back too"}),
              named());
    item = nullptr;
    quit(app);
}

}  // namespace
