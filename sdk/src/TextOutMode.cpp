#include "TextOutMode.h"

#include <atomic>

#include "win/text.h"

namespace {

// The layer stands in for an NT-family system of major version 5 or later.
constexpr unsigned kWindowsMajorVersion = 5;
constexpr unsigned kJapaneseOemCodePage = 932;

std::atomic<int> g_mode{-1};

QelTextOutMode Decide()
{
    const bool oldJapanese = GetOEMCP() == kJapaneseOemCodePage && kWindowsMajorVersion < 5;
    return oldJapanese ? QelTextOutMode::TextOutW : QelTextOutMode::ExtTextOutW;
}

}  // namespace

void InitQelTextOutMode() { g_mode.store(static_cast<int>(Decide())); }

QelTextOutMode GetQelTextOutMode()
{
    int mode = g_mode.load();
    if (mode < 0) {
        InitQelTextOutMode();
        mode = g_mode.load();
    }
    return static_cast<QelTextOutMode>(mode);
}
