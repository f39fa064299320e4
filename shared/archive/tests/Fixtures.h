// Byte fixtures for the archive tests, written field by field. The helper here is the
// tests' own little-endian writer, kept apart from the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/QelArchive.h"
#include "testing/support.h"

namespace archivetest {

using Bytes = std::vector<std::uint8_t>;

struct Le {
    Bytes b;
    Le& u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Le& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Le& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Le& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // The tag of every header, as it stands in the stream.
    Le& wrom() { return u8('W').u8('R').u8('O').u8('M'); }
    Le& raw(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // A header: kind, "WROM", payload length.
    Le& header(std::uint16_t kind, std::uint32_t length) { return u16(kind).wrom().u32(length); }
    // A data header and a record of only the common 20 bytes.
    Le& record20(std::uint32_t tag, std::uint32_t version, std::uint32_t r1 = 0, std::uint32_t r2 = 0)
    {
        return header(102, 20).u32(20).u32(tag).u32(version).u32(r1).u32(r2);
    }
};

inline Bytes Compress9(const Bytes& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    EXPECT_EQ(Z_OK, compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9));
    out.resize(size);
    return out;
}

// The stored container around a payload, as a writer lays it out.
inline Bytes Container(const Bytes& plain)
{
    const Bytes packed = Compress9(plain);
    Le c;
    c.header(107, 32);                        // head: kind 107, "WROM", length 32
    c.u32(32)                                 // information record: size
        .u32(108)                             // tag
        .u32(1)                               // version
        .u32(0)                               // reserved
        .u32(0)                               // reserved
        .u32(1)                               // method: zlib
        .u32(static_cast<std::uint32_t>(packed.size()))  // compressed size
        .u32(static_cast<std::uint32_t>(plain.size()));  // uncompressed size
    c.raw(packed);
    c.header(109, 0);                         // end: kind 109, "WROM", length 0
    return c.b;
}

inline std::uint32_t ReadLe32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

inline Bytes Inflate(const std::uint8_t* packed, std::size_t packedSize, std::size_t plainSize)
{
    Bytes out(plainSize);
    uLongf size = static_cast<uLongf>(plainSize);
    EXPECT_EQ(Z_OK, uncompress(out.data(), &size, packed, static_cast<uLong>(packedSize)));
    out.resize(size);
    return out;
}

// The error an action throws: its code and the rule that refused the bytes.
struct Thrown {
    bool threw = false;
    LONG code = 0;
    std::string rule;
};

inline Thrown Catch(const std::function<void()>& action)
{
    Thrown t;
    try {
        action();
    } catch (const CQelArchiveError& e) {
        t.threw = true;
        t.code = e.code;
        t.rule = e.rule != nullptr ? e.rule : "";
    }
    return t;
}

}  // namespace archivetest
