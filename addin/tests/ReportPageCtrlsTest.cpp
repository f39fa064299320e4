// The controls of one report page on the word processor's stand-in with the real display
// controls: their listing in document order, the page-control pass (images by the rank of
// the viewers, photos by the rank of the placeholders, graphs following their viewer with
// identifiers drawn once per viewer), the activation of a document's inline controls, the
// summary tables' registration and the two guards' effect on the word processor.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "RandomId.h"
#include "ReportBuildSupport.h"
#include "ReportPageCtrls.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WizardAnswers.h"
#include "WordSession.h"
#include "com/atl.h"
#include "random/RandomId.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace pagectrls_test {
namespace {

using namespace AddInDesignerObjects;
using namespace Word;
using buildtest::WizardAnswers;

constexpr LONG kElsewhere = 4242;

template <class I>
CComPtr<I> As(const CComPtr<IDispatch>& object)
{
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

class PageControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the controls' servers";
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
    }
    void TearDown() override
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            w->app()->Quit(&save, nullptr, nullptr);
        }
        w.reset();
    }

    _DocumentPtr doc() const { return w->doc(); }
    CComPtr<IDispatch> Inline(long i) const { return doc().GetInlineShapes().Item(i).GetOLEFormat().GetObject(); }
    CComPtr<IDispatch> Floating(long i) const { return doc().GetShapes().Item(i).GetOLEFormat().GetObject(); }
    LONG ViewerId(long inlineIndex) const
    {
        LONG id = 0;
        As<IQelIRViewer3>(Inline(inlineIndex))->get_IRIdentifier(&id);
        return id;
    }
    template <class Graph>
    void Follow(long inlineIndex, LONG viewerId) const
    {
        ASSERT_HR(S_OK, As<Graph>(Inline(inlineIndex))->put_IRIdentifier(viewerId));
    }
    template <class Graph>
    std::pair<LONG, LONG> GraphIds(long inlineIndex) const
    {
        LONG follows = 0;
        LONG own = 0;
        CComPtr<Graph> graph = As<Graph>(Inline(inlineIndex));
        graph->get_IRIdentifier(&follows);
        graph->get_Identifier(&own);
        return {follows, own};
    }

    // A page of inline controls in this order: viewer A (1), its profile (2), a photo
    // placeholder (3), A's histogram (4), viewer B (5), B's profile (6), a profile of a
    // viewer elsewhere (7), a second photo placeholder (8), then a picture (9); and floating
    // a photo and a viewer, in that order.
    void MakePage()
    {
        w->paragraph(u"Page")
            .control(wizardtest::kViewerControl)
            .control(wizardtest::kProfileControl)
            .control(wizardtest::kPhotoControl)
            .control(wizardtest::kHistogramControl)
            .paragraph(u"Second")
            .control(wizardtest::kViewerControl)
            .control(wizardtest::kProfileControl)
            .control(wizardtest::kProfileControl)
            .control(wizardtest::kPhotoControl);
        const std::vector<BYTE> bmp = picturetest::MakeBmp(8, 4, [](int, int) { return RGB(0, 0, 200); });
        logo = WriteFile("logo.bmp", bmp);
        doc().GetInlineShapes().AddPicture(logo, CComVariant(static_cast<IDispatch*>(
                                                     doc().Range(CComVariant(static_cast<int>(w->length() - 1)),
                                                                 CComVariant(static_cast<int>(w->length() - 1)))
                                                         .GetInterfacePtr())));
        w->floatingControl(wizardtest::kPhotoControl, 10, 10).floatingControl(wizardtest::kViewerControl, 200, 10);
        viewerA = ViewerId(1);
        viewerB = ViewerId(5);
        Follow<IQelProfile2>(2, viewerA);
        Follow<IQelHistogram2>(4, viewerA);
        Follow<IQelProfile2>(6, viewerB);
        Follow<IQelProfile2>(7, kElsewhere);
        doc().GetInlineShapes().Item(8).PutWidth(100);
        doc().GetInlineShapes().Item(8).PutHeight(80);
    }

    std::u16string WriteFile(const std::string& name, const std::vector<BYTE>& bytes)
    {
        const auto path = files / name;
        FILE* f = std::fopen(path.string().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return win::Utf8ToWide(path.string());
    }

    static inline bool registered_ = false;
    qeltest::TempDir files;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    std::u16string logo;
    LONG viewerA = 0;
    LONG viewerB = 0;
};

std::string Kinds(const CtrlList& list)
{
    static const char* const names[] = {"viewer", "profile", "histogram", "photo"};
    std::string out;
    for (const CtrlListEntry& e : list) {
        out += names[e.kind];
        out += e.inlineShape ? "@" + std::to_string(e.position) : std::string("~");
        out += e.control ? " " : "? ";
    }
    return out;
}

TEST_F(PageControls, ListingTakesInlineControlsByPositionThenFloatingOnesAndSkipsPictures)
{
    MakePage();
    CtrlList list;
    list.push_back({});  // the listing starts empty whatever the list held
    ASSERT_TRUE(ListEmbeddedCtrls(nullptr, doc().Range().GetInterfacePtr(), list));
    // "Page\r" is 5 units; every control stands in a paragraph of its own after it.
    std::vector<long> starts;
    for (long i = 1; i <= 8; ++i) starts.push_back(doc().GetInlineShapes().Item(i).GetRange().GetStart());
    std::string expected;
    const char* const inlineKinds[] = {"viewer", "profile", "photo", "histogram",
                                       "viewer", "profile", "profile", "photo"};
    for (size_t i = 0; i < 8; ++i) expected += std::string(inlineKinds[i]) + "@" + std::to_string(starts[i]) + " ";
    expected += "photo~ viewer~ ";
    EXPECT_EQ(expected, Kinds(list));
    for (size_t i = 1; i < 8; ++i) EXPECT_LT(list[i - 1].position, list[i].position);
    for (size_t i = 8; i < list.size(); ++i) {
        EXPECT_EQ(0, list[i].position);
        EXPECT_TRUE(list[i].shape);
        EXPECT_FALSE(list[i].inlineShape);
    }

    // From the second viewer on: the inline controls from there, and the floating ones
    // anchored in the range (at the last paragraph).
    const long from = starts[4];
    ASSERT_TRUE(ListEmbeddedCtrls(nullptr, doc().Range(CComVariant(static_cast<int>(from))).GetInterfacePtr(), list));
    EXPECT_EQ("viewer@" + std::to_string(starts[4]) + " profile@" + std::to_string(starts[5]) + " profile@" +
                  std::to_string(starts[6]) + " photo@" + std::to_string(starts[7]) + " photo~ viewer~ ",
              Kinds(list));

    // A range of text only.
    EXPECT_FALSE(ListEmbeddedCtrls(nullptr, doc().Range(CComVariant(0), CComVariant(4)).GetInterfacePtr(), list));
    EXPECT_TRUE(list.empty());
}

TEST_F(PageControls, AFailingShapeCollectionEndsTheListingWithWhatWasFound)
{
    MakePage();
    CtrlList list;
    // The fourth inline shape's format cannot be read: the listing stops there.
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"OLEFormat.ProgID"), 3, E_FAIL));
    ASSERT_TRUE(ListEmbeddedCtrls(nullptr, doc().Range().GetInterfacePtr(), list));
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(CLK_PHOTO, list[2].kind);
    // No floating shapes when the range's shape collection cannot be had.
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"Range.ShapeRange"), 0, E_FAIL));
    ASSERT_TRUE(ListEmbeddedCtrls(nullptr, doc().Range().GetInterfacePtr(), list));
    EXPECT_EQ(8u, list.size());
}

TEST_F(PageControls, PassGivesImagesByViewerRankPhotosByPlaceholderRankAndGraphsTheirViewer)
{
    MakePage();
    const std::u16string image1 = wizardtest::WriteCommentedImage(files.path(), {{"Shot", "one"}});
    const std::u16string image3 = wizardtest::WriteCommentedImage(files.path(), {{"Shot", "three"}});
    const std::u16string photo2 =
        WriteFile("photo2.jpg", picturetest::MakeJpeg(40, 30, [](int, int) { return RGB(200, 0, 0); }));
    const std::u16string photo3 =
        WriteFile("photo3.jpg", picturetest::MakeJpeg(20, 10, [](int, int) { return RGB(0, 200, 0); }));
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers);
    answers->irPaths = {{{4, 1}, image1}, {{4, 3}, image3}};
    answers->comments[{4, 1}] = {{u"Location", u"Attic"}};
    answers->photoPaths = {{{4, 2}, photo2}, {{4, 3}, photo3}};
    object->Units().m_tempUnit = 2;
    object->Units().m_distUnit = 1;

    qel::SeedRandomId(77);
    FillPageControls(object, wizard, 4, doc().Range().GetInterfacePtr());

    // Viewers by rank among the page's viewers (the floating one last); photo numbers by
    // rank among the placeholders, an empty one taking its number too.
    EXPECT_EQ((std::vector<std::string>{"ir 4.1", "photo 4.1", "ir 4.2", "photo 4.2", "photo 4.3", "ir 4.3"}),
              answers->asked);

    const LONG newA = ViewerId(1);
    const LONG newB = ViewerId(5);
    EXPECT_NE(viewerA, newA);
    EXPECT_NE(viewerB, newB);
    EXPECT_NE(newA, newB);
    buildtest::ReportDump dump(doc());
    const std::string text = dump.Text();
    EXPECT_NE(std::string::npos, text.find("[viewer V1 units 2/1 Shot=one Location=Attic]")) << text;
    EXPECT_NE(std::string::npos, text.find("[viewer V2 units 2/1]")) << text;
    EXPECT_NE(std::string::npos, text.find("floating: [photo] [viewer V3 units 2/1 Shot=three]")) << text;

    // The graphs follow their viewer's new identifier; the one of a viewer elsewhere keeps
    // its own. Each drew a new identifier once per viewer found: the third round stays.
    EXPECT_EQ(newA, (GraphIds<IQelProfile2>(2).first));
    EXPECT_EQ(newA, (GraphIds<IQelHistogram2>(4).first));
    EXPECT_EQ(newB, (GraphIds<IQelProfile2>(6).first));
    EXPECT_EQ(kElsewhere, (GraphIds<IQelProfile2>(7).first));
    qel::SeedRandomId(77);
    std::vector<LONG> draws;
    for (int k = 0; k < 12; ++k) draws.push_back(static_cast<LONG>(RandomId()));
    // Per round: the three profiles in list order, then the histogram.
    EXPECT_EQ(draws[8], (GraphIds<IQelProfile2>(2).second));
    EXPECT_EQ(draws[9], (GraphIds<IQelProfile2>(6).second));
    EXPECT_EQ(draws[10], (GraphIds<IQelProfile2>(7).second));
    EXPECT_EQ(draws[11], (GraphIds<IQelHistogram2>(4).second));

    // The first placeholder (no photo) stays a photo control; the second is a picture of
    // the placeholder's size.
    EXPECT_TRUE(As<IQelPhoto>(Inline(3)));
    const InlineShapePtr picture = doc().GetInlineShapes().Item(8);
    CComPtr<OLEFormat> format;
    EXPECT_TRUE(FAILED(picture->get_OLEFormat(&format)));
    EXPECT_FLOAT_EQ(100.0f, picture.GetWidth());
    EXPECT_FLOAT_EQ(80.0f, picture.GetHeight());
}

// The default text of a key under HKEY_CLASSES_ROOT, written; what it held before.
std::u16string SwapClassText(const std::u16string& key, const std::u16string& text)
{
    HKEY k = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_ALL_ACCESS, &k));
    char16_t old[256] = {};
    DWORD size = sizeof old;
    DWORD type = 0;
    RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))));
    RegCloseKey(k);
    return old;
}

TEST_F(PageControls, AFloatingPhotoPlaceWhoseControlIsNoPhotoTakesNoPhotoNumber)
{
    // A floating control known by the photo's program id that is a viewer: its class names
    // itself so while it is made. Then a real photo control.
    char16_t clsid[64] = {};
    ASSERT_GT(StringFromGUID2(CLSID_QelIRViewer, clsid, 64), 0);
    const std::u16string key = u"CLSID\\" + std::u16string(clsid) + u"\\ProgID";
    const std::u16string viewerProgId = SwapClassText(key, wizardtest::kPhotoControl);
    w->paragraph(u"Photos").floatingControl(wizardtest::kViewerControl, 10, 10);
    SwapClassText(key, viewerProgId);
    w->floatingControl(wizardtest::kPhotoControl, 200, 10);
    CtrlList list;
    ASSERT_TRUE(ListEmbeddedCtrls(nullptr, doc().Range().GetInterfacePtr(), list));
    ASSERT_EQ("photo~ photo~ ", Kinds(list));
    ASSERT_FALSE(CComQIPtr<IQelPhoto>(list[0].control.p));

    const std::u16string photo =
        WriteFile("photo1.jpg", picturetest::MakeJpeg(40, 30, [](int, int) { return RGB(200, 0, 0); }));
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers);
    answers->photoPaths = {{{2, 1}, photo}};
    FillPageControls(object, wizard, 2, doc().Range().GetInterfacePtr());
    // The viewer is asked nothing; the photo control gets photo 1.
    EXPECT_EQ((std::vector<std::string>{"photo 2.1"}), answers->asked);
}

TEST_F(PageControls, AFailingWizardEndsThePassWhereItStands)
{
    MakePage();
    WizardAnswers* answers = nullptr;
    CComPtr<IQelWordWizard> wizard = WizardAnswers::Make(answers);
    answers->failing = std::pair<DISPID, int>{10, 2};  // the second image path
    EXPECT_THROW(FillPageControls(object, wizard, 1, doc().Range().GetInterfacePtr()), _com_error);
    EXPECT_EQ((std::vector<std::string>{"ir 1.1", "photo 1.1", "ir 1.2"}), answers->asked);
    // A page without controls asks nothing.
    answers->asked.clear();
    FillPageControls(object, wizard, 1, doc().Range(CComVariant(0), CComVariant(4)).GetInterfacePtr());
    EXPECT_TRUE(answers->asked.empty());
}

TEST_F(PageControls, InlineControlsOfAHiddenDocumentAreActivated)
{
    w->hiddenDocument();
    w->paragraph(u"x").control(wizardtest::kViewerControl).control(wizardtest::kPhotoControl);
    const InlineShapesPtr shapes = doc().GetInlineShapes();
    for (long i = 1; i <= 2; ++i)
        EXPECT_EQ(WDE_NOT_AVAIL, w->test()->FocusControl(shapes.Item(i).GetInterfacePtr())) << "windowless";
    ActivateInlineCtrls(doc().GetInterfacePtr());
    for (long i = 1; i <= 2; ++i) EXPECT_HR(S_OK, w->test()->FocusControl(shapes.Item(i).GetInterfacePtr()));
    ActivateInlineCtrls(nullptr);
}

TEST_F(PageControls, SummaryTablesAreTheTablesMarkedExactlyStbWhoseTagsRead)
{
    w->paragraph(u"Tables")
        .table(1, 1, u"_stbOne")
        .paragraph()
        .table(1, 1, u"_STBtwo")
        .paragraph()
        .table(1, 1, u"_stb")
        .paragraph()
        .table(1, 1, u"_stb00X")
        .paragraph()
        .table(1, 1, u"_st")
        .paragraph()
        .table(1, 1, u"_Tb1");
    const std::u16string suffix = u";" + doc().GetPath() + u"\\" + doc().GetName();
    // An entry filed earlier under a tag that does not read goes with its table's new look.
    object->SumTables()[u"_stbOne" + suffix] = std::make_unique<CSumTable>();
    RegisterSumTables(object);
    ASSERT_EQ(1u, object->SumTables().size());
    EXPECT_TRUE(object->SumTables().count(u"_stb" + suffix));
    object->ClearSumTables();
}

TEST_F(PageControls, GuardsHideTheWordProcessorAndFreezeItsScreenForTheirLifetime)
{
    const auto after = [&](const std::u16string& before) { return buildtest::Utf8(w->trace().substr(before.size())); };
    std::u16string before = w->trace();
    {
        CWordHiddenGuard hidden(w->app().GetInterfacePtr());
        EXPECT_EQ(VARIANT_FALSE, w->app().GetVisible());
    }
    EXPECT_EQ("visible := 0\nscreen updating := 0\nvisible := -1\nscreen updating := -1\nscreen refresh\n",
              after(before));
    EXPECT_EQ(VARIANT_TRUE, w->app().GetVisible());
    before = w->trace();
    {
        CScreenUpdateGuard frozen(w->app().GetInterfacePtr());
    }
    EXPECT_EQ("screen updating := 0\nscreen updating := -1\nscreen refresh\n", after(before));
    CWordHiddenGuard nothing(nullptr);
}

}  // namespace
}  // namespace pagectrls_test
