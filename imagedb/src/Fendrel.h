// The image-database query object: the database the dialog opens with, and the paths the
// user accepted in its dialogs, read back one by one from 1.
#pragma once

#include <string>
#include <vector>

#include "DefaultDatabase.h"
#include "FendrelControl.h"
#include "com/atl.h"

class CFendrel : public com::DualImpl<_Fendrel> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CFendrel, _Fendrel>(),
        com::Entry<CFendrel, _Fendrel, IDispatch>(),
    };

    // Both the object made alone and the one made inside another read the setting here.
    CFendrel();

    HRESULT STDMETHODCALLTYPE get_DefaultDatabase(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_DefaultDatabase(BSTR newVal) override;
    HRESULT STDMETHODCALLTYPE GetImage(LONG* lImage, BSTR* retVal) override;
    HRESULT STDMETHODCALLTYPE GetImageCount(LONG* retVal) override;
    HRESULT STDMETHODCALLTYPE QueryDatabase(LONG* retVal) override;

private:
    std::u16string m_database;
    // Kept over every dialog of the object's life: the report wizard's import reads them
    // all again each time.
    std::vector<std::u16string> m_results;
};
