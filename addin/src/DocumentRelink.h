// Relinking a report document: its controls get fresh identifiers and are joined to
// their sinks and to each other again.
#pragma once

#include "word/word.h"

class CTavWordAddinObject;

namespace tavaddin {

// Relinks a marked document that was opened or made from a template. Until the pass is
// built it leaves the document as it is.
inline void ScanDocument(CTavWordAddinObject& /*addin*/, Word::_Document* /*doc*/) {}

}  // namespace tavaddin
