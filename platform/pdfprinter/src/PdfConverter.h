// The PDF printer's converter object: it collects the settings of one job (format, output
// name and folder, pages, resolution, the job file) and on Convert writes the output
// file from the job the word processor printed.
#pragma once

#include <string>

#include "PdfPrinter.h"
#include "com/object.h"

namespace pdfprinter {

// The printer as the word processor lists it, and its registry home.
inline constexpr const char16_t* kPrinterName = u"Neevia docCreator";
inline constexpr const char16_t* kDevicesKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";

class CPdfConverter : public IPdfConverterNotImpl {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CPdfConverter, IPdfConverter>(),
    };

    HRESULT STDMETHODCALLTYPE JobState(LONG* pState) override;
    HRESULT STDMETHODCALLTYPE NewJobName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE SetInputFile(BSTR path, BSTR options) override;
    HRESULT STDMETHODCALLTYPE SetOutputName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE SetOutputFolder(BSTR folder) override;
    HRESULT STDMETHODCALLTYPE SetResolution(FLOAT dpi) override;
    HRESULT STDMETHODCALLTYPE SetOutputFormat(BSTR format) override;
    HRESULT STDMETHODCALLTYPE SetPageRange(BSTR pages) override;
    HRESULT STDMETHODCALLTYPE Convert(BSTR input) override;

private:
    std::u16string m_format;
    std::u16string m_name;
    std::u16string m_folder;
    std::u16string m_pages;
    std::u16string m_input;
    float m_dpi = 0.0f;
};

// The name the next job gets: the process, the time and a count, so two jobs of one
// converter, of two converters or of two processes never share it; a name whose job file
// already lies in the temporary folder is passed over.
std::u16string NextJobName();

}  // namespace pdfprinter
