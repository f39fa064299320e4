// The word processor's side of the result tables' tests: a session with a new empty
// document, and a result table read back as rows for golden comparisons.
//
//     tablestest::TablesWord word;
//     table.SetWordApp(word.App());
//     ...
//     EXPECT_EQ(expected, tablestest::DumpTable(word.doc().GetTables().Item(1)))
//         << tablestest::PrintDump(actual);
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "WordSession.h"
#include "word/wrappers.h"

namespace tablestest {

// The word processor's stand-in with one new, empty document (the active one).
class TablesWord : public wordtest::WordSession {
public:
    // The application as the table manager is handed it.
    Word::_ApplicationPtr App() const { return app(); }
    // The document's tables, first to last (empty when none).
    std::vector<Word::TablePtr> Tables() const;
};

// One row of a result table. The cell texts are as the document holds them, without the
// end-of-cell mark ("\r\a") the word processor shows at the end of every cell's range;
// the trailing spaces the tables write stay. `bold` holds when both cells are bold;
// `mixedBold` marks a row whose two cells differ, which no result table writes.
struct DumpRow {
    std::u16string cell1;
    std::u16string cell2;
    bool bold = false;
    bool mixedBold = false;
    bool operator==(const DumpRow&) const = default;
};
using TableDump = std::vector<DumpRow>;

// The rows of the table, top to bottom; a row of one cell has an empty second cell.
TableDump DumpTable(const Word::TablePtr& table);

// The dump as lines for a failure message: `B | "cell 1" | "cell 2"` (B for bold rows,
// ? for mixed ones), the texts in UTF-8 with control characters escaped.
std::string PrintDump(const TableDump& dump);
void PrintTo(const DumpRow& row, std::ostream* out);

}  // namespace tablestest
