// The document operations behind the insertion commands: the page that holds the
// selection, deleting the selected shape, and joining a graph control to an IR viewer of a
// range, asking the user with Select IR Viewer when there is a choice. The result table
// and field commands are the add-in object's InsertResultTable, built on the free
// function below. Every operation ends quietly on a failure of the word processor or of a
// control; only Select IR Viewer speaks to the user.
#pragma once

#include "QelGraphics.h"
#include "win/types.h"
#include "word/word.h"
#include "word/wrappers.h"

// The range of the page that holds the active document's selection (the word processor's
// "\Page" bookmark); empty when there is no document or no such page.
Word::RangePtr GetPageRange(Word::_Application* app);

// Deletes the selected inline shape (the first one when several are selected), else the
// one selected floating shape, whatever it shows.
void DeleteSelectedCtrl(Word::_Application* app);

// Joins a profile or histogram control to an IR viewer of the range: the range's inline
// viewers, then the floating viewers anchored in it. With two or more, or with ask set,
// the user chooses in Select IR Viewer (texts from resModule); a cancelled choice joins the
// control to no viewer. Other controls are left alone. False when the range holds no
// viewer or a call failed on the way, true once the joining was reached.
bool ConnectToViewer(IUnknown* control, Word::Range* range, bool ask, HMODULE resModule);

// A graph control asked to be joined again: its page's viewers are offered, always in the
// dialog, even a single one. Nothing without a page.
void ReconnectToViewer(IUnknown* control, Word::_Application* app, HMODULE resModule);

// The result table (field false) or result field (field true) command: the viewers of the
// selection's page and every floating viewer of the document are offered; one is taken
// at once, from two or more the user chooses. The chosen viewer's table manager makes the
// table or field at the selection and the viewer is marked changed. Nothing without a
// page or a viewer.
void InsertResultTable(Word::_Application* app, HMODULE resModule, bool field);
