/*
 * Collects class records at start-up and numbers them so that a class and its descendants form one
 * index range. Registration fills maps keyed by id and by name; InitializeAllTypes then builds a
 * temporary tree from the records' base pointers, walks it depth first and writes the index table
 * that later lookups read. While the tree is built, a record's runtimeTypeIndex holds its position
 * in the node list; the walk replaces it with the final index. Names and records are kept as
 * pointers, so both must outlive the registry. Unknown ids get placeholder records that the
 * registry owns.
 */
#include "Runtime/ObjectModel/TypeRegistry.h"

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"

namespace
{
// 32-bit FNV-1a over the name's bytes.
struct NameHash
{
    // Bytes are read as unsigned, so characters above 0x7F are not sign-extended into the hash.
    // The name "a" gives (0x811c9dc5 ^ 0x61) * 16777619 = 0xe40c292c.
    size_t operator()(const char* name) const
    {
        uint32_t hash = 0x811c9dc5u;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
            hash = (hash ^ *c) * 16777619u;
        return hash;
    }
};

// The map also compares stored keys with its empty key, which is null here, so null has to be
// dealt with before strcmp reads the bytes.
struct NameEqual
{
    bool operator()(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        return std::strcmp(a, b) == 0;
    }
};

// Folds only A to Z, independent of the locale; other bytes must match exactly. A shorter name
// fails when its terminator meets a letter, so "Abc" and "ab" differ.
bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// Readers share, writers are exclusive. Only the placeholder map needs it.
class RegistryReadWriteLock
{
public:
    RegistryReadWriteLock() { pthread_rwlock_init(&m_Lock, nullptr); }
    ~RegistryReadWriteLock() { pthread_rwlock_destroy(&m_Lock); }
    RegistryReadWriteLock(const RegistryReadWriteLock&) = delete;
    RegistryReadWriteLock& operator=(const RegistryReadWriteLock&) = delete;
    // Each ReadLock or WriteLock needs its own Unlock on every return path; nothing releases the
    // lock at the end of a scope.
    void ReadLock() { pthread_rwlock_rdlock(&m_Lock); }
    void WriteLock() { pthread_rwlock_wrlock(&m_Lock); }
    void Unlock() { pthread_rwlock_unlock(&m_Lock); }

private:
    pthread_rwlock_t m_Lock;
};

// A class may supply only some of the three, so each can be null and is tested before the call.
struct ClassCallbacks
{
    TypeCallback init;
    TypeCallback postInit;
    TypeCallback cleanup;
};

typedef std::pair<const char* const, RuntimeTypeRecord*> NameEntry;
typedef std::pair<const int32_t, RuntimeTypeRecord*> IdEntry;
typedef std::pair<const int32_t, ClassCallbacks> CallbackEntry;

// The keys are the className pointers themselves, not copies of the text, so a name must stay
// alive and unchanged while it is in the map.
typedef google::dense_hash_map<const char*, RuntimeTypeRecord*, NameHash, NameEqual,
                               LabelledAllocator<NameEntry, kMemPermanent>>
    NameMap;
typedef google::dense_hash_map<int32_t, RuntimeTypeRecord*, JenkinsIntegerHash, std::equal_to<int32_t>,
                               LabelledAllocator<IdEntry, kMemPermanent>>
    IdMap;
// Ordered on purpose of the callback passes: iterating gives ascending ids, which a hash map would
// not.
typedef std::map<int32_t, ClassCallbacks, std::less<int32_t>, LabelledAllocator<CallbackEntry, kMemPermanent>>
    CallbackMap;

// One node of the temporary class tree that numbering walks.
struct HierarchyNode
{
    RuntimeTypeRecord* record;
    // Links are positions in the node vector rather than pointers, because the vector may move its
    // elements when it grows. kNoNode ends a list.
    uint32_t firstChild;
    uint32_t nextSibling;
};
const uint32_t kNoNode = 0xffffffffu;
typedef std::vector<HierarchyNode, LabelledAllocator<HierarchyNode, kMemTempAlloc>> HierarchyNodes;

bool IsInHierarchy(const HierarchyNodes& nodes, const RuntimeTypeRecord* record)
{
    // The index alone proves nothing, since it may be unset or left from elsewhere; the node at
    // that position must also point back to this record.
    uint32_t position = record->runtimeTypeIndex;
    return position < nodes.size() && nodes[position].record == record;
}

// Adds a record after its base chain and links it into its base's child list,
// which stays sorted by class name (plain byte comparison). The record's index
// field holds its node position until numbering.
uint32_t AddHierarchyNode(HierarchyNodes& nodes, RuntimeTypeRecord* record)
{
    uint32_t baseNode = kNoNode;
    if (record->base != nullptr)
    {
        RuntimeTypeRecord* base = const_cast<RuntimeTypeRecord*>(record->base);
        // The base goes in first, recursively, so a base always has a lower position than its
        // children. A base that was never registered, or is stripped, still enters the tree this
        // way.
        baseNode = IsInHierarchy(nodes, base) ? base->runtimeTypeIndex : AddHierarchyNode(nodes, base);
    }
    uint32_t position = static_cast<uint32_t>(nodes.size());
    nodes.push_back(HierarchyNode{record, kNoNode, kNoNode});
    record->runtimeTypeIndex = position;
    if (baseNode != kNoNode)
    {
        // Taken after push_back, which may have moved the nodes. link points at the field to
        // patch, so inserting at the head and in the middle are the same step: with children A and
        // C, B stops at A's nextSibling, takes over C and is stored there.
        uint32_t* link = &nodes[baseNode].firstChild;
        while (*link != kNoNode && std::strcmp(nodes[*link].record->className, record->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[position].nextSibling = *link;
        *link = position;
    }
    return position;
}

// Gives the node index `start` and its subtree the indices after it; returns
// the subtree's size.
uint32_t NumberSubtree(HierarchyNodes& nodes, uint32_t node, uint32_t start, RuntimeTypeTable& table)
{
    // Counts the node itself, so a leaf has descendantCount 1. A node at start 5 with two leaf
    // children gives them 6 and 7 and returns 3, so its range is 5 up to but not including 8.
    uint32_t size = 1;
    for (uint32_t child = nodes[node].firstChild; child != kNoNode; child = nodes[child].nextSibling)
        size += NumberSubtree(nodes, child, start + size, table);
    RuntimeTypeRecord* record = nodes[node].record;
    // Overwriting the node position is fine here, because the walk follows only the links in
    // nodes.
    record->runtimeTypeIndex = start;
    record->descendantCount = size;
    table.types[start] = record;
    return size;
}

const char* NameOrNull(const RuntimeTypeRecord* record)
{
    return record != nullptr && record->className != nullptr ? record->className : "null";
}

TypeRegistry* s_TypeRegistry = nullptr;
// Static, so its address stays the same from one registry to the next and outlives each of them.
RuntimeTypeRecord s_ObjectTypeRecord;
} // namespace

struct TypeRegistry::Maps
{
    NameMap names;
    IdMap ids;
    IdMap unregistered;
    CallbackMap callbacks;
    RegistryReadWriteLock unregisteredLock;
    RuntimeTypeRecord emptyKeyPlaceholder;

    Maps()
    {
        // dense_hash_map needs its empty key set before the first insert, and that key can never
        // be stored: null is no valid name and -1 no valid id in these maps.
        names.set_empty_key(nullptr);
        ids.set_empty_key(-1);
        unregistered.set_empty_key(-1);
    }
};

TypeRegistry::TypeRegistry(RuntimeTypeRecord* root)
    : m_Maps(ORVEX_NEW(Maps, kMemBaseObject)), m_Root(root), m_HighestPersistentTypeID(0)
{
}

TypeRegistry::~TypeRegistry()
{
    // The map holds plain pointers, so the placeholders must be freed before the map goes. Class
    // records belong to their classes and are left alone.
    for (IdMap::iterator it = m_Maps->unregistered.begin(); it != m_Maps->unregistered.end(); ++it)
        ORVEX_DELETE(it->second, kMemBaseObject);
    ORVEX_DELETE(m_Maps, kMemBaseObject);
}

void TypeRegistry::RegisterType(const TypeRegistrationInfo& info)
{
    const RuntimeTypeRecord& templ = info.typeTemplate;
    IdMap::const_iterator existing = m_Maps->ids.find(templ.persistentTypeID);
    // Only reports the conflict; registration carries on and replaces the id's entry below.
    if (existing != m_Maps->ids.end())
        ORVEX_ERROR("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                    templ.persistentTypeID, NameOrNull(&templ), NameOrNull(existing->second));

    // The whole record is overwritten, numbering fields included, so types have to be registered
    // before InitializeAllTypes gives out indices.
    RuntimeTypeRecord* record = info.runtimeRecord;
    *record = templ;
    m_Maps->ids[templ.persistentTypeID] = record;

    uint32_t id = static_cast<uint32_t>(templ.persistentTypeID);
    if (id > m_HighestPersistentTypeID)
        m_HighestPersistentTypeID = id;

    if (info.initCallback != nullptr || info.postInitCallback != nullptr || info.cleanupCallback != nullptr)
        m_Maps->callbacks[templ.persistentTypeID] =
            ClassCallbacks{info.initCallback, info.postInitCallback, info.cleanupCallback};

    // A stripped type can be found by id but not by name.
    if (!templ.isStripped)
        m_Maps->names[record->className] = record;
}

void TypeRegistry::RegisterPseudoType(int32_t persistentTypeID, RuntimeTypeRecord* record, const char* name,
                                      const char* classNamespace)
{
    TypeRegistrationInfo info;
    info.typeTemplate.className = name;
    info.typeTemplate.classNamespace = classNamespace;
    info.typeTemplate.persistentTypeID = persistentTypeID;
    info.typeTemplate.size = 0;
    info.runtimeRecord = record;
    RegisterType(info);
}

void TypeRegistry::RegisterObjectClass(RuntimeTypeRecord* record, const RuntimeTypeRecord* base, const char* name,
                                       int32_t persistentTypeID, int32_t size, ObjectFactory factory)
{
    TypeRegistrationInfo info;
    info.typeTemplate.base = base;
    info.typeTemplate.factory = factory;
    info.typeTemplate.className = name;
    info.typeTemplate.persistentTypeID = persistentTypeID;
    info.typeTemplate.size = size;
    info.typeTemplate.isAbstract = factory == nullptr;
    info.runtimeRecord = record;
    RegisterType(info);
}

// Can be run again after more registrations, since it resets the index fields and the table count
// before numbering.
bool TypeRegistry::InitializeAllTypes()
{
    HierarchyNodes nodes;
    nodes.reserve(m_Maps->ids.size() + 1);

    // Forget earlier numbering first: an index field holds the node position
    // while the tree is built.
    m_Root->runtimeTypeIndex = kRuntimeTypeIndexUnset;
    for (IdMap::iterator it = m_Maps->ids.begin(); it != m_Maps->ids.end(); ++it)
        it->second->runtimeTypeIndex = kRuntimeTypeIndexUnset;

    // The root goes in first, whether registered or not; the loop below then skips it if it is
    // also in the id map.
    AddHierarchyNode(nodes, m_Root);
    for (IdMap::iterator it = m_Maps->ids.begin(); it != m_Maps->ids.end(); ++it)
    {
        RuntimeTypeRecord* record = it->second;
        // A record may already be in the tree as the base of an earlier one; adding it twice would
        // give it two nodes.
        if (!record->isStripped && !IsInHierarchy(nodes, record))
            AddHierarchyNode(nodes, record);
    }

    // Clears the node positions, so that from here on an unset index means not yet numbered.
    for (HierarchyNode& node : nodes)
        node.record->runtimeTypeIndex = kRuntimeTypeIndexUnset;

    // Until numbering succeeds, index lookups answer null. The size check has to come before the
    // walk, which writes into the fixed table without checking bounds.
    m_Table.count = 0;
    if (nodes.size() > kMaxRuntimeTypeCount)
    {
        // The table and the 11-bit type index of objects have no room: no
        // type is numbered, so no class test can match a wrong class.
        ORVEX_ERROR("Too many types registered (%u); the runtime type table holds at most %u.",
                    static_cast<unsigned>(nodes.size()), static_cast<unsigned>(kMaxRuntimeTypeCount));
        for (HierarchyNode& node : nodes)
            node.record->descendantCount = 0;
        return false;
    }

    // Roots (records without a base) in node order; the root class is node 0.
    uint32_t total = 0;
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        // Nodes with a base are reached from their root. If the first root's subtree has 3 classes
        // it takes 0 to 2, and the next root starts at 3. Later roots follow the id map's
        // iteration order, not their names.
        if (nodes[i].record->runtimeTypeIndex == kRuntimeTypeIndexUnset && nodes[i].record->base == nullptr)
            total += NumberSubtree(nodes, i, total, m_Table);
    }
    m_Table.count = total;
    return true;
}

const RuntimeTypeRecord* TypeRegistry::FindTypeByPersistentTypeID(int32_t persistentTypeID) const
{
    IdMap::const_iterator it = m_Maps->ids.find(persistentTypeID);
    return it != m_Maps->ids.end() ? it->second : nullptr;
}

const RuntimeTypeRecord* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    // Null is the name map's empty key and must not be looked up.
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        NameMap::const_iterator it = m_Maps->names.find(name);
        return it != m_Maps->names.end() ? it->second : nullptr;
    }
    // The hash depends on case, so this has to scan the whole map.
    for (NameMap::const_iterator it = m_Maps->names.begin(); it != m_Maps->names.end(); ++it)
    {
        if (EqualIgnoringAsciiCase(it->first, name))
            return it->second;
    }
    return nullptr;
}

const RuntimeTypeRecord* TypeRegistry::FindOrCreateUnregisteredType(int32_t persistentTypeID)
{
    // -1 is the map's empty key and cannot be stored: its placeholder lives
    // beside the map.
    if (persistentTypeID == -1)
        return &m_Maps->emptyKeyPlaceholder;

    RegistryReadWriteLock& lock = m_Maps->unregisteredLock;
    // Ids seen before need only the shared lock. The record is allocated apart from the map, so
    // its pointer stays valid after the unlock even if the map grows.
    lock.ReadLock();
    IdMap::const_iterator found = m_Maps->unregistered.find(persistentTypeID);
    if (found != m_Maps->unregistered.end())
    {
        const RuntimeTypeRecord* record = found->second;
        lock.Unlock();
        return record;
    }
    lock.Unlock();

    // Another thread may add the same id between the two locks. The insert then fails, the new
    // record is deleted, and the record already in the map is returned, so all callers share one.
    lock.WriteLock();
    RuntimeTypeRecord* created = ORVEX_NEW(RuntimeTypeRecord, kMemBaseObject);
    created->persistentTypeID = persistentTypeID;
    m_Maps->unregistered.resize(m_Maps->unregistered.size() + 1);
    std::pair<IdMap::iterator, bool> inserted = m_Maps->unregistered.insert(IdEntry(persistentTypeID, created));
    if (!inserted.second)
        ORVEX_DELETE(created, kMemBaseObject);
    // Read before the unlock, because another writer may rehash the map and invalidate the
    // iterator.
    const RuntimeTypeRecord* record = inserted.first->second;
    lock.Unlock();
    return record;
}

void TypeRegistry::MarkTypeByPersistentID(int32_t persistentTypeID)
{
    IdMap::iterator it = m_Maps->ids.find(persistentTypeID);
    ORVEX_ERROR_RETURN_VOID(it != m_Maps->ids.end(),
                            "Cannot mark the class with ID %d: no class is registered under it.", persistentTypeID);
    it->second->isMarked = true;
}

void TypeRegistry::CallCallbacks(int which)
{
    for (CallbackMap::const_iterator it = m_Maps->callbacks.begin(); it != m_Maps->callbacks.end(); ++it)
    {
        const ClassCallbacks& callbacks = it->second;
        // 0 selects init, 1 post-init and any other value cleanup.
        TypeCallback callback = which == 0 ? callbacks.init : which == 1 ? callbacks.postInit : callbacks.cleanup;
        if (callback != nullptr)
            callback();
    }
}

void TypeRegistry::CallInitCallbacks()
{
    CallCallbacks(0);
}

void TypeRegistry::CallPostInitCallbacks()
{
    CallCallbacks(1);
}

void TypeRegistry::CallCleanupCallbacks()
{
    CallCallbacks(2);
}

RuntimeTypeRecord* GetObjectTypeRecord()
{
    return &s_ObjectTypeRecord;
}

namespace
{
// The first registry gets generation 1; a refused second CreateTypeRegistry leaves the number
// unchanged.
uint32_t s_TypeRegistryGeneration = 0;
} // namespace

uint32_t GetTypeRegistryGeneration()
{
    return s_TypeRegistryGeneration;
}

void CreateTypeRegistry()
{
    ORVEX_ERROR_RETURN_VOID(s_TypeRegistry == nullptr, "The type registry already exists.");
    ++s_TypeRegistryGeneration;
    // The constructor only stores the root pointer, so the Object record can be filled afterwards
    // by RegisterType.
    s_TypeRegistry = ORVEX_NEW(TypeRegistry, kMemBaseObject, &s_ObjectTypeRecord);

    TypeRegistrationInfo object;
    object.typeTemplate.className = "Object";
    object.typeTemplate.persistentTypeID = 0;
    object.typeTemplate.size = 0;
    object.typeTemplate.isAbstract = true;
    object.runtimeRecord = &s_ObjectTypeRecord;
    s_TypeRegistry->RegisterType(object);
}

void DestroyTypeRegistry()
{
    // Placeholder records handed out earlier are freed here too, so their pointers must not be
    // used afterwards.
    ORVEX_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
}

TypeRegistry& GetTypeRegistry()
{
    // Needs a live registry, as do the lookup functions below; HasTypeRegistry tells whether there
    // is one.
    return *s_TypeRegistry;
}

bool HasTypeRegistry()
{
    return s_TypeRegistry != nullptr;
}

bool IsRegisteredType(const RuntimeTypeRecord& type)
{
    // Compares addresses, not just indices: a leftover record with index 5 fails when slot 5 now
    // holds another class.
    return s_TypeRegistry != nullptr && s_TypeRegistry->GetTypeByRuntimeTypeIndex(type.runtimeTypeIndex) == &type;
}

void RegisterCoreClasses()
{
    // Has to run after CreateTypeRegistry and before InitializeAllTypes, which numbers only what
    // is registered by then.
    StaticTypeRegistration::RegisterAll(*s_TypeRegistry);
}

const RuntimeTypeRecord* FindTypeByPersistentTypeID(int32_t persistentTypeID)
{
    return s_TypeRegistry->FindTypeByPersistentTypeID(persistentTypeID);
}

const RuntimeTypeRecord* FindTypeByName(const char* name, bool caseInsensitive)
{
    return s_TypeRegistry->FindTypeByName(name, caseInsensitive);
}

const RuntimeTypeRecord* FindOrCreateTypeForPersistentID(int32_t persistentTypeID)
{
    // Asks only the placeholder map, so an id that belongs to a registered class gets a
    // placeholder as well; try FindTypeByPersistentTypeID first when the real record is wanted.
    return s_TypeRegistry->FindOrCreateUnregisteredType(persistentTypeID);
}
