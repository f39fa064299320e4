/*
 * Turns printed output and the word processor's own drawing into pixels that tests can compare.
 * PdfPageCount scans a PDF's raw bytes for page objects. PdfPagePixels runs pdftoppm on one page
 * into "<stem>.png" and decodes it. RenderedPagePixels writes the PNG bytes that RenderPage
 * returns to a scratch file and decodes that, so both sides end as qeltest::PngPixels. HaveProgram
 * lets a test check for pdftoppm before it relies on it.
 */
#include "PrintCheck.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace wordtest {

namespace fs = std::filesystem;

bool HaveProgram(const char* name)
{
    // A zero exit status from the shell means command -v found the name; its output is discarded.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int PdfPageCount(const fs::path& pdf)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    int n = 0;
    // Index at + 11 is the byte just past the 11-character key, so "/Type /Pages" is skipped,
    // while a "/Type /Page" at the very end of the bytes still counts.
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (at + 11 >= bytes.size() || bytes[at + 11] != 's') ++n;
    return n;
}

bool PdfPagePixels(const fs::path& pdf, long page, int dpi, const fs::path& stem, qeltest::PngPixels& out)
{
    // Arguments go to the program as they are: no shell reads the paths.
    const std::string k = std::to_string(page);
    std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(dpi), "-png", "-singlefile", "-f", k, "-l", k,
                                     pdf.string(), stem.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A failed spawn, wait or exit status returns false before any PNG is read, so an older file
    // of that name is not decoded after a failed run.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return qeltest::ReadPng(stem.string() + ".png", out);
}

HRESULT RenderedPagePixels(Word::IWordStandInTest* test, Word::_Document* doc, long page, long dpi,
                           const fs::path& scratch, qeltest::PngPixels& out)
{
    BSTR png = nullptr;
    if (const HRESULT hr = test->RenderPage(doc, page, dpi, &png); FAILED(hr)) return hr;
    {
        std::ofstream file(scratch, std::ios::binary);
        // SysStringByteLen gives the BSTR's length in bytes, so the PNG bytes are written as
        // stored. The stream closes at the end of this block, before ReadPng opens the file.
        file.write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(SysStringByteLen(png)));
    }
    SysFreeString(png);
    return qeltest::ReadPng(scratch.string(), out) ? S_OK : E_FAIL;
}

}  // namespace wordtest
