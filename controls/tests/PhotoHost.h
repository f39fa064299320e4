// What the photo's tests share: the QelGraphics server and the resource library's owner
// registered, a photo hosted in the OLE test container, the photo's events recorded,
// picture files written into a folder, and drawing the photo into pixels.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "QelGraphics.h"
#include "QelPhoto.h"
#include "TestContainer.h"
#include "com/atl.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/text.h"

namespace phototest {

inline bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// The photo's server and the dialog manager, beside whose server the resource library lies.
class PhotoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = Register("QelGraphics.so") && Register("QelIRDlgMgr.so"); }
    void SetUp() override { ASSERT_TRUE(registered_) << "regsvr32 could not register the photo's servers"; }
    static inline bool registered_ = false;
};

// One photo in the OLE test container, at its default size unless told otherwise.
class PhotoHost {
public:
    explicit PhotoHost(const RECT& place = RECT{10, 20, 270, 200}) { container_.place = place; }
    ~PhotoHost() { Remove(); }
    PhotoHost(const PhotoHost&) = delete;
    PhotoHost& operator=(const PhotoHost&) = delete;

    HRESULT Create()
    {
        Remove();
        ole::COleSite* site = nullptr;
        HRESULT hr = ole::COleSite::Create(CLSID_QelPhoto, &container_, &site);
        if (FAILED(hr)) return hr;
        site_.Attach(site);
        hr = site_->Object()->QueryInterface(IID_IQelPhoto3, reinterpret_cast<void**>(&photo_));
        if (FAILED(hr)) return hr;
        hr = site_->InitNew();
        if (FAILED(hr)) return hr;
        return site_->Advise();
    }
    HRESULT Activate() { return site_ ? site_->Activate() : E_UNEXPECTED; }
    HRESULT Deactivate() { return site_ ? site_->Deactivate() : E_UNEXPECTED; }
    void Remove()
    {
        photo_.Release();
        if (site_) site_->Remove();
        site_.Release();
    }

    IQelPhoto3* Photo() const { return photo_; }
    CQelPhoto* Object() const { return photo_ ? static_cast<CQelPhoto*>(static_cast<IQelPhoto3*>(photo_.p)) : nullptr; }
    ole::COleSite* Site() const { return site_; }
    HWND Window() const { return site_ ? site_->ControlWindow() : nullptr; }
    oletest::Container& Container() { return container_; }
    template <class I>
    CComPtr<I> As() const
    {
        CComQIPtr<I> p{static_cast<IUnknown*>(photo_.p)};
        return CComPtr<I>(p.p);
    }

    // OpenPhoto's plError for a path.
    LONG Open(const std::u16string& path)
    {
        LONG error = -1;
        CComBSTR text(path.c_str());
        EXPECT_EQ(S_OK, photo_->OpenPhoto(text, &error));
        return error;
    }

private:
    oletest::Container container_;
    CComPtr<ole::COleSite> site_;
    CComPtr<IQelPhoto3> photo_;
};

// The photo drawn through IViewObject::Draw into white pixels of w x h.
class Drawing {
public:
    Drawing(IUnknown* photo, int w, int h) : w_(w), h_(h), pixels_(static_cast<std::size_t>(w) * h * 4, 0xFF)
    {
        HDC dc = win::CreateSurfaceDC(pixels_.data(), w, h, static_cast<ptrdiff_t>(w) * 4);
        CComQIPtr<IViewObject> view{photo};
        const RECTL bounds{0, 0, w, h};
        hr = view ? view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0)
                  : E_NOINTERFACE;
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const
    {
        const BYTE* p = pixels_.data() + (static_cast<std::size_t>(y) * w_ + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
    HRESULT hr = E_FAIL;

private:
    int w_, h_;
    std::vector<BYTE> pixels_;
};

// The bytes into a file of the folder; its path.
inline std::u16string WriteFile(const qeltest::TempDir& dir, const std::string& name, const std::vector<BYTE>& bytes)
{
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir.wide(name);
}

// The bytes the picture gives back through SaveAsFile.
inline std::vector<BYTE> SavedBytes(IPicture* picture)
{
    std::vector<BYTE> bytes;
    CComPtr<IStream> stream;
    if (!picture || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return bytes;
    LONG size = 0;
    if (FAILED(picture->SaveAsFile(stream, FALSE, &size))) return bytes;
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream, &block);
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    bytes.assign(p, p + size);
    GlobalUnlock(block);
    return bytes;
}

}  // namespace phototest
