// Quick Insert: one template laid out at the selection as a borderless table of controls,
// graphs bound to the viewers their cells name, and a result table of one viewer below.
#include <algorithm>

#include "QuickInsert.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "TavWordAddinObject.h"
#include "com/ptr.h"
#include "embedded/EmbeddedCtrl.h"
#include "insertctrl/InsertCtrl.h"
#include "word/wrappers.h"

namespace {

// Control sizes as parts of the reference width.
constexpr float kFirstPassHeight = 0.65f;
constexpr float kFirstPassMergedHeight = 0.45f;
constexpr float kSecondPassHeight = 0.75f;
constexpr float kSecondPassMergedHeight = 0.34f;
// A single column is narrowed so that two or three rows of controls stay on a page.
constexpr float kOneColumnTwoRows = 0.75f;
constexpr float kOneColumnThreeRows = 0.5f;

constexpr long kWdLine = 5;
constexpr long kLineStyleNone = 0;
constexpr long kRowAlignCenter = 1;
constexpr long kCellAlignVerticalCenter = 1;

// The grid the run lays out: a template edited by hand may hold counts the six cells do
// not cover.
uint32_t ClampCount(uint32_t count, uint32_t most) { return std::clamp<uint32_t>(count, 1, most); }

class CQuickInsertRun {
public:
    CQuickInsertRun(Word::_Application* app, const QITemplate& t)
        : m_app(app), m_t(t), m_rows(ClampCount(t.rows, 3)), m_cols(ClampCount(t.cols, 2))
    {
    }

    void Run()
    {
        const Word::_ApplicationPtr app(m_app);
        const Word::SelectionPtr selection = app.GetSelection();
        // A table at the very start of the document would leave no place for text above it.
        if (selection.GetRange().GetStart() == 0) selection.TypeParagraph();

        const Word::TablesPtr tables = app.GetActiveDocument().GetTables();
        CComVariant behavior(1), autoFit(0);
        Word::TablePtr table;
        Word::CheckHr(tables->Add(selection.GetRange().GetInterfacePtr(), static_cast<long>(m_rows),
                                  static_cast<long>(m_cols), &behavior, &autoFit, &table));
        if (!table) Word::CheckHr(E_POINTER);
        m_table = table;
        m_table.PutAllowAutoFit(VARIANT_TRUE);
        if (m_cols == 1 && m_rows > 1) {
            const Word::ColumnPtr column = m_table.GetColumns().Item(1);
            column.PutWidth(column.GetWidth() * (m_rows == 2 ? kOneColumnTwoRows : kOneColumnThreeRows));
        }
        const Word::BordersPtr borders = m_table.GetBorders();
        borders.PutOutsideLineStyle(kLineStyleNone);
        borders.PutInsideLineStyle(kLineStyleNone);
        m_table.GetRows().PutAlignment(kRowAlignCenter);
        m_w1 = m_table.Cell(1, 1).GetWidth();

        Walk(true);
        Walk(false);

        selection.MoveDown(kWdLine, 1);
        selection.TypeParagraph();
        AddResultTable();
    }

private:
    // One pass over the grid: viewers and photos first, so that the graphs of the second
    // find the viewers they follow.
    void Walk(bool first)
    {
        for (uint32_t r = 1; r <= m_rows; ++r) {
            for (uint32_t c = 1; c <= m_cols; ++c) {
                const int index = static_cast<int>(2 * (r - 1) + (c - 1));
                const QICell& cell = m_t.cells[index];
                // A row of one column has nothing to merge.
                const bool merged = cell.merge != 0 && m_cols == 2;
                float width = m_w1;
                float height = m_w1 * (first ? kFirstPassHeight : kSecondPassHeight);
                if (merged) {
                    const Word::CellsPtr cells = m_table.GetRows().Item(static_cast<long>(r)).GetCells();
                    if (first) cells.Merge();
                    width = cells.Item(1).GetWidth();
                    height = width * (first ? kFirstPassMergedHeight : kSecondPassMergedHeight);
                }
                const Word::CellPtr wordCell = m_table.Cell(static_cast<long>(r), static_cast<long>(c));
                wordCell.GetRange().Select();
                wordCell.PutVerticalAlignment(kCellAlignVerticalCenter);
                if (first) FirstPassCell(index, cell, width, height);
                else SecondPassCell(cell, width, height);
                if (merged) break;
            }
        }
    }

    void FirstPassCell(int index, const QICell& cell, float width, float height)
    {
        if (cell.content == QIC_VIEWER) {
            CComPtr<IUnknown> control = InsertControl(m_app, kViewerProgId, false, width, height);
            if (CComQIPtr<IQelIRViewer> viewer{control.p}) m_viewers[index] = viewer;
        } else if (cell.content == QIC_PHOTO) {
            InsertControl(m_app, kPhotoProgId, false, width, height);
        }
    }

    void SecondPassCell(const QICell& cell, float width, float height)
    {
        if (cell.content == QIC_PROFILE) {
            CComPtr<IUnknown> control = InsertControl(m_app, kProfileProgId, false, width, height);
            CComQIPtr<IQelProfile> profile{control.p};
            if (!profile) return;
            if (IQelIRViewer* viewer = ViewerOf(cell.con)) Word::CheckHr(profile->SetIRViewer(viewer));
        } else if (cell.content == QIC_HISTOGRAM) {
            CComPtr<IUnknown> control = InsertControl(m_app, kHistogramProgId, false, width, height);
            CComQIPtr<IQelHistogram> histogram{control.p};
            if (!histogram) return;
            if (IQelIRViewer* viewer = ViewerOf(cell.con)) Word::CheckHr(histogram->SetIRViewer(viewer));
        }
    }

    // The viewer this run put into the named cell, or null.
    IQelIRViewer* ViewerOf(const std::u16string& cellName) const
    {
        const int index = CTavWordAddinObject::CellNameToIndex(cellName);
        return index < 0 ? nullptr : m_viewers[index].p;
    }

    void AddResultTable()
    {
        if (!m_t.addResultTable) return;
        IQelIRViewer* viewer = ViewerOf(m_t.resTableCon);
        if (!viewer) return;
        CComQIPtr<IQelIRViewer3> viewer3{viewer};
        if (!viewer3) return;
        CComPtr<IUnknown> managerUnknown;
        Word::CheckHr(viewer3->get_IQelTableMgr(&managerUnknown));
        CComQIPtr<IQelTableManager2> manager{managerUnknown.p};
        if (!manager) return;
        // The viewer hands its image to its table manager before the table is made.
        LONG error = 0;
        Word::CheckHr(viewer3->ConnectClients(&error));
        Word::CheckHr(manager->put_WordApplication(m_app));
        LONG id = 0;
        Word::CheckHr(manager->AddWordTable(nullptr, &id));
    }

    Word::_Application* m_app;
    const QITemplate& m_t;
    const uint32_t m_rows;
    const uint32_t m_cols;
    Word::TablePtr m_table;
    float m_w1 = 0;
    CComPtr<IQelIRViewer> m_viewers[6];
};

}  // namespace

void QuickInsert(CTavWordAddinObject* addin, int n)
{
    if (!addin || !addin->Application()) return;
    QITemplate t;
    ReadQITemplate(n, t);
    // Whatever fails on the way ends the command; what was inserted so far stays.
    try {
        CQuickInsertRun run(addin->Application(), t);
        run.Run();
    } catch (const _com_error&) {
    }
}
