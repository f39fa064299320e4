// The PDF command: the active document is printed to the PDF printer, whose converter
// object turns the job into the PDF file the user named, and the user's printer is made
// active again.
#include <cstring>
#include <string>

#include "AddinBars.h"
#include "DialogText.h"
#include "PdfPrinter.h"
#include "ReportFunctions.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "ole/ole2.h"
#include "settings/SettingsKey.h"
#include "win/commdlg.h"
#include "win/file.h"
#include "win/text.h"
#include "word/word.h"
#include "word/wrappers.h"

// Its own names, apart from those of the add-in files it is compiled with.
namespace pdfcommand {
namespace {

constexpr UINT kPdfFilterText = 5264;
constexpr size_t kFilterChars = 260;
constexpr size_t kFileChars = 2048;
constexpr size_t kFolderChars = 261;
constexpr const char16_t* kPdfPrinter = u"Neevia docCreator";
constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// PrintOut's range of the pages its Pages argument lists.
constexpr long kRangeOfPages = 4;

// The busy flag for the printer's restore: the add-in's before-print handling stays out of
// the print that comes with it, and the flag never outlives the restore.
class CBusyScope {
public:
    explicit CBusyScope(CTavWordAddinObject& addin) : m_addin(addin) { m_addin.SetBusy(true); }
    ~CBusyScope() { m_addin.SetBusy(false); }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    CTavWordAddinObject& m_addin;
};

// The initial folder: the user's documents folder, empty when it cannot be read. Whatever
// the value holds, the buffer stays terminated within its size.
std::string DocumentsFolder()
{
    char folder[kFolderChars] = {};
    DWORD size = kFolderChars - 1;
    if (!QueryRegValue<char>(HKEY_CURRENT_USER, kShellFolders, "Personal", folder, &size)) return {};
    folder[kFolderChars - 1] = '\0';
    return std::string(folder);
}

// The name without the four characters that begin at its last point; a name without a
// point whole.
std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name;
    return name.substr(0, dot) + name.substr(std::min(name.size(), dot + 4));
}

// The default file name: the active document's name without its extension; empty when
// there is no active document or its name cannot be read.
std::string DefaultFileName(Word::_Application* app)
{
    CComPtr<Word::_Document> doc;
    if (FAILED(app->get_ActiveDocument(&doc)) || !doc) return {};
    CComBSTR name;
    if (FAILED(doc->get_Name(&name)) || name.Length() == 0) return {};
    return WithoutExtension(win::WideToAnsi(std::u16string_view(name.m_str, name.Length())));
}

// The save dialog; the chosen path, or empty when the user cancelled.
std::string AskPdfPath(CTavWordAddinObject& addin)
{
    // One more terminator than the filter can fill, so its list always ends.
    char filter[kFilterChars + 2] = {};
    const std::string filterText = LoadResText(addin.ResModule(), kPdfFilterText);
    std::memcpy(filter, filterText.data(), std::min(filterText.size(), kFilterChars - 1));
    PrepareFilterString(filter, kFilterChars);

    const std::string initialDir = DocumentsFolder();
    std::string file(kFileChars, '\0');
    const std::string defaultName = DefaultFileName(addin.Application());
    std::memcpy(file.data(), defaultName.data(), std::min(defaultName.size(), kFileChars - 1));

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = addin.HiddenWindowIfMade();
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(kFileChars);
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&ofn)) return {};
    return std::string(file.c_str());
}

// The converter of the PDF printer, run and asked for its interface; null when any of
// that fails.
CComPtr<IPdfConverter> CreateConverter()
{
    CComPtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(CLSID_PdfConverter, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown))) ||
        !unknown)
        return {};
    if (FAILED(OleRun(unknown))) return {};
    CComPtr<IPdfConverter> converter;
    if (FAILED(unknown->QueryInterface(IID_IPdfConverter, reinterpret_cast<void**>(&converter)))) return {};
    return converter;
}

CComBSTR Bstr(const std::string& ansi) { return CComBSTR(win::AnsiToWide(ansi).c_str()); }

CComVariant False()
{
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_FALSE;
    return v;
}

// PrintOut of the active document with Background and PrintToFile false, the given
// output file (none when empty) and the given pages (all when empty).
HRESULT PrintActiveDocument(Word::_Application* app, const std::u16string& outputFile, const char16_t* pages)
{
    CComPtr<Word::_Document> doc;
    HRESULT hr = app->get_ActiveDocument(&doc);
    if (FAILED(hr)) return hr;
    if (!doc) return E_FAIL;
    CComVariant background = False();
    CComVariant printToFile = False();
    CComVariant output = outputFile.empty() ? Word::vtMissing() : CComVariant(outputFile.c_str());
    CComVariant range = pages ? CComVariant(kRangeOfPages) : Word::vtMissing();
    CComVariant pageList = pages ? CComVariant(pages) : Word::vtMissing();
    CComVariant m = Word::vtMissing();
    return doc->PrintOut(&background, &m, &range, &output, &m, &m, &m, &m, &pageList, &m, &printToFile, &m, &m, &m,
                         &m, &m, &m, &m);
}

void ShowMessage(CTavWordAddinObject& addin, const char* text)
{
    MessageBoxA(addin.HiddenWindowIfMade(), text, "Msg", MB_OK);
}

// The printer that was active before, active again. The print that follows it on any
// other printer belongs to making it active; it prints no page.
void RestorePrinter(CTavWordAddinObject& addin, const CComBSTR& previous)
{
    CBusyScope busy(addin);
    Word::_Application* app = addin.Application();
    HRESULT hr = app->put_ActivePrinter(previous);
    if (SUCCEEDED(hr)) {
        const std::u16string name(previous.m_str ? previous.m_str : u"", previous.Length());
        if (name.find(kPdfPrinter) == std::u16string::npos) hr = PrintActiveDocument(app, {}, u"0");
    }
    if (FAILED(hr)) ShowMessage(addin, "Error Activating old printer");
}

// The chosen path split into the PDF's name (after the last separator, without its
// extension) and its folder (before it); a path without a separator gives itself as both
// before the extension is taken from the name.
void SplitPdfPath(const std::string& path, std::string& name, std::string& folder)
{
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        name = path;
        folder = path;
    } else {
        name = path.substr(cut + 1);
        folder = path.substr(0, cut);
    }
    name = WithoutExtension(name);
}

std::u16string TempFolder()
{
    const DWORD needed = GetTempPathW(0, nullptr);
    if (needed == 0) return {};
    std::u16string folder(needed, u'\0');
    const DWORD length = GetTempPathW(needed, folder.data());
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    return folder;
}

// Steps from the converter's creation on. The converter is released by the caller's
// pointer going.
void PrintToPdf(CTavWordAddinObject& addin, const std::string& path)
{
    CComPtr<IPdfConverter> converter = CreateConverter();
    if (!converter) return;

    std::string name;
    std::string folder;
    SplitPdfPath(path, name, folder);
    if (FAILED(converter->SetOutputFormat(CComBSTR(u"PDF"))) || FAILED(converter->SetOutputName(Bstr(name))) ||
        FAILED(converter->SetOutputFolder(Bstr(folder))) || FAILED(converter->SetPageRange(CComBSTR(u"All"))))
        return;
    CComBSTR jobName;
    if (FAILED(converter->NewJobName(&jobName))) return;
    const std::u16string temp = TempFolder();
    if (temp.empty()) return;
    const std::u16string job = temp + std::u16string(jobName.m_str ? jobName.m_str : u"", jobName.Length()) + u".ps";

    Word::_Application* app = addin.Application();
    CComBSTR previous;
    if (FAILED(app->get_ActivePrinter(&previous))) return;
    const bool printerSet = SUCCEEDED(app->put_ActivePrinter(CComBSTR(kPdfPrinter)));
    if (!printerSet || FAILED(PrintActiveDocument(app, job, nullptr))) ShowMessage(addin, "Error printing!");

    LONG state = 0;
    const CComBSTR jobPath(job.c_str());
    const bool converted = SUCCEEDED(converter->SetResolution(300.0f)) &&
                           SUCCEEDED(converter->SetInputFile(jobPath, CComBSTR(u""))) &&
                           SUCCEEDED(converter->JobState(&state)) && SUCCEEDED(converter->Convert(jobPath));
    // The job is the converter's input only: it goes, converted or not.
    DeleteFileW(job.c_str());
    // Once the PDF printer was made active, the user gets their printer back however the
    // conversion went.
    if (converted || printerSet) RestorePrinter(addin, previous);
}

}  // namespace
}  // namespace pdfcommand

void PdfCommand(CTavWordAddinObject* addin)
{
    if (!addin || !addin->Application()) return;
    CBarsBusyGuard bars(addin->Bars());
    const std::string path = pdfcommand::AskPdfPath(*addin);
    if (path.empty()) return;
    pdfcommand::PrintToPdf(*addin, path);
}
