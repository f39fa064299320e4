/*
 * Supplies the bodies for helpers declared with RecordView: an archive object that is written as
 * one bare record and skipped whole when loading, the atmospheric transmission clamped to 0.4..1,
 * an in-place byte reversal driven by a code table, and a sample buffer taken with VirtualAlloc.
 * StoreSamples writes each sample into the record little-endian and also into as many of the
 * buffer's samples as it holds. The buffer's filled flag lets Clear hide the samples while Resize
 * reuses the same area for a picture of equal size.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QelRecords.h"
#include "formats/aff/RecordView.h"

namespace qellegacy {

void SerializeEmptyObject(CQelArchive& ar, DWORD tag)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, tag, 1);
        ar.WriteEndObject();
        return;
    }
    // Loading reads one object and drops every record in it, so anything a file stored at this
    // class level is passed over.
    ar.ReadObject([](const QelRecord&) {});
}

double AtmTransmission(const AtmCoefficients& c, double atmKelvin, double humidity, double distance,
                       bool slopeNeedsDistance)
{
    // Celsius is held to -30..90 before the cubic. For example 400 K gives 126.85 and is held to
    // 90.
    const double t = std::clamp(atmKelvin - 273.15, -30.0, 90.0);
    const double H = humidity * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 6.8455e-7 * t * t * t);
    const double h = std::min(std::sqrt(H), 6.2365);
    const double s = std::sqrt(distance);
    const double u = c.alpha1 + c.beta1 * h;
    const double w = c.alpha2 + c.beta2 * h;
    // Two exponentials in the square root of the distance, weighted by x and 1-x. At distance 0, s
    // is 0 and tau is x + (1 - x) = 1.
    const double tau = c.x * std::exp(-s * u) + (1.0 - c.x) * std::exp(-s * w);
    if (tau < 0.4) return 0.4;
    // Above 1, the same sum at s = 1000 decides the result: if it is still above 1 the result is
    // 0.4, otherwise 1.
    if (tau > 1.0) return c.x * std::exp(-1000.0 * u) + (1.0 - c.x) * std::exp(-1000.0 * w) > 1.0 ? 0.4 : 1.0;
    // This is the derivative of tau with respect to s. When it is positive, tau would grow with
    // distance.
    const bool rising = -(c.x * u * std::exp(-s * u) + w * (1.0 - c.x) * std::exp(-s * w)) > 0.0;
    if (rising && (!slopeNeedsDistance || distance > 0.0)) return 0.4;
    // Coefficients that are no numbers leave the air clear.
    if (!std::isfinite(tau)) return 1.0;
    return tau;
}

std::size_t SwapByTable(std::span<BYTE> bytes, std::span<const std::int16_t> table)
{
    std::size_t at = 0;
    for (const std::int16_t code : table) {
        if (code == 0) break;
        if (code > 0) {
            at += static_cast<std::size_t>(code);
            continue;
        }
        // Any other negative code gives width 0, and the next line ends the walk just as code 0
        // does.
        const std::size_t width = code == -3 ? 8 : code == -2 ? 4 : code == -1 ? 2 : 0;
        if (width == 0) break;
        // The check is written as a subtraction so that at + width cannot overflow. Skips are
        // added without a check, so at may already lie past the end here.
        if (at > bytes.size() || width > bytes.size() - at) break;
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + width));
        at += width;
    }
    // The result can exceed bytes.size() when a skip ran past the end.
    return at;
}

}  // namespace qellegacy

#include "win/memory.h"

namespace qellegacy {

bool SampleBuffer::Resize(std::size_t n)
{
    // Same count and an existing area: only the flag is set again, so a buffer emptied with Clear
    // is reused without a new allocation.
    if (n == m_n && m_p) {
        m_bFilled = true;
        return true;
    }
    Release();
    // A count of 0 leaves the buffer released and empty, and still reports success.
    if (n == 0) return true;
    void* area = VirtualAlloc(nullptr, n * sizeof(WORD), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // Release already ran, so a failed allocation leaves the buffer empty with a count of 0.
    if (!area) return false;
    m_p = static_cast<WORD*>(area);
    m_n = n;
    m_bFilled = true;
    return true;
}

void SampleBuffer::Release()
{
    if (m_p) VirtualFree(m_p, 0, MEM_RELEASE);
    m_p = nullptr;
    m_n = 0;
    m_bFilled = false;
}

void SampleBuffer::TakeLittleEndian(std::span<const BYTE> bytes)
{
    // Only as many whole byte pairs as both sides hold are copied. A trailing odd byte is ignored,
    // and samples beyond the input keep their old values.
    const std::size_t n = std::min(m_n, bytes.size() / 2);
    for (std::size_t i = 0; i < n; ++i) m_p[i] = static_cast<WORD>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void StoreSamples(const RecordView& rec, std::size_t at, const BYTE* in, bool wide, std::size_t count,
                  SampleBuffer& mirror)
{
    WORD* held = mirror.data();
    const std::size_t heldCount = mirror.size();
    for (std::size_t i = 0; i < count; ++i) {
        // v starts as byte i. For wide input the 16-bit host-order value at 2*i then overwrites
        // it.
        WORD v = in[i];
        if (wide) std::memcpy(&v, in + 2 * i, sizeof v);
        // put16 stores little-endian and silently drops a sample that falls past the record.
        rec.put16(at + 2 * i, v);
        // A buffer that is cleared or released reports size 0, so held is never written then.
        if (i < heldCount) held[i] = v;
    }
}

}  // namespace qellegacy
