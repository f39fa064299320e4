// The client whose whole process bench_client times: it starts, creates the SDK object
// through the registry as any client does, opens a radiometric JPEG, prints five
// temperatures and exits. Built a second time with QEL_PROBE_BARE as the same program that
// only starts and exits, the reference of the measurement: that build links nothing of
// the layer or the SDK.
//
//   client_probe <image>      the whole client
//   client_probe --idle       started with everything linked, exits before its first call
#ifdef QEL_PROBE_BARE

int main() { return 0; }

#else

#include <cstdio>
#include <cstring>
#include <string>

#include "QELSDK.h"
#include "com/atl.h"
#include "objbase.h"
#include "win/text.h"

namespace {

constexpr SHORT kCelsius = 0;

int Fail(const char* what, HRESULT hr, LONG error)
{
    std::fprintf(stderr, "client_probe: %s failed (0x%08X, SDK error %ld)\n", what, static_cast<unsigned>(hr),
                 static_cast<long>(error));
    return 2;
}

int Run(const char* path)
{
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid);
    if (FAILED(hr)) return Fail("looking up QELSDK.QelIRSDK", hr, 0);
    CComPtr<IQelImage6> image;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6, reinterpret_cast<void**>(&image));
    if (FAILED(hr)) return Fail("creating the SDK object", hr, 0);
    hr = image->put_TempUnit(kCelsius);
    if (FAILED(hr)) return Fail("TempUnit", hr, 0);
    LONG error = 0;
    const CComBSTR file(win::Utf8ToWide(path));
    hr = image->OpenImgFile(file, &error);
    if (FAILED(hr) || error != 0) return Fail("OpenImgFile", hr, error);

    LONG width = 0, height = 0;
    constexpr SHORT kInfoX1 = 5, kInfoY1 = 6;
    if (FAILED(hr = image->GetImageInfoAsLong(kInfoX1, &width, &error)) || error != 0) return Fail("x1", hr, error);
    if (FAILED(hr = image->GetImageInfoAsLong(kInfoY1, &height, &error)) || error != 0) return Fail("y1", hr, error);
    CComPtr<IQelAnalysis4> analysis;
    hr = image->QueryInterface(IID_IQelAnalysis4, reinterpret_cast<void**>(&analysis));
    if (FAILED(hr)) return Fail("IQelAnalysis4", hr, 0);
    // The centre and the four points halfway to the corners.
    const LONG cx = width / 2, cy = height / 2;
    const POINT points[5] = {{cx, cy}, {cx / 2, cy / 2}, {cx + cx / 2, cy / 2}, {cx / 2, cy + cy / 2},
                             {cx + cx / 2, cy + cy / 2}};
    for (const POINT& p : points) {
        CComBSTR value;
        hr = analysis->GetValueAt(p.x, p.y, &value, &error);
        if (FAILED(hr) || error != 0 || value.Length() == 0) return Fail("GetValueAt", hr, error);
        std::printf("(%ld, %ld): %s\n", static_cast<long>(p.x), static_cast<long>(p.y),
                    win::WideToUtf8(value.View()).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: client_probe <radiometric JPEG> | --idle\n");
        return 1;
    }
    if (std::strcmp(argv[1], "--idle") == 0) return 0;
    CoInitialize(nullptr);
    const int rc = Run(argv[1]);
    CoUninitialize();
    return rc;
}

#endif
