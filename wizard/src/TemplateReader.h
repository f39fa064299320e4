// Reading a report template: the document is opened hidden in the user's word processor,
// cut into template pages at its manual page breaks, each page searched for the places it
// offers (IR viewers, photos) and the graphs and result tables it holds, the first page's
// document properties read, and the document closed unsaved again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ReportItems.h"
#include "com/ptr.h"
#include "win/gdi.h"
#include "word/word.h"

// Types of the built-in document properties the wizard lists (the word processor's
// numbering); custom properties have kCustomPropType.
inline constexpr LONG kCustomPropType = -1;
inline constexpr LONG kPropTitle = 1;
inline constexpr LONG kPropSubject = 2;
inline constexpr LONG kPropAuthor = 3;
inline constexpr LONG kPropKeywords = 4;
inline constexpr LONG kPropComments = 5;
inline constexpr LONG kPropCompany = 21;

// The display controls' program ids as a template stores them; compared exactly.
inline constexpr std::u16string_view kViewerPlaceProgId = u"QelGraphics.QelIRViewer.1";
inline constexpr std::u16string_view kPhotoPlaceProgId = u"QelGraphics.QelPhoto.1";
inline constexpr std::u16string_view kProfilePlaceProgId = u"QelGraphics.QelProfile.1";
inline constexpr std::u16string_view kHistogramPlaceProgId = u"QelGraphics.QelHistogram.1";

// One page of a report template.
class CTemplatePage {
public:
    CTemplatePage() = default;
    ~CTemplatePage();
    CTemplatePage(const CTemplatePage&) = delete;
    CTemplatePage& operator=(const CTemplatePage&) = delete;

    LONG NumIR() const { return static_cast<LONG>(irPlaces.size()); }
    LONG NumPhotos() const { return static_cast<LONG>(photoPaths.size()); }

    // 0-based position among the template's pages.
    LONG id = 0;
    // One item per IR viewer place, in the order found: floating shapes, then inline ones.
    std::vector<CIRImageItem> irPlaces;
    // One (empty) path per photo place.
    std::vector<std::u16string> photoPaths;
    // The document properties the wizard edits: on the first page only, custom ones
    // first, then the built-in ones; `id` is the property's type.
    CTextCmtList docProps;
    // The page's character range in the template.
    LONG start = 0;
    LONG end = 0;
    LONG numTables = 0;
    LONG numProfiles = 0;
    LONG numHistograms = 0;
    // 1 when the page has neither IR nor photo places.
    LONG isHeader = 0;
    // The 48 x 80 summary picture, or none; owned.
    HBITMAP summaryBitmap = nullptr;
};

// The template pages of one template and the lists the wizard keeps of them. The
// wizard sheet reads its template through this; it hands over the word processor first.
class CTemplateReader {
public:
    // The size of the page summaries.
    static constexpr int kSummaryCx = 48;
    static constexpr int kSummaryCy = 80;

    CTemplateReader();
    virtual ~CTemplateReader();
    CTemplateReader(const CTemplateReader&) = delete;
    CTemplateReader& operator=(const CTemplateReader&) = delete;

    // Reads the template at path. quickReport leaves out what only the interactive wizard
    // needs: the viewers' comments, the properties, the graph and table counts and the
    // summaries. Success shows only as a non-empty templateName. The template is closed
    // unsaved on every way out.
    void ReadTemplate(std::u16string_view path, bool quickReport);

    // The steps of one page; each expects the template to be the open document.
    void FindViewers(CTemplatePage& page, bool quickReport);
    void FindPhotos(CTemplatePage& page);
    void CountProfiles(CTemplatePage& page);
    void CountHistograms(CTemplatePage& page);
    void CountResultTables(CTemplatePage& page);
    void ReadDocProps(CTemplatePage& page);

    // Deletes every template page and empties the four lists.
    void DeleteTemplatePages();

    // The word processor templates are read in.
    CComPtr<Word::_Application> wordApp;

    // Every template page, in document order (owned).
    std::vector<std::unique_ptr<CTemplatePage>> allPages;
    // From the first to the last page with a place, header pages between them included.
    std::vector<CTemplatePage*> imagePages;
    // Header pages before the first and after the last page with a place.
    std::vector<CTemplatePage*> leadingHeaders;
    std::vector<CTemplatePage*> trailingHeaders;
    // Set when a header page lies between two pages with places.
    LONG headerColumn = 0;
    // The read template's full name; empty when none was read.
    std::u16string templateName;

protected:
    // The template while it is read.
    CComPtr<Word::_Document> m_spTemplateDoc;
};
