// The older stream's analysis record written word by word, for the tests of this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "win/types.h"

namespace anashapestest {

struct LegacyFields {
    std::uint32_t version = 1;
    std::vector<POINT> points{{3, 4}, {30, 40}};
    std::u16string label = u"Ar7";
    // Overrides the size word (0: the true size) and the point-data byte count (-1: true).
    std::uint32_t sizeWord = 0;
    std::int64_t pointBytes = -1;
};

// The record laid out word by word as the older stream stores it.
inline std::vector<std::uint8_t> LegacyBytes(const LegacyFields& f)
{
    qel::ByteWriter w;
    const std::uint32_t size = 320 + 8 * static_cast<std::uint32_t>(f.points.size());
    w.u32(f.sizeWord ? f.sizeWord : size);  // 0 total size
    w.u32(f.version);                       // 4
    w.u32(0xABCD);                          // 8 item identifier
    w.i32(7);                               // 12 number
    w.i32(15);                              // 16 label position x
    w.i32(25);                              // 20 label position y
    w.fixedWideString(f.label, 64);         // 24 label text
    w.i32(0);                               // 152 solid label background
    w.i32(1);                               // 156 any override
    w.i32(1);                               // 160 emissivity override
    w.i32(0);                               // 164 reflected temperature override
    w.i32(1);                               // 168 distance override
    w.f32(0.5f);                            // 172 emissivity
    w.f32(300.0f);                          // 176 reflected temperature, kelvin
    w.f32(2.5f);                            // 180 distance, metres
    w.u32(0x00FF00);                        // 184 shape colour
    w.zeros(292 - 188);                     // 188..291 not read
    w.i32(1);                               // 292 cursor flag
    w.i32(5);                               // 296 cursor index
    w.u32(f.pointBytes < 0 ? 8 * static_cast<std::uint32_t>(f.points.size())
                           : static_cast<std::uint32_t>(f.pointBytes));  // 300
    w.i32(1);                               // 304 label-position flag
    w.i32(1);                               // 308 label-colours flag
    w.u32(0x112233);                        // 312 label text colour
    w.u32(0x445566);                        // 316 label background colour
    for (const POINT& p : f.points) {
        w.i32(p.x);
        w.i32(p.y);
    }
    return w.take();
}

}  // namespace anashapestest
