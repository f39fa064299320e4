// What a report document remembers about itself, in custom document properties: the
// marker "VOKR" (the document holds the add-in's controls) and the units chosen for it,
// "VokrTempUnit" and "VokrDistUnit". Names are matched exactly, case and all, and the
// first property of a name in collection order is the one read and written.
//
// None of these raises or reports: a failing word-processor call makes a reader answer
// "nothing" (VT_EMPTY, false, -1) and a writer leave the document as it was.
#pragma once

#include <string_view>

#include "com/variant.h"
#include "word/word.h"

inline constexpr std::u16string_view kIRDocumentMarker = u"VOKR";
inline constexpr std::u16string_view kDocTempUnitProperty = u"VokrTempUnit";
inline constexpr std::u16string_view kDocDistUnitProperty = u"VokrDistUnit";

// The value of the first custom property of the document with exactly this name;
// VT_EMPTY when there is none, the document is null or a call fails.
CComVariant GetDocProperty(Word::_Document* doc, std::u16string_view name);

// Puts the value into the first custom property of that name, or adds one: a number
// for VT_I2 and VT_I4, a string for VT_BSTR, the type left to the collection otherwise.
void SetDocProperty(Word::_Document* doc, std::u16string_view name, const VARIANT& value);

// Marks the application's active document as a report document ("VOKR" = "VOKR");
// nothing without an active document.
void MarkIRDocument(Word::_Application* app);

// True when the document's "VOKR" property holds a string (its text is not looked at).
bool IsIRDocument(Word::_Document* doc);

// The active document's unit (QelTempUnit, QelDistUnit) as a 16-bit number; a negative
// unit writes nothing.
void SetDocTempUnit(Word::_Application* app, SHORT unit);
void SetDocDistUnit(Word::_Application* app, SHORT unit);

// The active document's unit when its property holds a 16- or 32-bit integer; -1 when
// there is no active document, no such property, another type, or a call fails.
LONG GetDocTempUnit(Word::_Application* app);
LONG GetDocDistUnit(Word::_Application* app);
