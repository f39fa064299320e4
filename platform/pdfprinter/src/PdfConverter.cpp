// The converter object's settings and its one action.
#include "PdfConverter.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "PdfJob.h"
#include "com/bstr.h"
#include "win/file.h"
#include "win/text.h"

namespace pdfprinter {

namespace {

std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

bool HasNul(const std::u16string& text) { return text.find(u'\0') != std::u16string::npos; }

std::u16string TempFolder()
{
    const DWORD needed = GetTempPathW(0, nullptr);
    std::u16string folder(needed, u'\0');
    const DWORD length = GetTempPathW(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    return folder;
}

}  // namespace

std::u16string NextJobName()
{
    static std::atomic<unsigned> counter{0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::u16string folder = TempFolder();
    std::u16string name;
    for (int tries = 0; tries < 100; ++tries) {
        name = win::Utf8ToWide("pdfjob" + std::to_string(getpid()) + "_" + std::to_string(ms) + "_" +
                               std::to_string(++counter));
        const std::u16string job = folder + name + u".ps";
        if (folder.empty() || !PathFileExistsW(job.c_str())) break;
    }
    return name;
}

HRESULT CPdfConverter::SetOutputFormat(BSTR format)
{
    const std::u16string text = TextOf(format);
    // The one format this printer makes.
    if (text != u"PDF" && text != u"pdf") return E_INVALIDARG;
    m_format = text;
    return S_OK;
}

HRESULT CPdfConverter::SetOutputName(BSTR name)
{
    const std::u16string text = TextOf(name);
    // The output stays in its folder: a name that would climb out of it is refused.
    if (!IsPlainFileName(text)) return E_INVALIDARG;
    m_name = text;
    return S_OK;
}

HRESULT CPdfConverter::SetOutputFolder(BSTR folder)
{
    const std::u16string text = TextOf(folder);
    if (text.empty() || HasNul(text)) return E_INVALIDARG;
    m_folder = text;
    return S_OK;
}

HRESULT CPdfConverter::SetPageRange(BSTR pages)
{
    // Every page of the job goes into the output; the range is kept for what it says.
    m_pages = TextOf(pages);
    return S_OK;
}

HRESULT CPdfConverter::NewJobName(BSTR* pName)
{
    if (!pName) return E_POINTER;
    const std::u16string name = NextJobName();
    *pName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPdfConverter::SetResolution(FLOAT dpi)
{
    if (!std::isfinite(dpi) || dpi <= 0.0f) return E_INVALIDARG;
    m_dpi = dpi;
    return S_OK;
}

HRESULT CPdfConverter::SetInputFile(BSTR path, BSTR)
{
    const std::u16string text = TextOf(path);
    if (text.empty() || HasNul(text)) return E_INVALIDARG;
    m_input = text;
    return S_OK;
}

HRESULT CPdfConverter::JobState(LONG* pState)
{
    if (!pState) return E_POINTER;
    *pState = m_input.empty() ? 0 : 1;
    return S_OK;
}

HRESULT CPdfConverter::Convert(BSTR input)
{
    const std::u16string text = TextOf(input);
    if (text.empty() || HasNul(text)) return E_INVALIDARG;
    // Where to write and in what form must be said before there is anything to write.
    if (m_format.empty() || m_name.empty() || m_folder.empty()) return E_UNEXPECTED;
    return ConvertJob(text, m_folder, m_name);
}

}  // namespace pdfprinter
