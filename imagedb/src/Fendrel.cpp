/*
 * Exposes the image-database query object: a database path, first read from the program's registry
 * setting, and a list of image paths that grows over the object's life. QueryDatabase hands both
 * to a modal query dialog, which may append to the list. GetImageCount and GetImage read the list
 * back, counting from 1.
 */
#include "Fendrel.h"

#include "QueryDlg.h"

namespace {

BSTR Copy(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

CFendrel::CFendrel() : m_database(ProgramDefaultDatabase()) {}

HRESULT CFendrel::get_DefaultDatabase(BSTR* pVal)
{
    if (!pVal) return E_FAIL;
    *pVal = Copy(m_database);
    return S_OK;
}

HRESULT CFendrel::put_DefaultDatabase(BSTR newVal)
{
    // A null or empty BSTR gives an empty text, which reads the registry setting again.
    m_database = newVal ? std::u16string(newVal, SysStringLen(newVal)) : std::u16string();
    if (m_database.empty()) m_database = ProgramDefaultDatabase();
    return S_OK;
}

HRESULT CFendrel::GetImage(LONG* lImage, BSTR* retVal)
{
    // With three paths, 1 gives m_results[0] and 3 gives m_results[2]; 0, 4 or a null pointer give
    // E_FAIL.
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
