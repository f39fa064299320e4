#include "TemplateBuilder.h"

#include <atomic>
#include <stdexcept>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/bstr.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/text.h"

namespace wizardtest {

namespace {

using namespace Word;

// Small enough that a page holds every kind of place with room to spare.
constexpr float kShapeWidth = 72.0f;
constexpr float kShapeHeight = 54.0f;

bool RegisterModule(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed: " + qeltest::HResultText(hr));
}

int NextNumber()
{
    static std::atomic<int> n{0};
    return ++n;
}

long PageCount(const _DocumentPtr& doc)
{
    return static_cast<long>(static_cast<word::DocObj*>(doc.GetInterfacePtr())->layout().pageCount());
}

}  // namespace

bool RegisterTemplateServers()
{
    return RegisterModule("QELSDK.so") && RegisterModule("QelIRDlgMgr.so") && RegisterModule("QelTables.so") &&
           RegisterModule("QelGraphics.so");
}

std::u16string WriteCommentedImage(const std::filesystem::path& folder, const Comments& comments)
{
    fffsynth::Options options;
    options.comments = comments;
    const std::filesystem::path file = folder / ("image" + std::to_string(NextNumber()) + ".fff");
    if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options)))
        throw std::runtime_error("cannot write " + file.string());
    return win::Utf8ToWide(file.string());
}

TemplateBuilder::TemplateBuilder(const std::filesystem::path& folder) : folder_(folder)
{
    session_.hiddenDocument();
}

TemplateBuilder::~TemplateBuilder() = default;

RangePtr TemplateBuilder::endRange() const
{
    const long end = doc().GetContent().GetEnd() - 1;
    return doc().Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

InlineShapePtr TemplateBuilder::lastInlineShape() const
{
    InlineShapesPtr shapes = doc().GetInlineShapes();
    return shapes.Item(shapes.GetCount());
}

void TemplateBuilder::sizeShape(const InlineShapePtr& shape) const
{
    shape.PutWidth(kShapeWidth);
    shape.PutHeight(kShapeHeight);
}

void TemplateBuilder::loadImage(IDispatch* control, const Comments& comments, bool withImage)
{
    if (!withImage) return;
    CComPtr<IQelIRViewer3> viewer;
    Check(control ? control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer)) : E_POINTER,
          "the viewer's interface");
    CComPtr<IUnknown> unknown;
    Check(viewer->get_IQelImage(&unknown), "the viewer's image");
    CComPtr<IQelImage> image;
    Check(unknown ? unknown->QueryInterface(IID_IQelImage, reinterpret_cast<void**>(&image)) : E_POINTER,
          "the viewer's image interface");
    CComBSTR path(WriteCommentedImage(folder_, comments));
    LONG error = -1;
    Check(image->OpenImgFile(path, &error), "OpenImgFile");
    if (error != 0) throw std::runtime_error("the viewer could not open its image: " + std::to_string(error));
}

TemplateBuilder& TemplateBuilder::text(std::u16string_view line)
{
    session_.paragraph(line);
    return *this;
}

TemplateBuilder& TemplateBuilder::control(std::u16string_view progId)
{
    session_.control(progId);
    sizeShape(lastInlineShape());
    session_.paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::viewer(const Comments& comments, bool withImage)
{
    session_.control(kViewerControl);
    InlineShapePtr shape = lastInlineShape();
    sizeShape(shape);
    loadImage(shape.GetOLEFormat().GetObject(), comments, withImage);
    session_.paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::floatingViewer(const Comments& comments, bool withImage)
{
    ShapePtr shape = doc().GetShapes().AddOLEControl(kViewerControl, 10, 10, kShapeWidth, kShapeHeight,
                                                     CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    loadImage(shape.GetOLEFormat().GetObject(), comments, withImage);
    // The shape's paragraph is its own: a break that follows stays after the anchor.
    session_.paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::photo() { return control(kPhotoControl); }

TemplateBuilder& TemplateBuilder::floatingPhoto()
{
    doc().GetShapes().AddOLEControl(kPhotoControl, 100, 10, kShapeWidth, kShapeHeight,
                                    CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    session_.paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::profile() { return control(kProfileControl); }

TemplateBuilder& TemplateBuilder::histogram() { return control(kHistogramControl); }

TemplateBuilder& TemplateBuilder::resultTable(std::u16string_view bookmark)
{
    const std::u16string name = bookmark.empty() ? u"_Tb" + win::Utf8ToWide(std::to_string(++tables_)) : std::u16string(bookmark);
    session_.table(2, 2, name, {u"Spot", u"Value", u"Sp1", u"21.5"});
    return *this;
}

TemplateBuilder& TemplateBuilder::logo()
{
    const std::filesystem::path file = folder_ / ("logo" + std::to_string(NextNumber()) + ".bmp");
    const std::vector<BYTE> bmp = picturetest::MakeBmp(8, 4, [](int, int) { return RGB(0, 0, 200); });
    if (!fffsynth::WriteFile(file.string(), std::vector<std::uint8_t>(bmp.begin(), bmp.end())))
        throw std::runtime_error("cannot write " + file.string());
    doc().GetInlineShapes().AddPicture(win::Utf8ToWide(file.string()),
                                       CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    session_.paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::flowOn()
{
    const long pages = PageCount(doc());
    // A page holds 48 lines: more paragraphs than that always reach the next page.
    for (int i = 0; i < 100 && PageCount(doc()) == pages; ++i) session_.paragraph();
    if (PageCount(doc()) == pages) throw std::runtime_error("the template did not flow onto a new page");
    return *this;
}

TemplateBuilder& TemplateBuilder::pageBreak()
{
    session_.pageBreak();
    return *this;
}

TemplateBuilder& TemplateBuilder::customProperty(std::u16string_view name, const CComVariant& value)
{
    session_.property(name, value);
    return *this;
}

TemplateBuilder& TemplateBuilder::injectProperty(std::u16string_view name, const CComVariant& value)
{
    session_.injectProperty(name, value);
    return *this;
}

TemplateBuilder& TemplateBuilder::builtInProperty(std::u16string_view name, std::u16string_view value)
{
    Office::DocumentPropertiesPtr props(doc().GetBuiltInDocumentProperties().p);
    props.GetItem(TextArg(name)).PutValue(TextArg(value));
    return *this;
}

std::u16string TemplateBuilder::save(const std::string& fileName)
{
    const std::u16string path = win::Utf8ToWide((folder_ / fileName).string());
    doc().SaveAs(path, wdFormatTemplate);
    doc().Close(CComVariant(false));
    session_.hiddenDocument();
    tables_ = 0;
    return path;
}

}  // namespace wizardtest
