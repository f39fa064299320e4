// What the summary tables' tests share: the display controls' servers registered, a
// document of the word processor's stand-in whose IR viewers are real controls with the
// demo's synthetic images opened in them through the SDK, and a table read back cell by
// cell (text without the end-of-cell marks, bold).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "QelGraphics.h"
#include "TablesRig.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "word/wrappers.h"

namespace sumtest {

inline constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
inline const std::u16string kDegC = u"\u00B0C";

inline bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// One cell as the document holds it.
struct Cell {
    std::u16string text;
    bool bold = false;
    bool operator==(const Cell&) const = default;
};
using Rows = std::vector<std::vector<Cell>>;

inline void PrintTo(const Cell& c, std::ostream* out)
{
    std::string utf8;
    for (char16_t ch : c.text) utf8 += ch < 128 ? static_cast<char>(ch) : '?';
    *out << (c.bold ? "B\"" : "\"") << utf8 << "\"";
}

inline Rows DumpCells(const Word::TablePtr& table)
{
    Rows rows;
    const Word::RowsPtr all = table.GetRows();
    for (long r = 1; r <= all.GetCount(); ++r) {
        const Word::CellsPtr cells = all.Item(r).GetCells();
        std::vector<Cell> row;
        for (long c = 1; c <= cells.GetCount(); ++c) {
            const Word::RangePtr range = cells.Item(c).GetRange();
            std::u16string text = range.GetText();
            if (text.size() >= 2) text.resize(text.size() - 2);
            row.push_back({text, range.GetBold() != 0});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A script that lets the progress window's pumps pass without a step each and fails the
// test on everything else a strict one does.
class UpdateScript : public win::ui::Script {
public:
    UpdateScript()
    {
        setFailureHandler([](const std::string& message) {
            if (message.starts_with("the pump of modeless dialog 205")) return;
            ADD_FAILURE() << "user interface: " << message;
        });
    }
};

// A document with real viewers: each one gets its image through its own SDK object.
class ViewerDocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the controls' servers";
        ASSERT_NE(res.h, nullptr);
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
    }
    void TearDown() override
    {
        rigs.clear();
        if (w) {
            const Word::InlineShapesPtr shapes = w->doc().GetInlineShapes();
            for (long i = 1; i <= shapes.GetCount(); ++i)
                word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
            CComVariant save(static_cast<int>(Word::wdDoNotSaveChanges));
            w->app()->Quit(&save, nullptr, nullptr);
        }
        w.reset();
    }

    // The viewer of the i-th inline shape (from 1).
    CComPtr<IQelIRViewer3> Viewer(long i) const
    {
        CComPtr<IDispatch> object = w->doc().GetInlineShapes().Item(i).GetOLEFormat().GetObject();
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
        return CComPtr<IQelIRViewer3>(viewer.p);
    }
    // Opens an image in the i-th viewer; the rig then changes what its SDK holds.
    tablestest::TablesRig& Open(long i, const fffsynth::Options& image, const std::string& file)
    {
        CComPtr<IUnknown> sdk;
        EXPECT_HR(S_OK, Viewer(i)->get_IQelImage(&sdk));
        rigs.push_back(std::make_unique<tablestest::TablesRig>(sdk.p, image, file));
        rigs.back()->SetTempUnit(tablestest::kCelsius);
        rigs.back()->SetDistUnit(tablestest::kMetre);
        return *rigs.back();
    }

    static inline bool registered_ = false;
    addintest::ResLibrary res;
    std::unique_ptr<wordtest::WordSession> w;
    std::vector<std::unique_ptr<tablestest::TablesRig>> rigs;
};

}  // namespace sumtest
