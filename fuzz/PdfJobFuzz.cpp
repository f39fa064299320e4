// A printed job as the PDF printer's converter finds it: the input is the job file's
// bytes, converted by the converter object after the settings the PDF command makes. The
// output file appears only for a whole PDF, and then holds the job's bytes exactly; a job
// refused leaves nothing behind in the output folder. Seeds are small whole PDF files
// and a cross-reference-stream form.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "PdfConverter.h"
#include "PdfJob.h"
#include "com/bstr.h"
#include "win/text.h"

namespace qelfuzz {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "pdfjob fuzz finding: %s\n", what.c_str());
    std::abort();
}

std::string Pdf(const std::string& objects, const std::string& tail)
{
    return "%PDF-1.4\n" + objects + tail;
}

// One object at 9, its table after it.
std::string OneObject()
{
    const std::string object = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    return Pdf(object, "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\n"
                       "startxref\n" + std::to_string(9 + object.size()) + "\n%%EOF\n");
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("one-object.pdf", AsBytes(OneObject()));
    seeds.Add("xref-stream.pdf",
              AsBytes(Pdf("1 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\n", "startxref\n9\n%%EOF\n")));
    seeds.Add("cut.pdf", AsBytes(OneObject().substr(0, 60)));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    const std::u16string job = ScratchFile("job.ps", data);
    const fs::path folder = fs::path(win::WideToUtf8(job)).parent_path() / "out";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path target = folder / "report.pdf";

    CComPtr<IPdfConverter> converter;
    if (FAILED(com::Object<pdfprinter::CPdfConverter>::CreateInstance(IID_IPdfConverter,
                                                                       reinterpret_cast<void**>(&converter))))
        Finding("no converter");
    const CComBSTR jobPath(job.c_str());
    if (FAILED(converter->SetOutputFormat(CComBSTR(u"PDF"))) || FAILED(converter->SetOutputName(CComBSTR(u"report"))) ||
        FAILED(converter->SetOutputFolder(CComBSTR(win::Utf8ToWide(folder.string()).c_str()))) ||
        FAILED(converter->SetPageRange(CComBSTR(u"All"))) || FAILED(converter->SetResolution(300.0f)) ||
        FAILED(converter->SetInputFile(jobPath, CComBSTR(u""))))
        Finding("a setting was refused");
    const HRESULT hr = converter->Convert(jobPath);
    const bool whole = pdfprinter::IsWholePdf(data);
    if (SUCCEEDED(hr) != whole) Finding("the conversion's result does not follow the job's check");
    if (SUCCEEDED(hr)) {
        std::ifstream in(target, std::ios::binary);
        const Bytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (written != Bytes(data.begin(), data.end())) Finding("the output differs from the job");
    } else if (hr != HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)) {
        Finding("a refused job gave another error");
    }
    fs::remove(target, ec);
    // A refused job leaves no file, temporary or not.
    if (!fs::is_empty(folder, ec)) Finding("something was left in the output folder");
}

}  // namespace qelfuzz
