// Relinking a report document: its controls get fresh identifiers and are joined to
// their sinks and to each other again.
#pragma once

#include "word/word.h"

class CTavWordAddinObject;

namespace tavaddin {

// Relinks a marked document that was opened or made from a template, in one pass behind
// the progress window, with the add-in busy and its bars disabled: the document becomes
// the active one and lends the add-in its units; every profile, histogram and photo draws
// a fresh identifier; every viewer's table manager renumbers its tables and fields, the
// viewer draws a fresh identifier and the graphs that followed it move along; then the
// controls are connected. The first failing call ends the pass quietly; the busy flag,
// the bars and the progress window are restored on every way out.
void ScanDocument(CTavWordAddinObject& addin, Word::_Document* doc);

// The texts of the two progress lines.
inline constexpr unsigned kRelinkIdentifiersText = 5257;
inline constexpr unsigned kRelinkConnectText = 5250;

}  // namespace tavaddin
