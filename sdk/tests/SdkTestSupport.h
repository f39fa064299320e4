// What the SDK's tests share: archive bytes written by hand, memory streams, recording
// hint receivers and event sinks, and an SDK object built in the test process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelIRSDK.h"
#include "com/atl.h"
#include "objbase.h"

namespace sdktest {

using Bytes = std::vector<std::uint8_t>;

// Uncompressed archive bytes, one record at a time, each header and field as stored.
class ArchiveBuilder {
public:
    ArchiveBuilder& Begin();
    ArchiveBuilder& End();
    // A data record: the common 20 bytes (size computed), then the given 32-bit fields.
    ArchiveBuilder& Record(std::uint32_t tag, std::uint32_t version, std::uint32_t reserved1 = 0,
                           std::uint32_t reserved2 = 0, const std::vector<std::uint32_t>& fields = {});
    // A raw record header with any kind and length.
    ArchiveBuilder& Header(std::uint16_t kind, std::uint32_t length);
    ArchiveBuilder& Raw(const Bytes& bytes);
    // The component marker {20, 1000, 0, id, 0}.
    ArchiveBuilder& Marker(std::uint32_t id) { return Record(1000, 0, id, 0); }
    // An object with nothing stored: begin, {20, 7777, 1, 0, 0}, end.
    ArchiveBuilder& EmptyBlock() { return Begin().Record(7777, 1).End(); }
    const Bytes& bytes() const { return bytes_; }

private:
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    Bytes bytes_;
};

// The stored container of uncompressed archive bytes: head, information record, the
// zlib stream at level 9, end.
Bytes Container(const Bytes& archive);
// The uncompressed bytes of a container, checking its head, information record and end;
// adds a test failure and returns nothing when the container is not well formed.
Bytes Uncontainer(const Bytes& container);

// A memory stream holding the bytes, positioned at its start.
CComPtr<IStream> StreamOf(const Bytes& bytes);
// Every byte of a stream, whatever its position.
Bytes StreamBytes(IStream* stream);

// A hint as a receiver saw it.
struct SeenHint {
    LONG nMsg;
    DWORD nEvents;
    LONG wParam;
    LONG lParam;
    DWORD threadId;
};

// A hint receiver registered at the end of an event manager's list. It records what it
// receives and may act on it. It must go before the SDK object.
class RecordingReceiver : public CHintReceiver {
public:
    explicit RecordingReceiver(CQelEventMgr& evm) : CHintReceiver(evm.GetReceiverList(), nullptr) {}
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam) override;

    std::vector<SeenHint> Seen() const;
    size_t Count() const { return count_.load(); }
    // Runs inside OnHint, after the hint was recorded.
    std::function<void(LONG nMsg, DWORD& nEvents)> action;

private:
    mutable std::mutex mutex_;
    std::vector<SeenHint> seen_;
    std::atomic<size_t> count_{0};
};

// `Updated` as a sink that follows the declaration receives it.
struct SeenUpdate {
    LONG nMsg;
    LONG nEvents;
    LONG wParam;
    LONG lParam;
};

class MgrEventsSink : public _IQelMgrEventsSink {
public:
    void Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override;

    std::vector<SeenUpdate> Seen() const;
    size_t Count() const { return count_.load(); }
    std::function<void()> action;

private:
    mutable std::mutex mutex_;
    std::vector<SeenUpdate> seen_;
    std::atomic<size_t> count_{0};
};

class GuiEventsSink : public _IQelGUIEventsSink {
public:
    void QelInvalidate(SHORT left, SHORT top, SHORT right, SHORT bottom) override;

    size_t Invalidates() const { return invalidates_.load(); }

private:
    std::atomic<size_t> invalidates_{0};
};

// Whether the call runs to its end while another thread holds the lock: a call that takes
// no lock ends at once, one that takes it waits for the holder.
bool RunsWhileLockedElsewhere(CCritSec& lock, const std::function<void()>& call);

// Connects a sink to the object's connection point of the given events; returns the cookie.
DWORD Advise(IUnknown* object, REFIID events, IUnknown* sink);
void Unadvise(IUnknown* object, REFIID events, DWORD cookie);

// An SDK object built in the test process, held by one reference.
class Sdk {
public:
    Sdk();
    ~Sdk();
    Sdk(const Sdk&) = delete;
    Sdk& operator=(const Sdk&) = delete;

    CQelIRSDK& operator*() const { return *object_; }
    CQelIRSDK* operator->() const { return object_; }
    IUnknown* Unknown() const;
    // Drops the test's reference (the object goes).
    void Reset();

private:
    com::Object<CQelIRSDK>* object_ = nullptr;
};

}  // namespace sdktest
