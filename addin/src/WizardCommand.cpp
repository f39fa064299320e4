// The wizard command: the user picks a report template or a saved wizard file in the
// user-templates folder, the report wizard runs over it, and when the user finishes it
// the report builder makes the report document.
#include <iterator>
#include <string>

#include "ReportFunctions.h"
#include "TavWordAddinObject.h"
#include "QelWizards.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/file.h"
#include "win/module.h"
#include "UserFolders.h"
#include "word/wrappers.h"

namespace {

constexpr UINT kFilterText = 5147;
constexpr UINT kTemplateOpenText = 2358;
constexpr UINT kTemplateOpenCaption = 2367;
// Options.DefaultFilePath: the user-templates folder.
constexpr long kUserTemplatesPath = 2;
constexpr size_t kFilterChars = 260;
constexpr size_t kFileChars = 2048;

std::u16string Text(HMODULE resources, UINT id)
{
    char16_t buffer[1024] = {};
    const int n = resources ? LoadStringW(resources, id, buffer, static_cast<int>(std::size(buffer))) : 0;
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}

bool IsFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The user-templates folder, or its "IR" subfolder when there is one; empty when the
// word processor cannot say.
std::u16string InitialFolder(Word::_Application* app)
{
    std::u16string folder;
    try {
        folder = Word::_ApplicationPtr(app).DefaultFilePath(kUserTemplatesPath);
    } catch (const _com_error&) {
        return {};
    }
    const std::u16string ir = folder + u"/IR";
    return IsFolder(ir) ? ir : folder;
}

// The open-file dialog over the word processor's window: the chosen path, or empty for
// Cancel.
std::u16string ChooseFile(CTavWordAddinObject& addin)
{
    // The filter text's "|" separators, and one more at its end, become the terminators
    // the dialog reads; a text longer than the buffer is cut there.
    std::u16string filter = Text(addin.ResModule(), kFilterText).substr(0, kFilterChars - 2);
    filter += u'|';
    for (char16_t& c : filter)
        if (c == u'|') c = 0;
    filter.push_back(0);

    const std::u16string folder = InitialFolder(addin.Application());
    std::u16string file(kFileChars, u'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = FindWindowW(u"OpusApp", nullptr);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(kFileChars);
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return {};
    file.resize(std::char_traits<char16_t>::length(file.c_str()));
    return file;
}

// Whether a document of the word processor has exactly this full name. The comparison
// is exact: on a file system that tells letter cases apart, a name in other letters is
// another file.
bool IsOpenInWord(Word::_Application* app, const std::u16string& path)
{
    const Word::DocumentsPtr docs = Word::_ApplicationPtr(app).GetDocuments();
    const long count = docs.GetCount();
    for (long i = 1; i <= count; ++i)
        if (docs.Item(CComVariant(static_cast<int>(i))).GetFullName() == path) return true;
    return false;
}

// The active document is marked as changed, so that the word processor asks before it
// closes it; without one a blank document takes its place.
void MarkActiveDocumentChanged(Word::_Application* app)
{
    const Word::_ApplicationPtr word(app);
    try {
        word.GetActiveDocument().PutSaved(VARIANT_FALSE);
        return;
    } catch (const _com_error&) {
    }
    (void)word.GetDocuments().Add(CComVariant(u""), CComVariant(false), CComVariant(static_cast<int>(0)));
    word.GetActiveDocument().PutSaved(VARIANT_FALSE);
}

// Steps from the creation of the wizard on: any failing call throws, and the caller
// ends the run with what result was reached.
void RunWizard(CTavWordAddinObject& addin, const std::u16string& path, int& result)
{
    CComPtr<IQelWordWizard2> wizard;
    {
        CComPtr<IUnknown> unknown;
        Word::CheckHr(CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IUnknown,
                                       reinterpret_cast<void**>(&unknown)));
        Word::CheckHr(OleRun(unknown));
        Word::CheckHr(unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
    }
    Word::CheckHr(wizard->put_WordApplication(addin.Application()));
    Word::CheckHr(wizard->put_ImportEnabled(HasImageDatabase() ? -1 : 0));
    MarkActiveDocumentChanged(addin.Application());
    Word::CheckHr(wizard->LoadTemplate(CComBSTR(path), 0));

    // The wizard writes only the low 16 bits of its answer.
    BOOL finished = 0;
    Word::CheckHr(wizard->ShowWizard(&finished));
    if ((finished & 0xFFFF) != 0xFFFF) return;

    BSTR name = nullptr;
    Word::CheckHr(wizard->get_TemplateName(&name));
    const std::u16string templateName = Word::TakeText(name);
    if (!templateName.empty()) {
        CComPtr<IQelWordWizard> first;
        Word::CheckHr(wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first)));
        (void)BuildReport(&addin, first, templateName);
    }
    result = 1;
}

}  // namespace

int WizardCommand(CTavWordAddinObject* addin)
{
    if (!addin || !addin->Application()) return 0;
    const std::u16string path = ChooseFile(*addin);
    if (path.empty()) return 0;

    addin->SetBusy(true);
    int result = 0;
    try {
        // A report is never built over a template the user has open.
        if (IsOpenInWord(addin->Application(), path)) {
            const std::u16string text = Text(addin->ResModule(), kTemplateOpenText);
            const std::u16string caption = Text(addin->ResModule(), kTemplateOpenCaption);
            MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
        } else {
            RunWizard(*addin, path, result);
        }
    } catch (const _com_error&) {
        // Failures end the run quietly; what the wizard and builder did stays.
    }
    addin->SetBusy(false);
    return result;
}
