// Looking at printed pages in tests: the PDF a print job wrote, as a person's viewer
// draws it (pdftoppm), next to the same page drawn by the word processor's RenderPage.
#pragma once

#include <filesystem>

#include "testing/png.h"
#include "word/wrappers.h"

namespace wordtest {

// Whether a program of that name is on the PATH.
bool HaveProgram(const char* name);

// The pages of a PDF: its page objects ("/Type /Page", not "/Pages").
int PdfPageCount(const std::filesystem::path& pdf);

// Page k (1-based) of a PDF drawn by pdftoppm at dpi into "<stem>.png" and decoded.
// False when pdftoppm fails or leaves no picture.
bool PdfPagePixels(const std::filesystem::path& pdf, long page, int dpi, const std::filesystem::path& stem,
                   qeltest::PngPixels& out);

// Page k of a document as RenderPage draws it at dpi, decoded by way of a scratch file.
// The failing HRESULT of RenderPage, or E_FAIL when the PNG cannot be read.
HRESULT RenderedPagePixels(Word::IWordStandInTest* test, Word::_Document* doc, long page, long dpi,
                           const std::filesystem::path& scratch, qeltest::PngPixels& out);

}  // namespace wordtest
