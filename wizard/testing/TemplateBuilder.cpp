/*
 * Builds report templates for tests by driving the word processor through its automation wrappers.
 * The constructor creates the application and its test interface, fixes text measurement and opens
 * a hidden document. Each builder call then inserts at a collapsed range just before the final
 * paragraph mark, and most calls end with a new paragraph. Controls are inserted by program id and
 * sized to one fixed box. A viewer also gets an FFF image, written into the folder with its
 * comments and opened through the viewer's image interface. save writes the template, closes it
 * and starts a fresh document with the table counter reset.
 */
#include "TemplateBuilder.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <stdexcept>

#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"

namespace wizardtest {

namespace {

using namespace Word;

// Small enough that a page holds every kind of place with room to spare.
constexpr float kShapeWidth = 72.0f;
constexpr float kShapeHeight = 54.0f;

// readlink does not terminate its output, so the returned length builds the string; on failure the
// working directory stands in.
std::filesystem::path ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path()
                 : std::filesystem::current_path();
}

// The message names the step and the code in eight hex digits, so E_POINTER reads as 0x80004003.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw std::runtime_error(std::string(what) + " failed: " + code);
    }
}

// A bottom-up 24-bit BMP of one colour.
std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Rows are padded to a multiple of four bytes: width 8 gives 24 bytes as is, width 5 gives 15
    // rounded up to 16.
    const int row = (width * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header; the logo's 8 x 4 image totals 54
    // + 24 * 4 = 150 bytes.
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * height);
    std::vector<std::uint8_t> out(size, 0);
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    // File size at 2, pixel offset at 10, header size at 14, width and height at 18 and 22, one
    // plane at 26 and 24 bits at 28; the zeroed rest means no compression, and a positive height
    // means bottom-up.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            // Each pixel is stored blue, green, red.
            out[at] = b;
            out[at + 1] = g;
            out[at + 2] = r;
        }
    return out;
}

// Shared by the whole process, so image and logo names never repeat across builders; the first
// call returns 1.
int NextNumber()
{
    static std::atomic<int> n{0};
    return ++n;
}

// Reads the laid-out page count from the document object behind the interface, by a direct cast of
// the raw pointer.
long PageCount(const _DocumentPtr& doc)
{
    return static_cast<long>(static_cast<word::DocObj*>(doc.GetInterfacePtr())->layout().pageCount());
}

}  // namespace

bool RegisterModule(const char* module)
{
    HMODULE h = LoadLibraryW(win::Utf8ToWide((ProgramFolder() / module).string()).c_str());
    if (!h) return false;
    auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(h, "DllRegisterServer"));
    // False when the module exports no DllRegisterServer or when that call fails.
    return reg && SUCCEEDED(reg());
}

bool RegisterTemplateServers()
{
    // Stops at the first module that fails; the later ones are not loaded.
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
    // Both the application and its test interface must exist before any document is made.
    Check(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app_)), "the word processor");
    Check(app_->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test_)), "its test interface");
    // Text measured the same on every machine, so that pages break where a test expects.
    Check(test_->SetMeasurer(6.0f), "the measurer");
    // A document exists from construction on, so every builder call has one to append to.
    newDocument();
}

TemplateBuilder::~TemplateBuilder() = default;

void TemplateBuilder::newDocument()
{
    // Never displayed: its controls stay windowless, as in a template being written.
    doc_ = app_.GetDocuments().Add(vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
}

// The carriage return closes the paragraph; with no text it adds an empty one.
void TemplateBuilder::paragraph(std::u16string_view text) { endRange().PutText(std::u16string(text) + u"\r"); }

void TemplateBuilder::inlineControl(std::u16string_view progId)
{
    doc().GetInlineShapes().AddOLEControl(progId, CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
}

RangePtr TemplateBuilder::endRange() const
{
    // The content's end counts the final paragraph mark, so one less is the spot just before it:
    // in an empty document the end is 1 and the range is 0..0.
    const long end = doc().GetContent().GetEnd() - 1;
    return doc().Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

InlineShapePtr TemplateBuilder::lastInlineShape() const
{
    InlineShapesPtr shapes = doc().GetInlineShapes();
    // The collection is 1-based, so the count indexes the shape last in document order, the one
    // just added at the end.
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
    // A null control becomes E_POINTER, so Check throws instead of dereferencing.
    Check(control ? control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer)) : E_POINTER,
          "the viewer's interface");
    CComPtr<IUnknown> unknown;
    Check(viewer->get_IQelImage(&unknown), "the viewer's image");
    CComPtr<IQelImage> image;
    Check(unknown ? unknown->QueryInterface(IID_IQelImage, reinterpret_cast<void**>(&image)) : E_POINTER,
          "the viewer's image interface");
    CComBSTR path(WriteCommentedImage(folder_, comments));
    // Starts at -1 so an out-value the call leaves unset counts as failure.
    LONG error = -1;
    Check(image->OpenImgFile(path, &error), "OpenImgFile");
    if (error != 0) throw std::runtime_error("the viewer could not open its image: " + std::to_string(error));
}

TemplateBuilder& TemplateBuilder::text(std::u16string_view line)
{
    paragraph(line);
    return *this;
}

TemplateBuilder& TemplateBuilder::control(std::u16string_view progId)
{
    inlineControl(progId);
    sizeShape(lastInlineShape());
    // The paragraph after the shape puts whatever follows on its own line.
    paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::viewer(const Comments& comments, bool withImage)
{
    inlineControl(kViewerControl);
    InlineShapePtr shape = lastInlineShape();
    sizeShape(shape);
    loadImage(shape.GetOLEFormat().GetObject(), comments, withImage);
    paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::floatingViewer(const Comments& comments, bool withImage)
{
    // The viewer floats at 10,10 and the photo at 100,10, so with a width of 72 the two never
    // overlap.
    ShapePtr shape = doc().GetShapes().AddOLEControl(kViewerControl, 10, 10, kShapeWidth, kShapeHeight,
                                                     CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    loadImage(shape.GetOLEFormat().GetObject(), comments, withImage);
    // The shape's paragraph is its own: a break that follows stays after the anchor.
    paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::photo() { return control(kPhotoControl); }

TemplateBuilder& TemplateBuilder::floatingPhoto()
{
    doc().GetShapes().AddOLEControl(kPhotoControl, 100, 10, kShapeWidth, kShapeHeight,
                                    CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::profile() { return control(kProfileControl); }

TemplateBuilder& TemplateBuilder::histogram() { return control(kHistogramControl); }

TemplateBuilder& TemplateBuilder::resultTable(std::u16string_view bookmark)
{
    // Unnamed tables are numbered per document, _Tb1, _Tb2 and so on; a given name does not
    // advance the count.
    const std::u16string name = bookmark.empty() ? u"_Tb" + win::Utf8ToWide(std::to_string(++tables_)) : std::u16string(bookmark);
    TablePtr table = doc().GetTables().Add(endRange(), 2, 2);
    const char16_t* cells[] = {u"Spot", u"Value", u"Sp1", u"21.5"};
    // The cells fill row by row: i = 2 is row 2, column 1 and i = 3 is row 2, column 2, which
    // holds "21.5".
    for (long i = 0; i < 4; ++i) table.Cell(i / 2 + 1, i % 2 + 1).GetRange().PutText(cells[i]);
    // The bookmark spans the whole table; no paragraph is added after it.
    table.GetRange().GetBookmarks().Add(name);
    return *this;
}

TemplateBuilder& TemplateBuilder::logo()
{
    const std::filesystem::path file = folder_ / ("logo" + std::to_string(NextNumber()) + ".bmp");
    // An 8 x 4 image of a single blue.
    if (!fffsynth::WriteFile(file.string(), SolidBmp(8, 4, 0, 0, 200)))
        throw std::runtime_error("cannot write " + file.string());
    doc().GetInlineShapes().AddPicture(win::Utf8ToWide(file.string()),
                                       CComVariant(static_cast<IDispatch*>(endRange().GetInterfacePtr())));
    paragraph();
    return *this;
}

TemplateBuilder& TemplateBuilder::flowOn()
{
    // Checks the page count after each empty paragraph and stops as soon as it grows, giving up
    // after 100.
    const long pages = PageCount(doc());
    // A page holds 48 lines: more paragraphs than that always reach the next page.
    for (int i = 0; i < 100 && PageCount(doc()) == pages; ++i) paragraph();
    if (PageCount(doc()) == pages) throw std::runtime_error("the template did not flow onto a new page");
    return *this;
}

TemplateBuilder& TemplateBuilder::pageBreak()
{
    // The form feed goes in as text at the end and is not followed by a paragraph.
    endRange().PutText(u"\f");
    return *this;
}

TemplateBuilder& TemplateBuilder::customProperty(std::u16string_view name, const CComVariant& value)
{
    // The custom properties come back as a generic pointer and are wrapped to reach Add.
    Office::DocumentPropertiesPtr props(doc().GetCustomDocumentProperties().p);
    props.Add(name, value);
    return *this;
}

TemplateBuilder& TemplateBuilder::injectProperty(std::u16string_view name, const CComVariant& value)
{
    CComBSTR n(name);
    // Goes through the test interface, not Add, so names that Add would refuse still get in.
    Check(test_->InjectProperty(doc().GetInterfacePtr(), n, value), "InjectProperty");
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
    // Closing without saving keeps the template exactly as SaveAs wrote it; the next document gets
    // fresh table numbers.
    doc().SaveAs(path, wdFormatTemplate);
    doc().Close(CComVariant(false));
    newDocument();
    tables_ = 0;
    return path;
}

}  // namespace wizardtest
