// The error that wrapper pointers throw when a call fails, carrying its HRESULT.
#pragma once

#include "win/types.h"

class _com_error {
public:
    explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
    HRESULT Error() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

[[noreturn]] inline void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
