#pragma once

// The pattern of the COM objects the engine implements itself (event sinks,
// the string collections, the waiter of an asynchronous operation): the
// interface pointers first (the object's interfaces, then the identity
// interface), then a 32-bit count that starts at 1 and the memory label the
// object was allocated under. AddRef and Release are interlocked; Release at
// zero runs the destructor and frees the object under its label. IUnknown
// and IAgileObject give the identity pointer, every other identifier what
// the object's FindInterface answers, or E_NOINTERFACE. Inspectable objects
// answer GetRuntimeClassName with E_NOTIMPL and a null name, GetTrustLevel
// with base trust and GetIids with the object's kIids copied into memory of
// CoTaskMemAlloc (E_OUTOFMEMORY when that fails).
//
// A class derives EngineComObject<Itself, Interfaces...>, declares
//   static const IID kIids[]; static const uint32_t kIidCount;
//   void* FindInterface(const IID& iid);
// and is made with NewEngineComObject<Itself>(label, arguments...), which
// answers null when memory runs out. Counts may change on any thread.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/VR/Speech/WinRTInterfaces.h"

// The interface behind an object's identity pointer.
class EngineComIdentity : public IInspectable
{
protected:
    ~EngineComIdentity() = default;
};

template<class Derived, class... Interfaces>
class EngineComObject : public Interfaces..., public EngineComIdentity
{
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        void* found = nullptr;
        if (iid == IID_IUnknown || iid == IID_IAgileObject)
            found = Identity();
        else
            found = static_cast<Derived*>(this)->FindInterface(iid);
        *object = found;
        if (found == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return m_Count.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            Derived* self = static_cast<Derived*>(this);
            const MemoryLabel label = m_Label;
            self->~Derived();
            FreeWithLabel(self, label);
        }
        return left;
    }
    HRESULT GetIids(uint32_t* count, IID** iids) override
    {
        if (count == nullptr || iids == nullptr)
            return E_POINTER;
        *count = 0;
        *iids = static_cast<IID*>(win32::CoTaskMemAlloc(sizeof(IID) * Derived::kIidCount));
        if (*iids == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(*iids, Derived::kIids, sizeof(IID) * Derived::kIidCount);
        *count = Derived::kIidCount;
        return S_OK;
    }
    HRESULT GetRuntimeClassName(HSTRING* name) override
    {
        if (name != nullptr)
            *name = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetTrustLevel(TrustLevel* level) override
    {
        if (level == nullptr)
            return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }

    IUnknown* Identity() { return static_cast<EngineComIdentity*>(this); }
    MemoryLabel GetLabel() const { return m_Label; }
    uint32_t CountForTests() const { return m_Count.load(std::memory_order_relaxed); }

    template<class T, class... Arguments>
    friend T* NewEngineComObject(MemoryLabel label, Arguments&&... arguments);

protected:
    EngineComObject() = default;
    ~EngineComObject() = default;

private:
    std::atomic<uint32_t> m_Count{1};
    MemoryLabel m_Label = kMemSpeech;
};

template<class T, class... Arguments>
T* NewEngineComObject(MemoryLabel label, Arguments&&... arguments)
{
    void* memory = AllocateWithLabel(sizeof(T), alignof(T), label, kAllocateOptionTolerateFailure, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    T* object = new (memory) T(std::forward<Arguments>(arguments)...);
    object->m_Label = label;
    return object;
}
