// A word processor session for tests: a new Application with one new document, and a
// builder that appends fixture content to its main story through the object model, the
// way a user or a Part would make it.
//
//     WordSession w;
//     w.paragraph(u"Title").table(3, 2, u"_Tb1").field(u"DOCVARIABLE _Tb2").pageBreak();
//     Word::TablePtr t = w.doc().GetTables().Item(1);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "word/wrappers.h"

namespace wordtest {

class WordSession {
public:
    WordSession();
    ~WordSession();
    WordSession(const WordSession&) = delete;
    WordSession& operator=(const WordSession&) = delete;

    const Word::_ApplicationPtr& app() const { return app_; }
    const Word::_DocumentPtr& doc() const { return doc_; }
    // Goes on in a new document opened invisible: it is never displayed, so its controls
    // stay windowless until something activates them.
    WordSession& hiddenDocument();
    Word::IWordStandInTest* test() const { return test_; }
    // Another new document (it becomes the active one).
    Word::_DocumentPtr newDocument();

    // --- the builder: each call appends at the end of the main story --------------------
    WordSession& paragraph(std::u16string_view text = u"");
    WordSession& emptyParagraphs(int count);
    WordSession& pageBreak();
    // A table of rows x columns in front of a new last paragraph, its cells filled from
    // `cells` row by row; a bookmark name covers the whole table (the hidden "_Tb<n>"
    // and "_stb..." marks of result and summary tables).
    WordSession& table(int rows, int columns, std::u16string_view bookmark = {},
                       const std::vector<std::u16string>& cells = {});
    // A field with exactly this code and result, then the paragraph goes on.
    WordSession& field(std::u16string_view code, std::u16string_view result = {});
    WordSession& variable(std::u16string_view name, std::u16string_view value);
    WordSession& property(std::u16string_view name, const CComVariant& value);
    // A custom property as given (duplicates, case variants, VT_I2), past the rules of Add.
    WordSession& injectProperty(std::u16string_view name, const CComVariant& value);
    WordSession& bookmark(std::u16string_view name, long start, long end);
    // An inline control of that program id in front of the final paragraph mark, and a
    // floating one anchored at the last paragraph.
    WordSession& control(std::u16string_view progId);
    WordSession& floatingControl(std::u16string_view progId, float left, float top);

    // The rules the open documents' stories break, or broke after an edit; empty when none.
    std::string invariants() const;
    std::u16string text() const { return doc_.GetContent().GetText(); }
    long length() const { return doc_.GetContent().GetEnd(); }
    std::u16string trace() const;

private:
    // A collapsed range in front of the final paragraph mark.
    Word::RangePtr endRange() const;

    Word::_ApplicationPtr app_;
    Word::_DocumentPtr doc_;
    CComPtr<Word::IWordStandInTest> test_;
};

}  // namespace wordtest
