#pragma once

// The type registry: every class registers its RuntimeTypeRecord here, then
// InitializeAllTypes numbers the classes depth first (children in class-name
// order) so that each subtree occupies one contiguous range of runtime type
// indices, and fills the runtime type table (index -> record). The registry
// answers lookups by persistent type id and by name, enumerates derived
// classes, runs the classes' init, post-init and cleanup callbacks in
// ascending persistent id, and hands out one shared placeholder record per
// persistent id it does not know.
//
// Threading: registration, numbering and the callback passes run on the main
// thread during start-up and shut-down. After numbering everything is
// read-only and may be read from any thread, except the placeholder map, which
// FindOrCreateUnregisteredType guards with a reader/writer lock.
//
// The process has one registry (CreateTypeRegistry/GetTypeRegistry, rooted at
// GetObjectTypeRecord); tests build their own over a root record of theirs.
//
// CreateTypeRegistry also registers "Object"; the object start-up step calls
// it. The sparsehash maps stay inside TypeRegistry.cpp. Classes register from
// their own files with a file-scope StaticTypeRegistration
// (StaticTypeRegistration.h); RegisterCoreClasses runs that list, lowest order
// first (the message parameter types at order -1). Whole-archive linking keeps
// those files:
// ObjectModelSuite.StaticTypeRegistrationFromTheLibraryReachesTheProcessRegistry
// proves it.
//
// Numbering refuses more than 1023 types: it logs an error, numbers nothing
// and InitializeAllTypes returns false.

#include <cstdint>

#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

enum : uint32_t
{
    // The runtime type table holds one word for the count and one per type.
    kRuntimeTypeTableCapacity = 1024,
    kMaxRuntimeTypeCount = kRuntimeTypeTableCapacity - 1,
};

// Index -> record for every numbered type.
struct RuntimeTypeTable
{
    uint32_t count = 0;
    const RuntimeTypeRecord* types[kMaxRuntimeTypeCount] = {};
};

// FindAllDerivedClasses modes.
enum : int32_t
{
    kFindAllDerivedClasses = 0,
    kFindOnlyNonAbstractClasses = 1,
};

class TypeRegistry
{
public:
    // `root` is the record of the class every object class derives from; it is
    // numbered first even when it was never registered.
    explicit TypeRegistry(RuntimeTypeRecord* root);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Copies the template into the class's record and enters it in the id,
    // name and callback maps. A duplicate persistent id logs a conflict error
    // and the later class owns the id; a duplicate name replaces silently.
    void RegisterType(const TypeRegistrationInfo& info);
    // Registers a non-object type: no base, no factory, size 0, not abstract.
    void RegisterPseudoType(int32_t persistentTypeID, RuntimeTypeRecord* record, const char* name,
                            const char* classNamespace);
    // Registers an object class without class callbacks; a null factory
    // makes it abstract.
    void RegisterObjectClass(RuntimeTypeRecord* record, const RuntimeTypeRecord* base, const char* name,
                             int32_t persistentTypeID, int32_t size, ObjectFactory factory);

    // Numbers every registered type and fills the runtime type table. With
    // more types than the table holds it logs an error, numbers nothing and
    // returns false (start-up cannot go on).
    bool InitializeAllTypes();

    const RuntimeTypeRecord* FindTypeByPersistentTypeID(int32_t persistentTypeID) const;
    // Exact (byte) name lookup, or with `caseInsensitive` the first record of
    // the name map whose name equals `name` ignoring ASCII case.
    const RuntimeTypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false) const;
    // The placeholder record of a persistent id, created on first request;
    // the same record for the same id, also across threads.
    const RuntimeTypeRecord* FindOrCreateUnregisteredType(int32_t persistentTypeID);
    // Sets the third class flag of the class registered under the id; logs an
    // error when no class has that id.
    void MarkTypeByPersistentID(int32_t persistentTypeID);

    void CallInitCallbacks();
    void CallPostInitCallbacks();
    void CallCleanupCallbacks();

    // Appends `base` and every class derived from it in index order (the base
    // first); with kFindOnlyNonAbstractClasses abstract classes are left out.
    // Array is any array with size(), reserve() and push_back().
    template<class Array>
    void FindAllDerivedClasses(const RuntimeTypeRecord& base, Array& out, int32_t mode) const;

    const RuntimeTypeRecord* GetRootType() const { return m_Root; }
    const RuntimeTypeTable& GetRuntimeTypeTable() const { return m_Table; }
    uint32_t GetTypeCount() const { return m_Table.count; }
    // Null past the numbered types.
    const RuntimeTypeRecord* GetTypeByRuntimeTypeIndex(uint32_t index) const
    {
        return index < m_Table.count ? m_Table.types[index] : nullptr;
    }
    uint32_t GetHighestPersistentTypeID() const { return m_HighestPersistentTypeID; }

private:
    struct Maps;
    void CallCallbacks(int which);

    Maps* m_Maps;
    RuntimeTypeRecord* m_Root;
    uint32_t m_HighestPersistentTypeID;
    RuntimeTypeTable m_Table;
};

template<class Array>
void TypeRegistry::FindAllDerivedClasses(const RuntimeTypeRecord& base, Array& out, int32_t mode) const
{
    if (base.runtimeTypeIndex >= m_Table.count)
        return;
    out.reserve(out.size() + base.descendantCount);
    uint32_t end = base.runtimeTypeIndex + base.descendantCount;
    for (uint32_t i = base.runtimeTypeIndex; i < end && i < m_Table.count; ++i)
    {
        const RuntimeTypeRecord* record = m_Table.types[i];
        if (mode == kFindOnlyNonAbstractClasses && record->isAbstract)
            continue;
        out.push_back(record);
    }
}

// The record of the root class "Object" (persistent type id 0, abstract).
RuntimeTypeRecord* GetObjectTypeRecord();

// The process's registry. CreateTypeRegistry makes it empty over the Object
// record and registers "Object"; DestroyTypeRegistry frees it (static records
// keep their contents).
void CreateTypeRegistry();
void DestroyTypeRegistry();
TypeRegistry& GetTypeRegistry();
bool HasTypeRegistry();
// Grows each time CreateTypeRegistry makes a new registry, so that tables
// built over one registry's classes can tell they are stale.
uint32_t GetTypeRegistryGeneration();
// True when the record is a numbered class of the process's registry; false
// without a registry, and for a static record left from an earlier registry.
bool IsRegisteredType(const RuntimeTypeRecord& type);

// Registers the message parameter types and every class that registered
// itself through StaticTypeRegistration, into the process's registry.
void RegisterCoreClasses();

const RuntimeTypeRecord* FindTypeByPersistentTypeID(int32_t persistentTypeID);
const RuntimeTypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false);
const RuntimeTypeRecord* FindOrCreateTypeForPersistentID(int32_t persistentTypeID);

template<class Array>
void FindAllDerivedClasses(const RuntimeTypeRecord& base, Array& out, int32_t mode)
{
    GetTypeRegistry().FindAllDerivedClasses(base, out, mode);
}
