// Printing: the printers the user has, the active one, PrintOut's page ranges and where
// the job goes, and the pages drawn for it (and for the test interface's RenderPage).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "ole/picture.h"
#include "om/Shapes.h"
#include "render/PageRender.h"
#include "win/registry.h"
#include "win/text.h"

namespace word {

using model::Pos;

namespace {

constexpr const char16_t* kDevicesKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr const char16_t* kNullPrinter = u"Null Printer";
constexpr const char16_t* kNullPort = u"NUL:";

// Controls are drawn from their pictures at this resolution.
constexpr float kPictureDpi = 200.0f;
// No shape is drawn from a bitmap wider or taller than this (a page at 200 dpi is 1654 x 2339).
constexpr int kMaxPicturePixels = 8000;

struct Printer {
    std::u16string name;
    std::u16string port;
};

// The printers of the Devices key: name -> "winspool,<port>".
std::vector<Printer> InstalledPrinters()
{
    std::vector<Printer> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    // A value name is at most 16383 characters; one longer than that is passed over, and
    // the printers after it are still read.
    std::vector<char16_t> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ || nameLength == 0) continue;
        const std::u16string printer(name.data(), nameLength);
        const std::u16string data = ReadRegistryText(key, printer.c_str());
        const auto comma = data.find(u',');
        out.push_back(Printer{printer, comma == std::u16string::npos ? data : data.substr(comma + 1)});
    }
    RegCloseKey(key);
    return out;
}

// The user's default: "Device" = "name,winspool,port", else the built-in null printer.
Printer DefaultPrinter()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        const std::u16string device = ReadRegistryText(key, u"Device");
        RegCloseKey(key);
        const auto first = device.find(u',');
        const auto last = device.rfind(u',');
        if (first != std::u16string::npos && first > 0)
            return Printer{device.substr(0, first), last == first ? std::u16string() : device.substr(last + 1)};
    }
    return Printer{kNullPrinter, kNullPort};
}

// Every printer a put may name: the installed ones, the default, the null printer. The
// default stays on the list even when the Devices key gives its name another port, so
// that what ActivePrinter answered can always be put back.
std::vector<Printer> KnownPrinters()
{
    std::vector<Printer> out = InstalledPrinters();
    const auto add = [&](Printer p) {
        for (const Printer& q : out)
            if (model::SameName(q.name, p.name) && model::SameName(q.port, p.port)) return;
        out.push_back(std::move(p));
    };
    add(DefaultPrinter());
    add(Printer{kNullPrinter, kNullPort});
    return out;
}

DocObj* FindDocument(AppObj& app, _Document* doc)
{
    for (auto& d : app.documents())
        if (static_cast<_Document*>(d.p) == doc) return d;
    return nullptr;
}

// Pages "n,m-k": the pages chosen, ascending; numbers outside 1..count are dropped.
// False when the text is not a list of numbers and ranges.
bool ParsePages(std::u16string_view text, std::uint32_t count, std::vector<bool>& chosen)
{
    chosen.assign(count + 1, false);
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    };
    // A number, saturated well above any page count.
    const auto number = [&](std::uint64_t& v) {
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
        v = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            v = std::min<std::uint64_t>(v * 10 + (text[i] - u'0'), 1u << 30);
            ++i;
        }
        return true;
    };
    while (true) {
        blanks();
        if (i >= text.size()) return true;
        if (text[i] == u',') {
            ++i;
            continue;
        }
        std::uint64_t from = 0;
        if (!number(from)) return false;
        std::uint64_t to = from;
        blanks();
        if (i < text.size() && text[i] == u'-') {
            ++i;
            blanks();
            if (!number(to)) return false;
            blanks();
        }
        if (i < text.size() && text[i] != u',') return false;
        if (from > to) std::swap(from, to);
        for (std::uint64_t p = std::max<std::uint64_t>(from, 1); p <= std::min<std::uint64_t>(to, count); ++p)
            chosen[p] = true;
    }
}

// "1-3,5" for the trace; "none" for no page.
std::string PageList(const std::vector<std::uint32_t>& pages)
{
    if (pages.empty()) return "none";
    std::string out;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(pages[i]);
        if (j > i) out += '-' + std::to_string(pages[j]);
        i = j + 1;
    }
    return out;
}

// A grey frame with a text in its top left corner: a shape that cannot draw itself.
void GreyFrame(cairo_t* cr, const model::ShapeBox& box, std::u16string_view text)
{
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const std::string label = win::WideToUtf8(text);
    render::SelectSans(cr);
    cairo_set_font_size(cr, 8.0);
    cairo_move_to(cr, box.x + 3, box.y + 10);
    cairo_show_text(cr, label.c_str());
    cairo_restore(cr);
}

// A 32-bit memory DC of the shape's size at 200 dpi, white, for a picture to be played on.
class ShapeBitmap {
public:
    explicit ShapeBitmap(const model::ShapeBox& box)
    {
        width_ = std::clamp(static_cast<int>(std::lround(box.width * kPictureDpi / 72.0f)), 1, kMaxPicturePixels);
        height_ = std::clamp(static_cast<int>(std::lround(box.height * kPictureDpi / 72.0f)), 1, kMaxPicturePixels);
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (!bitmap_ || !bits_) return;
        old_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~ShapeBitmap()
    {
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    ShapeBitmap(const ShapeBitmap&) = delete;
    ShapeBitmap& operator=(const ShapeBitmap&) = delete;

    bool ok() const { return old_ != nullptr; }
    HDC dc() const { return dc_; }
    RECT bounds() const { return RECT{0, 0, width_, height_}; }

    // The pixels into the shape's box.
    void PaintInto(cairo_t* cr, const model::ShapeBox& box) const
    {
        // Cairo keeps the image (a PDF writes it at the page's end): it gets its own copy.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return;
        }
        cairo_surface_flush(image);
        unsigned char* to = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height_; ++y)
            std::memcpy(to + static_cast<std::size_t>(y) * stride,
                        static_cast<const unsigned char*>(bits_) + static_cast<std::size_t>(y) * width_ * 4,
                        static_cast<std::size_t>(width_) * 4);
        cairo_surface_mark_dirty(image);
        cairo_translate(cr, box.x, box.y);
        cairo_scale(cr, box.width / width_, box.height / height_);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_rectangle(cr, 0, 0, width_, height_);
        cairo_fill(cr);
        cairo_surface_destroy(image);
    }

private:
    int width_ = 1;
    int height_ = 1;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Draws a document's shapes: a control from the metafile its data object gives, a picture
// through its picture object, anything else as a grey frame with its program id.
class DocumentPainter : public render::ShapePainter {
public:
    explicit DocumentPainter(DocObj& doc) : doc_(doc) {}

    void Paint(cairo_t* cr, const model::ShapeBox& box) override
    {
        if (box.width <= 0 || box.height <= 0) return;
        const model::Story& s = doc_.main();
        std::shared_ptr<model::ShapeObject> object;
        std::u16string progId;
        if (box.floating && box.index < s.state().floating.size()) {
            object = s.state().floating[box.index].object;
            progId = s.state().floating[box.index].progId;
        } else if (!box.floating && box.index < s.state().shapes.size()) {
            object = s.state().shapes[box.index].object;
            progId = s.state().shapes[box.index].progId;
        }
        if (auto* control = dynamic_cast<Control*>(object.get()); control && control->site()) {
            if (PaintControl(cr, box, *control->site())) return;
        } else if (auto* picture = dynamic_cast<PictureObject*>(object.get())) {
            if (PaintPicture(cr, box, *picture)) return;
            progId = u"Picture";
        }
        GreyFrame(cr, box, progId);
    }

private:
    static bool PaintControl(cairo_t* cr, const model::ShapeBox& box, ole::COleSite& site)
    {
        STGMEDIUM medium{};
        if (FAILED(site.GetPicture(&medium))) return false;
        bool painted = false;
        if (medium.tymed == TYMED_MFPICT && medium.hMetaFilePict) {
            ShapeBitmap bitmap(box);
            if (bitmap.ok() && SUCCEEDED(ole::PlayMetaFilePict(bitmap.dc(), medium.hMetaFilePict, bitmap.bounds()))) {
                bitmap.PaintInto(cr, box);
                painted = true;
            }
        }
        ReleaseStgMedium(&medium);
        return painted;
    }

    static bool PaintPicture(cairo_t* cr, const model::ShapeBox& box, PictureObject& picture)
    {
        CComPtr<IPicture> pic;
        if (FAILED(ole::LoadPictureBytes(picture.bytes.data(), picture.bytes.size(), &pic))) return false;
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        if (FAILED(pic->get_Width(&w)) || FAILED(pic->get_Height(&h))) return false;
        ShapeBitmap bitmap(box);
        if (!bitmap.ok()) return false;
        const RECT r = bitmap.bounds();
        // Source rectangles are HIMETRIC from the bottom: this draws the picture upright.
        if (FAILED(pic->Render(bitmap.dc(), 0, 0, r.right, r.bottom, 0, h, w, -h, nullptr))) return false;
        bitmap.PaintInto(cr, box);
        return true;
    }

    DocObj& doc_;
};

// The document's pages as the renderer takes them; the bands' layouts live in `bands`.
render::Pages PagesOf(DocObj& doc, std::vector<model::Layout>& bands, float advance)
{
    render::Pages pages;
    pages.main = &doc.main();
    pages.layout = &doc.layout(model::Boxes::Build);
    bands.clear();
    bands.reserve(2);
    if (const model::Story* header = doc.findStory(wdPrimaryHeaderStory)) {
        bands.push_back(model::LayoutBand(*header, advance));
        pages.header = header;
        pages.headerLayout = &bands.back();
    }
    if (const model::Story* footer = doc.findStory(wdPrimaryFooterStory)) {
        bands.push_back(model::LayoutBand(*footer, advance));
        pages.footer = footer;
        pages.footerLayout = &bands.back();
    }
    return pages;
}

}  // namespace

const model::Story* DocObj::findStory(std::uint16_t number) const
{
    const auto it = stories_.find(number);
    return it == stories_.end() ? nullptr : it->second.get();
}

std::pair<std::u16string, std::u16string> AppObj::activePrinter() const
{
    if (printer_) return *printer_;
    const Printer p = DefaultPrinter();
    return {p.name, p.port};
}

HRESULT AppObj::get_ActivePrinter(BSTR* prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (ended()) return RPC_E_DISCONNECTED;
        const auto [name, port] = activePrinter();
        return OutText(name + u" on " + port, prop);
    });
}

HRESULT AppObj::put_ActivePrinter(BSTR prop)
{
    return Guard([&]() -> HRESULT {
        if (ended()) return RPC_E_DISCONNECTED;
        const std::u16string text = TextOf(prop);
        const std::vector<Printer> known = KnownPrinters();
        // A name alone, or "<name> on <port>" with the port that printer has; a name
        // that itself holds " on " is taken whole first.
        for (const Printer& p : known) {
            if (model::SameName(p.name, text)) {
                printer_.emplace(p.name, p.port);
                return S_OK;
            }
        }
        const auto on = text.rfind(u" on ");
        if (on != std::u16string::npos) {
            const std::u16string name = text.substr(0, on);
            const std::u16string port = text.substr(on + 4);
            for (const Printer& p : known) {
                if (model::SameName(p.name, name) && model::SameName(p.port, port)) {
                    printer_.emplace(p.name, p.port);
                    return S_OK;
                }
            }
        }
        return WDE_CMD_FAILED;
    });
}

HRESULT AppObj::RenderPage(_Document* doc, long page, long dpi, BSTR* png)
{
    return Guard([&]() -> HRESULT {
        if (!png) return E_POINTER;
        *png = nullptr;
        DocObj* d = FindDocument(*this, doc);
        if (!d) return E_INVALIDARG;
        const float advance = measurer();
        std::vector<model::Layout> bands;
        const render::Pages pages = PagesOf(*d, bands, advance);
        if (page < 1 || static_cast<std::uint32_t>(page) > pages.layout->pageCount()) return E_INVALIDARG;
        DocumentPainter painter(*d);
        std::vector<std::uint8_t> bytes;
        const HRESULT hr = render::RenderPng(pages, static_cast<std::uint32_t>(page), dpi, painter, bytes);
        if (FAILED(hr)) return hr;
        *png = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bytes.data()), static_cast<UINT>(bytes.size()));
        return *png ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT DocObj::PrintOut(VARIANT*, VARIANT*, VARIANT* Range, VARIANT* OutputFileName, VARIANT* From, VARIANT* To,
                         VARIANT*, VARIANT*, VARIANT* Pages, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                         VARIANT*, VARIANT*, VARIANT*, VARIANT*)
{
    return Guard([&]() -> HRESULT {
        if (closed_ || !app_) return WDE_DELETED;
        if (app_->ended()) return RPC_E_DISCONNECTED;
        // The arguments are read before anything happens: a wrong one prints nothing.
        long range = 0;
        long from = 0;
        long to = 0;
        std::u16string pagesText;
        std::u16string output;
        if (FAILED(OptLong(Range, 0, &range)) || FAILED(OptLong(From, 1, &from)) ||
            FAILED(OptLong(To, 0x7FFFFFFF, &to)) || FAILED(OptText(Pages, &pagesText)) ||
            FAILED(OptText(OutputFileName, &output)))
            return E_INVALIDARG;
        if (range != 0 && range != 2 && range != 3 && range != 4) return E_INVALIDARG;

        CComPtr<DocObj> keep(this);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        CComVariant cancelArg;
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        app_->fire(DISPID_AppDocumentBeforePrint, {CComVariant(static_cast<IDispatch*>(this)), cancelArg});
        cancelArg.vt = VT_EMPTY;
        // A cancelled print is not an error: nothing is printed.
        if (cancel) return S_OK;
        if (closed_ || !app_) return WDE_DELETED;

        const std::uint32_t count = layout().pageCount();
        std::vector<bool> chosen(count + 1, false);
        switch (range) {
        case 0:
            std::fill(chosen.begin() + 1, chosen.end(), true);
            break;
        case 2: {
            const SelectionObj& sel = selection();
            const Pos at = sel.story_ != model::kMainStory ? 0
                           : sel.anchor_->start == sel.anchor_->end
                               ? sel.anchor_->start
                               : std::max(sel.anchor_->start, sel.anchor_->end - 1);
            chosen[layout().pageOf(at)] = true;
            break;
        }
        case 3:
            for (long p = std::max(from, 1L); p <= std::min<long>(to, static_cast<long>(count)); ++p) chosen[p] = true;
            break;
        case 4:
            if (!ParsePages(pagesText, count, chosen)) return E_INVALIDARG;
            break;
        }
        std::vector<std::uint32_t> list;
        for (std::uint32_t p = 1; p <= count; ++p)
            if (chosen[p]) list.push_back(p);

        const auto [printerName, port] = app_->activePrinter();
        // Where the job goes: the file asked for, else the printer's port.
        std::u16string target = output;
        if (target.empty() && !list.empty() && !model::SameName(port, kNullPort)) {
            std::error_code ec;
            const std::string folder = win::WideToUtf8(port);
            if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return WDE_CMD_FAILED;
            std::u16string stem = name_;
            if (const auto dot = stem.rfind(u'.'); dot != std::u16string::npos && dot > 0) stem.resize(dot);
            target = port + u"/" + stem + u".pdf";
        }
        if (!target.empty() && !list.empty()) {
            std::vector<model::Layout> bands;
            const float advance = measurer_ > 0 ? measurer_ : app_->measurer();
            const render::Pages pages = PagesOf(*this, bands, advance);
            DocumentPainter painter(*this);
            if (FAILED(render::WritePdf(win::WideToUtf8(target), pages, list, painter))) return WDE_CMD_FAILED;
        }
        builtIn_[9] = model::PropertyValue{model::kVtDate, u"", app_->now()};
        app_->trace("print " + win::WideToUtf8(printerName) + " pages " + PageList(list));
        return S_OK;
    });
}

}  // namespace word
