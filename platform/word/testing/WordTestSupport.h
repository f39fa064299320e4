// What the word processor's tests share besides the session builder: expecting an
// object-model call to raise, and reading a stream back out of a saved document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/storage.h"
#include "testing/support.h"
#include "word/wrappers.h"

// The wrappers raise a failed HRESULT as _com_error; this expects exactly that one.
#define EXPECT_COM_ERROR(expected, expr)                                                    \
    do {                                                                                    \
        HRESULT qel_got_ = S_OK;                                                            \
        try {                                                                               \
            (void)(expr);                                                                   \
        } catch (const _com_error& e) {                                                     \
            qel_got_ = e.Error();                                                           \
        }                                                                                   \
        EXPECT_EQ(qeltest::HResultText(expected), qeltest::HResultText(qel_got_)) << #expr; \
    } while (0)

namespace wordtest {

// The bytes of a stream inside a compound file, by its path of storage names ending in the
// stream's; empty when any of them is missing.
std::vector<BYTE> StoredStreamBytes(const std::u16string& file, std::vector<std::u16string> path);

}  // namespace wordtest
