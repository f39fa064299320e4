// QelPdfPrinter.so: the PDF printer. Registering it makes its converter class known and
// installs its printer among the user's printers, the temporary folder as its port;
// unregistering takes both away again.
#include <string>

#include "PdfConverter.h"
#include "com/server.h"
#include "win/file.h"
#include "win/registry.h"

namespace {

using pdfprinter::CPdfConverter;

// The one class this server offers, created through CreatorOf<CPdfConverter> and registered with
// the "Apartment" threading model.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_PdfConverter, u"PdfConverter Class", nullptr, nullptr, u"Apartment", nullptr,
     &com::CreatorOf<CPdfConverter>},
};

// Each of the four exported entry points goes through this module object built on the class table.
com::ServerModule g_module({kClasses, nullptr, {}, {}});

// The printer's port: the temporary folder, without the separator at its end.
std::u16string PrinterPort()
{
    // With no buffer, GetTempPathW returns the size it needs including the terminator; the second
    // call returns the length without it, so 0 or a length not below needed means failure or a
    // folder that changed between calls.
    const DWORD needed = GetTempPathW(0, nullptr);
    std::u16string folder(needed, u'\0');
    const DWORD length = GetTempPathW(needed, folder.data());
    if (length == 0 || length >= needed) return {};
    folder.resize(length);
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
    return folder;
}

HRESULT InstallPrinter()
{
    const std::u16string port = PrinterPort();
    // Without a port there is no printer, so an empty folder counts as a registration failure.
    if (port.empty()) return SELFREG_E_CLASS;
    const std::u16string value = u"winspool," + port;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, pdfprinter::kDevicesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The value is "winspool," and the port, stored with its terminator: for "/tmp" that is 13
    // characters plus 1, so 28 bytes.
    const LONG rc = RegSetValueExW(key, pdfprinter::kPrinterName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT RemovePrinter()
{
    HKEY key = nullptr;
    // No printers key: nothing of ours is left.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pdfprinter::kDevicesKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return S_OK;
    const LONG rc = RegDeleteValueW(key, pdfprinter::kPrinterName);
    RegCloseKey(key);
    // A value already gone counts as removed, so unregistering twice succeeds.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                            LPVOID* ppv)
{
    return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // The printer is installed only once the class is registered; a failed class registration is
    // returned as it is.
    const HRESULT hr = g_module.DllRegisterServer();
    if (FAILED(hr)) return hr;
    return InstallPrinter();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Both removals run even if the first fails; in the result a class failure wins over a printer
    // failure.
    const HRESULT printer = RemovePrinter();
    const HRESULT classes = g_module.DllUnregisterServer();
    return FAILED(classes) ? classes : printer;
}
