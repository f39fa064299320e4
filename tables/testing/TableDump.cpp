/*
 * Reads a word-processor table back as rows of two cell texts with bold flags, and prints such
 * rows for test failure messages. TablesWord lists the active document's tables through its
 * session. DumpTable walks the rows one-based, taking cells 1 and 2 through CellText, which drops
 * the end-of-cell mark and reports the range's bold value. PrintDump renders each row with
 * PrintTo, whose texts pass through Quoted.
 */
#include "TableDump.h"

#include <cstdio>
#include <sstream>

#include "win/text.h"

namespace tablestest {
namespace {

// What the word processor ends every cell's range with.
constexpr std::u16string_view kEndOfCell = u"\r\a";

// Cell indexes are one-based like the word processor's collections; an index past the row's cell
// count gives empty text and bold 0, which is how a one-cell row gets an empty second cell.
std::u16string CellText(const Word::CellsPtr& cells, long index, long& bold)
{
    if (index > cells.GetCount()) {
        bold = 0;
        return {};
    }
    const Word::RangePtr range = cells.Item(index).GetRange();
    bold = range.GetBold();
    std::u16string text = range.GetText();
    // Only a trailing mark is cut: "Spot 1 \r\a" becomes "Spot 1 ", keeping the blank the tables
    // write.
    if (text.ends_with(kEndOfCell)) text.resize(text.size() - kEndOfCell.size());
    return text;
}

std::string Quoted(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t c : text) {
        // Units below 0x20 print as \xNN, so "\r" shows as \x0D; a quote or backslash gets a
        // backslash in front; every other unit is converted to UTF-8 on its own.
        if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += win::WideToUtf8(std::u16string_view(&c, 1));
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<Word::TablePtr> TablesWord::Tables() const
{
    std::vector<Word::TablePtr> out;
    const Word::TablesPtr tables = doc().GetTables();
    for (long i = 1; i <= tables.GetCount(); ++i) out.push_back(tables.Item(i));
    return out;
}

TableDump DumpTable(const Word::TablePtr& table)
{
    TableDump dump;
    const Word::RowsPtr rows = table.GetRows();
    for (long i = 1; i <= rows.GetCount(); ++i) {
        const Word::CellsPtr cells = rows.Item(i).GetCells();
        long bold1 = 0, bold2 = 0;
        DumpRow row;
        row.cell1 = CellText(cells, 1, bold1);
        row.cell2 = CellText(cells, 2, bold2);
        // Bold needs both cells bold; mixed marks rows where exactly one cell is bold, so at most
        // one of the two flags is set.
        row.bold = bold1 != 0 && bold2 != 0;
        row.mixedBold = (bold1 != 0) != (bold2 != 0);
        dump.push_back(std::move(row));
    }
    return dump;
}

void PrintTo(const DumpRow& row, std::ostream* out)
{
    *out << (row.mixedBold ? "? | " : row.bold ? "B | " : "  | ") << Quoted(row.cell1) << " | " << Quoted(row.cell2);
}

std::string PrintDump(const TableDump& dump)
{
    std::string out = "the table's rows:\n";
    for (const DumpRow& row : dump) {
        std::ostringstream line;
        PrintTo(row, &line);
        out += "  " + line.str() + "\n";
    }
    // An empty dump still yields a readable message under the heading line.
    if (dump.empty()) out += "  (none)\n";
    return out;
}

}  // namespace tablestest
