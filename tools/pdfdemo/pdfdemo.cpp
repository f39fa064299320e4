// qelpdfdemo FOLDER: the add-in's PDF command on the demo's report document. The word
// processor is made through its registration in QEL_REGISTRY's registry, so it loads the
// add-in as it does at every start, and the PDF printer must be registered there too, as
// `make demo` leaves them. FOLDER/report-controls.doc (the report demo's document) is
// opened, the user clicks the toolbar's PDF button and a script answers the save dialog
// with FOLDER/report-command.pdf; the converter writes that file from the printed job,
// and the printer of before is active again.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoWord.h"
#include "com/atl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;

constexpr WORD kProgressTemplate = 205;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

int Run(const fs::path& folder)
{
    const fs::path document = folder / "report-controls.doc";
    const fs::path pdf = folder / "report-command.pdf";
    if (!fs::exists(document)) throw Failed(document.string() + " is not there (the report demo writes it)");
    std::error_code ec;
    fs::remove(pdf, ec);

    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("qelpdfdemo", word, [&] {
        int result = 0;
        const _DocumentPtr doc = app.GetDocuments().Open(win::Utf8ToWide(document.string()));
        Pump();
        const std::u16string before = app.GetActivePrinter();
        std::printf("PDF command on %s (printer: %s)\n", document.string().c_str(), Utf8(before).c_str());

        std::vector<std::string> failures;
        win::ui::Script script;
        // The add-in's progress window pumps while it looks over the document before the
        // print; it needs no answer.
        script.setFailureHandler([&](const std::string& message) {
            if (message.find("modeless dialog " + std::to_string(kProgressTemplate)) == std::string::npos)
                failures.push_back(message);
        });
        script.saveFile([&](const win::ui::FileRequest& request) {
            std::printf("  the save dialog proposes \"%s\" in \"%s\"\n", Utf8(request.file).c_str(),
                        Utf8(request.initialDir).c_str());
            return win::ui::FileAnswer::Path(win::Utf8ToWide(pdf.string()));
        });
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Check(test->Click(CComBSTR(u"TavTbPDF"), &cancel), "clicking PDF");
        Pump();
        if (!failures.empty()) throw Failed("the scripted user: " + failures.front());
        if (script.stepsLeft() != 0) throw Failed("the PDF command did not ask for a file");
        for (const win::ui::MessageBoxRecord& box : script.messageBoxes())
            std::printf("  message: %s\n", Utf8(box.text).c_str());
        if (!fs::exists(pdf)) throw Failed("the PDF command wrote no file");
        std::printf("  written to %s (%ju bytes)\n", pdf.string().c_str(),
                    static_cast<std::uintmax_t>(fs::file_size(pdf)));
        const std::u16string after = app.GetActivePrinter();
        std::printf("  printer afterwards: %s%s\n", Utf8(after).c_str(), after == before ? " (as before)" : "");
        if (after != before) result = 2;
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qelpdfdemo", Run); }
