// What the sheet's and the wizard file's tests share: a sheet whose template is given by
// the test instead of being read through the word processor, a report laid out in a few
// lines, and a writer of a wizard file's record stream by hand, field by field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ReportItems.h"
#include "TemplateReader.h"
#include "WizardSheet.h"
#include "archive/QelArchive.h"

namespace wiztest {

using Bytes = std::vector<std::uint8_t>;

// One template page as a test describes it.
struct PageLayout {
    int ir = 0;
    int photos = 0;
    CTextCmtList props = {};  // only for the first page
};

// The template the sheet "reads": its pages, under a name; a test may let the template
// vanish (reading then leaves no name) or change its pages before a wizard file is loaded.
struct TemplateLayout {
    std::u16string name;
    std::vector<PageLayout> pages;
    bool missing = false;
};

// Fills a sheet's template state as reading that template would.
inline void FillTemplate(CWizardSheet& sheet, const TemplateLayout& layout)
{
    sheet.DeleteTemplatePages();
    sheet.headerColumn = 0;
    sheet.templateName.clear();
    if (layout.missing) return;
    sheet.templateName = layout.name;
    bool seenPlaces = false;
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        auto page = std::make_unique<CTemplatePage>();
        page->id = static_cast<LONG>(i);
        page->irPlaces.resize(static_cast<size_t>(layout.pages[i].ir));
        page->photoPaths.assign(static_cast<size_t>(layout.pages[i].photos), u"");
        page->docProps = layout.pages[i].props;
        page->start = static_cast<LONG>(i * 100);
        page->end = static_cast<LONG>(i * 100 + 99);
        page->isHeader = layout.pages[i].ir == 0 && layout.pages[i].photos == 0 ? 1 : 0;
        CTemplatePage* p = page.get();
        sheet.allPages.push_back(std::move(page));
        if (p->isHeader && !seenPlaces)
            sheet.leadingHeaders.push_back(p);
        else
            sheet.imagePages.push_back(p);
        seenPlaces = seenPlaces || !p->isHeader;
    }
    while (!sheet.imagePages.empty() && sheet.imagePages.back()->isHeader) {
        sheet.trailingHeaders.insert(sheet.trailingHeaders.begin(), sheet.imagePages.back());
        sheet.imagePages.pop_back();
    }
    for (CTemplatePage* p : sheet.imagePages)
        if (p->isHeader) sheet.headerColumn = 1;
}

// A sheet reading its template from the test's description.
class FixtureSheet : public CWizardSheet {
public:
    explicit FixtureSheet(TemplateLayout layout) : templ(std::move(layout)) { FillTemplate(*this, templ); }
    TemplateLayout templ;
    std::vector<std::u16string> reloads;  // the names the wizard file asked for

protected:
    void ReloadTemplate(const std::u16string& name) override
    {
        reloads.push_back(name);
        TemplateLayout now = templ;
        if (name != templ.name) now.missing = true;
        FillTemplate(*this, now);
    }
};

inline CTextCmtItem Cmt(std::u16string label, std::u16string value, LONG id = -1)
{
    return CTextCmtItem{id, std::move(label), std::move(value)};
}

// One IR item of a report page.
inline std::unique_ptr<CIRImageItem> Item(std::u16string path, CTextCmtList templ, CTextCmtList file,
                                          CTextCmtList shown)
{
    auto item = std::make_unique<CIRImageItem>();
    item->path = std::move(path);
    item->templateCmts = std::move(templ);
    item->fileCmts = std::move(file);
    item->shownCmts = std::move(shown);
    return item;
}

// A report page on template page templateId, with its items and photo paths.
inline std::unique_ptr<CReportPage> Page(LONG templateId, std::vector<std::unique_ptr<CIRImageItem>> items,
                                         std::vector<std::u16string> photos, LONG isHeader = 0)
{
    auto page = std::make_unique<CReportPage>();
    page->numIR = static_cast<LONG>(items.size());
    page->numPhotos = static_cast<LONG>(photos.size());
    page->templateId = templateId;
    page->isHeader = isHeader;
    page->irImages = std::move(items);
    page->photoPaths = std::move(photos);
    page->created = true;
    return page;
}

// Fields of a record, little-endian, as the tables give them.
struct Fields {
    Bytes b;
    Fields& u16(std::uint16_t v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Fields& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Fields& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Fields& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // UTF-16 text, its 0 and zero bytes up to a field of 1024 bytes.
    Fields& name(const std::u16string& text)
    {
        const size_t start = b.size();
        for (char16_t c : text) u16(static_cast<std::uint16_t>(c));
        b.resize(start + 1024, 0);
        return *this;
    }
};

// A record stream written by hand: 10-byte headers {kind, "WROM", length}, data records
// with their 20-byte head.
struct Stream {
    Bytes b;
    void head(std::uint16_t kind, std::uint32_t length)
    {
        Fields f;
        f.u16(kind);
        b.insert(b.end(), f.b.begin(), f.b.end());
        for (char c : {'W', 'R', 'O', 'M'}) b.push_back(static_cast<std::uint8_t>(c));
        Fields n;
        n.u32(length);
        b.insert(b.end(), n.b.begin(), n.b.end());
    }
    Stream& begin()
    {
        head(100, 0);
        return *this;
    }
    Stream& record(std::uint32_t tag, std::uint32_t version, const Fields& fields = {}, std::uint32_t r1 = 0,
                   std::uint32_t r2 = 0)
    {
        const auto size = static_cast<std::uint32_t>(20 + fields.b.size());
        head(102, size);
        Fields h;
        h.u32(size).u32(tag).u32(version).u32(r1).u32(r2);
        b.insert(b.end(), h.b.begin(), h.b.end());
        b.insert(b.end(), fields.b.begin(), fields.b.end());
        return *this;
    }
    Stream& marker(std::uint32_t tag, std::uint32_t count = 0) { return record(tag, 0, {}, count); }
    Stream& end() { return record(101, 0); }
    Stream& text(const std::u16string& t)
    {
        Fields f;
        for (char16_t c : t) f.u16(static_cast<std::uint16_t>(c));
        f.u16(0);
        return record(103, 1, f);
    }
    // A comment or property entry: its entry record, label and value.
    Stream& entry(std::int32_t id, const std::u16string& label, const std::u16string& value)
    {
        record(1004, 1, Fields().i32(id));
        return text(label).text(value);
    }
};

inline Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The record stream inside a stored archive: its compressed bytes inflated.
Bytes Inflate(const Bytes& container);

}  // namespace wiztest
