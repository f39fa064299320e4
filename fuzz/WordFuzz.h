// What the word processor's targets share: documents made by the stand-in itself, saved
// as files, and a walk over an opened document the way a client reads and saves one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"

namespace qelfuzz {

// Document files saved by the stand-in: paragraphs, tables, fields, bookmarks, variables,
// properties and header stories, in a few combinations.
std::vector<std::pair<std::string, Bytes>> WordDocumentFiles();
// The content stream of a document file.
Bytes ContentStreamOf(const Bytes& documentFile);
// Opens the file through Documents.Open on a fresh Application, walks what was loaded
// (stories, tables, fields, bookmarks, variables, properties), checks that the loaded
// stories keep their rules, saves it again and closes it. A refused file must be refused
// with WDE_BAD_FILE and leave no document open; anything else stops the run.
void OpenAndWalk(const std::u16string& path);

}  // namespace qelfuzz
