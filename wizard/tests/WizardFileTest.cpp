// The wizard file: its record stream to the byte, the way back, and every file that
// cannot be loaded answered with its message.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WizardPages.h"
#include "WizardSheetFixtures.h"
#include "WizardText.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/file.h"

using namespace wiztest;

namespace {

// Template name stored in the stream's first record. Loading sheets record it among their reloads.
const std::u16string kSurveyName = u"C:/Reports/Survey.dot";

// A cover page with the properties, a page with two IR places and a photo, a page with
// one IR place.
TemplateLayout SurveyTemplate()
{
    // PageLayout takes IR places, photo places and properties in that order. For example, {2, 1,
    // {}} is written as the record fields u32(2) and u32(1).
    TemplateLayout t;
    t.name = kSurveyName;
    t.pages = {PageLayout{0, 0, {Cmt(u"Project", u"Alpha"), Cmt(u"Title", u"Survey", 1)}}, PageLayout{2, 1, {}},
               PageLayout{1, 0, {}}};
    return t;
}

// Two report pages: three comment lists on the first image, a photo, an image of its own
// on the second page.
void FillReport(CWizardSheet& sheet)
{
    // Item takes a path and three comment lists, written under markers 1005, 1006 and 1007. Only
    // the third list comes back as shownCmts after a load.
    std::vector<std::unique_ptr<CIRImageItem>> first;
    first.push_back(Item(u"C:/img/a.img", {Cmt(u"Location", u"")}, {Cmt(u"OBJECT", u"Pump")},
                         {Cmt(u"Location", u"Hall"), Cmt(u"OBJECT", u"Pump")}));
    // An image without comments still writes all three list markers, each with a count of 0.
    first.push_back(Item(u"C:/img/b.img", {}, {}, {}));
    std::vector<std::unique_ptr<CIRImageItem>> second;
    // The second page's only image has an empty path, stored as an empty name field.
    second.push_back(Item(u"", {Cmt(u"Note", u"x")}, {}, {Cmt(u"Note", u"x")}));
    CReportPageList& list = sheet.ReportList();
    list.rows.push_back(Page(1, std::move(first), {u"C:/img/p.jpg"}));
    list.rows.push_back(Page(2, std::move(second), {}));
    // These list values go into the 1001 record, and rememberedRow comes back as 1 after a load.
    // The bare stream below shows the values of an untouched list.
    list.numIRColumns = 2;
    list.numPhotoColumns = 1;
    list.columnsReady = true;
    list.currentColumn = 1;
    list.rememberedRow = 1;
}

// The stream the report above must give, written out from the file's tables.
Stream SurveyStream(std::uint16_t propCount = 2)
{
    // Each begin() opens a nested object that the matching end() closes, with records and markers
    // in between. The nesting has to mirror the sheet's objects, or the bytes differ.
    Stream s;
    s.begin();
    // First record: the template name in its fixed-size name field, then the number of template
    // pages, 3.
    s.record(1000, 1, Fields().name(kSurveyName).u16(3));
    // One 1010 record follows for each template page, in order. It holds a flag that is 1 for the
    // page without places, then the page's IR place count and its photo place count (2 and 1 for
    // page two).
    s.record(1010, 1, Fields().u16(1).u32(0).u32(0));
    s.record(1010, 1, Fields().u16(0).u32(2).u32(1));
    s.record(1010, 1, Fields().u16(0).u32(1).u32(0));
    s.marker(1001);
    {
        s.begin();
        // List record carrying the values FillReport set on the list.
        s.record(1001, 1, Fields().i16(2).i16(1).i32(0).i32(1).i16(1).i16(1));
        s.marker(1002);
        {
            s.begin();
            // Page record: numIR 2, numPhotos 1, templateId 1 and a 32-bit zero. The damaged-file
            // cases patch these fields at 20, 22 and 24 bytes past the record's 10-byte header.
            s.record(1002, 1, Fields().i16(2).i16(1).i16(1).i32(0));
            // A marker carries the count of the objects that follow it, each item wrapped in its
            // own begin/end.
            s.marker(1003, 2);
            s.begin();
            s.record(1003, 1, Fields().name(u"C:/img/a.img"));
            // Comment entries carry -1 as their number; in the property record, Title carries 1
            // instead.
            s.marker(1005, 1).entry(-1, u"Location", u"");
            s.marker(1006, 1).entry(-1, u"OBJECT", u"Pump");
            s.marker(1007, 2).entry(-1, u"Location", u"Hall").entry(-1, u"OBJECT", u"Pump");
            s.end();
            s.begin();
            s.record(1003, 1, Fields().name(u"C:/img/b.img"));
            s.marker(1005, 0).marker(1006, 0).marker(1007, 0);
            s.end();
            // Photo paths are written as a counted marker followed by each path as text.
            s.marker(1008, 1).text(u"C:/img/p.jpg");
            s.end();
        }
        s.marker(1002);
        {
            s.begin();
            // Second page: one IR place, no photos, on template page 2.
            s.record(1002, 1, Fields().i16(1).i16(0).i16(2).i32(0));
            s.marker(1003, 1);
            s.begin();
            s.record(1003, 1, Fields().name(u""));
            s.marker(1005, 1).entry(-1, u"Note", u"x");
            s.marker(1006, 0);
            s.marker(1007, 1).entry(-1, u"Note", u"x");
            s.end();
            s.marker(1008, 0);
            s.end();
        }
        s.end();
    }
    // Property record: a 16-bit zero, then the entry count. propCount lets a test claim more
    // entries than the stream holds, for example 9 against 2.
    s.record(1009, 1, Fields().u16(0).u16(propCount));
    // The built-in Title carries its type, 1. The custom Project carries -1.
    s.entry(-1, u"Project", u"Alpha").entry(1, u"Title", u"Survey");
    s.end();
    return s;
}

}  // namespace

class WizardFileTest : public ::testing::Test {
protected:
    std::u16string Path(const std::string& name) const { return dir.wide(name); }

    // Loads the file into a new sheet on the template, answering every message box;
    // the texts shown come back.
    std::vector<std::u16string> Load(FixtureSheet& sheet, const std::u16string& path)
    {
        // Queues up to three OK answers. The texts of the boxes actually shown come back in order,
        // so an empty vector means the load showed no message.
        qeltest::StrictScript script;
        for (int i = 0; i < 3; ++i) script.messageBox(IDOK);
        sheet.LoadWizardFile(path);
        std::vector<std::u16string> texts;
        for (const auto& box : script.messageBoxes()) texts.push_back(box.text);
        while (script.stepsLeft()) script.take(win::ui::Script::Kind::MessageBox, 0, "unused");
        return texts;
    }

    void WritePacked(const std::string& name, const Bytes& plain)
    {
        // Stores the plain stream packed by PackArchive, the way the writer stores files; tests
        // read files back through Inflate.
        WriteFileBytes(dir / name, qel::PackArchive(plain));
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
};

TEST_F(WizardFileTest, StoredStreamIsTheRecordsOfTheTables)
{
    FixtureSheet sheet(SurveyTemplate());
    FillReport(sheet);
    ASSERT_EQ(1, sheet.WriteWizardFile(Path("survey.irw")));
    // The written file, once inflated, must equal the hand-written stream byte for byte.
    EXPECT_BYTES(SurveyStream().b, Inflate(ReadFileBytes(dir / "survey.irw")));
}

TEST_F(WizardFileTest, SaveLoadSaveGivesEqualBytes)
{
    FixtureSheet first(SurveyTemplate());
    FillReport(first);
    ASSERT_EQ(1, first.WriteWizardFile(Path("one.irw")));

    TemplateLayout edited = SurveyTemplate();
    // The second template's cover names a different Project value, so loaded properties that match
    // the file's can only have come from the file.
    edited.pages[0].props = {Cmt(u"Project", u"from the template")};
    FixtureSheet second(edited);
    EXPECT_TRUE(Load(second, Path("one.irw")).empty());
    // The load reads the template again by the stored name, exactly once.
    ASSERT_EQ(std::vector<std::u16string>{kSurveyName}, second.reloads);
    EXPECT_EQ(kSurveyName, second.templateName);

    // What was read: the report pages with their comments, and the properties of the file
    // in place of the template's.
    const CReportPageList& list = second.ReportList();
    ASSERT_EQ(2, list.RowCount());
    EXPECT_EQ(1, list.rememberedRow);
    const CReportPage& page = *list.Row(0);
    EXPECT_EQ(2, page.numIR);
    ASSERT_EQ(2u, page.irImages.size());
    EXPECT_EQ(u"C:/img/a.img", page.irImages[0]->path);
    // Of the three stored comment lists, only the third is shown.
    EXPECT_EQ((CTextCmtList{Cmt(u"Location", u"Hall"), Cmt(u"OBJECT", u"Pump")}), page.irImages[0]->shownCmts);
    EXPECT_EQ((std::vector<std::u16string>{u"C:/img/p.jpg"}), page.photoPaths);
    EXPECT_EQ(1u, page.pictures.size());
    EXPECT_TRUE(page.created);
    EXPECT_EQ((CTextCmtList{Cmt(u"Project", u"Alpha"), Cmt(u"Title", u"Survey", 1)}), *second.DocProps());

    ASSERT_EQ(1, second.WriteWizardFile(Path("two.irw")));
    // Writing the loaded sheet again must reproduce the first file exactly, packing included.
    EXPECT_BYTES(ReadFileBytes(dir / "one.irw"), ReadFileBytes(dir / "two.irw"));
}

TEST_F(WizardFileTest, NoPropertyRecordWithoutPropertiesAndTheTemplatesStay)
{
    TemplateLayout bare = SurveyTemplate();
    // Without properties and without report pages, the list object holds only its record with
    // default values. No 1002 page and no 1009 property record is written.
    bare.pages[0].props.clear();
    FixtureSheet sheet(bare);
    ASSERT_EQ(1, sheet.WriteWizardFile(Path("bare.irw")));

    Stream expected;
    expected.begin();
    expected.record(1000, 1, Fields().name(kSurveyName).u16(3));
    expected.record(1010, 1, Fields().u16(1).u32(0).u32(0));
    expected.record(1010, 1, Fields().u16(0).u32(2).u32(1));
    expected.record(1010, 1, Fields().u16(0).u32(1).u32(0));
    expected.marker(1001);
    expected.begin().record(1001, 1, Fields().i16(0).i16(0).i32(0).i32(0).i16(0).i16(-1)).end();
    expected.end();
    EXPECT_BYTES(expected.b, Inflate(ReadFileBytes(dir / "bare.irw")));

    // The template gained properties since: loading keeps them.
    FixtureSheet later(SurveyTemplate());
    EXPECT_TRUE(Load(later, Path("bare.irw")).empty());
    // A file without a property record does not replace the template's properties.
    EXPECT_EQ((CTextCmtList{Cmt(u"Project", u"Alpha"), Cmt(u"Title", u"Survey", 1)}), *later.DocProps());
}

TEST_F(WizardFileTest, NamesOfFiveHundredElevenUnitsRoundTripLongerOnesAreNotSaved)
{
    // 3 + 508 gives 511 UTF-16 units, the longest name the file stores. The assert pins that
    // length.
    const std::u16string longest = u"C:/" + std::u16string(508, u'n');
    ASSERT_EQ(511u, longest.size());
    TemplateLayout t = SurveyTemplate();
    t.name = longest;
    FixtureSheet sheet(t);
    std::vector<std::unique_ptr<CIRImageItem>> items;
    items.push_back(Item(longest, {}, {}, {}));
    items.push_back(Item(u"", {}, {}, {}));
    // The second, empty item gives the image-path case below a path to lengthen.
    sheet.ReportList().rows.push_back(Page(1, std::move(items), {u""}));
    ASSERT_EQ(1, sheet.WriteWizardFile(Path("long.irw")));

    FixtureSheet back(t);
    EXPECT_TRUE(Load(back, Path("long.irw")).empty());
    // The long template name is read back whole and used for the reload.
    EXPECT_EQ(std::vector<std::u16string>{longest}, back.reloads);
    ASSERT_EQ(1, back.ReportList().RowCount());
    EXPECT_EQ(longest, back.ReportList().Row(0)->irImages[0]->path);

    // One unit more cannot be stored whole: the file is not written, the user is told.
    const std::u16string failed = WizardText(sheet.Resources(), 5317);
    ASSERT_FALSE(failed.empty());
    // Each case makes one name 512 units long, one more than can be stored.
    struct Case {
        const char* what;
        std::function<void(CWizardSheet&)> lengthen;
    } cases[] = {
        {"template name", [&](CWizardSheet& s) { s.templateName = longest + u"x"; }},
        {"image path", [&](CWizardSheet& s) { s.ReportList().Row(0)->irImages[1]->path = longest + u"x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSheet tooLong(t);
        std::vector<std::unique_ptr<CIRImageItem>> two;
        two.push_back(Item(u"", {}, {}, {}));
        two.push_back(Item(u"", {}, {}, {}));
        tooLong.ReportList().rows.push_back(Page(1, std::move(two), {u""}));
        // Marking a page changed makes the later HasUnsavedChanges check show that a failed write
        // does not clear the change.
        tooLong.DocPropPage().changed = true;
        c.lengthen(tooLong);
        qeltest::StrictScript script;
        script.messageBox(IDOK);
        // The write answers 0, shows text 5317 once and creates no file.
        EXPECT_EQ(0, tooLong.WriteWizardFile(Path("too-long.irw")));
        ASSERT_EQ(1u, script.messageBoxes().size());
        EXPECT_EQ(failed, script.messageBoxes()[0].text);
        EXPECT_TRUE(tooLong.HasUnsavedChanges());
        EXPECT_FALSE(std::filesystem::exists(dir / "too-long.irw"));
    }
}

TEST_F(WizardFileTest, ChangedTemplatesGiveTheirMessages)
{
    FixtureSheet sheet(SurveyTemplate());
    FillReport(sheet);
    ASSERT_EQ(1, sheet.WriteWizardFile(Path("survey.irw")));
    const std::u16string damaged = WizardText(sheet.Resources(), 5266);
    std::u16string missing = WizardText(sheet.Resources(), 5267);
    // Checked first because replace at npos would throw std::out_of_range.
    ASSERT_NE(std::u16string::npos, missing.find(u"%1"));
    missing.replace(missing.find(u"%1"), 2, kSurveyName);

    struct Case {
        const char* what;
        std::function<void(TemplateLayout&)> change;
        std::vector<std::u16string> messages;
        bool loads;
    } cases[] = {
        {"unchanged", [](TemplateLayout&) {}, {}, true},
        {"a page gained at the end", [](TemplateLayout& t) { t.pages.push_back(PageLayout{0, 2, {}}); }, {}, true},
        {"page 2 lost an IR place", [](TemplateLayout& t) { t.pages[1].ir = 1; }, {damaged}, false},
        {"page 3 gained a photo place", [](TemplateLayout& t) { t.pages[2].photos = 1; }, {damaged}, false},
        {"the cover became an image page", [](TemplateLayout& t) { t.pages[0].ir = 1; }, {damaged}, false},
        {"the template is gone", [](TemplateLayout& t) { t.missing = true; }, {missing}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemplateLayout now = SurveyTemplate();
        c.change(now);
        FixtureSheet loaded(now);
        EXPECT_EQ(c.messages, Load(loaded, Path("survey.irw")));
        // A load that succeeds leaves a template name and both report pages. A refused one leaves
        // neither.
        EXPECT_EQ(c.loads, !loaded.templateName.empty());
        EXPECT_EQ(c.loads ? 2 : 0, loaded.ReportList().RowCount());
    }
}

TEST_F(WizardFileTest, DamagedForeignTruncatedAndLyingFilesGiveTheirMessage)
{
    FixtureSheet writer(SurveyTemplate());
    FillReport(writer);
    ASSERT_EQ(1, writer.WriteWizardFile(Path("good.irw")));
    const Bytes good = ReadFileBytes(dir / "good.irw");
    const Bytes plain = SurveyStream().b;
    // The offsets below are taken from the hand-written stream, so the written file must inflate
    // to exactly that stream.
    ASSERT_EQ(plain, Inflate(good));
    const std::u16string damaged = WizardText(writer.Resources(), 5266);

    // The stream with one field's bytes replaced (little-endian) at an offset found from
    // the hand-written stream.
    auto patched = [&](size_t at, std::uint32_t value, int width) {
        // For example, patched(at, 1011, 4) writes 0xF3, 0x03, 0, 0 starting at at.
        Bytes b = plain;
        for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    // Offsets in the stream: the template record's fields begin after the object's begin
    // (10), its header (10) and head (20); each later record follows its own header.
    const size_t templateFields = 10 + 10 + 20;
    // The name field takes 1024 bytes and the page count 2, so the first 1010 record begins 1026
    // bytes into the fields. The page-count cases patch those 2 bytes.
    const size_t firstPageRecord = templateFields + 1026;
    // Each 1010 record is 10 header bytes, 20 head bytes and 10 field bytes.
    const size_t listMarker = firstPageRecord + 3 * (10 + 30);
    // Skips the 1001 marker (10 + 20) and the begin of the list object (10).
    const size_t listRecord = listMarker + 10 + 20 + 10;
    // The list record is 10 + 20 bytes plus 16 bytes of fields: four i16 and two i32.
    const size_t pageMarker = listRecord + 10 + 36;
    const size_t pageRecord = pageMarker + 10 + 20 + 10;
    // The 1002 record is 40 bytes, so the IR item marker follows it. Its 4-byte count sits 12
    // bytes past the marker's header.
    const size_t irMarker = pageRecord + 10 + 30;

    // Unpacked cases fail at the file layer; packed cases reach the stream reader with one
    // inconsistent value each. For example, numIR 3 is set where only two items follow.
    struct Case {
        const char* what;
        Bytes file;
        bool packed;
    } cases[] = {
        {"an empty file", {}, false},
        {"a foreign file", Bytes{'N', 'o', 't', ' ', 'a', ' ', 'w', 'i', 'z', 'a', 'r', 'd'}, false},
        {"a file cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), false},
        {"a stream cut inside the report list", Bytes(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(irMarker)),
         true},
        {"a negative page count", patched(templateFields + 1024, 0xFFFF, 2), true},
        {"a page count beyond the page records", patched(templateFields + 1024, 40, 2), true},
        {"a short template record", [&] {
             Stream s;
             // A template record whose only field is 16 bits long, too short for the name.
             s.begin().record(1000, 1, Fields().u16(0)).end();
             return s.b;
         }(), true},
        {"a page record of another tag", patched(firstPageRecord + 10 + 4, 1011, 4), true},
        {"numIR larger than the IR items", patched(pageRecord + 10 + 20, 3, 2), true},
        {"numPhotos smaller than the photos", patched(pageRecord + 10 + 22, 0, 2), true},
        {"a negative numIR", patched(pageRecord + 10 + 20, 0xFFFF, 2), true},
        {"a negative IR item count", patched(irMarker + 10 + 12, 0xFFFFFFFF, 4), true},
        {"an IR item count beyond 16 bits", patched(irMarker + 10 + 12, 0x7FFFFFFF, 4), true},
        {"a report page on no template page", patched(pageRecord + 10 + 24, 7, 2), true},
        {"a report list without its template", [&] {
             Stream s;
             // A report list object with no template record before it.
             s.begin().marker(1001).begin().end().end();
             return s.b;
         }(), true},
        {"no template record", [&] {
             Stream s;
             s.begin().end();
             return s.b;
         }(), true},
        {"a property count beyond the entries", SurveyStream(9).b, true},
        {"a comment list whose entry is a text", [&] {
             Stream s;
             s.begin();
             // A page count of 0, then a comment list whose counted entry is written as three
             // texts.
             s.record(1000, 1, Fields().name(kSurveyName).u16(0));
             s.marker(1001).begin();
             s.marker(1002).begin().record(1002, 1, Fields().i16(1).i16(0).i16(1).i32(0));
             s.marker(1003, 1).begin().record(1003, 1, Fields().name(u"a"));
             s.marker(1005, 1).text(u"not an entry").text(u"").text(u"");
             s.end().marker(1008, 0).end().end().end();
             return s.b;
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.packed)
            WritePacked("bad.irw", c.file);
        else
            WriteFileBytes(dir / "bad.irw", c.file);
        FixtureSheet sheet(SurveyTemplate());
        // Every bad file gives the damaged text exactly once and leaves no template.
        EXPECT_EQ(std::vector<std::u16string>{damaged}, Load(sheet, Path("bad.irw")));
        EXPECT_TRUE(sheet.templateName.empty());
    }
}

TEST_F(WizardFileTest, MissingFilesAndUnwritableTargetsKeepTheChanges)
{
    FixtureSheet sheet(SurveyTemplate());
    const std::u16string failed = WizardText(sheet.Resources(), 5317);

    // A file that is not there: the message of its system error, no template.
    EXPECT_EQ(std::vector<std::u16string>{failed}, Load(sheet, Path("nowhere.irw")));
    EXPECT_TRUE(sheet.templateName.empty());

    // A folder that is not there: nothing written, the changes stay unsaved.
    FixtureSheet writer(SurveyTemplate());
    writer.DocPropPage().changed = true;
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    // The write answers 0 and writes nothing.
    EXPECT_EQ(0, writer.WriteWizardFile(Path("no-folder/x.irw")));
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(failed, script.messageBoxes()[0].text);
    EXPECT_TRUE(writer.HasUnsavedChanges());
}

TEST_F(WizardFileTest, AFailedWriteKeepsTheEarlierFileAndTheChanges)
{
    FixtureSheet earlier(SurveyTemplate());
    // A plain earlier file, whose bytes each failing case must leave untouched.
    ASSERT_EQ(1, earlier.WriteWizardFile(Path("report.irw")));
    const Bytes before = ReadFileBytes(dir / "report.irw");

    struct Case {
        const char* what;
        bool onFolder;  // armed on the folder (the new bytes' file) or on the file itself
        DWORD error;
        UINT message;
        bool oldFile;
    } cases[] = {
        {"the file is denied", false, ERROR_ACCESS_DENIED, 5314, true},
        {"the file is in use", false, ERROR_SHARING_VIOLATION, 5315, true},
        {"the disk is full", true, ERROR_DISK_FULL, 5356, true},
        {"the medium is write-protected", true, ERROR_WRITE_PROTECT, 5355, true},
        {"a new file is denied", false, ERROR_ACCESS_DENIED, 5314, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.oldFile ? "report.irw" : "new.irw";
        FixtureSheet sheet(SurveyTemplate());
        FillReport(sheet);
        sheet.DocPropPage().changed = true;
        // The failure is armed either on the folder, where the new bytes go, or on the target
        // file's own path.
        win::FailNextWrite(c.onFolder ? dir.path().u16string() : Path(name), c.error);
        qeltest::StrictScript script;
        script.messageBox(IDOK);
        EXPECT_EQ(0, sheet.WriteWizardFile(Path(name)));
        // Cleared right after the write, before any ASSERT can leave the loop, so no failure stays
        // armed for later writes.
        win::ClearWriteFailures();
        ASSERT_EQ(1u, script.messageBoxes().size());
        EXPECT_EQ(WizardText(sheet.Resources(), c.message), script.messageBoxes()[0].text);
        EXPECT_EQ(nullptr, script.messageBoxes()[0].owner);
        EXPECT_TRUE(sheet.HasUnsavedChanges());
        // Nothing but the earlier file is left in the folder, as it was.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"report.irw"}, files);
        EXPECT_BYTES(before, ReadFileBytes(dir / "report.irw"));
    }

    // Once the write can go through, the file is replaced and the changes count as saved.
    FixtureSheet sheet(SurveyTemplate());
    FillReport(sheet);
    sheet.DocPropPage().changed = true;
    // With no failure armed, the filled report replaces the earlier file, and the changes count as
    // saved.
    EXPECT_EQ(1, sheet.WriteWizardFile(Path("report.irw")));
    EXPECT_FALSE(sheet.HasUnsavedChanges());
    EXPECT_BYTES(SurveyStream().b, Inflate(ReadFileBytes(dir / "report.irw")));
}
