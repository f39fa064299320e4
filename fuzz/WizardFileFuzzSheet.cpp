// The wizard's side of the wizard-file target (see WizardFileFuzz.cpp), kept apart from
// the fuzz support's SDK headers, whose comment list shares a name with the wizard's.
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "ReportItems.h"
#include "TemplateReader.h"
#include "WizardFileFuzz.h"
#include "WizardSheet.h"
#include "archive/QelArchive.h"

namespace wizfuzz {

using Bytes = std::vector<std::uint8_t>;

namespace {

// The only name ReloadTemplate fills pages for; every FuzzSheet starts out with it set.
const std::u16string kTemplate = u"C:/Reports/Survey.dot";

// A cover with properties, a page with two IR places and a photo, one with one IR place.
void FillTemplate(CWizardSheet& sheet)
{
    sheet.DeleteTemplatePages();
    sheet.templateName = kTemplate;
    // Each row is {IR places, photos} for pages 0 to 2. Page 0 is the header page with neither,
    // page 1 has two places and one photo, and page 2 has one place.
    const int places[3][2] = {{0, 0}, {2, 1}, {1, 0}};
    for (int i = 0; i < 3; ++i) {
        auto page = std::make_unique<CTemplatePage>();
        page->id = i;
        page->irPlaces.resize(static_cast<size_t>(places[i][0]));
        page->photoPaths.assign(static_cast<size_t>(places[i][1]), u"");
        page->isHeader = i == 0 ? 1 : 0;
        if (i == 0) page->docProps = {{-1, u"Project", u"Alpha"}, {1, u"Title", u"Survey"}};
        // imagePages keeps a plain pointer while allPages takes ownership, so the pointer must be
        // taken before the move empties page.
        sheet.imagePages.push_back(page.get());
        sheet.allPages.push_back(std::move(page));
    }
}

class FuzzSheet : public CWizardSheet {
public:
    FuzzSheet() { FillTemplate(*this); }

protected:
    // Any name other than kTemplate leaves no pages and an empty templateName, which LoadAndUse
    // checks in order to stop early.
    void ReloadTemplate(const std::u16string& name) override
    {
        DeleteTemplatePages();
        templateName.clear();
        if (name == kTemplate) FillTemplate(*this);
    }
};

// The record stream inside a stored container.
Bytes Inflate(const Bytes& container)
{
    // Two little-endian words are read at offsets 34 and 38, and the packed data starts at 42. The
    // 52-byte minimum keeps those reads inside the bytes and keeps the subtraction below from
    // wrapping. Any failure gives an empty stream.
    if (container.size() < 52) return {};
    auto u32At = [&](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(container[at + i]) << (8 * i);
        return v;
    };
    const std::uint32_t packed = u32At(10 + 24);
    // Sized to the stored unpacked length. uncompress lowers size to what it wrote, and the resize
    // trims the vector to that.
    Bytes out(u32At(10 + 28));
    uLongf size = out.size();
    if (packed > container.size() - 42) return {};
    if (uncompress(out.data(), &size, container.data() + 42, packed) != Z_OK) return {};
    out.resize(size);
    return out;
}

// The same comment list goes into all three lists, the last one by move since it is not needed
// after that.
std::unique_ptr<CIRImageItem> Item(std::u16string path, CTextCmtList cmts)
{
    auto item = std::make_unique<CIRImageItem>();
    item->path = std::move(path);
    item->templateCmts = cmts;
    item->fileCmts = cmts;
    item->shownCmts = std::move(cmts);
    return item;
}

// The counts are taken from the vectors before they are moved in, because the moves leave them
// empty.
std::unique_ptr<CReportPage> Page(LONG templateId, std::vector<std::unique_ptr<CIRImageItem>> items,
                                  std::vector<std::u16string> photos)
{
    auto page = std::make_unique<CReportPage>();
    page->numIR = static_cast<LONG>(items.size());
    page->numPhotos = static_cast<LONG>(photos.size());
    page->templateId = templateId;
    page->irImages = std::move(items);
    page->photoPaths = std::move(photos);
    return page;
}

// WriteWizardFile must return 1. The file is read back byte by byte and unpacked, so seeds are
// record streams that FuzzOne packs again.
Bytes Saved(FuzzSheet& sheet, const std::u16string& path)
{
    if (sheet.WriteWizardFile(path) != 1) return {};
    FILE* f = std::fopen(std::filesystem::path(path).c_str(), "rb");
    if (!f) return {};
    Bytes bytes;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return Inflate(bytes);
}

}  // namespace

// Each seed is read back before the next write overwrites the scratch file, so one scratch path
// serves both.
std::vector<std::pair<std::string, Bytes>> Seeds(const std::u16string& scratch)
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    {
        FuzzSheet sheet;
        seeds.emplace_back("empty-report.irw", Saved(sheet, scratch));
    }
    FuzzSheet sheet;
    std::vector<std::unique_ptr<CIRImageItem>> first;
    first.push_back(Item(u"C:/img/a.img", {{-1, u"Location", u"Hall"}, {-1, u"Object", u"Pump"}}));
    first.push_back(Item(u"", {}));
    std::vector<std::unique_ptr<CIRImageItem>> second;
    second.push_back(Item(u"C:/img/b.img", {{-1, u"Note", u"x"}}));
    // Template ids 1 and 2 name the template pages with two IR places and one, matching the two
    // items and the one item given here.
    sheet.ReportList().rows.push_back(Page(1, std::move(first), {u"C:/img/p.jpg"}));
    sheet.ReportList().rows.push_back(Page(2, std::move(second), {}));
    sheet.ReportList().rememberedRow = 1;
    seeds.emplace_back("two-pages.irw", Saved(sheet, scratch));
    return seeds;
}

// Reads the comments, photo paths and template IR count of each row and both property lists, then
// writes the whole report to output.
void LoadAndUse(const std::u16string& input, const std::u16string& output)
{
    FuzzSheet sheet;
    sheet.LoadWizardFile(input);
    if (sheet.templateName.empty()) return;
    // What the wizard object reads out of a loaded report, then the report stored again.
    const CReportPageList& list = sheet.ReportList();
    for (int r = 0; r < list.RowCount(); ++r) {
        const CReportPage& page = *list.Row(r);
        for (LONG i = 0; i < page.numIR; ++i) {
            const CIRImageItem& item = *page.irImages[static_cast<size_t>(i)];
            for (const CTextCmtItem& c : item.shownCmts) (void)(c.label.size() + c.value.size());
        }
        for (LONG i = 0; i < page.numPhotos; ++i) (void)page.photoPaths[static_cast<size_t>(i)].size();
        (void)sheet.TemplatePage(page.templateId)->NumIR();
    }
    for (int i = 0; i < sheet.NumCustomDocProps(); ++i) (void)sheet.CustomDocProp(i)->value.size();
    for (int i = 0; i < sheet.NumBuiltInDocProps(); ++i) (void)sheet.BuiltInDocProp(i)->value.size();
    (void)sheet.WriteWizardFile(output);
}

}  // namespace wizfuzz
