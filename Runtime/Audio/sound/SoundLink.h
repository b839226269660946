#pragma once

// The sound layer's shared pieces: the reference-counted link record behind
// every sound handle, channel handle and clip back-reference; the user-data
// record attached to kit sounds and kit channels so that kit callbacks find
// the engine object; and the main-thread check of every public entry.
//
// A link's target owns one reference from the link's creation; every handle
// on it owns one more. When the target dies it clears the target pointer and
// drops its own reference, so outstanding handles read an empty target; the
// record is freed with its stored label by whoever drops the last reference.
//
// Threading: the counts are atomic (handles may be copied and dropped on the
// kit's callback threads); the target pointer is read atomically and written
// only by its owner on the main thread. Everything else of the sound layer is
// main-thread state.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class SoundLink
{
public:
    // A link on `target` holding the target's own reference (Audio label).
    static SoundLink* Create(void* target);

    virtual ~SoundLink() {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }
    // The target's end: the pointer is cleared and its reference dropped.
    void Detach()
    {
        ClearTarget();
        Release();
    }

private:
    explicit SoundLink(void* target, MemoryLabel label) : m_RefCount(1), m_Label(label), m_Target(target) {}

    std::atomic<int32_t> m_RefCount;
    MemoryLabel m_Label;
    std::atomic<void*> m_Target;
};

// A counted reference to a link (null for none): copying takes a reference,
// assignment takes the new one before it drops the old one.
class SoundLinkReference
{
public:
    SoundLinkReference() = default;
    explicit SoundLinkReference(SoundLink* link) : m_Link(link)
    {
        if (m_Link != nullptr)
            m_Link->Retain();
    }
    SoundLinkReference(const SoundLinkReference& other) : SoundLinkReference(other.m_Link) {}
    SoundLinkReference& operator=(const SoundLinkReference& other)
    {
        Reset(other.m_Link);
        return *this;
    }
    ~SoundLinkReference() { Reset(nullptr); }

    // Takes a reference on `link` and drops the one held; the previous link.
    void Reset(SoundLink* link)
    {
        if (link == m_Link)
            return;
        if (link != nullptr)
            link->Retain();
        SoundLink* previous = m_Link;
        m_Link = link;
        if (previous != nullptr)
            previous->Release();
    }
    SoundLink* Get() const { return m_Link; }
    void* GetTarget() const { return m_Link != nullptr ? m_Link->GetTarget() : nullptr; }

private:
    SoundLink* m_Link = nullptr;
};

// The user data of kit sounds and channels: a type tag, the engine object
// and its type text. The tag of a type is the CRC-32 of its text, computed
// once per type.
struct SoundUserDataGeneric
{
    uint32_t typeTag = 0;
    void* owner = nullptr;
    const char* typeName = nullptr;

    template<class T>
    static const char* GetUserDataString();
    template<class T>
    static uint32_t GetTypeTag()
    {
        static const uint32_t tag = ComputeTag(GetUserDataString<T>());
        return tag;
    }
    template<class T>
    void Set(T* object)
    {
        typeTag = GetTypeTag<T>();
        owner = object;
        typeName = GetUserDataString<T>();
    }
    // The owner when the record is of type T, else null (foreign or cleared
    // user data).
    template<class T>
    static T* OwnerOf(const void* userData)
    {
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
        if (record == nullptr || record->typeTag != GetTypeTag<T>())
            return nullptr;
        return static_cast<T*>(record->owner);
    }

private:
    static uint32_t ComputeTag(const char* text);
};

// Logs "Function %s may only be called from main thread!" with the
// signature when the caller is not the main thread, and breaks into an
// attached debugger; the caller carries on either way. True on the main
// thread.
bool CheckIsMainThread(const char* signature);
