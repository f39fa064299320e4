// What the report builder's tests share: the user's clipboard as a text of their own, and a
// dump of a report document as the user would check it (text with fields and controls,
// identifiers as relations, bookmarks, properties, headers and footers).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/ptr.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace buildtest {

inline std::string Utf8(const std::u16string& s) { return win::WideToUtf8(s); }

// The clipboard holding only this text, as the user left it.
inline bool PutClipboardText(const std::u16string& text)
{
    // Opening with no owner window; if another program holds the clipboard nothing is changed and
    // false is returned, so the caller's assertion stops the test before any build runs.
    if (!OpenClipboard(nullptr)) return false;
    // Emptying first leaves the Unicode text as the only format placed here, so ClipboardState
    // records one format number followed by the quoted text.
    EmptyClipboard();
    // The size counts the terminating null: for u"ab" it is (2 + 1) * 2 = 6 bytes, so a reader of
    // the clipboard finds where the text ends.
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block) {
        std::memcpy(GlobalLock(block), text.c_str(), bytes);
        GlobalUnlock(block);
        // Once SetClipboardData accepts the block the clipboard owns it; only when it is refused
        // does the block stay with this code and get freed here.
        if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
    // The result tells only whether the memory was allocated, not whether the clipboard accepted
    // it.
    return block != nullptr;
}

// The clipboard's formats in order, and its text; "(closed)" when it cannot be opened.
inline std::string ClipboardState()
{
    // "(closed)" can never equal a real state, so a comparison of before and after fails when the
    // clipboard is left held open.
    if (!OpenClipboard(nullptr)) return "(closed)";
    std::string state;
    // EnumClipboardFormats starts from 0 and returns 0 after the last format; each number is
    // followed by a space, so the order of the formats becomes part of the compared state.
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) state += std::to_string(f) + " ";
    // Only the Unicode text is read back; every other format shows only by its number.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
            state += "\"" + Utf8(text) + "\"";
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return state;
}

// The identifiers the dump met, for the relations the tests check.
struct Identifiers {
    // One entry per viewer met, inline ones before floating ones; an identifier shared by two
    // viewers appears twice.
    std::vector<LONG> viewers;  // in document order
    // Profiles and histograms go into this one list, so a single set can check that no two graphs
    // share an identifier.
    std::vector<LONG> graphs;   // the graphs' own identifiers
    std::vector<LONG> photos;
};

// Each call to Text collects again and appends to the same lists and name map, so ids() holds the
// identifiers of every Text call made on this object.
class ReportDump {
public:
    explicit ReportDump(const Word::_DocumentPtr& doc) : doc_(doc) {}

    std::string Text()
    {
        std::string out;
        // Viewers are named before the body is walked, so a graph that follows a viewer can be
        // printed with that viewer's name wherever the graph stands.
        CollectViewers();
        out += "body:\n" + Story(doc_.GetContent(), true);
        out += "floating:";
        const Word::ShapesPtr shapes = doc_.GetShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            const Word::ShapePtr shape = shapes.Item(i);
            out += " " + Control(shape.GetOLEFormat());
        }
        out += "\nbookmarks:";
        const Word::BookmarksPtr marks = doc_.GetBookmarks();
        // Hidden bookmarks are shown too, so the result tables' underscore-named marks such as
        // "_Tb1" are listed.
        marks.PutShowHidden(VARIANT_TRUE);
        for (long i = 1; i <= marks.GetCount(); ++i) out += " " + Utf8(marks.Item(CComVariant(static_cast<int>(i))).GetName());
        out += "\nproperties:";
        const Office::DocumentPropertiesPtr custom(doc_.GetCustomDocumentProperties().p);
        for (long i = 1; i <= custom.GetCount(); ++i) {
            const Office::DocumentPropertyPtr p = custom.GetItem(CComVariant(static_cast<int>(i)));
            out += " " + Utf8(p.GetName()) + "=" + ValueText(p.GetValue());
        }
        const Office::DocumentPropertiesPtr builtIn(doc_.GetBuiltInDocumentProperties().p);
        // Only built-in properties 1 and 2 are printed; in the tests' expected dumps they read as
        // Title and Subject.
        for (int type : {1, 2}) {
            const Office::DocumentPropertyPtr p = builtIn.GetItem(CComVariant(type));
            out += " " + Utf8(p.GetName()) + "=" + ValueText(p.GetValue());
        }
        out += "\n";
        CComPtr<Word::Sections> sections;
        Word::CheckHr(doc_->get_Sections(&sections));
        CComPtr<Word::Section> section;
        Word::CheckHr(sections->Item(1, &section));
        for (const bool headers : {true, false}) {
            CComPtr<Word::HeadersFooters> parts;
            Word::CheckHr(headers ? section->get_Headers(&parts) : section->get_Footers(&parts));
            // Indexes 1 to 3 cover the three kinds of header or footer a section has; a part whose
            // text is only its paragraph mark is left out of the dump.
            for (long h = 1; h <= 3; ++h) {
                CComPtr<Word::HeaderFooter> part;
                Word::CheckHr(parts->Item(h, &part));
                CComPtr<Word::Range> range;
                Word::CheckHr(part->get_Range(&range));
                const std::string text = Story(Word::RangePtr(range.p), false);
                if (text != "\n") out += (headers ? "header " : "footer ") + std::to_string(h) + ": " + text;
            }
        }
        return out;
    }
    const Identifiers& ids() const { return ids_; }

private:
    static std::string ValueText(const CComVariant& v)
    {
        // Only string values are printed; any other type shows as its VARTYPE number, so a 4-byte
        // integer value reads "vt3".
        if (v.vt == VT_BSTR) return Utf8(v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"");
        return "vt" + std::to_string(v.vt);
    }

    // Inline shapes are walked before floating ones, so the first viewer in the body becomes V1;
    // these names stay the same from run to run while the identifiers themselves change.
    void CollectViewers()
    {
        const Word::InlineShapesPtr shapes = doc_.GetInlineShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            CComPtr<Word::OLEFormat> format;
            // A plain picture has no OLE format; the failed call skips it.
            if (FAILED(shapes.Item(i)->get_OLEFormat(&format))) continue;
            Remember(Word::OLEFormatPtr(format.p));
        }
        const Word::ShapesPtr floating = doc_.GetShapes();
        for (long i = 1; i <= floating.GetCount(); ++i) Remember(floating.Item(i).GetOLEFormat());
    }
    void Remember(const Word::OLEFormatPtr& format)
    {
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(format.GetObject().p)};
        if (!viewer) return;
        LONG id = 0;
        viewer->get_IRIdentifier(&id);
        ids_.viewers.push_back(id);
        // A name is given only on first sight: names_.size() + 1 gives V1 to the first distinct
        // identifier and V2 to the next, and a repeated identifier keeps its earlier name.
        if (!names_.count(id)) names_[id] = "V" + std::to_string(names_.size() + 1);
    }
    std::string ViewerName(LONG id) const
    {
        auto it = names_.find(id);
        // "none" marks a graph whose followed identifier belongs to no viewer of this document.
        return it == names_.end() ? "none" : it->second;
    }

    // Tries the viewer, profile, histogram and photo interfaces in that order and returns a
    // bracketed label; any other control falls back to its ProgID.
    std::string Control(const Word::OLEFormatPtr& format)
    {
        const std::u16string progId = format.GetProgID();
        CComPtr<IDispatch> object = format.GetObject();
        IUnknown* unknown = object.p;
        if (CComQIPtr<IQelIRViewer3> viewer{unknown}) {
            LONG id = 0;
            viewer->get_IRIdentifier(&id);
            CComPtr<IUnknown> imageObject;
            viewer->get_IQelImage(&imageObject);
            CComQIPtr<IQelImage> image{imageObject.p};
            std::string text = "[viewer " + ViewerName(id);
            // Starting at -1 makes a failed call show in the dump as "-1" instead of a plausible
            // unit.
            short temp = -1;
            short dist = -1;
            image->get_TempUnit(&temp);
            image->get_DistUnit(&dist);
            text += " units " + std::to_string(temp) + "/" + std::to_string(dist);
            LONG count = 0;
            image->GetNumberOfTextCmts(&count);
            for (LONG i = 0; i < count; ++i) {
                BSTR label = nullptr;
                BSTR value = nullptr;
                LONG error = 0;
                image->GetTextCmt(i, &label, &value, &error);
                text += " " + Utf8(Word::TakeText(label)) + "=" + Utf8(Word::TakeText(value));
            }
            return text + "]";
        }
        if (CComQIPtr<IQelProfile2> profile{unknown}) {
            LONG follows = 0;
            LONG own = 0;
            profile->get_IRIdentifier(&follows);
            profile->get_Identifier(&own);
            ids_.graphs.push_back(own);
            return "[profile of " + ViewerName(follows) + "]";
        }
        if (CComQIPtr<IQelHistogram2> histogram{unknown}) {
            LONG follows = 0;
            LONG own = 0;
            histogram->get_IRIdentifier(&follows);
            histogram->get_Identifier(&own);
            ids_.graphs.push_back(own);
            return "[histogram of " + ViewerName(follows) + "]";
        }
        if (CComQIPtr<IQelPhoto2> photo{unknown}) {
            LONG own = 0;
            photo->get_Identifier(&own);
            ids_.photos.push_back(own);
            return "[photo]";
        }
        return "[" + Utf8(progId) + "]";
    }

    // Turns a story's text into the dump one UTF-16 unit at a time; in the main story each
    // character 1 stands for the next inline shape, counted in order, so the n-th mark is matched
    // with inline shape n.
    std::string Story(const Word::RangePtr& range, bool main)
    {
        const std::u16string units = range.GetText();
        std::string out;
        long shape = 0;
        const Word::InlineShapesPtr shapes = main ? doc_.GetInlineShapes() : Word::InlineShapesPtr();
        for (size_t at = 0; at < units.size(); ++at) {
            const char16_t c = units[at];
            switch (c) {
            // A cell's or row's end reads as a paragraph mark and a 7.
            case 13: out += at + 1 < units.size() && units[at + 1] == 7 ? "" : "\n"; break;
            // Character 12 is a page break. A cell's text ends with 13 and 7, so the 13 is dropped
            // and the 7 prints "|": a row of "Spot" and "Value" reads "Spot|Value||", the last bar
            // being the row's end.
            case 12: out += "<page break>\n"; break;
            case 7: out += "|"; break;
            case 1: {
                // Headers and footers have no shape list here, so their shape marks are dropped.
                if (!main) break;
                const Word::InlineShapePtr s = shapes.Item(++shape);
                CComPtr<Word::OLEFormat> format;
                if (FAILED(s->get_OLEFormat(&format))) {
                    // A shape without an OLE format is a picture, shown by its size rounded to
                    // whole points, such as "[picture 72x54]".
                    out += "[picture " + std::to_string(std::lround(s.GetWidth())) + "x" +
                           std::to_string(std::lround(s.GetHeight())) + "]";
                } else {
                    out += Control(Word::OLEFormatPtr(format.p));
                }
                break;
            }
            default: out += Utf8(std::u16string(1, c)); break;
            }
        }
        return out;
    }

    Word::_DocumentPtr doc_;
    // Identifier to name ("V1", "V2", ...), filled by CollectViewers and read by ViewerName.
    std::map<LONG, std::string> names_;
    Identifiers ids_;
};

}  // namespace buildtest
