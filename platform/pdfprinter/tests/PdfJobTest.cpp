// What the converter takes as a whole job: small PDF files written out by hand, whole and
// broken in the ways a job goes wrong (cut short, a piece missing, offsets pointing
// nowhere, text after the end).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PdfJob.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool Whole(const std::string& text) { return pdfprinter::IsWholePdf(Bytes(text)); }

// A ten-digit offset as an entry of the cross-reference table writes it.
std::string Entry(std::size_t offset)
{
    std::string digits = std::to_string(offset);
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
}

// A three-object PDF laid out as a writer lays it out, its offsets counted by hand here:
// header 15 bytes, objects at 15, 64 and 121, the table at 168.
const std::string kObjects =
    "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"                                    // 0..14
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"              // 15..63
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"       // 64..120
    "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";               // 121..167

std::string TableAndTrailer(std::size_t at, const std::vector<std::size_t>& offsets)
{
    std::string out = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) out += Entry(offset);
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    return out;
}

std::string Minimal() { return kObjects + TableAndTrailer(168, {15, 64, 121}); }

TEST(PdfJob, TheHandWrittenLayoutHasTheOffsetsItsTableNames)
{
    const std::string pdf = Minimal();
    ASSERT_EQ(15u, pdf.find("1 0 obj"));
    ASSERT_EQ(64u, pdf.find("2 0 obj"));
    ASSERT_EQ(121u, pdf.find("3 0 obj"));
    ASSERT_EQ(168u, pdf.find("xref"));
    EXPECT_TRUE(Whole(pdf));
}

TEST(PdfJob, AJobCutShortAnywhereIsNotWhole)
{
    const std::string pdf = Minimal();
    // Everything up to the last newline after "%%EOF" is needed.
    for (std::size_t length = 0; length + 1 < pdf.size(); ++length)
        EXPECT_FALSE(Whole(pdf.substr(0, length))) << "cut at " << length;
}

TEST(PdfJob, BrokenJobs)
{
    const std::string whole = Minimal();
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string out = whole;
        const std::size_t at = out.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        out.replace(at, from.size(), to);
        return out;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"blank lines after the end", whole + "\r\n\n  \n", true},
        {"no header", whole.substr(9), false},
        {"another file's header", replaced("%PDF-1.5", "%!PS-1.5"), false},
        {"a version that is no number", replaced("%PDF-1.5", "%PDF-x.5"), false},
        {"text after the end", whole + "garbage\n", false},
        {"no end marker", replaced("%%EOF", "%%EOX"), false},
        {"no startxref", replaced("startxref", "startxxx "), false},
        {"startxref pointing past itself", replaced("startxref\n168", "startxref\n999"), false},
        {"startxref pointing into an object", replaced("startxref\n168", "startxref\n20"), false},
        {"startxref too big for any file", replaced("startxref\n168", "startxref\n99999999999999999999999"), false},
        {"an entry pointing at no object", replaced(Entry(64), Entry(70)), false},
        {"an entry pointing past the end", replaced(Entry(121), Entry(9999999)), false},
        {"more entries than the file holds", replaced("0 4\n", "0 9\n"), false},
        {"an entry of the wrong width", replaced(Entry(64), "64 00000 n \n"), false},
        {"an entry of no kind", replaced(Entry(64), "0000000064 00000 x \n"), false},
        {"no trailer", replaced("trailer\n<<", "trailor\n<<"), false},
        {"an object cut out of the middle", whole.substr(0, 64) + whole.substr(121), false},
        // A cross-reference stream is an object: startxref names it.
        {"a cross-reference stream", kObjects + "4 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\nstartxref\n168\n%%EOF\n",
         true},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.whole, Whole(c.bytes)) << c.what;
}

TEST(PdfJob, PlainFileNames)
{
    for (const char16_t* good : {u"report", u"a.b", u"Report 1", u"..x"}) EXPECT_TRUE(pdfprinter::IsPlainFileName(good));
    for (const char16_t* bad : {u"", u".", u"..", u"../x", u"a/b", u"a\\b", u"/abs"})
        EXPECT_FALSE(pdfprinter::IsPlainFileName(bad));
    EXPECT_FALSE(pdfprinter::IsPlainFileName(std::u16string(u"a\0b", 3)));
}

}  // namespace
