#include "Fendrel.h"

#include <cstring>

#include "QueryDlg.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

BSTR Copy(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

std::u16string ProgramDefaultDatabase()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VOKR Systems\\Zeltrava Database 99\\Connection", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, "AccessDB", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A longer value does not fit and gives no path at all, never a cut one.
    if (rc != ERROR_SUCCESS || size == 0 || size > sizeof buffer) return {};
    return win::AnsiToWide(std::string(buffer, strnlen(buffer, size)));
}

CFendrel::CFendrel() : m_database(ProgramDefaultDatabase()) {}

HRESULT CFendrel::get_DefaultDatabase(BSTR* pVal)
{
    if (!pVal) return E_FAIL;
    *pVal = Copy(m_database);
    return S_OK;
}

HRESULT CFendrel::put_DefaultDatabase(BSTR newVal)
{
    m_database = newVal ? std::u16string(newVal, SysStringLen(newVal)) : std::u16string();
    if (m_database.empty()) m_database = ProgramDefaultDatabase();
    return S_OK;
}

HRESULT CFendrel::GetImage(LONG* lImage, BSTR* retVal)
{
    if (!retVal || !lImage || *lImage < 1 || static_cast<size_t>(*lImage) > m_results.size()) return E_FAIL;
    *retVal = Copy(m_results[static_cast<size_t>(*lImage - 1)]);
    return S_OK;
}

HRESULT CFendrel::GetImageCount(LONG* retVal)
{
    if (!retVal) return E_FAIL;
    *retVal = static_cast<LONG>(m_results.size());
    return S_OK;
}

HRESULT CFendrel::QueryDatabase(LONG* retVal)
{
    if (!retVal) return E_FAIL;
    *retVal = 1;
    // OK appends what the dialog lists; any other end leaves the list as it was.
    CQueryDlg dialog(m_database, m_results);
    dialog.DoModal();
    return S_OK;
}
