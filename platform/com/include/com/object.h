// The COM object base: an ordered QueryInterface table, one reference count, a final
// release hook and a creator.
//
// A class implements its interfaces by deriving them and lists them in a table that
// QueryInterface walks in order:
//
//     class CSample : public IQelImage6, public IConnectionPointContainer {
//     public:
//         static constexpr com::InterfaceEntry interfaces[] = {
//             com::Entry<CSample, IQelImage6>(),
//             com::Entry<CSample, IQelImage6, IDispatch>(),    // IDispatch answered by IQelImage6
//             com::Entry<CSample, IQelImage6, IQelImage5>(),   // a numbered family: every id of
//             ...                                              // the family gets the most derived
//             com::Entry<CSample, IConnectionPointContainer>(),
//         };
//         HRESULT FinalConstruct();   // optional: a failure ends the creation
//         void FinalRelease();        // optional: runs before the object is deleted
//         ...the interfaces' methods...
//     };
//
//     HRESULT hr = com::Object<CSample>::CreateInstance(riid, ppv);
//
// com::Object<T> is the most derived class: it implements IUnknown once for every
// interface T derives, so T itself stays abstract. IUnknown is answered with the first
// entry's pointer, which is the object's identity.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "com/unknown.h"

namespace com {

// One row of a QueryInterface table: the id asked for and how to reach the interface
// that answers it from the object.
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(void* object);
};

namespace detail {

template <class T, class I>
IUnknown* CastTo(void* object)
{
    static_assert(std::is_base_of_v<I, T>, "the class does not implement this interface");
    return static_cast<I*>(static_cast<T*>(object));
}

// The objects and locks alive in the module being built. Hidden, so every server
// module counts its own objects (DllCanUnloadNow) even where the code is shared.
__attribute__((visibility("hidden"))) inline std::atomic<long> module_lock_count{0};

}  // namespace detail

// The id of Answered, answered by the class's interface I (I derives Answered: IDispatch
// for a dual interface, or an earlier member of a numbered family).
template <class T, class I, class Answered = I>
constexpr InterfaceEntry Entry()
{
    static_assert(std::is_base_of_v<Answered, I>, "the answering interface must derive the one asked for");
    return InterfaceEntry{&iid_of<Answered>::value, &detail::CastTo<T, I>};
}

// An id without an interface declaration of its own, answered by I.
template <class T, class I>
constexpr InterfaceEntry EntryForId(const IID& iid)
{
    return InterfaceEntry{&iid, &detail::CastTo<T, I>};
}

// The rules every QueryInterface keeps: a null out pointer is E_POINTER; a miss writes
// null and gives E_NOINTERFACE; a hit takes its reference through the pointer returned.
inline HRESULT QueryInterfaceFromTable(void* object, const InterfaceEntry* table, size_t count, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (count == 0) return E_NOINTERFACE;
    IUnknown* found = nullptr;
    if (riid == IID_IUnknown) found = table[0].cast(object);
    for (size_t i = 0; !found && i < count; ++i) {
        if (*table[i].iid == riid) found = table[i].cast(object);
    }
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *ppv = found;
    return S_OK;
}

// Counts a module lock (IClassFactory::LockServer) or an object of the module.
inline void ModuleLock() noexcept { detail::module_lock_count.fetch_add(1, std::memory_order_relaxed); }
inline void ModuleUnlock() noexcept { detail::module_lock_count.fetch_sub(1, std::memory_order_acq_rel); }
inline long ModuleLockCount() noexcept { return detail::module_lock_count.load(std::memory_order_acquire); }

template <class T>
class Object final : public T {
public:
    template <class... Args>
    explicit Object(Args&&... args) : T(std::forward<Args>(args)...)
    {
        ModuleLock();
    }
    ~Object()
    {
        // A reference taken and dropped inside FinalRelease must not delete again.
        refs_.store(kDestroying, std::memory_order_relaxed);
        if constexpr (requires(T& t) { t.FinalRelease(); }) T::FinalRelease();
        ModuleUnlock();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceFromTable(static_cast<T*>(this), std::data(T::interfaces), std::size(T::interfaces), riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // Creates an object and answers riid from it; the object goes again when the
    // construction, FinalConstruct or the query fails.
    template <class... Args>
    static HRESULT CreateInstance(REFIID riid, void** ppv, Args&&... args) noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        Object* object = nullptr;
        const HRESULT hr = Create(&object, std::forward<Args>(args)...);
        if (FAILED(hr)) return hr;
        const HRESULT qi = object->QueryInterface(riid, ppv);
        object->Release();
        return qi;
    }

    // Creates an object and hands it out with one reference the caller owns.
    template <class... Args>
    static HRESULT CreateInstance(Object** pp, Args&&... args) noexcept
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        return Create(pp, std::forward<Args>(args)...);
    }

private:
    static constexpr ULONG kDestroying = 0x40000000u;

    template <class... Args>
    static HRESULT Create(Object** pp, Args&&... args) noexcept
    {
        Object* object = nullptr;
        try {
            object = new Object(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        object->AddRef();
        if constexpr (requires(T& t) { { t.FinalConstruct() } -> std::same_as<HRESULT>; }) {
            HRESULT hr = E_FAIL;
            try {
                hr = object->T::FinalConstruct();
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            } catch (...) {
                hr = E_FAIL;
            }
            if (FAILED(hr)) {
                object->Release();
                return hr;
            }
        }
        *pp = object;
        return S_OK;
    }

    std::atomic<ULONG> refs_{0};
};

// An object of class T made as part of an outer object (aggregation): the interfaces of
// T hand QueryInterface, AddRef and Release to the outer object, so the pair has one
// identity; the outer object holds the inner one through the inner IUnknown that
// CreateInstance gives, which alone counts the inner object's references and answers its
// table.
template <class T>
class Aggregated final : public T {
public:
    template <class... Args>
    explicit Aggregated(IUnknown* outer, Args&&... args) : T(std::forward<Args>(args)...), outer_(outer), inner_(this)
    {
        ModuleLock();
    }
    ~Aggregated()
    {
        if constexpr (requires(T& t) { t.FinalRelease(); }) T::FinalRelease();
        ModuleUnlock();
    }
    Aggregated(const Aggregated&) = delete;
    Aggregated& operator=(const Aggregated&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

    // The inner IUnknown of a new object inside outer, in *ppv with one reference. The
    // outer object may only ask for IUnknown (CLASS_E_NOAGGREGATION otherwise).
    template <class... Args>
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!outer || riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        Aggregated* object = nullptr;
        try {
            object = new Aggregated(outer, std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        object->inner_.AddRef();
        if constexpr (requires(T& t) { { t.FinalConstruct() } -> std::same_as<HRESULT>; }) {
            HRESULT hr = E_FAIL;
            try {
                hr = object->T::FinalConstruct();
            } catch (...) {
                hr = E_FAIL;
            }
            if (FAILED(hr)) {
                object->inner_.Release();
                return hr;
            }
        }
        *ppv = static_cast<IUnknown*>(&object->inner_);
        return S_OK;
    }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(Aggregated* self) : self_(self) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid == IID_IUnknown) {
                AddRef();
                *ppv = static_cast<IUnknown*>(this);
                return S_OK;
            }
            // Interfaces found in the table take their reference through the outer object.
            return QueryInterfaceFromTable(static_cast<T*>(self_), std::data(T::interfaces), std::size(T::interfaces),
                                           riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
            if (left == 0) delete self_;
            return left;
        }

    private:
        Aggregated* self_;
        std::atomic<ULONG> refs_{0};
    };

    IUnknown* outer_;
    Inner inner_;
};

}  // namespace com
