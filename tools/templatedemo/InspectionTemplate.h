// The demo's report template, made as a user makes one: in the word processor's stand-in,
// with the add-in connected, everything on its report page put in by the add-in's own
// toolbar buttons and dialogs and nothing typed into a table. A cover page (the title and
// the report's document properties as fields), a report page that fits one sheet (a
// heading naming the object by a result field of the image's Location comment, an IR
// viewer dragged to the width of the text column, a profile, a histogram and the photo side
// by side under it, a result field of its spot 1 and its result table, whose rows the Table
// Items dialog extends by the image's date, time and file name) and a closing page. What
// joins the viewer goes on the viewer's physical page, as the add-in joins a page's own
// viewer.
#pragma once

#include <filesystem>
#include <vector>

namespace qeldemo {

// The text column's width of the word processor's page (A4 less 90 pt margins each side).
inline constexpr float kTextColumnWidth = 595.28f - 2 * 90.0f;

// Makes the template and saves it as `dot`. The viewer holds `example` (an IR image with
// stored measurements, a spot 1 among them, and a Location comment) while the result fields
// are made, and keeps it as the template's example image. Needs the SDK, the dialog manager,
// the table manager and QelGraphics registered. Throws qeldemo::Failed or _com_error.
void MakeInspectionTemplate(const std::filesystem::path& dot, const std::filesystem::path& example);

// The photo of the n-th inspection scene (from 0) as the demo puts it beside the image: a
// 320 x 240 JPEG file of the part. Throws qeldemo::Failed when the file cannot be made.
void WriteInspectionPhoto(const std::filesystem::path& path, int n);

// A quick report of the images (IR_ and DC_ files) on the template, as the add-in builds it
// when the quick-report manager hands them over, printed to `pdf`. Needs the wizard
// registered as well.
void PrintQuickReport(const std::filesystem::path& dot, const std::vector<std::filesystem::path>& images,
                      const std::filesystem::path& pdf);

}  // namespace qeldemo
