// What the demo's parts share: the SDK's information numbers and a record of the first
// failure, so that one failed step is reported and the later ones still run.
#pragma once

#include <cstdio>
#include <string>

#include "com/bstr.h"
#include "win/text.h"

namespace qeldemo {

// IQelImage::TempUnit: degrees Celsius.
constexpr SHORT kCelsius = 0;
// The information numbers of the image's text and value getters.
constexpr SHORT kInfoDate = 1;
constexpr SHORT kInfoTime = 2;
constexpr SHORT kInfoCamera = 4;
constexpr SHORT kInfoMax = 1;
constexpr SHORT kInfoMin = 2;
constexpr SHORT kInfoX0 = 3;
constexpr SHORT kInfoY0 = 4;
constexpr SHORT kInfoX1 = 5;
constexpr SHORT kInfoY1 = 6;

// The exit code of the first failure: 2 for a failed call, 3 for an SDK error code.
class Outcome {
public:
    bool Com(HRESULT hr, const char* what)
    {
        if (SUCCEEDED(hr)) return true;
        std::fprintf(stderr, "qeldemo: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
        Fail(2);
        return false;
    }
    bool Sdk(HRESULT hr, LONG error, const char* what)
    {
        if (!Com(hr, what)) return false;
        if (error == 0) return true;
        std::fprintf(stderr, "qeldemo: %s: SDK error %ld\n", what, static_cast<long>(error));
        Fail(3);
        return false;
    }
    void Fail(int code)
    {
        if (code_ == 0) code_ = code;
    }
    int Code() const { return code_; }

private:
    int code_ = 0;
};

inline std::string Utf8(BSTR text)
{
    return win::WideToUtf8(text ? std::u16string_view(text) : std::u16string_view());
}

}  // namespace qeldemo
