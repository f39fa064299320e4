// Pairing images by their names: the quick report's sort, typing and spreading over the
// template's pages, and the image assigner's number classes, photo order, pairs and pages.
// Each behaviour is a table of names; paths are written short where their folder does not
// matter.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImagePairing.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplateReader.h"
#include "win/text.h"

namespace {

using Paths = std::vector<std::u16string>;

// Converts a UTF-16 path to UTF-8 with win::WideToUtf8, so expectations can be written as narrow
// literals and gtest prints readable failure messages.
std::string U8(std::u16string_view text) { return win::WideToUtf8(std::u16string(text)); }

// Puts the separator only between neighbours, never before the first, and keeps empty paths as
// empty fields: {u"d", u"", u""} gives "d,,", which is how unfilled photo places appear in the
// expected strings. An empty list and a list of one empty path both give "".
std::string Join(const Paths& paths, const char* separator = ",")
{
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i) out += (i ? separator : "") + U8(paths[i]);
    return out;
}

// "ir|photo,photo" for a group.
std::string Show(const CImageGroup& g) { return U8(g.irPath) + "|" + Join(g.photos); }

// Keeps the groups' order, so a test compares the whole result with one vector of strings and any
// missing, extra or moved group fails.
std::vector<std::string> Show(const std::vector<CImageGroup>& groups)
{
    std::vector<std::string> out;
    for (const CImageGroup& g : groups) out.push_back(Show(g));
    return out;
}

// Makes a template page with the given id and that many default IR places and photo paths; ir and
// photos must not be negative, since they are cast to size_t.
std::unique_ptr<CTemplatePage> LayoutPage(LONG id, int ir, int photos)
{
    auto page = std::make_unique<CTemplatePage>();
    page->id = id;
    page->irPlaces.resize(static_cast<size_t>(ir));
    page->photoPaths.resize(static_cast<size_t>(photos));
    // Only a page with neither kind of place is flagged as a header, so a {0, 0} layout stands for
    // a header page.
    page->isHeader = ir == 0 && photos == 0 ? 1 : 0;
    return page;
}

// "T<template id>:ir,ir|photo,photo" for a report page; empty places show empty.
std::string Show(const CReportPage& page)
{
    Paths ir;
    // Walks numIR places rather than the vector, so a place the page holds no item for shows "<no
    // item>"; no expected string contains it, so each case also demands an item in every place, an
    // empty one showing as nothing between commas.
    for (LONG i = 0; i < page.numIR; ++i)
        ir.push_back(static_cast<size_t>(i) < page.irImages.size() && page.irImages[static_cast<size_t>(i)]
                         ? page.irImages[static_cast<size_t>(i)]->path
                         : u"<no item>");
    // A page from template 1 holding IR_1 and DC_2 shows "T1:IR_1|DC_2"; with two IR places and
    // only the first filled it shows "T1:IR_1,|".
    return "T" + std::to_string(page.templateId) + ":" + Join(ir) + "|" + Join(page.photoPaths);
}

// The same for a filled template page as the assigner gives it.
std::string Show(const CTemplatePage& page)
{
    // No "T" part here: the assigner fills the caller's own page, so the place paths are read
    // straight from irPlaces.
    Paths ir;
    for (const CIRImageItem& place : page.irPlaces) ir.push_back(place.path);
    return Join(ir) + "|" + Join(page.photoPaths);
}

// ---- Path parts and sort keys -----------------------------------------------------------

TEST(ImagePathParts, DriveFolderBaseNameAndExtension)
{
    // Each case gives the expected parts as UTF-8, an empty string meaning the part is absent.
    // From the rows: both slash kinds end the folder, the extension starts at the last dot of the
    // base name only, a dot in a folder is no extension, and a colon makes a drive after a letter
    // but not after a digit, so "1:" stays in the folder.
    const struct {
        std::u16string path;
        const char* drive;
        const char* folder;
        const char* base;
        const char* extension;
    } cases[] = {
        {u"C:\\data\\IR_0005.jpg", "C:", "\\data\\", "IR_0005", ".jpg"},
        {u"/tmp/a.b/IR_1", "", "/tmp/a.b/", "IR_1", ""},
        {u"/tmp\\mixed/name.tar.gz", "", "/tmp\\mixed/", "name.tar", ".gz"},
        {u"d:photo.JPG", "d:", "", "photo", ".JPG"},
        {u"1:\\x.jpg", "", "1:\\", "x", ".jpg"},
        {u"/img/.jpg", "", "/img/", "", ".jpg"},
        {u"/img/", "", "/img/", "", ""},
        {u"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const ImagePathParts parts = SplitImagePath(c.path);
        EXPECT_EQ(c.drive, U8(parts.drive)) << U8(c.path);
        EXPECT_EQ(c.folder, U8(parts.folder)) << U8(c.path);
        EXPECT_EQ(c.base, U8(parts.baseName)) << U8(c.path);
        EXPECT_EQ(c.extension, U8(parts.extension)) << U8(c.path);
    }
}

// A key is the base name after its three-character prefix, then "..", then the prefix in upper
// case, then drive and folder: "C:\\data\\IR_0005.jpg" gives "0005.jpg" + ".." + "IR" +
// "C:\\data\\". Sorting such keys orders by number, then extension, then mark, then folder. Only
// "IR_" or "DC_", in any case, at the start of the base name counts; any other path, the empty one
// included, is its own key.
TEST(QRSortKey, NumberExtensionMarkDriveFolderOrThePathItself)
{
    const struct {
        std::u16string path;
        std::u16string key;
    } cases[] = {
        {u"C:\\data\\IR_0005.jpg", u"0005.jpg..IRC:\\data\\"},
        {u"C:\\data\\dc_0006.jpg", u"0006.jpg..DCC:\\data\\"},
        {u"/img/iR_0001.fff", u"0001.fff..IR/img/"},
        {u"/img/IR_.jpg", u".jpg..IR/img/"},
        {u"IR_7", u"7..IR"},
        // Only a prefix at the start counts; anything else is its own key.
        {u"/img/XIR_0001.jpg", u"/img/XIR_0001.jpg"},
        {u"/img/IR-0001.jpg", u"/img/IR-0001.jpg"},
        {u"/IR_dir/photo.jpg", u"/IR_dir/photo.jpg"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(c.key), U8(QRSortKey(c.path))) << U8(c.path);
}

// Keys are compared by plain UTF-16 code units, equal keys keep their order, and the paths
// themselves are what move. Traces: "1.jpg..IR/d/" sorts before "10.jpg..IR/d/" because '.' (0x2E)
// is below '0' (0x30); "/d/zzz.jpg" is its own key and its leading '/' (0x2F) puts it before every
// number key, while "9.jpg" comes after "0001.jpg..IR/d/" because '9' is above '0'.
TEST(QRImageSort, OrdersByKeyAndHandsOnEveryPathAsGiven)
{
    const struct {
        const char* name;
        Paths in;
        Paths out;
    } cases[] = {
        {"photos follow the image before them",
         {u"/d/IR_0003.jpg", u"/d/DC_0004.jpg", u"/d/IR_0001.jpg", u"/d/DC_0002.jpg"},
         {u"/d/IR_0001.jpg", u"/d/DC_0002.jpg", u"/d/IR_0003.jpg", u"/d/DC_0004.jpg"}},
        {"a photo of the same number and extension comes first", {u"/d/IR_0005.jpg", u"/d/DC_0005.jpg"},
         {u"/d/DC_0005.jpg", u"/d/IR_0005.jpg"}},
        {"the extension before the mark", {u"/d/IR_0001.jpg", u"/d/DC_0001.fff"}, {u"/d/DC_0001.fff", u"/d/IR_0001.jpg"}},
        {"the number before the folder", {u"/a/IR_0002.jpg", u"/b/IR_0001.jpg"}, {u"/b/IR_0001.jpg", u"/a/IR_0002.jpg"}},
        {"a key that begins another comes first", {u"/d/IR_10.jpg", u"/d/IR_1.jpg"}, {u"/d/IR_1.jpg", u"/d/IR_10.jpg"}},
        // The prefix keeps its case: the file is opened by the name it has.
        {"a lower-case prefix stays", {u"C:\\data\\DC_0006.jpg", u"C:\\data\\ir_0005.jpg"},
         {u"C:\\data\\ir_0005.jpg", u"C:\\data\\DC_0006.jpg"}},
        {"a folder named with a mark stays", {u"/x..IR/DC_0002.jpg", u"/x..IR/IR_0001.jpg", u"/y..DC/IR_0003.jpg"},
         {u"/x..IR/IR_0001.jpg", u"/x..IR/DC_0002.jpg", u"/y..DC/IR_0003.jpg"}},
        {"equal keys keep their order", {u"/d/ir_0001.jpg", u"/d/IR_0001.jpg", u"/d/Ir_0001.jpg"},
         {u"/d/ir_0001.jpg", u"/d/IR_0001.jpg", u"/d/Ir_0001.jpg"}},
        {"equal keys keep their order, reversed", {u"/d/IR_0001.jpg", u"/d/ir_0001.jpg"},
         {u"/d/IR_0001.jpg", u"/d/ir_0001.jpg"}},
        {"a path without prefix is its own key", {u"/d/IR_0001.jpg", u"/d/zzz.jpg", u"9.jpg"},
         {u"/d/zzz.jpg", u"/d/IR_0001.jpg", u"9.jpg"}},
        {"no case folding", {u"/d/b.jpg", u"/d/B.jpg", u"/d/a.jpg"}, {u"/d/B.jpg", u"/d/a.jpg", u"/d/b.jpg"}},
        // Code units, not code points: a surrogate pair sorts below a private-use character.
        {"UTF-16 code units", {u"/d/\uE000.jpg", u"/d/\U0001F600.jpg"}, {u"/d/\U0001F600.jpg", u"/d/\uE000.jpg"}},
        {"empty paths stay", {u"/d/IR_0001.jpg", u""}, {u"", u"/d/IR_0001.jpg"}},
        {"nothing", {}, {}},
    };
    // QRImageSort works in place, so each case sorts a copy of its input.
    for (const auto& c : cases) {
        Paths paths = c.in;
        QRImageSort(paths);
        EXPECT_EQ(Join(c.out, " "), Join(paths, " ")) << c.name;
    }
}

// ---- Typing ------------------------------------------------------------------------------

TEST(ClassifyQuickReportImages, GroupsOtherIRImagesAndUnpairedPhotos)
{
    // "sorted" is the input as the sort above would leave it; ir is the set the fake type check
    // answers true for; groups use the "ir|photo,photo" form and the two other lists are
    // comma-joined.
    const struct {
        const char* name;
        Paths sorted;
        std::set<std::u16string> ir;  // what the SDK types as IR images
        std::vector<std::string> groups;
        const char* otherIR;
        const char* unpaired;
    } cases[] = {
        {"pairs in order", {u"IR_1", u"DC_2", u"IR_3", u"DC_4"}, {u"IR_1", u"IR_3"}, {"IR_1|DC_2", "IR_3|DC_4"}, "", ""},
        {"any case of the prefixes", {u"/d/ir_5.jpg", u"/d/dc_6.jpg"}, {u"/d/ir_5.jpg"}, {"/d/ir_5.jpg|/d/dc_6.jpg"}, "", ""},
        {"two photos in one group", {u"IR_1", u"DC_2", u"DC_3"}, {u"IR_1"}, {"IR_1|DC_2,DC_3"}, "", ""},
        {"an IR image without prefix closes the group", {u"IR_1", u"pump", u"DC_2"}, {u"IR_1", u"pump"}, {"IR_1|"},
         "pump", "DC_2"},
        {"a photo without prefix does not", {u"IR_1", u"p", u"DC_3"}, {u"IR_1"}, {"IR_1|DC_3"}, "", "p"},
        {"a photo before any group", {u"DC_0", u"IR_1"}, {u"IR_1"}, {"IR_1|"}, "", "DC_0"},
        {"a file the SDK cannot type is a photo", {u"IR_1", u"IR_2", u"DC_3"}, {u"IR_1"}, {"IR_1|DC_3"}, "", "IR_2"},
        {"a DC file typed as IR image", {u"IR_1", u"DC_2", u"DC_3"}, {u"IR_1", u"DC_2"}, {"IR_1|"}, "DC_2", "DC_3"},
        {"the prefix only at the start", {u"XIR_1", u"DC_2"}, {u"XIR_1"}, {}, "XIR_1", "DC_2"},
        {"the base name decides", {u"/IR_x/p.jpg", u"/DC_y/IR_1.jpg", u"/a/DC_2.jpg"}, {u"/IR_x/p.jpg", u"/DC_y/IR_1.jpg"},
         {"/DC_y/IR_1.jpg|/a/DC_2.jpg"}, "/IR_x/p.jpg", ""},
        {"empty paths are passed over", {u"", u"IR_1", u"", u"DC_2"}, {u"IR_1"}, {"IR_1|DC_2"}, "", ""},
    };
    // From the rows: a typed IR image whose base name starts with "IR_" in any case opens a group,
    // and each following "DC_" photo joins it; a typed IR image without that prefix goes to
    // otherIR and closes the group, so later "DC_" photos go unpaired; a photo without a prefix,
    // or an "IR_" file the check rejects, is unpaired but leaves the group open.
    for (const auto& c : cases) {
        Paths typed;
        // The fake check logs each path it is asked about before answering from the case's set;
        // the log is compared at the end with the input minus its empty paths.
        const CQuickReportImages images = ClassifyQuickReportImages(c.sorted, [&](const std::u16string& path) {
            typed.push_back(path);
            return c.ir.count(path) > 0;
        });
        EXPECT_EQ(c.groups, Show(images.groups)) << c.name;
        EXPECT_EQ(c.otherIR, Join(images.otherIR)) << c.name;
        EXPECT_EQ(c.unpaired, Join(images.unpaired)) << c.name;
        Paths nonEmpty;
        for (const auto& p : c.sorted)
            if (!p.empty()) nonEmpty.push_back(p);
        EXPECT_EQ(nonEmpty, typed) << c.name << ": every non-empty path typed once, in order";
    }
}

// The check throws on its second call, for DC_2; the exception leaves ClassifyQuickReportImages,
// and a count of 2 shows IR_3 is never typed afterwards.
TEST(ClassifyQuickReportImages, AThrowingTypeCheckEndsTheClassification)
{
    int calls = 0;
    EXPECT_ANY_THROW(ClassifyQuickReportImages({u"IR_1", u"DC_2", u"IR_3"}, [&](const std::u16string&) -> bool {
        if (++calls == 2) throw 1;
        return true;
    }));
    EXPECT_EQ(2, calls);
}

// ---- Spreading over the template's pages -------------------------------------------------

struct Layout {
    // Counts of IR places and photo places for one template page, as passed to LayoutPage.
    int ir;
    int photos;
};

// One spreading case: template pages in order, each index becoming the template id; the classified
// images as groups, otherIR and unpaired; and the report pages expected in the "T<id>:..." form,
// in list order.
struct Spread {
    const char* name;
    std::vector<Layout> pages;
    CQuickReportImages images;
    std::vector<std::string> reportPages;
};

TEST(DistributeQuickReport, CasesAndGroupRules)
{
    // Traces: in "photos only" the photo-only page is template 1 with three photo places, so four
    // photos make "a,b,c" and then "d" with two empty places. In "rule 3: the first of equal ones"
    // both pages have two photo places, so template 0 takes the group's first two photos and DC_4
    // goes with the rest onto template 0.
    const Spread cases[] = {
        // IR images only: the other IR images first, then the groups' images.
        {"no photo at all", {{0, 0}, {2, 0}, {1, 1}},
         {{{u"IR_1", {}}, {u"IR_2", {}}, {u"IR_3", {}}}, {u"pump"}, {}},
         {"T1:pump,IR_1|", "T1:IR_2,IR_3|"}},
        {"no page takes photos: they are not used", {{1, 0}},
         {{{u"IR_0001", {u"DC_0002"}}, {u"IR_0003", {u"DC_0004"}}}, {}, {u"p"}},
         {"T0:IR_0001|", "T0:IR_0003|"}},
        {"without an IR-only page the first with both", {{1, 1}, {0, 1}}, {{{u"IR_1", {}}}, {}, {}}, {"T0:IR_1|"}},
        {"no page with IR places", {{0, 2}}, {{{u"IR_1", {}}}, {}, {}}, {}},
        // Photos only: the photo-only page, else the page with both.
        {"photos only", {{1, 2}, {0, 3}}, {{}, {}, {u"a", u"b", u"c", u"d"}}, {"T1:|a,b,c", "T1:|d,,"}},
        {"photos only on the page with both", {{1, 2}, {2, 0}}, {{}, {}, {u"a", u"b", u"c"}}, {"T0:|a,b", "T0:|c,"}},
        {"photos only without a photo page", {{2, 0}}, {{}, {}, {u"a"}}, {}},
        // Mixed: each group on the page that suits it.
        {"one IR and one photo place", {{0, 0}, {1, 1}, {0, 0}},
         {{{u"IR_0001", {u"DC_0002"}}, {u"IR_0003", {u"DC_0004"}}}, {}, {}},
         {"T1:IR_0001|DC_0002", "T1:IR_0003|DC_0004"}},
        {"rule 1: as many photo places as photos", {{1, 1}, {1, 2}, {1, 3}},
         {{{u"IR_1", {u"DC_2", u"DC_3"}}, {u"IR_4", {}}}, {}, {}}, {"T1:IR_1|DC_2,DC_3", "T0:IR_4|"}},
        {"rule 1: a group without photos on a page without photo places", {{1, 1}, {1, 0}},
         {{{u"IR_1", {}}, {u"IR_3", {u"DC_4"}}}, {}, {}}, {"T1:IR_1|", "T0:IR_3|DC_4"}},
        {"rule 2: more photo places", {{1, 1}, {1, 3}}, {{{u"IR_1", {u"DC_2", u"DC_3"}}}, {}, {}},
         {"T1:IR_1|DC_2,DC_3,"}},
        // The extra photo waits for the rest, which has no IR image left.
        {"rule 3: the most photo places", {{1, 1}, {1, 2}, {1, 0}},
         {{{u"IR_1", {u"DC_2", u"DC_3", u"DC_4"}}}, {}, {}}, {"T1:IR_1|DC_2,DC_3", "T0:|DC_4"}},
        {"rule 3: the first of equal ones", {{1, 2}, {2, 2}}, {{{u"IR_1", {u"DC_2", u"DC_3", u"DC_4"}}}, {}, {}},
         {"T0:IR_1|DC_2,DC_3", "T0:|DC_4,"}},
        // No page takes photos with IR images: they are not used, and the rest's photos
        // are dropped as the rest goes on the IR-only page.
        {"rule 4: the first page with IR places", {{0, 2}, {2, 0}, {1, 0}},
         {{{u"IR_1", {u"DC_2"}}}, {u"pump"}, {u"p"}}, {"T1:IR_1,|", "T1:pump,|"}},
        {"rule 5: no page with IR places skips the group", {{0, 2}},
         {{{u"IR_1", {u"DC_2"}}}, {u"pump"}, {u"p", u"q", u"r"}}, {"T0:|p,q", "T0:|r,"}},
        {"the first IR place only", {{2, 1}}, {{{u"IR_1", {u"DC_2"}}, {u"IR_3", {u"DC_4"}}}, {}, {}},
         {"T0:IR_1,|DC_2", "T0:IR_3,|DC_4"}},
        // The rest side by side on the page with both kinds.
        {"the rest on the page with both", {{1, 1}, {0, 1}, {2, 0}},
         {{{u"IR_1", {u"DC_2"}}}, {u"x", u"y"}, {u"p", u"q", u"r"}},
         {"T0:IR_1|DC_2", "T0:x|p", "T0:y|q", "T0:|r"}},
        {"the rest on an IR-only page drops the photos", {{2, 0}, {0, 1}},
         {{{u"IR_1", {u"DC_2"}}}, {u"x"}, {u"p"}}, {"T0:IR_1,|", "T0:x,|"}},
        {"the rest on a photo page drops the IR images", {{0, 2}}, {{}, {u"x"}, {u"p"}}, {"T0:|p,"}},
    };
    // Ids follow the position in the case's layout list, so "T1" in an expectation names the
    // second layout.
    for (const Spread& c : cases) {
        std::vector<std::unique_ptr<CTemplatePage>> pages;
        for (const Layout& l : c.pages) pages.push_back(LayoutPage(static_cast<LONG>(pages.size()), l.ir, l.photos));
        CReportPageList list;
        // A fresh list per case, so every row read back was made by this call.
        DistributeQuickReport(pages, c.images, list);
        std::vector<std::string> made;
        for (const auto& row : list.rows) made.push_back(Show(*row));
        EXPECT_EQ(c.reportPages, made) << c.name;
        // The template pages are only read.
        for (const auto& p : pages)
            for (const CIRImageItem& place : p->irPlaces) EXPECT_EQ(u"", place.path) << c.name;
    }
}

// Report pages go behind those the list holds already.
TEST(DistributeQuickReport, APageMadeAfterTheListIsAppendedBehindEarlierPages)
{
    // The list first gets a page of its own from the only template page, whose IR place shows
    // empty; the distributed group must land in the row after it.
    std::vector<std::unique_ptr<CTemplatePage>> pages;
    pages.push_back(LayoutPage(0, 1, 1));
    CReportPageList list;
    list.AddPage(*pages[0], true, false, false);
    DistributeQuickReport(pages, {{{u"IR_1", {u"DC_2"}}}, {}, {}}, list);
    // ASSERT ends the test before Row(1) is read from a list shorter than two rows.
    ASSERT_EQ(2, list.RowCount());
    EXPECT_EQ("T0:|", Show(*list.Row(0)));
    EXPECT_EQ("T0:IR_1|DC_2", Show(*list.Row(1)));
}

// ---- Number classes ----------------------------------------------------------------------

TEST(NameNumber, ClassesAndNumbers)
{
    // From the rows: the base name must hold "IR_" or "DC_", case-sensitive and anywhere, and its
    // first three characters are dropped whatever they are, so "XDC_0001" leaves "_0001". A rest
    // of exactly four characters is read as a number from its start, skipping blanks and taking a
    // sign, and gives the four-digit class; a number of 0 or no digits gives kNoNumber.
    const struct {
        std::u16string base;
        int cls;
        LONG number;  // checked unless the class is none
    } cases[] = {
        {u"IR_0001", CImageAssigner::kFourDigitNumber, 1},
        {u"DC_0000", CImageAssigner::kNoNumber, 0},
        {u"DC_ 12x", CImageAssigner::kFourDigitNumber, 12},
        {u"DC_\t+07", CImageAssigner::kFourDigitNumber, 7},
        {u"DC_-007", CImageAssigner::kFourDigitNumber, -7},
        {u"DC_abcd", CImageAssigner::kNoNumber, 0},
        // Four characters win over an underscore in them.
        {u"DC_1_12", CImageAssigner::kFourDigitNumber, 1},
        {u"DC_12345", CImageAssigner::kNoNumber, 0},
        {u"IR_img_0012", CImageAssigner::kLetterNumber, 12},
        {u"DC_01_012", CImageAssigner::kUnderscoreNumber, 12},
        // "@" is 64, "A" 65: the class turns between them.
        {u"DC_@ab_5", CImageAssigner::kUnderscoreNumber, 5},
        {u"DC_Aab_5", CImageAssigner::kLetterNumber, 5},
        {u"DC_a_b_9", CImageAssigner::kLetterNumber, 9},
        {u"DC_x_ \t42", CImageAssigner::kLetterNumber, 42},
        {u"DC_x_12abc", CImageAssigner::kLetterNumber, 12},
        {u"DC_x_0", CImageAssigner::kNoNumber, 0},
        {u"DC_x_", CImageAssigner::kNoNumber, 0},
        {u"DC_x_y", CImageAssigner::kNoNumber, 0},
        // The first three characters go, wherever the prefix stands.
        {u"XDC_0001", CImageAssigner::kLetterNumber, 1},
        {u"pDC_1", CImageAssigner::kLetterNumber, 1},  // "_" is above 64
        // A four-character rest is read from its start, an underscore in it or not.
        {u"IR_a_10", CImageAssigner::kNoNumber, 0},
        {u"IR_01_5", CImageAssigner::kFourDigitNumber, 1},
        {u"DC_", CImageAssigner::kNoNumber, 0},
        // The prefixes are case-sensitive here.
        {u"ir_0001", CImageAssigner::kNoNumber, 0},
        {u"photo", CImageAssigner::kNoNumber, 0},
        {u"", CImageAssigner::kNoNumber, 0},
        // Numbers beyond a LONG saturate.
        {u"DC_a_99999999999", CImageAssigner::kLetterNumber, 2147483647},
        {u"DC_a_2147483648", CImageAssigner::kLetterNumber, 2147483647},
        {u"DC_a_2147483647", CImageAssigner::kLetterNumber, 2147483647},
        {u"DC_a_-99999999999999999999", CImageAssigner::kLetterNumber, -2147483647 - 1},
        {u"DC_a_-2147483648", CImageAssigner::kLetterNumber, -2147483647 - 1},
    };
    // A longer rest is read after its last underscore, so "DC_a_b_9" gives 9, and its first
    // character picks the class: above '@' the letter class, else the underscore class, so the
    // rest "_0001" is a letter rest. A rest without an underscore that is not four long, as
    // "12345", gives no number.
    for (const auto& c : cases) {
        LONG number = 12345;
        EXPECT_EQ(c.cls, CImageAssigner::NameNumber(c.base, number)) << U8(c.base);
        if (c.cls != CImageAssigner::kNoNumber) {
            EXPECT_EQ(c.number, number) << U8(c.base);
        }
    }
}

// From the rows: only a base name of exactly eight characters holds; its first five, in their own
// case, are the prefix, and the last three are either three ASCII digits or '-' and two, giving
// the number. A '+', a blank, a letter or non-ASCII digits among the last three fail, as does any
// other length.
TEST(ShortNameNumber, EightCharactersWithThreeDigitsOrADashAndTwo)
{
    const struct {
        std::u16string base;
        bool holds;
        const char* prefix;
        LONG number;
    } cases[] = {
        {u"DSCF0012", true, "DSCF0", 12},
        {u"IMG_0123", true, "IMG_0", 123},
        {u"PICTR-05", true, "PICTR", 5},
        {u"abcde-99", true, "abcde", 99},
        {u"ABCDE000", true, "ABCDE", 0},
        {u"PICT-05", false, "", 0},
        {u"ABCDE1234", false, "", 0},
        {u"ABCDE-1a", false, "", 0},
        {u"ABCDE+12", false, "", 0},
        {u"ABCDEx12", false, "", 0},
        {u"ABCDE 12", false, "", 0},
        {u"ABCDE\u0661\u0662\u0663", false, "", 0},
        {u"", false, "", 0},
    };
    for (const auto& c : cases) {
        std::u16string prefix = u"unchanged";
        LONG number = -1;
        EXPECT_EQ(c.holds, CImageAssigner::ShortNameNumber(c.base, prefix, number)) << U8(c.base);
        // On a false answer the outputs are not checked, so nothing is asserted about whether they
        // keep their preset values.
        if (!c.holds) continue;
        EXPECT_EQ(c.prefix, U8(prefix)) << U8(c.base);
        EXPECT_EQ(c.number, number) << U8(c.base);
    }
}

// ---- The assigner --------------------------------------------------------------------------

// Without IR images nothing is paired: the leftovers are the sorted photo list.
TEST(CImageAssigner, SortPhotosMakesFiveListsInOrder)
{
    // From the first case: four-digit names come first by number, then the underscore class, then
    // the letter class by number, then short names by prefix folded to lower case and then number,
    // then all other names in arrival order; each list keeps equal entries in arrival order.
    // "DC_0000.jpg" and "DC_x.jpg" hold "DC_" but no number and land in no list, so 14 photos go
    // in and 12 come out.
    const struct {
        const char* name;
        Paths photos;
        Paths sorted;
    } cases[] = {
        {"all five lists",
         {u"/p/other.jpg", u"/p/DC_0012.jpg", u"/p/DC_a_5.jpg", u"/p/DC_01_07.jpg", u"/p/DSCF0003.jpg",
          u"/p/DC_0003.jpg", u"/p/abcde-02.jpg", u"/p/DC_0000.jpg", u"/p/DC_x.jpg", u"/p/ABCDE001.jpg",
          u"/p/dscf0002.jpg", u"/p/another.png", u"/p/DC_0012.png", u"/p/DC_b_1.jpg"},
         {u"/p/DC_0003.jpg", u"/p/DC_0012.jpg", u"/p/DC_0012.png", u"/p/DC_01_07.jpg", u"/p/DC_b_1.jpg",
          u"/p/DC_a_5.jpg", u"/p/ABCDE001.jpg", u"/p/abcde-02.jpg", u"/p/dscf0002.jpg", u"/p/DSCF0003.jpg",
          u"/p/other.jpg", u"/p/another.png"}},
        {"equal numbers keep their arrival", {u"DC_0002.b", u"DC_0001.x", u"DC_0002.a"},
         {u"DC_0001.x", u"DC_0002.b", u"DC_0002.a"}},
        {"equal short names keep their arrival", {u"ABCDE001.b", u"abcde001.a"}, {u"ABCDE001.b", u"abcde001.a"}},
        // Prefixes compare folded to lower case: "_" sorts before the letters.
        {"case-insensitive prefixes", {u"ABCaD001", u"ABC_D001"}, {u"ABC_D001", u"ABCaD001"}},
        {"a number after the prefix before a bigger one", {u"ABCDE-10", u"ABCDE009"}, {u"ABCDE009", u"ABCDE-10"}},
        {"IR names among the photos are others", {u"IR_0001.jpg", u"DC_0002.jpg"}, {u"DC_0002.jpg", u"IR_0001.jpg"}},
        {"a DC name that is also short goes by its class", {u"ABCDE001", u"DC_a_001"}, {u"DC_a_001", u"ABCDE001"}},
        {"nothing", {}, {}},
    };
    // A page without places is enough, as the assigner's lists are read straight after
    // construction and NextPage is never called.
    for (const auto& c : cases) {
        CTemplatePage page;
        CImageAssigner assigner(page, {}, c.photos);
        EXPECT_EQ(Join(c.sorted, " "), Join(assigner.Leftovers(), " ")) << c.name;
        EXPECT_TRUE(assigner.Groups().empty()) << c.name;
    }
}

// Each IR image, in the caller's order, takes the photos of its class, or of its short prefix
// folded to lower case, whose numbers run on from its own by one without a gap: IR_0010 takes 0011
// and 0012, 0013 is missing, so DC_0014 stays. Letters in the letter class need not match. What no
// image takes is a leftover, in the sort order of the test above.
TEST(CImageAssigner, PairTakesThePhotosWhoseNumbersFollow)
{
    const struct {
        const char* name;
        Paths ir;
        Paths photos;
        std::vector<std::string> groups;
        const char* leftovers;
    } cases[] = {
        {"numbers in a row", {u"IR_0010"}, {u"DC_0014", u"DC_0012", u"DC_0011"}, {"IR_0010|DC_0011,DC_0012"}, "DC_0014"},
        {"the class must match", {u"IR_0010"}, {u"DC_ab_11"}, {"IR_0010|"}, "DC_ab_11"},
        {"any letters in the same class", {u"IR_ab_10"}, {u"DC_cd_12", u"DC_ab_11"}, {"IR_ab_10|DC_ab_11,DC_cd_12"}, ""},
        {"underscore class", {u"IR_01_05"}, {u"DC_02_06", u"DC_ab_07"}, {"IR_01_05|DC_02_06"}, "DC_ab_07"},
        {"the caller's order decides", {u"IR_0002", u"IR_0001"}, {u"DC_0002", u"DC_0003"},
         {"IR_0002|DC_0003", "IR_0001|DC_0002"}, ""},
        {"the first image takes the run", {u"IR_0001", u"IR_0002"}, {u"DC_0002", u"DC_0003"},
         {"IR_0001|DC_0002,DC_0003", "IR_0002|"}, ""},
        {"a photo with a lower number is not taken", {u"IR_0005"}, {u"DC_0004", u"DC_0006"}, {"IR_0005|DC_0006"},
         "DC_0004"},
        {"an IR name without a number gets nothing", {u"IR_x", u"IR_0000"}, {u"DC_0001", u"ABCDE001"},
         {"IR_x|", "IR_0000|"}, "DC_0001,ABCDE001"},
        // With "IR_" in its name the number classes decide, even for a short name.
        {"an IR name that is also short", {u"IR_01234"}, {u"IR_01235"}, {"IR_01234|"}, "IR_01235"},
        {"short names", {u"QVTZ0100"}, {u"QVTZ0104", u"qvtz0101", u"QVTZ0102"}, {"QVTZ0100|qvtz0101,QVTZ0102"},
         "QVTZ0104"},
        {"short names of both widths", {u"ABCDE-09"}, {u"abcde010", u"ABCDE-11"}, {"ABCDE-09|abcde010,ABCDE-11"}, ""},
        {"short names of another prefix", {u"ABCDE009"}, {u"ABCDF010"}, {"ABCDE009|"}, "ABCDF010"},
        {"other names get nothing", {u"pump"}, {u"pump", u"DC_0001"}, {"pump|"}, "DC_0001,pump"},
        // The number after the largest matches no name: the largest stays a leftover, and
        // so does the smallest, which a wrapped count would reach.
        {"saturated numbers", {u"IR_a_99999999999"}, {u"DC_a_99999999999", u"DC_a_-99999999999"},
         {"IR_a_99999999999|"}, "DC_a_-99999999999,DC_a_99999999999"},
        {"short name at the top", {u"ABCDE999"}, {u"ABCDE000"}, {"ABCDE999|"}, "ABCDE000"},
        {"paths with folders", {u"/a/IR_0001.fff"}, {u"/b/DC_0002.jpg"}, {"/a/IR_0001.fff|/b/DC_0002.jpg"}, ""},
        {"no IR images", {}, {u"DC_0002"}, {}, "DC_0002"},
        {"no photos", {u"IR_0001"}, {}, {"IR_0001|"}, ""},
    };
    // In "short name at the top" the number after 999 has no three-digit name, so ABCDE000 is not
    // reached by wrapping; a saturated IR number likewise has no successor.
    for (const auto& c : cases) {
        CTemplatePage page;
        CImageAssigner assigner(page, c.ir, c.photos);
        EXPECT_EQ(c.groups, Show(assigner.Groups())) << c.name;
        EXPECT_EQ(c.leftovers, Join(assigner.Leftovers())) << c.name;
        // The assigner hands back the IR paths exactly as given, in the caller's order.
        EXPECT_EQ(c.ir, assigner.IRPaths()) << c.name;
    }
}

// NextPage refills the caller's page and returns it until nothing is left, then returns null. From
// the rows: a group with no photos of its own takes a photo of the same base name, case folded,
// from any folder; each page takes IR places in order and photos until the photo places run out;
// photos that don't fit wait for later pages with empty IR places, unused places staying empty.
TEST(CImageAssigner, NextPageFillsTheTemplatePageUntilNoImageIsLeft)
{
    const struct {
        const char* name;
        Layout page;
        Paths ir;
        Paths photos;
        std::vector<std::string> pages;
    } cases[] = {
        {"a group and a leftover", {1, 3}, {u"IR_0010"}, {u"DC_0011", u"DC_0012", u"DC_0014"},
         {"IR_0010|DC_0011,DC_0012,", "|DC_0014,,"}},
        {"the same base name", {1, 1}, {u"/a/pump.fff"}, {u"/b/PUMP.jpg"}, {"/a/pump.fff|/b/PUMP.jpg"}},
        {"the same base name only for a group without photos", {1, 2}, {u"IR_0001.fff"},
         {u"DC_0002.jpg", u"IR_0001.jpg"}, {"IR_0001.fff|DC_0002.jpg,", "|IR_0001.jpg,"}},
        {"the cursor moves on", {2, 2}, {u"/a/roof.fff", u"IR_0001"}, {u"DC_0002", u"DC_0003", u"/a/ROOF.jpg"},
         {"/a/roof.fff,IR_0001|/a/ROOF.jpg,DC_0002", ",|DC_0003,"}},
        {"a group's photos beyond the places wait", {1, 1}, {u"IR_0001"}, {u"DC_0002", u"DC_0003"},
         {"IR_0001|DC_0002", "|DC_0003"}},
        // An earlier group took the last photo place: the next group's photos wait with
        // the leftovers for a page of their own, in their order.
        {"photos of a group after the last photo place", {2, 1}, {u"IR_0001", u"IR_0003"},
         {u"DC_0002", u"DC_0004", u"DC_0005"}, {"IR_0001,IR_0003|DC_0002", ",|DC_0004", ",|DC_0005"}},
        {"they follow the photos already waiting", {2, 1}, {u"IR_0001", u"IR_0003"},
         {u"DC_0002", u"DC_0009", u"DC_0004"}, {"IR_0001,IR_0003|DC_0002", ",|DC_0009", ",|DC_0004"}},
        {"more groups than IR places", {1, 0}, {u"IR_1", u"IR_2"}, {}, {"IR_1|", "IR_2|"}},
        {"groups on a page without photo places lose their photos", {1, 0}, {u"IR_0001"}, {u"DC_0002"},
         {"IR_0001|"}},
        // The caller gives no IR images for a page without IR places; were it to, their
        // photos would still be placed.
        {"a page without IR places", {0, 2}, {u"IR_0001", u"IR_0007"}, {u"DC_0002", u"DC_0005", u"DC_0008"},
         {"|DC_0005,DC_0002", "|DC_0008,"}},
        {"a page without places", {0, 0}, {u"IR_0001"}, {u"DC_0002", u"p"}, {}},
        {"photos only on a page without photo places", {1, 0}, {}, {u"p"}, {}},
        {"photos only", {1, 2}, {}, {u"a", u"b", u"c"}, {"|a,b", "|c,"}},
        {"nothing", {1, 1}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        CTemplatePage page;
        page.irPlaces.resize(static_cast<size_t>(c.page.ir));
        page.photoPaths.resize(static_cast<size_t>(c.page.photos));
        // A fill left on the page from before is emptied by the first call.
        if (!page.irPlaces.empty()) page.irPlaces[0].path = u"stale";
        // The assigner is made on the page it fills, so every returned pointer must be &page, and
        // Show reads it before the next call refills it.
        CImageAssigner assigner(page, c.ir, c.photos);
        std::vector<std::string> made;
        // The loop is capped at 100 calls so an assigner that never returns null ends the case
        // instead of hanging.
        for (int i = 0; i < 100; ++i) {
            CTemplatePage* next = assigner.NextPage();
            if (!next) break;
            EXPECT_EQ(&page, next);
            made.push_back(Show(*next));
        }
        EXPECT_EQ(c.pages, made) << c.name;
        EXPECT_EQ(nullptr, assigner.NextPage()) << c.name << ": the calls stay ended";
    }
}

}  // namespace
