// Summary-table tags as outside input: a bookmark name a user or a foreign document set on a
// table reaches the add-in as the tag of a summary table. Each input is taken as such a name
// (bytes as Windows-1252 characters) on a table in a document with two real IR viewers on
// two pages, each over a synthetic image with a spot: the columns are read from it, the
// table is filled, and the Columns dialog is opened over the columns read and answered with
// OK, so that the name is read again, a new one written and the table filled once more.
#include "FuzzSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "SumTable.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace qelfuzz {

namespace {

constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
constexpr std::size_t kMaxName = 80;

// The display controls' servers, registered into the scratch registry and kept loaded.
bool RegisterServers()
{
    for (const char16_t* module : {u"QELSDK.dll", u"QelIRDlgMgr.dll", u"QelTables.dll", u"QelGraphics.dll"}) {
        HMODULE h = LoadLibraryW(module);
        if (!h) return false;
        auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(h, "DllRegisterServer"));
        if (!reg || FAILED(reg())) return false;
    }
    return true;
}

// The document every input works on, made once.
struct Document {
    wordtest::WordSession w;
    Word::TablePtr table;

    Document()
    {
        static_cast<word::DocObj*>(w.doc().GetInterfacePtr())->displayControls();
        w.paragraph(u"Report").control(kViewer).pageBreak().control(kViewer).paragraph(u"");
        w.table(3, 4, u"_stb0", {u"Page", u"Value", u"", u"Free", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"});
        table = w.doc().GetTables().Item(1);
        fffsynth::Options image;
        const std::u16string path = ScratchFile("sumtable.fff", fffsynth::BuildFff(image));
        const Word::InlineShapesPtr shapes = w.doc().GetInlineShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            CComPtr<IDispatch> object = shapes.Item(i).GetOLEFormat().GetObject();
            CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
            if (!viewer) continue;
            CComPtr<IUnknown> sdk;
            viewer->get_IQelImage(&sdk);
            CComQIPtr<IQelImage> qelImage{sdk.p};
            CComQIPtr<IQelAnalysis> analysis{sdk.p};
            LONG error = 0;
            if (qelImage) qelImage->OpenImgFile(CComBSTR(path), &error);
            LONG id = 0;
            if (analysis) analysis->AddSpot(static_cast<short>(5 * i), 4, &id, &error);
        }
    }

    // Back to one tag on the table, whatever the input left.
    void Reset()
    {
        const Word::BookmarksPtr marks = w.doc().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        for (long i = marks.GetCount(); i >= 1; --i) {
            CComPtr<Word::Bookmark> mark;
            CComVariant index(static_cast<int>(i));
            if (SUCCEEDED(marks->Item(&index, &mark)) && mark) mark->Delete();
        }
        marks.PutShowHidden(VARIANT_FALSE);
        table = w.doc().GetTables().Item(1);
        table.GetRange().GetBookmarks().Add(u"_stb0");
        // Every input's edits would otherwise pile up as undo steps.
        w.doc()->UndoClear();
    }
};

Document* TheDocument()
{
    static const bool registered = RegisterServers();
    if (!registered) return nullptr;
    static std::unique_ptr<Document> doc;
    if (!doc) {
        doc = std::make_unique<Document>();
        // The controls' windows go before the leak check at exit, with what they made. An
        // exit handler would come too late: the thread's windows are taken apart with its
        // message queue, a thread-local object made before this one, and data a window
        // frees only when it is destroyed would be left behind. This object, made after
        // the queue, is destroyed before it.
        struct CloseAtExit {
            ~CloseAtExit()
            {
                if (!doc) return;
                const Word::InlineShapesPtr shapes = doc->w.doc().GetInlineShapes();
                for (long i = 1; i <= shapes.GetCount(); ++i)
                    word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
                CComVariant save(static_cast<int>(Word::wdDoNotSaveChanges));
                doc->w.app()->Quit(&save, nullptr, nullptr);
                doc.reset();
            }
        };
        static thread_local CloseAtExit closer;
        (void)closer;
    }
    return doc.get();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    for (const char* tag : {"_stb30X1201212Q11", "_stb00X122P11", "_stb00X1", "_stb00X", "_stb0", "_stbZ2Q1Z0E9A"}) {
        const std::string text(tag);
        seeds.Add(text.substr(4).empty() ? "empty" : text.substr(4),
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Document* doc = TheDocument();
    if (!doc || data.size() > kMaxName) return;
    std::u16string tag;
    for (std::uint8_t b : data) tag.push_back(static_cast<char16_t>(b));
    try {
        {
            CSumTable filled;
            filled.Attach(doc->w.app().GetInterfacePtr(), doc->table.GetInterfacePtr(), tag, nullptr, true);
        }
        {
            CSumTable edited;
            if (edited.Attach(doc->w.app().GetInterfacePtr(), doc->table.GetInterfacePtr(), tag, nullptr, false) ==
                S_OK) {
                win::ui::Script script;
                script.dialog(207, [](win::ui::Dialog& d) { d.click(IDOK); });
                for (int pump = 0; pump < 64; ++pump) script.pump(205, [](win::ui::Dialog&) {});
                edited.EditColumns(tag);
            }
        }
        doc->Reset();
    } catch (const _com_error&) {
        // The fixture's own steps may be refused by the word processor; that is no finding.
    }
}

}  // namespace qelfuzz
