// What a drag source hands a drop target, for tests: a data object offering shell files
// (CF_HDROP), a virtual file group (either descriptor form with "FileContents" streams),
// or both, with streams that hand out their bytes in short reads; and the bytes of file
// group descriptors as sources lay them out.
//
//     auto data = oletest::DropData::Make();
//     data->descriptorW = oletest::FileGroupDescriptorW({u"sub\\img.jpg"});
//     data->contents = {jpegBytes};
//     data->readChunk = 100;                            // every Read gives at most 100 bytes
//     ole::PlayDrop(viewerWindow, data, POINTL{5, 5});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "ole/oleidl.h"

namespace oletest {

// A group descriptor of the names given, in the 8-bit (Windows-1252) or the wide layout:
// the count, then one descriptor per name with FD_FILESIZE and the given sizes (0 when
// not given). Names longer than the field are cut without a terminator.
std::vector<std::uint8_t> FileGroupDescriptorA(const std::vector<std::string>& names,
                                               const std::vector<std::uint32_t>& sizes = {});
std::vector<std::uint8_t> FileGroupDescriptorW(const std::vector<std::u16string>& names,
                                               const std::vector<std::uint32_t>& sizes = {});

class DropData : public IDataObject {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<DropData, IDataObject>()};

    // A data object offering nothing yet, with one reference the caller owns.
    static CComPtr<com::Object<DropData>> Make();

    // ---- what is offered ---------------------------------------------------------------------
    // CF_HDROP (content aspect, any index, global memory) with these paths.
    std::optional<std::vector<std::u16string>> files;
    // The descriptors' bytes as given (any bytes: a test may hand malformed ones), under
    // "FileGroupDescriptor" and "FileGroupDescriptorW" (global memory, index -1).
    std::optional<std::vector<std::uint8_t>> descriptorA;
    std::optional<std::vector<std::uint8_t>> descriptorW;
    // "FileContents" of item i as a stream (lindex i); offered when not empty.
    std::vector<std::vector<std::uint8_t>> contents;
    // The most one Read of a contents stream gives (0: all asked for).
    ULONG readChunk = 0;
    // A contents stream whose reads fail once this many bytes were given (-1: never).
    long failReadAfter = -1;

    // ---- what was asked -----------------------------------------------------------------------
    // "Query <format> <lindex> <tymed>" and "Get <format> <lindex> <tymed>" per call, the
    // format by its registered name ("CF_HDROP" for that one).
    std::vector<std::string> requests;
    // Media handed out and not yet released (a target that forgets ReleaseStgMedium leaks).
    int OutstandingMedia() const { return outstanding_; }

    // ---- IDataObject ---------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // Called by the media's release (their pUnkForRelease).
    void MediumReleased() { --outstanding_; }

private:
    // S_OK when the format is offered as asked; the error a source gives otherwise.
    HRESULT Offered(const FORMATETC& format) const;
    std::string Describe(const char* verb, const FORMATETC& format) const;

    int outstanding_ = 0;
};

}  // namespace oletest
