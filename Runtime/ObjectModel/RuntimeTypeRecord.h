#pragma once

// The class description that replaces compiler type information. Every engine
// class owns one static RuntimeTypeRecord; the type registry fills it from the
// class's TypeRegistrationInfo when the class registers and numbers it depth
// first, so that a class and all classes derived from it hold one contiguous
// range of runtime type indices. A derivation test is then one subtraction and
// one unsigned comparison.
//
// Threading: records are written on the main thread during start-up
// (registration and numbering) and are read-only from any thread afterwards.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class Object;

// How a factory's caller wants the new object registered: 0 under the
// object-creation lock, 1 not at all when the caller supplies an instance id,
// 2 without taking the lock.
typedef int32_t ObjectCreationMode;
enum : ObjectCreationMode
{
    kObjectCreateRegisterLocked = 0,
    kObjectCreateCallerRegisters = 1,
    kObjectCreateRegisterNoLock = 2,
};

// Makes a new object of the class; null for abstract classes.
typedef Object* (*ObjectFactory)(MemoryLabel label, ObjectCreationMode mode);

// A class callback run at a fixed point of start-up or shut-down.
typedef void (*TypeCallback)();

enum : uint32_t
{
    kRuntimeTypeIndexUnset = 0x80000000u,
};

struct RuntimeTypeRecord
{
    // The defaults are the placeholder values a record holds before its class
    // registers.
    const RuntimeTypeRecord* base = nullptr;
    ObjectFactory factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kRuntimeTypeIndexUnset;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    // Set in some class descriptors for the modules that read it; the object
    // model only stores it.
    bool secondClassFlag = false;
    // Set at run time through TypeRegistry::MarkTypeByPersistentID.
    bool isMarked = false;
    // A stripped class is neither indexed by name, numbered nor entered in the
    // runtime type table.
    bool isStripped = false;

    // True when this class is `other` or derived from it. Unnumbered records
    // (placeholders, unregistered classes) never match.
    bool IsDerivedFrom(const RuntimeTypeRecord& other) const
    {
        return runtimeTypeIndex - other.runtimeTypeIndex < other.descendantCount;
    }
    // The same test for a runtime type index cached elsewhere (an object's
    // packed word).
    bool ContainsRuntimeTypeIndex(uint32_t index) const { return index - runtimeTypeIndex < descendantCount; }
};

// What a class hands to TypeRegistry::RegisterType: the record template, the
// address of the class's static record, and three optional class callbacks.
struct TypeRegistrationInfo
{
    RuntimeTypeRecord typeTemplate;
    RuntimeTypeRecord* runtimeRecord = nullptr;
    TypeCallback initCallback = nullptr;
    TypeCallback postInitCallback = nullptr;
    TypeCallback cleanupCallback = nullptr;
};
