#include "LegacySynth.h"

#include <cstring>
#include <fstream>

#include "bytes/ByteCursor.h"

namespace legacysynth {

namespace {

// Writes a value at an offset of a buffer in the stated order.
void put(Bytes& b, std::size_t at, const qel::ByteWriter& w)
{
    if (b.size() < at + w.size()) b.resize(at + w.size());
    std::memcpy(b.data() + at, w.data().data(), w.size());
}

template <class F>
void put_with(Bytes& b, std::size_t at, qel::Endian e, F&& f)
{
    qel::ByteWriter w(e);
    f(w);
    put(b, at, w);
}

void put_text(Bytes& b, std::size_t at, const std::string& text, std::size_t width)
{
    put_with(b, at, qel::Endian::Little, [&](qel::ByteWriter& w) { w.fixedString(text, width); });
}

}  // namespace

Bytes MakeFixed(const FixedSpec& s)
{
    constexpr qel::Endian le = qel::Endian::Little;
    Bytes b(20446, 0);
    b[0] = s.mark;
    b[2] = s.revision;
    put_text(b, 62, s.paramText, 400);
    b[465] = s.flags;
    const auto i16 = [&](std::size_t at, std::int16_t v) { put_with(b, at, le, [&](qel::ByteWriter& w) { w.i16(v); }); };
    const auto f64 = [&](std::size_t at, double v) { put_with(b, at, le, [&](qel::ByteWriter& w) { w.f64(v); }); };
    i16(479, s.kind);
    i16(482, s.year);
    i16(484, s.month);
    i16(486, s.day);
    i16(488, s.hour);
    i16(490, s.minute);
    i16(492, s.second);
    // The short texts fill their fields without a terminator when they are as long.
    const auto field = [&](std::size_t at, const std::string& t, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) b[at + i] = i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0;
    };
    field(542, s.modelSuffix, 4);
    field(550, s.serial, 5);
    field(556, s.lens, 5);
    field(565, s.filter, 4);
    f64(570, s.planckR);
    f64(578, s.planckB);
    f64(586, s.planckF);
    f64(594, s.refDistance);
    f64(602, s.transA);
    f64(610, s.transB);
    f64(618, s.signalOffset);
    f64(626, s.emissivity);
    f64(642, s.distance);
    f64(658, s.estTrans);
    f64(666, s.atmTemp);
    f64(674, s.ambTemp);
    f64(682, s.diffOffset);
    f64(690, s.diffStep);
    f64(762, s.level);
    f64(770, s.span);
    b[822] = s.isoCount;
    b[823] = s.spotX;
    b[824] = s.spotY;
    b[826] = s.isoLevel1;
    b[827] = s.isoLevel2;
    b[839] = s.spotMode;
    b[840] = s.oldIsoLevel;
    // Stored rows 0..69 hold the odd image rows, 70..139 the even ones.
    for (int y = 0; y < 140; ++y) {
        const int stored = 70 * (1 - y % 2) + y / 2;
        for (int x = 0; x < 140; ++x) b[846 + static_cast<std::size_t>(stored) * 140 + x] = s.sample(x, y);
    }
    return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace legacysynth
