// addinbarsdemo FOLDER: the add-in's toolbar and menu at two moments of a session. The word
// processor is made through its registration in QEL_REGISTRY's registry, so it loads the
// add-in as it does at every start (the word processor, the add-in and the display
// controls must be registered there). The bars are listed as the word processor holds
// them (tag, caption, enabled, pressed) and drawn as the user sees them to
// FOLDER/bars-<moment>-<bar>.png: first with no document open, then with an IR viewer
// inserted into a new document and the user's click in it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DemoControls.h"
#include "DemoWord.h"
#include "InsertCtrl.h"
#include "embedded/EmbeddedCtrl.h"
#include "win/text.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using Office::CommandBarButtonPtr;
using Office::CommandBarControlPtr;
using Office::CommandBarControlsPtr;
using Office::CommandBarPopupPtr;

constexpr const char16_t* kToolbar = u"Zeltrava Toolbar";
constexpr const char16_t* kMenuTag = u"Zeltrava Menu";
constexpr const char16_t* kAnalysisTag = u"TavMenuAnalysis";

using qeldemo::Check;
using qeldemo::Failed;

std::string Text(const std::u16string& text) { return win::WideToUtf8(text); }

using qeldemo::Pump;

// One line per control, popups followed by their own controls one step further in.
void List(const CommandBarControlsPtr& controls, int depth)
{
    const long count = controls.GetCount();
    for (long i = 1; i <= count; ++i) {
        const CommandBarControlPtr control = controls.GetItem(CComVariant(static_cast<int>(i)));
        const bool popup = control.GetType() == Office::msoControlPopup;
        std::string pressed;
        if (!popup) {
            const CommandBarButtonPtr button(static_cast<IUnknown*>(control.GetInterfacePtr()));
            if (button && button.GetState() == Office::msoButtonDown) pressed = "pressed";
        }
        const std::string indent(static_cast<size_t>(2 + 2 * depth), ' ');
        std::printf("%s%-*s %-28s %-8s %s\n", indent.c_str(), 22 - 2 * depth, Text(control.GetTag()).c_str(),
                    Text(control.GetCaption()).c_str(), control.GetEnabled() ? "enabled" : "disabled",
                    pressed.c_str());
        if (popup) List(CommandBarPopupPtr(static_cast<IUnknown*>(control.GetInterfacePtr())).GetControls(), depth + 1);
    }
}

CommandBarPopupPtr MenuPopup(const _ApplicationPtr& app)
{
    const CommandBarControlPtr found = app.GetCommandBars()
                                           .GetItem(TextArg(u"Menu Bar"))
                                           .FindControl(CComVariant(static_cast<int>(Office::msoControlPopup)),
                                                        vtMissing(), TextArg(kMenuTag));
    if (!found) throw Failed("the add-in's menu is not on the menu bar");
    return CommandBarPopupPtr(static_cast<IUnknown*>(found.GetInterfacePtr()));
}

void WritePng(IWordStandInTest* test, const std::u16string& bar, const fs::path& file)
{
    BSTR png = nullptr;
    Check(test->RenderBar(CComBSTR(bar), &png), "drawing " + Text(bar));
    const std::string bytes(reinterpret_cast<const char*>(png), SysStringByteLen(png));
    SysFreeString(png);
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) throw Failed("writing " + file.string());
    std::printf("  drawn to %s\n", file.string().c_str());
}

void Show(const _ApplicationPtr& app, IWordStandInTest* test, const std::string& title, const fs::path& folder,
          const std::string& moment)
{
    std::printf("\nThe add-in's bars %s:\n", title.c_str());
    std::printf("  toolbar \"%s\"\n", Text(kToolbar).c_str());
    List(app.GetCommandBars().GetItem(TextArg(kToolbar)).GetControls(), 1);
    std::printf("  menu \"%s\" on \"Menu Bar\"\n", Text(MenuPopup(app).GetCaption()).c_str());
    List(MenuPopup(app).GetControls(), 1);
    WritePng(test, kToolbar, folder / ("bars-" + moment + "-toolbar.png"));
    WritePng(test, kMenuTag, folder / ("bars-" + moment + "-menu.png"));
    WritePng(test, kAnalysisTag, folder / ("bars-" + moment + "-analysis.png"));
}

int Run(const fs::path& folder)
{
    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("addinbarsdemo", word, [&] {
        int result = 0;
        Show(app, test, "with no document", folder, "nodoc");

        const _DocumentPtr doc = app.GetDocuments().Add();
        doc.Range(CComVariant(0), CComVariant(0)).PutText(u"Inspection report\r");
        app.GetSelection().SetRange(18, 18);
        if (!InsertControl(app.GetInterfacePtr(), kViewerProgId, true, 0, 0))
            throw Failed("no IR viewer could be inserted");
        Check(test->FocusControl(doc.GetInlineShapes().Item(1).GetInterfacePtr()), "clicking into the viewer");
        // What the controls posted to the add-in arrives as the word processor's loop runs.
        Pump();
        Show(app, test, "with an IR viewer inserted into a new document and focused", folder, "viewer");
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "addinbarsdemo", Run); }
