// Quick reports through the wizard's server as the add-in drives them: the word processor
// handed over, a template from the template builder loaded in quick-report mode, image
// files added (synthetic IR images, plain JPEG photos), CreateQuickReport, and the report
// pages read back through the accessors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "QelWizards.h"
#include "QelWordWizard.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "WizardSheet.h"
#include "com/atl.h"
#include "TemplateBuilder.h"
#include "com/bstr.h"
#include "com/ptr.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace quickreporttest {
namespace {

std::u16string FromBstr(BSTR b)
{
    std::u16string text = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return text;
}

HRESULT CallServerEntry(const char* module, const char* entry)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / module).string());
    HMODULE handle = LoadLibraryW(path.c_str());
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(handle);
    return hr;
}

COLORREF Olive(int, int) { return RGB(128, 128, 0); }

class QuickReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = wizardtest::RegisterTemplateServers() &&
                      SUCCEEDED(CallServerEntry("QelWizards.so", "DllRegisterServer"));
    }
    void SetUp() override { ASSERT_TRUE(registered_) << "the servers could not be registered"; }

    // An IR image with one comment naming it, under that name in the test's folder.
    std::u16string IRImage(const std::string& name)
    {
        fffsynth::Options options;
        options.comments = {{"Name", name}};
        const std::filesystem::path file = dir / name;
        EXPECT_TRUE(fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options)));
        return win::Utf8ToWide(file.string());
    }
    // A plain JPEG photo.
    std::u16string Photo(const std::string& name)
    {
        const std::vector<BYTE> bytes = picturetest::MakeJpeg(16, 12, Olive);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.wide(name);
    }

    // A wizard on the template, in quick-report mode unless told otherwise, with the images.
    CComPtr<IQelWordWizard2> Wizard(const std::u16string& templatePath, const std::vector<std::u16string>& images,
                                    BOOL quickReport = -1)
    {
        CComPtr<IQelWordWizard2> wizard;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IQelWordWizard2,
                                         reinterpret_cast<void**>(&wizard)));
        if (!wizard) return wizard;
        EXPECT_HR(S_OK, wizard->put_WordApplication(b.app().GetInterfacePtr()));
        EXPECT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templatePath), quickReport));
        for (const std::u16string& image : images) EXPECT_HR(S_OK, wizard->AddQRImage(CComBSTR(image)));
        return wizard;
    }

    LONG Create(IQelWordWizard2* wizard)
    {
        LONG error = -77;
        EXPECT_HR(S_OK, wizard->CreateQuickReport(&error));
        return error;
    }

    // The report pages as "<template page>:ir,ir|photo,photo" with paths relative to the
    // test's folder, and every IR image's comments as "name=value;" after a "#".
    std::vector<std::string> Pages(IQelWordWizard2* wizard)
    {
        const std::string folder = dir.path().string() + "/";
        const auto local = [&](const std::u16string& path) {
            std::string text = win::WideToUtf8(path);
            if (text.rfind(folder, 0) == 0) text.erase(0, folder.size());
            return text;
        };
        std::vector<std::string> out;
        LONG count = 0;
        EXPECT_HR(S_OK, wizard->get_NumOfReportPages(&count));
        for (LONG p = 1; p <= count; ++p) {
            LONG origin = 0, numIR = 0, numPhotos = 0;
            wizard->GetReportPageOrigin(p, &origin);
            wizard->GetNumOfIROnPage(p, &numIR);
            wizard->GetNumOfPhotosOnPage(p, &numPhotos);
            std::string line = std::to_string(origin) + ":";
            std::string comments;
            for (LONG i = 1; i <= numIR; ++i) {
                BSTR path = nullptr;
                wizard->GetIRPath(p, i, &path);
                line += (i > 1 ? "," : "") + local(FromBstr(path));
                LONG numCmts = 0;
                wizard->GetNumberOfTextComments(p, i, &numCmts);
                for (LONG c = 1; c <= numCmts; ++c) {
                    BSTR label = nullptr, value = nullptr;
                    wizard->GetTextCommentLabel(p, i, c, &label);
                    wizard->GetTextCommentValue(p, i, c, &value);
                    comments += win::WideToUtf8(FromBstr(label)) + "=" + win::WideToUtf8(FromBstr(value)) + ";";
                }
            }
            line += "|";
            for (LONG j = 1; j <= numPhotos; ++j) {
                BSTR path = nullptr;
                wizard->GetPhotoPath(p, j, &path);
                line += (j > 1 ? "," : "") + local(FromBstr(path));
            }
            if (!comments.empty()) line += "#" + comments;
            out.push_back(line);
        }
        return out;
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    wizardtest::TemplateBuilder b{dir.path()};
    // No message may show: the add-in decides what to tell the user.
    qeltest::StrictScript script;
};

// The SDK tells the images apart by their contents, whatever their names say.
TEST_F(QuickReportTest, TheTestsImagesAreTypedAsIRImagesAndPhotos)
{
    CComPtr<IQelImage3> sdk;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage3, reinterpret_cast<void**>(&sdk)));
    const struct {
        std::u16string path;
        bool ir;
    } files[] = {{IRImage("IR_0001.fff"), true}, {Photo("DC_0002.jpg"), false}, {IRImage("DC_0003.fff"), true},
                 {Photo("IR_0004.jpg"), false}, {dir.wide("missing.fff"), false}};
    for (const auto& f : files) {
        LONG type = 0, error = 0;
        ASSERT_HR(S_OK, sdk->GetImageType(CComBSTR(f.path), &type, &error));
        EXPECT_EQ(f.ir, error == 0) << win::WideToUtf8(f.path);
    }
}

TEST_F(QuickReportTest, CodesForNoImageAndForAWizardNotReadyForAQuickReport)
{
    b.text(u"Cover").pageBreak().viewer({}, false).photo();
    const std::u16string templatePath = b.save("codes.dot");
    const std::u16string image = IRImage("IR_0001.fff");

    const struct {
        const char* name;
        std::u16string templatePath;
        BOOL quickReport;
        std::vector<std::u16string> images;
        LONG error;
    } cases[] = {
        {"no image", templatePath, -1, {}, 35},
        {"no image and no template", u"", -1, {}, 35},
        {"wizard mode", templatePath, 0, {image}, 4},
        {"1 is wizard mode", templatePath, 1, {image}, 4},
        {"no template", u"", -1, {image}, 4},
        {"a template that cannot be read", dir.wide("missing.dot"), -1, {image}, 4},
        {"an empty path is an image added", templatePath, -1, {u""}, 0},
    };
    for (const auto& c : cases) {
        CComPtr<IQelWordWizard2> wizard = Wizard(c.templatePath, c.images, c.quickReport);
        ASSERT_TRUE(wizard) << c.name;
        EXPECT_EQ(c.error, Create(wizard)) << c.name;
        // A refused report makes no page, not even the header pages.
        const std::vector<std::string> pages = Pages(wizard);
        EXPECT_EQ(c.error == 0 ? std::vector<std::string>{"1:|"} : std::vector<std::string>{}, pages) << c.name;
    }
    CComPtr<IQelWordWizard2> wizard = Wizard(templatePath, {image});
    ASSERT_TRUE(wizard);
    EXPECT_HR(E_POINTER, wizard->CreateQuickReport(nullptr));
}

// The template's image page has one IR place and one photo place; cover and closing pages
// come around the report pages. The images are added out of order.
TEST_F(QuickReportTest, PairsOnePagePerIRImageWithItsPhotoBetweenTheHeaderPages)
{
    b.text(u"Cover").pageBreak().viewer({{"Name", "template"}}, false).photo().pageBreak().text(u"Closing");
    const std::u16string templatePath = b.save("pairs.dot");
    const std::vector<std::u16string> images = {Photo("DC_0004.jpg"), IRImage("IR_0003.fff"), Photo("DC_0002.jpg"),
                                                IRImage("IR_0001.fff")};
    CComPtr<IQelWordWizard2> wizard = Wizard(templatePath, images);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(0, Create(wizard));
    // The file's comment fills the template's comment of the same label.
    EXPECT_EQ((std::vector<std::string>{"1:|", "2:IR_0001.fff|DC_0002.jpg#Name=IR_0001.fff;",
                                        "2:IR_0003.fff|DC_0004.jpg#Name=IR_0003.fff;", "3:|"}),
              Pages(wizard));

    // A second call appends: the images, sorted by the first, are spread again, and the
    // header pages come again around everything.
    ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(IRImage("IR_0005.fff"))));
    EXPECT_EQ(0, Create(wizard));
    EXPECT_EQ((std::vector<std::string>{"1:|", "1:|", "2:IR_0001.fff|DC_0002.jpg#Name=IR_0001.fff;",
                                        "2:IR_0003.fff|DC_0004.jpg#Name=IR_0003.fff;", "3:|",
                                        "2:IR_0001.fff|DC_0002.jpg#Name=IR_0001.fff;",
                                        "2:IR_0003.fff|DC_0004.jpg#Name=IR_0003.fff;",
                                        "2:IR_0005.fff|#Name=IR_0005.fff;", "3:|"}),
              Pages(wizard));
}

TEST_F(QuickReportTest, WithoutAPhotoPlaceOnlyTheIRImagesAreUsed)
{
    b.viewer({}, false).pageBreak().text(u"Closing");
    const std::u16string templatePath = b.save("ironly.dot");
    CComPtr<IQelWordWizard2> wizard = Wizard(
        templatePath, {IRImage("IR_0001.fff"), Photo("DC_0002.jpg"), IRImage("IR_0003.fff"), Photo("DC_0004.jpg")});
    ASSERT_TRUE(wizard);
    EXPECT_EQ(0, Create(wizard));
    EXPECT_EQ((std::vector<std::string>{"1:IR_0001.fff|#Name=IR_0001.fff;", "1:IR_0003.fff|#Name=IR_0003.fff;", "2:|"}),
              Pages(wizard));
}

// A group of two photos goes on the page with three photo places rather than the one with
// one; its third place stays empty.
TEST_F(QuickReportTest, AGroupGoesOnThePageWithMorePhotoPlaces)
{
    b.viewer({}, false).photo().pageBreak().viewer({}, false).photo().photo().photo();
    const std::u16string templatePath = b.save("three.dot");
    CComPtr<IQelWordWizard2> wizard =
        Wizard(templatePath, {IRImage("IR_0001.fff"), Photo("DC_0002.jpg"), Photo("DC_0003.jpg")});
    ASSERT_TRUE(wizard);
    EXPECT_EQ(0, Create(wizard));
    EXPECT_EQ((std::vector<std::string>{"2:IR_0001.fff|DC_0002.jpg,DC_0003.jpg,#Name=IR_0001.fff;"}), Pages(wizard));
}

// The names keep their case: the IR image is opened (its comment read) by the name it has,
// and a folder whose name holds a sort mark stays whole.
TEST_F(QuickReportTest, PathsAreHandedOnAsGiven)
{
    b.viewer({}, false).photo();
    const std::u16string templatePath = b.save("case.dot");
    std::filesystem::create_directory(dir / "shots..IR");
    CComPtr<IQelWordWizard2> wizard = Wizard(
        templatePath, {Photo("DC_0006.jpg"), IRImage("ir_0005.fff"), IRImage("shots..IR/IR_0007.fff")});
    ASSERT_TRUE(wizard);
    EXPECT_EQ(0, Create(wizard));
    EXPECT_EQ((std::vector<std::string>{"1:ir_0005.fff|DC_0006.jpg#Name=ir_0005.fff;",
                                        "1:shots..IR/IR_0007.fff|#Name=shots..IR/IR_0007.fff;"}),
              Pages(wizard));
}

// Photos only, an IR image without prefix, an unpaired photo: the rest shares pages.
TEST_F(QuickReportTest, TheRestSharesThePageWithBothKindsOfPlaces)
{
    b.viewer({}, false).photo().pageBreak().photo().photo();
    const std::u16string templatePath = b.save("rest.dot");
    {
        CComPtr<IQelWordWizard2> wizard = Wizard(templatePath, {Photo("DC_0001.jpg"), Photo("b.jpg"), Photo("c.jpg")});
        ASSERT_TRUE(wizard);
        EXPECT_EQ(0, Create(wizard));
        // A path without prefix is its own key, and a folder's "/" sorts below the digits.
        EXPECT_EQ((std::vector<std::string>{"2:|b.jpg,c.jpg", "2:|DC_0001.jpg,"}), Pages(wizard));
    }
    CComPtr<IQelWordWizard2> wizard =
        Wizard(templatePath, {IRImage("IR_0001.fff"), IRImage("pump.fff"), Photo("DC_0002.jpg"), Photo("note.jpg")});
    ASSERT_TRUE(wizard);
    EXPECT_EQ(0, Create(wizard));
    EXPECT_EQ((std::vector<std::string>{"1:IR_0001.fff|DC_0002.jpg#Name=IR_0001.fff;",
                                        "1:pump.fff|note.jpg#Name=pump.fff;"}),
              Pages(wizard));
}

// The sheet is never shown: the report pages hold no thumbnail and no picture, only paths.
TEST_F(QuickReportTest, ReportPagesAreMadeWithoutThumbnailsOrPictures)
{
    b.text(u"Cover").pageBreak().viewer({}, false).photo();
    const std::u16string templatePath = b.save("plain.dot");
    com::Object<CQelWordWizard>* object = nullptr;
    ASSERT_HR(S_OK, com::Object<CQelWordWizard>::CreateInstance(&object));
    CComPtr<IQelWordWizard2> wizard;
    ASSERT_HR(S_OK, object->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
    object->Release();
    ASSERT_HR(S_OK, wizard->put_WordApplication(b.app().GetInterfacePtr()));
    ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templatePath), -1));
    const std::u16string ir = IRImage("IR_0001.fff");
    const std::u16string photo = Photo("DC_0002.jpg");
    ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(photo)));
    ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(ir)));
    EXPECT_EQ(0, Create(wizard));
    // The object keeps the sorted list.
    EXPECT_EQ((std::vector<std::u16string>{ir, photo}), object->QuickReportImages());

    const CReportPageList& list = object->Sheet()->ReportList();
    ASSERT_EQ(2, list.RowCount());
    const CReportPage& page = *list.Row(1);
    ASSERT_EQ(1u, page.irImages.size());
    EXPECT_EQ(ir, page.irImages[0]->path);
    EXPECT_EQ(nullptr, page.irImages[0]->thumbnail);
    EXPECT_EQ((std::vector<std::u16string>{photo}), page.photoPaths);
    EXPECT_TRUE(page.pictures.empty());
}

// Without the SDK the report ends quietly: a finished answer, and no page, not even the
// header pages.
TEST_F(QuickReportTest, WithoutTheSDKTheReportEndsWithCode0AndNoPage)
{
    b.text(u"Cover").pageBreak().viewer({}, false).photo();
    const std::u16string templatePath = b.save("nosdk.dot");
    CComPtr<IQelWordWizard2> wizard = Wizard(templatePath, {IRImage("IR_0001.fff")});
    ASSERT_TRUE(wizard);
    ASSERT_HR(S_OK, CallServerEntry("QELSDK.so", "DllUnregisterServer"));
    const LONG error = Create(wizard);
    const std::vector<std::string> pages = Pages(wizard);
    ASSERT_HR(S_OK, CallServerEntry("QELSDK.so", "DllRegisterServer"));
    EXPECT_EQ(0, error);
    EXPECT_EQ(std::vector<std::string>{}, pages);
}

}  // namespace
}  // namespace quickreporttest
