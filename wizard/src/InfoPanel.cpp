#include "InfoPanel.h"

CInfoPanel::~CInfoPanel()
{
    UnsubclassWindow();
    FreeResources();
}

bool CInfoPanel::SubclassWindow(HWND) { return false; }

void CInfoPanel::UnsubclassWindow() {}

bool CInfoPanel::Init(std::u16string_view heading, std::u16string_view text, UINT)
{
    heading_ = heading;
    text_ = text;
    return false;
}

void CInfoPanel::Paint(HDC, const RECT&) const {}

LRESULT CALLBACK CInfoPanel::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CInfoPanel::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

void CInfoPanel::FreeResources() {}
