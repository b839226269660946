#pragma once

// A module object that exists between start-up and shut-down. The slot
// registers itself in the start-up registration table: its init callback
// allocates the object with the slot's label and alignment and constructs it
// (only while the pointer is null), its cleanup callback destroys it, frees
// it under the label and clears the pointer. A lazy slot registers no init
// callback: its module's accessor creates the object on first use
// (GetOrCreate), and a slot never used frees nothing at shut-down.
//
// Threading: created and destroyed on the main thread by the table's passes.
//
// Static lists that initializers of any file append to (pending shader names,
// 500, in FastPropertyName; pre-declared vertex formats, 20, in
// MeshVertexFormatManager) are zero-filled storage; appending beyond them ends
// the process with exit code -1, as the registration table does.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/Memory/MemoryLabel.h"

enum StaticObjectSlotKind : uint8_t
{
    kStaticObjectSlotEager = 0,
    kStaticObjectSlotLazy = 1,
};

class StaticObjectSlot
{
public:
    typedef void (*ConstructFunction)(void* memory);
    typedef void (*DestructFunction)(void* object);

    // areaName and objectName are cut to 31 characters.
    StaticObjectSlot(const char* areaName, const char* objectName, MemoryLabel label, size_t size, size_t alignment,
                     ConstructFunction construct, DestructFunction destruct, int32_t order = 0,
                     StaticObjectSlotKind kind = kStaticObjectSlotEager);

    void* GetObject() const { return m_Object; }
    // The object, created now when it does not exist yet.
    void* GetOrCreateObject()
    {
        if (m_Object == nullptr)
            Create(this);
        return m_Object;
    }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    MemoryLabel GetLabel() const { return m_Label; }
    size_t GetAlignment() const { return m_Alignment; }

    static void Create(void* slot);
    static void Destroy(void* slot);

private:
    void* m_Object;
    MemoryLabel m_Label;
    size_t m_Alignment;
    char m_AreaName[32];
    char m_ObjectName[32];
    size_t m_Size;
    ConstructFunction m_Construct;
    DestructFunction m_Destruct;
};

// Typed form: default-constructs a T.
template<class T>
class StaticObjectSlotOf : public StaticObjectSlot
{
public:
    StaticObjectSlotOf(const char* areaName, const char* objectName, MemoryLabel label, size_t alignment = alignof(T),
                       int32_t order = 0, StaticObjectSlotKind kind = kStaticObjectSlotEager)
        : StaticObjectSlot(areaName, objectName, label, sizeof(T), alignment, &ConstructT, &DestructT, order, kind)
    {
    }

    T* Get() const { return static_cast<T*>(GetObject()); }
    T* GetOrCreate() { return static_cast<T*>(GetOrCreateObject()); }

private:
    static void ConstructT(void* memory) { new (memory) T(); }
    static void DestructT(void* object) { static_cast<T*>(object)->~T(); }
};
