// A temporary copy of a document opened invisibly in the word processor, for the report
// builder to work on without touching the original. The copy lives in the temporary
// folder under a name the platform makes unique; whoever holds the object holds the copy,
// and its end closes the document without saving and deletes the file.
#pragma once

#include <string>

#include "com/ptr.h"
#include "word/word.h"

class CTempDoc {
public:
    CTempDoc() = default;
    ~CTempDoc();
    CTempDoc(const CTempDoc&) = delete;
    CTempDoc& operator=(const CTempDoc&) = delete;

    // Copies the file at path into the temporary folder and opens the copy, not shown;
    // true when it is open. A missing file, a failed copy or a failed open give false;
    // a copy that could not be opened stays until the object ends.
    bool OpenCopy(const std::u16string& path, Word::_Application* app);

    // The temporary file (empty when there is none) and the document open on it.
    const std::u16string& Path() const { return m_path; }
    Word::_Document* Document() const { return m_document; }

private:
    void CloseAndDelete();

    std::u16string m_path;
    CComPtr<Word::_Document> m_document;
};
