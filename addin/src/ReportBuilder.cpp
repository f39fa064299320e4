// The report builder: a new document from the template, and in it, page after page, a copy
// of each report page's template page taken from a temporary copy of the template through
// the clipboard, its controls given the wizard's images, comments, units and photos; then
// every control connected, the summary tables registered, the wizard's properties written
// and the fields and tables of contents updated. A quick report keeps no page that shows
// nothing (no IR image, and no photo that could be placed): the files such a page was made
// for are named with the others the report leaves out. The word processor stays hidden,
// the bars disabled and the application events unheard until the end, whatever way the
// build ends, and the user's clipboard is given back what it held.
#include "ReportBuilder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddinBars.h"
#include "AppEvents.h"
#include "DialogText.h"
#include "FaceClipboard.h"
#include "ProgressDlg.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "ReportPageCtrls.h"
#include "TavWordAddinObject.h"
#include "TempDoc.h"
#include "embedded/EmbeddedCtrl.h"
#include "win/dialog.h"
#include "win/text.h"
#include "word/wrappers.h"

using Word::CheckHr;

namespace {

constexpr UINT kCaptionText = 2367;
constexpr UINT kPagesText = 5247;
constexpr UINT kSumTablesText = 5248;
constexpr UINT kFieldsText = 5249;
constexpr UINT kConnectingText = 5250;
constexpr UINT kStageDoneText = 5251;
constexpr UINT kPreparingText = 5373;
// "%d of %d": the report page the build had reached and the number of report pages.
constexpr UINT kStoppedText = 5446;
// "%s": the stage the build was in, as its progress line names it.
constexpr UINT kStoppedInStageText = 5447;
// "%d" files not in the report, "%s" their paths a line each.
constexpr UINT kNotInReportText = 5448;
// The paths the message lists; the count tells how many more there are.
constexpr size_t kNotInReportListed = 20;
// The image information that is the path of the image's file.
constexpr SHORT kImagePathInfo = 8;

constexpr long kMainTextStory = 1;
constexpr long kHeadersFootersPerSection = 3;

// The user pressed Cancel: the build leaves by its short exit.
struct BuildCancelled {};

std::u16string RunText(BSTR text) { return Word::TakeText(text); }

class ReportRun {
public:
    ReportRun(CTavWordAddinObject& addin, IQelWordWizard* wizard, const std::u16string& templatePath)
        : m_addin(addin), m_wizard(wizard), m_template(templatePath), m_app(addin.Application())
    {
    }
    int Run();

private:
    void Build();
    void Prepare();
    void Pages();
    void CopyTemplatePage(LONG origin);
    void CheckPageImages(LONG page, LONG photoPlaces, const std::vector<std::u16string>& unshownPhotos,
                         Word::Range* pageRange);
    bool PlacedNothing(LONG page, LONG irPlaces, LONG photoPlaces,
                       const std::vector<std::u16string>& unshownPhotos) const;
    bool QuickReport() const { return !m_addin.QuickReportImages().empty(); }
    void ShowNotInReport() const;
    void Connect();
    void RegisterTables();
    void PropertiesAndFields();
    void UpdateHeadersAndFooters();

    std::string Text(UINT id) const { return LoadResText(m_addin.ResModule(), id); }
    int AddLine(UINT id, int line = -1) { return m_progress->AddLine(Text(id).c_str(), line); }
    // A stage's first progress line; a failure from here on is told as one in this stage.
    int StartStage(UINT id)
    {
        m_stage = id;
        return AddLine(id);
    }
    void Step(long times = 1)
    {
        for (long k = 0; k < times; ++k) m_progress->StepIt();
    }
    // A cancel test point: the report document goes unsaved and the build ends.
    void TestCancel();
    void ShowStopped() const;

    CTavWordAddinObject& m_addin;
    CComPtr<IQelWordWizard> m_wizard;
    std::u16string m_template;
    Word::_ApplicationPtr m_app;
    std::unique_ptr<CProgressDlg> m_progress = std::make_unique<CProgressDlg>();
    std::unique_ptr<CTempDoc> m_temp = std::make_unique<CTempDoc>();
    Word::_DocumentPtr m_report;
    tavaddin::ClipboardKeeper m_clipboard;
    int m_line = -1;
    UINT m_stage = kPreparingText;
    LONG m_pages = 0;
    LONG m_reached = 0;
    // The report pages the document keeps; the next one follows a page break only when
    // there is one before it.
    LONG m_kept = 0;
    // The images the pages show and the photos they were given; the images a viewer
    // could not open, in page order.
    std::set<std::u16string> m_used;
    std::vector<std::u16string> m_notOpened;
};

int ReportRun::Run()
{
    int result = 0;
    bool failed = false;
    tavaddin::CAppEventsPause pause(m_addin);
    {
        CBarsBusyGuard bars(m_addin.Bars());
        CWordHiddenGuard hidden(m_app.GetInterfacePtr());
        m_progress->Init(m_addin.ResModule(), true);
        m_progress->Create();
        m_progress->SetRange(4);
        m_line = StartStage(kPreparingText);

        if (m_temp->OpenCopy(m_template, m_app.GetInterfacePtr())) {
            try {
                Build();
                result = 1;
            } catch (const BuildCancelled&) {
                result = 0;
            } catch (const _com_error&) {
                failed = true;
            } catch (const std::exception&) {
                failed = true;
            }
        }

        // The end: the window, the user's clipboard, the temporary copy; then the report
        // document (what was built of it) comes to the front.
        m_progress.reset();
        m_clipboard.Restore();
        m_temp.reset();
        if (m_report) {
            try {
                CComPtr<Word::Windows> windows;
                CheckHr(m_report->get_Windows(&windows));
                CComVariant first(1);
                CComPtr<Word::Window> window;
                CheckHr(windows->Item(&first, &window));
                CheckHr(window->Activate());
                CheckHr(m_app->ScreenRefresh());
            } catch (const _com_error&) {
            }
        }
    }
    pause.Resume();
    m_wizard.Release();
    if (failed) {
        ShowStopped();
        result = 0;
    }
    if (result == 1) ShowNotInReport();
    return result;
}

void ReportRun::Build()
{
    Prepare();
    Pages();
    Connect();
    RegisterTables();
    PropertiesAndFields();
}

void ReportRun::TestCancel()
{
    if (!m_progress->Cancelled()) return;
    if (m_report) {
        CComVariant save(false);
        m_report->Close(&save, nullptr, nullptr);
        m_report = Word::_DocumentPtr();
    }
    throw BuildCancelled();
}

void ReportRun::ShowStopped() const
{
    char text[1024] = {};
    if (m_stage == kPagesText && m_reached > 0) {
        std::snprintf(text, sizeof text, Text(kStoppedText).c_str(), static_cast<int>(m_reached),
                      static_cast<int>(m_pages));
    } else {
        // Before the first report page, or after the last, no page number says where.
        std::string stage = Text(m_stage);
        while (!stage.empty() && stage.back() == ' ') stage.pop_back();
        std::snprintf(text, sizeof text, Text(kStoppedInStageText).c_str(), stage.c_str());
    }
    MessageBoxA(nullptr, text, Text(kCaptionText).c_str(), MB_OK | MB_ICONWARNING);
}

void ReportRun::Prepare()
{
    Step();
    TestCancel();
    m_report = m_app.GetDocuments().Add(Word::TextArg(m_template));
    Step();
    m_addin.Units().LoadDefaultUnits();
    ActivateInlineCtrls(m_temp->Document());
    Step();
    ActivateInlineCtrls(m_report.GetInterfacePtr());
    Step();
    TestCancel();
    m_report.Activate();
    m_report.StoryRange(kMainTextStory).Delete();
    Step();
}

void ReportRun::CopyTemplatePage(LONG origin)
{
    LONG start = 0;
    LONG end = 0;
    CheckHr(m_wizard->GetStartOfPage(origin, &start));
    CheckHr(m_wizard->GetEndOfPage(origin, &end));
    if (start > end) std::swap(start, end);
    if (start == end && end < std::numeric_limits<LONG>::max()) end = start + 1;
    const Word::_DocumentPtr temp(m_temp->Document());
    temp.Activate();
    temp.Range(CComVariant(static_cast<int>(start)), CComVariant(static_cast<int>(end))).Copy();
}

void ReportRun::Pages()
{
    CheckHr(m_wizard->get_NumOfReportPages(&m_pages));
    AddLine(kStageDoneText, m_line);
    m_line = StartStage(kPagesText);
    const std::int64_t range = std::clamp<std::int64_t>(std::int64_t{4} * m_pages, 0, INT_MAX);
    m_progress->SetRange(static_cast<int>(range));
    LONG last = -1;
    bool copied = false;
    for (LONG i = 1; i <= m_pages; ++i) {
        m_reached = i;
        LONG origin = 0;
        CheckHr(m_wizard->GetReportPageOrigin(i, &origin));
        // Report pages that follow each other on one template page paste the same copy.
        if (origin != last || !copied) {
            if (copied) {
                tavaddin::ClearClipboard();
            } else {
                m_clipboard.Save();
                copied = true;
            }
            last = origin;
            CopyTemplatePage(origin);
        }

        m_report.Activate();
        // The page begins at p; what it brought (with its page break) begins at from.
        long from = 0;
        long p = 0;
        long q = 0;
        if (m_kept > 0) {
            const Word::SelectionPtr selection = m_app.GetSelection();
            selection.EndKey(CComVariant(static_cast<int>(Word::wdStory)));
            from = selection.GetStart();
            selection.InsertBreak(Word::wdPageBreak);
            const Word::RangePtr at = selection.GetRange();
            p = at.GetStart();
            q = at.GetEnd();
        }
        m_report.Range(CComVariant(static_cast<int>(p)), CComVariant(static_cast<int>(q))).Paste();
        const Word::RangePtr pageRange = m_report.Range(CComVariant(static_cast<int>(p)));

        // Header pages (no image or photo places) are pasted as they are.
        LONG irPlaces = 0;
        LONG photoPlaces = 0;
        CheckHr(m_wizard->GetNumOfIROnTemplatePage(origin, &irPlaces));
        CheckHr(m_wizard->GetNumOfPhotosOnTemplatePage(origin, &photoPlaces));
        bool keep = true;
        if (irPlaces > 0 || photoPlaces > 0) {
            std::vector<std::u16string> unshownPhotos;
            FillPageControls(&m_addin, m_wizard, i, pageRange.GetInterfacePtr(), &unshownPhotos);
            m_notOpened.insert(m_notOpened.end(), unshownPhotos.begin(), unshownPhotos.end());
            CheckPageImages(i, photoPlaces, unshownPhotos, pageRange.GetInterfacePtr());
            // A quick report sends every file the SDK does not take for an IR image to a
            // photo place; one that is no picture either leaves a page that shows nothing.
            // The page goes, and the message after the report names its files.
            keep = !QuickReport() || !PlacedNothing(i, irPlaces, photoPlaces, unshownPhotos);
            if (!keep) m_report.Range(CComVariant(static_cast<int>(from))).Delete();
        }
        if (keep) ++m_kept;

        m_progress->AddLine((Text(kPagesText) + std::to_string(i) + "/" + std::to_string(m_pages)).c_str(), m_line);
        Step();
        TestCancel();
    }
}

// A viewer whose file did not open still shows what it showed before, the template's
// example image with its measurements: it is made to show no image, as a viewer without
// an image does, and the file is noted for the user.
void ReportRun::CheckPageImages(LONG page, LONG photoPlaces, const std::vector<std::u16string>& unshownPhotos,
                                Word::Range* pageRange)
{
    for (LONG f = 1; f <= photoPlaces; ++f) {
        BSTR path = nullptr;
        CheckHr(m_wizard->GetPhotoPath(page, f, &path));
        std::u16string photo = RunText(path);
        if (!photo.empty() && std::find(unshownPhotos.begin(), unshownPhotos.end(), photo) == unshownPhotos.end())
            m_used.insert(std::move(photo));
    }
    CtrlList list;
    if (!ListEmbeddedCtrls(m_app.GetInterfacePtr(), pageRange, list)) return;
    // The viewers are counted as the page was filled: each one that answers as a viewer.
    LONG r = 0;
    for (CtrlListEntry& entry : list) {
        if (entry.kind != CLK_VIEWER || !entry.control) continue;
        CComPtr<IQelIRViewer3> viewer;
        if (FAILED(entry.control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer))) || !viewer)
            continue;
        ++r;
        BSTR path = nullptr;
        CheckHr(m_wizard->GetIRPath(page, r, &path));
        const std::u16string wanted = RunText(path);
        if (wanted.empty()) continue;
        CComPtr<IUnknown> imageObject;
        CheckHr(viewer->get_IQelImage(&imageObject));
        CComQIPtr<IQelImage> image{imageObject.p};
        if (!image) CheckHr(E_NOINTERFACE);
        BSTR shownPath = nullptr;
        LONG error = 0;
        CheckHr(image->GetImageInfoAsString(kImagePathInfo, &shownPath, &error));
        const std::u16string shown = RunText(shownPath);
        if (error == 0 && shown == wanted) {
            m_used.insert(wanted);
            continue;
        }
        m_notOpened.push_back(wanted);
        CComBSTR none(u"");
        CheckHr(image->OpenImgFile(none, &error));
        if (entry.inlineShape) {
            CheckHr(entry.inlineShape->Select());
        } else if (entry.shape) {
            CComVariant replace = Word::vtMissing();
            CheckHr(entry.shape->Select(&replace));
        }
        CheckHr(viewer->ReplaceAndUpdate(&error));
    }
}

// Whether the report page holds no IR image and every photo it was given failed to be
// placed: a page made only for files that are neither IR images nor pictures.
bool ReportRun::PlacedNothing(LONG page, LONG irPlaces, LONG photoPlaces,
                              const std::vector<std::u16string>& unshownPhotos) const
{
    for (LONG r = 1; r <= irPlaces; ++r) {
        BSTR path = nullptr;
        CheckHr(m_wizard->GetIRPath(page, r, &path));
        if (!RunText(path).empty()) return false;
    }
    bool given = false;
    for (LONG f = 1; f <= photoPlaces; ++f) {
        BSTR path = nullptr;
        CheckHr(m_wizard->GetPhotoPath(page, f, &path));
        const std::u16string photo = RunText(path);
        if (photo.empty()) continue;
        if (std::find(unshownPhotos.begin(), unshownPhotos.end(), photo) == unshownPhotos.end()) return false;
        given = true;
    }
    return given;
}

// The dropped files of a quick report that no page shows, and any image a viewer could
// not open, in one message after the report is done.
void ReportRun::ShowNotInReport() const
{
    // Each file once, though a file may have failed on more than one page.
    std::vector<std::u16string> missing;
    std::set<std::u16string> listed;
    for (const std::u16string& file : m_notOpened)
        if (listed.insert(file).second) missing.push_back(file);
    for (const std::u16string& dropped : m_addin.QuickReportImages())
        if (!dropped.empty() && !m_used.contains(dropped) && listed.insert(dropped).second)
            missing.push_back(dropped);
    if (missing.empty()) return;
    std::string paths;
    for (size_t k = 0; k < missing.size() && k < kNotInReportListed; ++k) {
        paths += '\n';
        paths += win::WideToAnsi(missing[k]);
    }
    if (missing.size() > kNotInReportListed) paths += "\n...";
    const std::string format = Text(kNotInReportText);
    std::vector<char> text(format.size() + paths.size() + 32);
    std::snprintf(text.data(), text.size(), format.c_str(), static_cast<int>(missing.size()), paths.c_str());
    MessageBoxA(nullptr, text.data(), Text(kCaptionText).c_str(), MB_OK | MB_ICONWARNING);
}

void ReportRun::Connect()
{
    AddLine(kStageDoneText, m_line);
    m_line = StartStage(kConnectingText);
    m_report.Activate();
    CEmbeddedCtrlEnum controls;
    for (CEmbeddedCtrl* c = controls.First(m_report.GetInterfacePtr(), nullptr, kAllCtlKinds); c;
         c = controls.Next()) {
        if (c->inlineShape) CheckHr(c->inlineShape->Activate());
        if (!c->control) continue;
        switch (c->kind) {
        case CTL_VIEWER: {
            CComPtr<IQelIRViewer3> viewer;
            CheckHr(c->control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer)));
            m_addin.ConnectIRViewer(viewer);
            break;
        }
        case CTL_PROFILE: {
            CComPtr<IQelProfile3> profile;
            CheckHr(c->control->QueryInterface(IID_IQelProfile3, reinterpret_cast<void**>(&profile)));
            m_addin.ConnectProfile(profile);
            break;
        }
        case CTL_HISTOGRAM: {
            CComPtr<IQelHistogram3> histogram;
            CheckHr(c->control->QueryInterface(IID_IQelHistogram3, reinterpret_cast<void**>(&histogram)));
            m_addin.ConnectHistogram(histogram);
            break;
        }
        case CTL_PHOTO: {
            CComPtr<IQelPhoto3> photo;
            CheckHr(c->control->QueryInterface(IID_IQelPhoto3, reinterpret_cast<void**>(&photo)));
            m_addin.ConnectPhoto(photo);
            break;
        }
        default: break;
        }
    }
    m_reached = m_pages;
    Step(m_pages);
}

void ReportRun::RegisterTables()
{
    AddLine(kStageDoneText, m_line);
    m_line = StartStage(kSumTablesText);
    RegisterSumTables(&m_addin);
    Step(m_pages);
    TestCancel();
}

void ReportRun::PropertiesAndFields()
{
    AddLine(kStageDoneText, m_line);
    LONG custom = 0;
    LONG builtIn = 0;
    CheckHr(m_wizard->GetNumberOfCustomDocProps(&custom));
    CheckHr(m_wizard->GetNumberOfBuiltInDocProps(&builtIn));
    m_line = StartStage(kFieldsText);

    for (LONG k = 1; k <= custom; ++k) {
        BSTR name = nullptr;
        CheckHr(m_wizard->GetCustomDocPropName(k, &name));
        const std::u16string propName = RunText(name);
        BSTR value = nullptr;
        CheckHr(m_wizard->GetCustomDocPropValue(k, &value));
        const std::u16string propValue = RunText(value);
        if (propName.empty()) continue;
        // A property the template does not define stops the build.
        const Office::DocumentPropertiesPtr props(m_report.GetCustomDocumentProperties().p);
        const Office::DocumentPropertyPtr prop = props.GetItem(Word::TextArg(propName));
        prop->put_Value(Word::TextArg(propValue));
    }
    for (LONG k = 1; k <= builtIn; ++k) {
        LONG type = 0;
        CheckHr(m_wizard->GetBuiltInDocPropType(k, &type));
        BSTR value = nullptr;
        CheckHr(m_wizard->GetBuiltInDocPropValue(k, &value));
        const std::u16string propValue = RunText(value);
        if (type == -1 || propValue.empty()) continue;
        const Office::DocumentPropertiesPtr props(m_report.GetBuiltInDocumentProperties().p);
        const Office::DocumentPropertyPtr prop = props.GetItem(CComVariant(static_cast<int>(type)));
        prop->put_Value(Word::TextArg(propValue));
    }
    if (custom != 0 || builtIn != 0) m_report.GetFields().Update();
    UpdateHeadersAndFooters();

    CComPtr<Word::TablesOfContents> tocs;
    CheckHr(m_report->get_TablesOfContents(&tocs));
    long tocCount = 0;
    CheckHr(tocs->get_Count(&tocCount));
    for (long t = 1; t <= tocCount; ++t) {
        CComPtr<Word::TableOfContents> toc;
        CheckHr(tocs->Item(t, &toc));
        CheckHr(toc->Update());
        CheckHr(toc->UpdatePageNumbers());
    }
    Step(m_pages);
    TestCancel();

    m_report.UndoClear();
    AddLine(kStageDoneText, m_line);
    m_app.GetSelection().GoTo(Word::wdGoToPage, 1, 1);
}

void ReportRun::UpdateHeadersAndFooters()
{
    CComPtr<Word::Sections> sections;
    CheckHr(m_report->get_Sections(&sections));
    long count = 0;
    CheckHr(sections->get_Count(&count));
    for (long s = 1; s <= count; ++s) {
        CComPtr<Word::Section> section;
        CheckHr(sections->Item(s, &section));
        for (const bool headers : {true, false}) {
            CComPtr<Word::HeadersFooters> parts;
            CheckHr(headers ? section->get_Headers(&parts) : section->get_Footers(&parts));
            for (long h = 1; h <= kHeadersFootersPerSection; ++h) {
                CComPtr<Word::HeaderFooter> part;
                CheckHr(parts->Item(h, &part));
                CComPtr<Word::Range> range;
                CheckHr(part->get_Range(&range));
                Word::RangePtr(range.p).GetFields().Update();
            }
        }
    }
}

}  // namespace

int BuildReport(CTavWordAddinObject* addin, IQelWordWizard* wizard, const std::u16string& templatePath)
{
    if (!addin || !wizard || !addin->Application()) return 0;
    ReportRun run(*addin, wizard, templatePath);
    return run.Run();
}
