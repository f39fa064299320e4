// The printed job as the PDF printer's converter takes it: the word processor prints a
// PDF file, and the converter writes the user's file only from a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "win/types.h"

namespace pdfprinter {

// Bigger jobs are refused before they are read.
inline constexpr std::uint64_t kMaxJobBytes = 512ull << 20;

// True when the bytes are a whole PDF file: the header, and at the end a "startxref"
// whose offset points at a cross-reference table (every entry inside the file, the
// trailer after it) or at a cross-reference stream object, then "%%EOF". A job cut short
// anywhere, or one with a piece missing, is not whole.
bool IsWholePdf(std::span<const std::uint8_t> bytes);

// What converting one job does, in the order the converter does it: reads the job,
// checks it, and writes folder/name.pdf through a temporary file in the folder that is
// renamed over the target. Nothing is left behind when it fails:
//   HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)  no job file at input
//   HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)      the job is not a whole PDF (or too big)
//   HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)  the folder is not an existing folder
//   HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)     the output could not be written
HRESULT ConvertJob(const std::u16string& input, const std::u16string& folder, const std::u16string& name);

// True for a name that stays inside its folder: not empty, no separator, not "." or "..".
bool IsPlainFileName(const std::u16string& name);

}  // namespace pdfprinter
