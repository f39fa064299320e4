// Summary tables: one row per page of a report with the values of its viewers.
#pragma once

#include <string>

#include "com/ptr.h"
#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;

// One summary table of the active document. The add-in files these under their key text
// and deletes them when it empties its list; deleting one leaves the document as it is.
class CSumTable {
public:
    CSumTable() = default;
    virtual ~CSumTable();
    CSumTable(const CSumTable&) = delete;
    CSumTable& operator=(const CSumTable&) = delete;

    // The Columns dialog, then on OK a new table at the selection; key is the table's
    // bookmark name, ";", the active document's Path, "\" and Name; empty on Cancel.
    void Create(std::u16string& key, Word::_Application* app, HMODULE resModule, long tableNumber);
    // Takes a table of the document with its "_stb" tag; fills it when update is set.
    void Attach(Word::_Application* app, Word::Table* table, const std::u16string& tag, HMODULE resModule,
                bool update);
    void EditColumns(const std::u16string& bookmarkName);
    // Refills the rows from the viewers of the document.
    void Update(CTavWordAddinObject* addin);

private:
    CComPtr<Word::_Application> m_app;
    CComPtr<Word::Table> m_table;
};
