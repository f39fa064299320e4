// CComBSTR: owns one BSTR and frees it when it goes.
//
// Copies keep the byte length, so text with embedded zeros survives a copy. A failed
// allocation leaves the holder empty (null), which reads as the empty text; the calls
// that can fail return E_OUTOFMEMORY.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <cstring>
#include <string_view>
#include <utility>

#include "com/oleauto.h"

class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    CComBSTR(LPCOLESTR text) noexcept : m_str(SysAllocString(text)) {}
    // nSize characters from text, or nSize zero characters when text is null.
    CComBSTR(int nSize, LPCOLESTR text) noexcept
        : m_str(nSize >= 0 ? SysAllocStringLen(text, static_cast<UINT>(nSize)) : nullptr)
    {
    }
    CComBSTR(std::u16string_view text) noexcept : m_str(AllocView(text)) {}
    CComBSTR(const CComBSTR& other) noexcept : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other) noexcept
    {
        if (this != std::addressof(other)) Attach(other.Copy());
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text) noexcept
    {
        Attach(SysAllocString(text));
        return *this;
    }
    CComBSTR& operator=(std::u16string_view text) noexcept
    {
        Attach(AllocView(text));
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // For out parameters: the holder must be empty, or its text would leak.
    BSTR* operator&() noexcept
    {
        assert(m_str == nullptr);
        return &m_str;
    }
    bool operator!() const noexcept { return m_str == nullptr; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
    // The characters, embedded zeros included.
    std::u16string_view View() const noexcept { return m_str ? std::u16string_view(m_str, Length()) : std::u16string_view(); }

    void Empty() noexcept
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR src) noexcept
    {
        if (src == m_str) return;
        SysFreeString(m_str);
        m_str = src;
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    // A new BSTR with the same bytes; null for a null holder or when memory runs out.
    BSTR Copy() const noexcept
    {
        if (!m_str) return nullptr;
        return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
    }
    HRESULT CopyTo(BSTR* pbstr) const noexcept
    {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        return (*pbstr == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT Append(std::u16string_view text) noexcept
    {
        if (text.empty() && m_str) return S_OK;
        const UINT have = Length();
        if (text.size() > 0x7FFFFFF0u - have) return E_OUTOFMEMORY;
        BSTR joined = SysAllocStringLen(nullptr, have + static_cast<UINT>(text.size()));
        if (!joined) return E_OUTOFMEMORY;
        if (have) std::memcpy(joined, m_str, have * sizeof(OLECHAR));
        if (!text.empty()) std::memcpy(joined + have, text.data(), text.size() * sizeof(OLECHAR));
        Attach(joined);
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text) noexcept { return Append(text ? std::u16string_view(text) : std::u16string_view()); }
    HRESULT Append(const CComBSTR& other) noexcept { return Append(other.View()); }
    CComBSTR& operator+=(std::u16string_view text) noexcept
    {
        (void)Append(text);
        return *this;
    }
    CComBSTR& operator+=(const CComBSTR& other) noexcept
    {
        (void)Append(other.View());
        return *this;
    }

    // Null and the empty text compare equal, as they mean the same to every caller.
    friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept { return a.View() == b.View(); }
    friend bool operator==(const CComBSTR& a, LPCOLESTR b) noexcept
    {
        return a.View() == (b ? std::u16string_view(b) : std::u16string_view());
    }

    BSTR m_str = nullptr;

private:
    static BSTR AllocView(std::u16string_view text) noexcept
    {
        if (text.size() > 0x7FFFFFF0u) return nullptr;
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
};
