/*
 * Builds, packs and reads the byte forms that SDK tests feed in and compare, and drives the SDK
 * object around them. ArchiveBuilder appends little-endian headers and records to one vector,
 * Container packs that vector and Uncontainer checks and unpacks the result, and StreamOf and
 * StreamBytes move bytes in and out of memory IStreams. The receivers and sinks record each call
 * under a mutex and then run an optional action outside it. Advise and Unadvise look the
 * connection point up afresh on each call, so both need the same object and events IID.
 * RunsWhileLockedElsewhere uses one thread to hold a lock and another to make the call.
 */
#include "SdkTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

#include <zlib.h>

#include <gtest/gtest.h>

#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"

namespace sdktest {

ArchiveBuilder& ArchiveBuilder::Begin() { return Header(100, 0); }
ArchiveBuilder& ArchiveBuilder::End() { return Header(101, 0); }

// Every header is 10 bytes: the 16-bit kind, the four tag bytes and the 32-bit length. Begin and
// End are such headers with kinds 100 and 101 and length 0.
ArchiveBuilder& ArchiveBuilder::Header(std::uint16_t kind, std::uint32_t length)
{
    u16(kind);
    bytes_.insert(bytes_.end(), {'W', 'R', 'O', 'M'});
    u32(length);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Record(std::uint32_t tag, std::uint32_t version, std::uint32_t reserved1,
                                       std::uint32_t reserved2, const std::vector<std::uint32_t>& fields)
{
    // The size counts the record's own five 32-bit words plus its fields. For example, two fields
    // give 20 + 8 = 28, written both as the header's length and as the first word.
    const auto size = static_cast<std::uint32_t>(20 + 4 * fields.size());
    Header(102, size);
    u32(size);
    u32(tag);
    u32(version);
    u32(reserved1);
    u32(reserved2);
    for (const std::uint32_t f : fields) u32(f);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Raw(const Bytes& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

void ArchiveBuilder::u16(std::uint16_t v)
{
    // Low byte first: 0x1234 is stored as 0x34 then 0x12.
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ArchiveBuilder::u32(std::uint32_t v)
{
    // Byte i holds bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Container(const Bytes& archive) { return qel::PackArchive(archive); }

Bytes Uncontainer(const Bytes& container)
{
    // The reads follow the stored order: a 10-byte head of kind 107 and length 32, a 32-byte
    // information record, packedSize bytes of zlib data, and a 10-byte end of kind 109 and length
    // 0.
    qel::ByteReader r(container);
    const std::uint16_t kind = r.u16();
    const auto tag = r.bytes(4);
    const std::uint32_t headLength = r.u32();
    EXPECT_EQ(107, kind);
    EXPECT_TRUE(tag.size() == 4 && tag[0] == 'W' && tag[1] == 'R' && tag[2] == 'O' && tag[3] == 'M');
    EXPECT_EQ(32u, headLength);
    const std::uint32_t infoSize = r.u32();
    const std::uint32_t infoTag = r.u32();
    const std::uint32_t infoVersion = r.u32();
    const std::uint32_t infoReserved1 = r.u32();
    const std::uint32_t infoReserved2 = r.u32();
    const std::uint32_t method = r.u32();
    const std::uint32_t packedSize = r.u32();
    const std::uint32_t size = r.u32();
    EXPECT_EQ(32u, infoSize);
    EXPECT_EQ(108u, infoTag);
    EXPECT_EQ(1u, infoVersion);
    EXPECT_EQ(0u, infoReserved1);
    EXPECT_EQ(0u, infoReserved2);
    EXPECT_EQ(1u, method);
    // packedSize alone decides how many bytes are taken as the zlib stream, so the end header is
    // read right after them.
    const auto packed = r.bytes(packedSize);
    const std::uint16_t endKind = r.u16();
    const auto endTag = r.bytes(4);
    const std::uint32_t endLength = r.u32();
    // Every field is read before any decision, so a short container yields these failures
    // together. Only then does a failed reader stop the unpacking, returning an empty result.
    EXPECT_TRUE(r.ok()) << "the container is shorter than its sizes say";
    EXPECT_EQ(0u, r.remaining());
    EXPECT_EQ(109, endKind);
    EXPECT_TRUE(endTag.size() == 4 && endTag[0] == 'W' && endTag[3] == 'M');
    EXPECT_EQ(0u, endLength);
    if (r.failed()) return {};
    // The unpacked size from the information record sizes the buffer. uncompress sets outSize to
    // what it wrote, and that must equal the size.
    Bytes out(size);
    uLongf outSize = size;
    EXPECT_EQ(Z_OK, uncompress(out.data(), &outSize, packed.data(), static_cast<uLong>(packed.size())));
    EXPECT_EQ(size, outSize);
    return out;
}

CComPtr<IStream> StreamOf(const Bytes& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // A failed creation returns the null pointer, already reported by the EXPECT above.
    if (!stream) return stream;
    if (!bytes.empty()) {
        ULONG written = 0;
        EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    }
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end, so it goes back to the start for the reader.
    EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    return stream;
}

Bytes StreamBytes(IStream* stream)
{
    STATSTG stat{};
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    LARGE_INTEGER zero{};
    ULARGE_INTEGER was{};
    // The caller's position is saved here and restored at the end, so reading everything does not
    // move it.
    EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &was));
    EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    Bytes out(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!out.empty()) {
        EXPECT_EQ(S_OK, stream->Read(out.data(), static_cast<ULONG>(out.size()), &read));
    }
    // out shrinks to what Read delivered, so a short read gives fewer bytes instead of trailing
    // zeros.
    out.resize(read);
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(was.QuadPart);
    EXPECT_EQ(S_OK, stream->Seek(back, STREAM_SEEK_SET, nullptr));
    return out;
}

void RecordingReceiver::OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam)
{
    {
        // Only the list is under the mutex; count_ is atomic and action runs unlocked, so an
        // action may call Seen without blocking on mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(SeenHint{nMsg, nEvents, wParam, lParam, GetCurrentThreadId()});
    }
    ++count_;
    // nEvents is a reference, so a change the action makes reaches the caller of OnHint.
    if (action) action(nMsg, nEvents);
}

std::vector<SeenHint> RecordingReceiver::Seen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void MgrEventsSink::Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(SeenUpdate{nMsg, nEvents, wParam, lParam});
    }
    ++count_;
    if (action) action();
}

std::vector<SeenUpdate> MgrEventsSink::Seen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void GuiEventsSink::QelInvalidate(SHORT, SHORT, SHORT, SHORT) { ++invalidates_; }

DWORD Advise(IUnknown* object, REFIID events, IUnknown* sink)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    // Each failed lookup returns cookie 0 after the EXPECT has reported it.
    if (!container) return 0;
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(events, &point));
    if (!point) return 0;
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(sink, &cookie));
    return cookie;
}

void Unadvise(IUnknown* object, REFIID events, DWORD cookie)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    if (!container) return;
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(events, &point));
    if (point) {
        EXPECT_EQ(S_OK, point->Unadvise(cookie));
    }
}

Sdk::Sdk()
{
    // object_ holds the one reference the test keeps, and Reset is what releases it.
    EXPECT_EQ(S_OK, com::Object<CQelIRSDK>::CreateInstance(&object_));
}

Sdk::~Sdk() { Reset(); }

// The cast picks the IUnknown of the IQelIRSDK base, which a class with many interface bases would
// otherwise leave ambiguous.
IUnknown* Sdk::Unknown() const { return static_cast<IQelIRSDK*>(object_); }

void Sdk::Reset()
{
    // Nulling object_ makes a second Reset, and the destructor after a Reset, do nothing.
    if (object_) object_->Release();
    object_ = nullptr;
}

bool RunsWhileLockedElsewhere(CCritSec& lock, const std::function<void()>& call)
{
    std::promise<void> locked, release;
    // The holder keeps the lock until release is set; locked tells the main thread the lock is
    // held before the caller starts.
    std::thread holder([&] {
        lock.Lock();
        locked.set_value();
        release.get_future().wait();
        lock.Unlock();
    });
    locked.get_future().wait();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread caller([&] {
        call();
        done.set_value();
    });
    // A call that does not take the lock finishes within the 200 ms; one still running then counts
    // as blocked.
    const bool ran = finished.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    // Releasing the holder lets a blocked call finish, so both joins return in either case.
    release.set_value();
    caller.join();
    holder.join();
    return ran;
}

}  // namespace sdktest
