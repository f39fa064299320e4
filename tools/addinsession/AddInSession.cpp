#include "AddInSession.h"

#include <string>

#include "DemoControls.h"
#include "om/Objects.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace qeldemo {
namespace {

using namespace Word;

// The result field's contents dialog: its template, its lists of objects, values and
// measurements, and the spots' row among the objects.
constexpr WORD kFieldContents = 202;
constexpr int kFieldObjects = 205, kFieldValues = 206, kFieldAnalysis = 207, kSpotObjects = 3;

}  // namespace

AddInSession::AddInSession()
{
    Check(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app_)), "starting the word processor");
    Check(app_->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test_)), "its test interface");
    // An add-in registered by an earlier step loads with the word processor; it would
    // answer every toolbar click a second time beside this one, so it is switched off first.
    CComPtr<Office::COMAddIns> addIns;
    Check(app_->get_COMAddIns(&addIns), "the word processor's add-ins");
    const Office::COMAddInsPtr list(addIns.p);
    for (int i = 1; i <= list.GetCount(); ++i) {
        const Office::COMAddInPtr addIn = list.Item(CComVariant(i));
        if (addIn.GetConnect()) addIn.PutConnect(VARIANT_FALSE);
    }
    Check(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                           reinterpret_cast<void**>(&addIn_)),
          "making the add-in");
    object_ = static_cast<CTavWordAddinObject*>(addIn_.p);
    Check(object_->OnConnection(app_.GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom_),
          "connecting the add-in");
}

AddInSession::~AddInSession()
{
    object_->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom_);
    addIn_.Release();
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    app_->Quit(&save, nullptr, nullptr);
    Pump();
}

void AddInSession::ClickText(const _DocumentPtr& doc)
{
    const long end = doc.GetContent().GetEnd() - 1;
    Check(test_->FocusText(doc.GetInterfacePtr(), end), "clicking into the text");
}

void AddInSession::Click(const char16_t* tag)
{
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Check(test_->Click(CComBSTR(tag), &cancel), "clicking " + win::WideToUtf8(tag));
    Pump();
}

void AddInSession::ClickSpotField()
{
    win::ui::Script script;
    script.dialog(kFieldContents, [](win::ui::Dialog& d) {
        d.select(kFieldObjects, kSpotObjects);
        d.pick(kFieldAnalysis, u"Sp1");
        d.select(kFieldValues, 0);
        d.click(IDOK);
    });
    Click(u"TavTbField");
    if (script.stepsLeft() != 0) throw Failed("the field's contents dialog did not open");
}

}  // namespace qeldemo
