// Putting a control into a word-processor document at the selection, as an inline shape,
// the way the add-in's insertion commands and the template repair both do it. Only the
// word processor's object model is used, so that every deliverable that inserts controls
// can compile this in.
#pragma once

#include <string_view>

#include "com/ptr.h"
#include "word/word.h"

// Inserts a control of the class with that program id at the application's selection and
// returns the new control, or null when it could not be inserted. At the very start of
// the document a paragraph is typed first, so the control sits in the second paragraph.
// Width and height (points) are applied only when both are non-zero; otherwise the
// control keeps the size the word processor gives it. With addParagraph set, and the
// selection not inside a table, the text goes on in a new paragraph after the control.
// A failure after the control was made still returns it.
CComPtr<IUnknown> InsertControl(Word::_Application* app, std::u16string_view progId, bool addParagraph, float width,
                                float height);
