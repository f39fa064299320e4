// Stand-ins for the row writers and value texts until they arrive; removed then.
#include "ResultTable.h"
#include "win/dialog.h"

void CResultTable::WriteIsothermRows(LONG) {}
void CResultTable::WriteDeltaRows() {}
void CResultTable::WriteFormulaRows() {}
// Writes the text-comment block first, then the object-parameter block, then the image block; the
// first step stores the image's current text-comment count in textCmtCount.
void CResultTable::WriteImageRows()
{
    WriteTextCmtBlock();
    WriteObjparamBlock();
    WriteImageBlock();
}
void CResultTable::RefreshValues() {}
// Leaves the record list empty whatever it held, so a caller that reads the list afterwards finds
// no records.
void CResultTable::WriteValueCells(AnaRecordList& records, CItemList&, ItemCategory) { records.clear(); }
void CResultTable::WriteTextCmtBlock()
{
    LONG n = 0;
    // The count is read fresh from the image on each call; RemoveTextCmtRows sets the same field
    // back to zero.
    Word::CheckHr(QueryImage()->GetNumberOfTextCmts(&n));
    textCmtCount = n;
}
void CResultTable::WriteObjparamBlock() {}
void CResultTable::WriteImageBlock() {}
void CResultTable::WriteSpotObjRows(const AnaDataRecord&) {}
void CResultTable::WriteLineObjRows(const AnaDataRecord&) {}
void CResultTable::WriteAreaObjRows(const AnaDataRecord&) {}
void CResultTable::WriteDeltaObjRows(const AnaDataRecord&) {}
void CResultTable::WriteFormulaObjRows(const AnaDataRecord&) {}
void CResultTable::WriteAllSpots() {}
void CResultTable::WriteAllLines() {}
void CResultTable::WriteAllAreas() {}
// Acts only when the results table has the analysis item selected. A type of -1 writes both delta
// and formula rows; ANA_DELTA or ANA_FORMULA with id -1 writes only that kind, e.g. ANA_DELTA with
// id -1 calls WriteDeltaRows alone. Any other pairing of id and type writes nothing.
void CResultTable::UpdateObjectRows(LONG id, LONG type)
{
    if (!GetRestableItems().IsSelected(ITEM_RES_ANALYSIS)) return;
    if (type == -1 || ((type == ANA_DELTA || type == ANA_FORMULA) && id == -1)) {
        if (type != ANA_FORMULA) WriteDeltaRows();
        if (type != ANA_DELTA) WriteFormulaRows();
    }
}
bool CResultTable::HasResults(LONG) { return false; }
void CResultTable::RemoveAnalysisRows(AnaRecordList& records, CItemList&, ItemCategory, LONG id)
{
    RemoveRecord(records, id);
}
void CResultTable::RemoveIsothermRows(LONG id) { RemoveIsotherm(id); }
void CResultTable::RemoveTextCmtRows() { textCmtCount = 0; }
// The position argument is not used: the new row is always added at the end of the table's rows.
Word::RowPtr CResultTable::InsertRowAt(const Word::TablePtr& table, LONG) { return table.GetRows().Add(); }
void CResultTable::RenewBookmark(const Word::TablePtr&) {}
std::u16string CResultTable::ImageValueText(LONG) { return {}; }
std::u16string CResultTable::AnaValueText(LONG, const AnaDataRecord*, LONG&) { return {}; }
std::u16string CResultTable::IsothermValueText(LONG, LONG) { return {}; }

INT_PTR CTableItems::ShowDialog(HWND owner)
{
    return MessageBoxW(owner, u"Table Items", u"Table Items", MB_OKCANCEL);
}
