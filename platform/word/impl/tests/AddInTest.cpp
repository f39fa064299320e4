// The word processor as its clients and add-ins meet it: QelWord.so and the recording
// add-in registered into the test's registry, the Application made by CoCreateInstance,
// the add-ins loaded from the registry, one log of what the add-ins hear, and the
// Application's entry in the running object table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddInReport.h"
#include "AddInSession.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace Word;

namespace {

using faketest::CLSID_RecordingAddIn;
using namespace wordaddintest;
using wordaddintest::AddIns;  // not the word processor's AddIns collection

TEST_F(AddIns, StartUpConnectsTheLoadableAddInsInLoadOrderAndListsEveryOne)
{
    // A second add-in of the same class, registered for the machine; the user's entry of
    // the same name is not taken again.
    SetText(HKEY_CLASSES_ROOT, u"QelWordTest.Second\\CLSID", nullptr, com::GuidText(CLSID_RecordingAddIn));
    // Second's machine entry loads at startup (LoadBehavior 3), while the user's entry of the same
    // name says 0. Second still appears as connected below, so the machine entry is the one that
    // counts.
    SetText(HKEY_LOCAL_MACHINE, kAddIns + u"QelWordTest.Second", u"FriendlyName", u"Second");
    SetNumber(HKEY_LOCAL_MACHINE, kAddIns + u"QelWordTest.Second", u"LoadBehavior", 3);
    SetNumber(HKEY_CURRENT_USER, kAddIns + u"QelWordTest.Second", u"LoadBehavior", 0);
    // RefusingAddIn loads at startup; the log shows it being asked to connect and then released.
    SetNumber(HKEY_CURRENT_USER, kAddIns + u"QelWordTest.RefusingAddIn", u"LoadBehavior", 3);
    // Missing has no class registered for its ProgID; it is listed but never connected.
    SetNumber(HKEY_CURRENT_USER, kAddIns + u"QelWordTest.Missing", u"LoadBehavior", 3);
    SetText(HKEY_CLASSES_ROOT, u"QelWordTest.Manual\\CLSID", nullptr, com::GuidText(CLSID_RecordingAddIn));
    // LoadBehavior 2 lists Manual without connecting it at startup.
    SetNumber(HKEY_CURRENT_USER, kAddIns + u"QelWordTest.Manual", u"LoadBehavior", 2);

    _ApplicationPtr app = start();
    // Connections come first, then OnAddInsUpdate, then OnStartupComplete. Only the two add-ins
    // that connected hear the later calls, and both follow the same order: Second before
    // RecordingAddIn. The "1" is the startup connect mode.
    EXPECT_EQ((Log{"QelWordTest.Second OnConnection 1 with _Application",
                   "QelWordTest.RecordingAddIn OnConnection 1 with _Application", "refusing OnConnection",
                   "refusing released", "QelWordTest.Second OnAddInsUpdate", "QelWordTest.RecordingAddIn OnAddInsUpdate",
                   "QelWordTest.Second OnStartupComplete", "QelWordTest.RecordingAddIn OnStartupComplete"}),
              log());

    CComPtr<Office::COMAddIns> list;
    ASSERT_HR(S_OK, app->get_COMAddIns(&list));
    long count = 0;
    ASSERT_HR(S_OK, list->get_Count(&count));
    // All five registered entries are listed, connected or not.
    ASSERT_EQ(5, count);
    // The list holds the machine's entry first, then the user's entries by name.
    const std::vector<std::pair<std::u16string, bool>> expected = {
        {u"QelWordTest.Second", true},          {u"QelWordTest.Manual", false},
        {u"QelWordTest.Missing", false},        {u"QelWordTest.RecordingAddIn", true},
        {u"QelWordTest.RefusingAddIn", false},
    };
    for (short i = 1; i <= 5; ++i) {
        CComPtr<Office::COMAddIn> item = addIn(app, i);
        BSTR progId = nullptr;
        ASSERT_HR(S_OK, item->get_ProgId(&progId));
        EXPECT_EQ(expected[i - 1].first, TakeText(progId));
        VARIANT_BOOL connected = 0;
        ASSERT_HR(S_OK, item->get_Connect(&connected));
        EXPECT_EQ(expected[i - 1].second ? VARIANT_TRUE : VARIANT_FALSE, connected) << i;
    }
    Office::COMAddInsPtr wrapped(list.p);
    // Item also takes a ProgID, matched without regard to case.
    EXPECT_EQ(u"Recording add-in", wrapped.Item(CComVariant(u"qelwordtest.recordingaddin")).GetDescription());
    CComPtr<Office::COMAddIn> none;
    CComVariant past(6);
    // Index 6 is one past the five entries.
    EXPECT_HR(E_INVALIDARG, list->Item(&past, &none));
    // A user's connection asks the refusing add-in again; it stays disconnected.
    EXPECT_HR(E_FAIL, addIn(app, 5)->put_Connect(VARIANT_TRUE));
    // Discards the lines from the refused reconnection, so the next expectation holds only what
    // Quit causes.
    log();
    quit(app);
    // Two "Quit" lines, one for each connected add-in (the one-add-in session below logs a single
    // Quit). Then each add-in is shut down in turn, in load order; disconnect mode 0 is host
    // shutdown.
    EXPECT_EQ((Log{"Quit", "Quit", "QelWordTest.Second OnBeginShutdown", "QelWordTest.Second OnDisconnection 0",
                   "QelWordTest.Second released", "QelWordTest.RecordingAddIn OnBeginShutdown",
                   "QelWordTest.RecordingAddIn OnDisconnection 0", "QelWordTest.RecordingAddIn released"}),
              log());
}

// A session as a client runs it: the log shows what the add-in hears, in order, beside
// the test's own steps.
TEST_F(AddIns, ASessionOfDocumentsReachesTheAddInInTheFixedOrder)
{
    _ApplicationPtr app = start();
    // Drops the startup lines so only the session's events are compared.
    log();
    app.PutVisible(VARIANT_TRUE);
    DocumentsPtr documents = app.GetDocuments();

    note("add");
    _DocumentPtr made = documents.Add();
    made.GetContent().PutText(u"report");
    note("save");
    qeltest::StrictScript script;
    const std::u16string path = dir.wide("report.doc");
    // The new document has no file yet, so Save opens the save dialog ("SaveAsUI" in the log); the
    // script answers it with this path.
    script.saveFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(path); });
    made.Save();
    note("print");
    ASSERT_HR(S_OK, made->PrintOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    note("close");
    made.Close();
    note("open invisible");
    _DocumentPtr hidden = documents.Open(path, CComVariant(false));
    note("open visible");
    _DocumentPtr copy = documents.Add(vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
    // SaveAs with a name logs DocumentBeforeSave without SaveAsUI, since no dialog is shown.
    copy.SaveAs(dir.wide("copy.doc"));
    // 0 closes without saving; the close is still reported under the document's file name.
    copy.Close(CComVariant(0));
    _DocumentPtr shown = documents.Open(dir.wide("copy.doc"));
    note("activate");
    hidden.Activate();
    shown.GetContent().PutText(u"changed");
    note("quit");
    // Quit with the save option omitted prompts about the changed document; the scripted IDNO
    // declines to save it.
    script.messageBox(IDNO);
    CComVariant omitted = vtMissing();
    ASSERT_HR(S_OK, app->Quit(&omitted, nullptr, nullptr));
    // The test drops its reference to the Application before reading the log.
    app = _ApplicationPtr();
    EXPECT_EQ((Log{"add", "NewDocument Document1", "DocumentChange", "save", "DocumentBeforeSave Document1 SaveAsUI",
                   "print", "DocumentBeforePrint report.doc", "close", "DocumentBeforeClose report.doc",
                   "DocumentChange", "open invisible", "DocumentOpen report.doc", "open visible",
                   "NewDocument Document2", "DocumentBeforeSave Document2", "DocumentBeforeClose copy.doc", "DocumentChange", "DocumentOpen copy.doc",
                   "DocumentChange", "activate", "DocumentChange", "quit", "DocumentBeforeClose report.doc",
                   "DocumentChange", "DocumentBeforeClose copy.doc", "DocumentChange", "Quit",
                   "QelWordTest.RecordingAddIn OnBeginShutdown", "QelWordTest.RecordingAddIn OnDisconnection 0",
                   "QelWordTest.RecordingAddIn released"}),
              log());
    // Exactly the two scripted answers were used: one save dialog and one message box.
    EXPECT_EQ(0u, script.stepsLeft());
}

TEST_F(AddIns, AUserDisconnectsAndReconnectsWithoutShutdownCalls)
{
    _ApplicationPtr app = start();
    log();
    CComPtr<Office::COMAddIn> item = addIn(app, 1);
    ASSERT_HR(S_OK, item->put_Connect(VARIANT_FALSE));
    // A second disconnect of an add-in already disconnected does nothing; the log shows a single
    // OnDisconnection.
    ASSERT_HR(S_OK, item->put_Connect(VARIANT_FALSE));
    // The document added while the add-in is disconnected produces no log lines.
    app.GetDocuments().Add();
    ASSERT_HR(S_OK, item->put_Connect(VARIANT_TRUE));
    ASSERT_HR(S_OK, item->put_Connect(VARIANT_TRUE));
    app.GetDocuments().Add();
    // The user's disconnect logs mode 1 and the later reconnect logs connect mode 0. The second
    // document's name shows that the count of new documents continued while the add-in was away.
    EXPECT_EQ((Log{"QelWordTest.RecordingAddIn OnDisconnection 1", "QelWordTest.RecordingAddIn released",
                   "QelWordTest.RecordingAddIn OnConnection 0 with _Application", "NewDocument Document2",
                   "DocumentChange"}),
              log());
    // The add-in object is released before Quit, so the test holds no reference past the
    // Application's end.
    item = nullptr;
    quit(app);
}

TEST_F(AddIns, EveryCreationIsAnIndependentApplicationThatEndsWithQuit)
{
    _ApplicationPtr first = start();
    _ApplicationPtr second = start();
    EXPECT_NE(first.GetInterfacePtr(), second.GetInterfacePtr());
    first.GetDocuments().Add();
    EXPECT_EQ(1, first.GetDocuments().GetCount());
    EXPECT_EQ(0, second.GetDocuments().GetCount());
    quit(first);
    CComPtr<_Document> doc;
    // After Quit, the first Application's interface answers RPC_E_DISCONNECTED, while the second
    // one's documents are unaffected.
    EXPECT_HR(RPC_E_DISCONNECTED, first->get_ActiveDocument(&doc));
    CComPtr<Office::COMAddIns> addIns;
    EXPECT_HR(RPC_E_DISCONNECTED, first->get_COMAddIns(&addIns));
    EXPECT_EQ(0, second.GetDocuments().GetCount());
    quit(second);
}

// Clients that look for a running word processor send 0x412 to its "OpusApp" window and
// then ask the running object table.
TEST_F(AddIns, TheMainWindowEntersTheApplicationInTheRunningObjectTableOnce)
{
    CComPtr<IUnknown> found;
    EXPECT_HR(MK_E_UNAVAILABLE, GetActiveObject(CLSID_Application, nullptr, &found));
    _ApplicationPtr first = start();
    HWND window = FindWindowW(u"OpusApp", nullptr);
    ASSERT_TRUE(window);
    // Having the window is not enough; the Application enters the running object table only when
    // the message arrives.
    EXPECT_HR(MK_E_UNAVAILABLE, GetActiveObject(CLSID_Application, nullptr, &found));
    // WM_USER + 18 is the 0x412 message described above. It is sent twice, to show that a repeat
    // does not register the Application a second time.
    SendMessageW(window, WM_USER + 18, 0, 0);
    SendMessageW(window, WM_USER + 18, 0, 0);
    ASSERT_HR(S_OK, GetActiveObject(CLSID_Application, nullptr, &found));
    {
        CComQIPtr<_Application> running(found);
        EXPECT_EQ(first.GetInterfacePtr(), running.p);
    }
    found = nullptr;

    // A second one registers beside it and does not displace it.
    _ApplicationPtr second = start();
    CComPtr<IWordStandInTest> test;
    ASSERT_HR(S_OK, second->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test)));
    LONG_PTR secondWindow = 0;
    ASSERT_HR(S_OK, test->MainWindow(&secondWindow));
    // The class lookup ignores case and, with two windows open, finds the first one.
    EXPECT_EQ(window, FindWindowW(u"opusapp", nullptr));
    // The second window's message registers the second Application as well, but GetActiveObject
    // keeps returning the first.
    SendMessageW(reinterpret_cast<HWND>(secondWindow), WM_USER + 18, 0, 0);
    ASSERT_HR(S_OK, GetActiveObject(CLSID_Application, nullptr, &found));
    EXPECT_EQ(static_cast<IUnknown*>(first.GetInterfacePtr()), found.p);
    found = nullptr;

    // Quit takes the entry and the window away.
    quit(first);
    EXPECT_FALSE(IsWindow(window));
    // The second registration was kept, so once the first entry and window are gone, both lookups
    // find the second Application.
    EXPECT_EQ(reinterpret_cast<HWND>(secondWindow), FindWindowW(u"OpusApp", nullptr));
    ASSERT_HR(S_OK, GetActiveObject(CLSID_Application, nullptr, &found));
    EXPECT_EQ(static_cast<IUnknown*>(second.GetInterfacePtr()), found.p);
    found = nullptr;
    // The test's extra interface on the second Application is released before Quit.
    test = nullptr;
    quit(second);
    EXPECT_HR(MK_E_UNAVAILABLE, GetActiveObject(CLSID_Application, nullptr, &found));
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

}  // namespace
