/*
 * Unloads objects that nothing reaches any more, by mark and sweep over a snapshot of the live
 * objects. UnloadUnusedAssets drives one UnusedAssetCollector through a fixed order: take the
 * snapshot, choose roots, map instance ids to entries, then mark what the roots reach. References
 * arrive as instance ids, which ObjectMapping turns into indexes of m_Entries, where the mark bit
 * is kept. Entries still unmarked at the end are deleted in batches, and counts and timings go to
 * the console.
 */
#include "Runtime/PlayerLoop/UnusedAssetCollection.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
// An entry's flags share one word with its runtime type index, which keeps the low 29 bits; the
// three bits above hold the mark and two properties read at snapshot time.
constexpr uint32_t kTypeIndexMask = 0x1fffffffu;
constexpr uint32_t kMarkedBit = 0x20000000u;
constexpr uint32_t kPersistentBit = 0x40000000u;
constexpr uint32_t kDontUnloadBit = 0x80000000u;
constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;
constexpr uint32_t kCollectorTransferFlags = 0x2002000u;
// The managed objects the runtime's walk reports at a time.
constexpr uint32_t kLivenessBatch = 1000;

// Leaf classes: marked when reached, never traversed (exact class).
const char* const kLeafClasses[] = {
    "MonoScript",          "NetworkManager", "ResourceManager",     "PreloadData",  "Texture", "Texture2D",
    "LowerResBlitTexture", "Texture3D",      "Texture2DArray",      "CubemapArray", "Cubemap", "SparseTexture",
    "WebCamTexture",       "RenderTexture",  "CustomRenderTexture", "AssetBundle",  "Mesh",    "TagManager",
};

double Milliseconds(uint64_t ticks)
{
    return double(TicksToNanoseconds(ticks)) / 1000000.0;
}

// Null for a class that is unknown or not registered. The collector then leaves a leaf name out of
// its list, and a null type member matches no object's type.
const RuntimeTypeRecord* RegisteredClass(const char* name)
{
    const RuntimeTypeRecord* type = FindTypeByName(name);
    return type != nullptr && IsRegisteredType(*type) ? type : nullptr;
}

struct CollectorEntry
{
    Object* object;
    uint32_t flags;
};

// Instance id -> entry index, open addressing; -1 is the empty key.
class ObjectMapping
{
public:
    explicit ObjectMapping(uint32_t count) : m_Slots(kMemTempAlloc)
    {
        // At least twice as many buckets as ids, and a power of two so that the mask can wrap
        // indexes: 100 ids give 256 buckets. The table therefore never fills up, and a probe for
        // an absent id ends at an empty slot.
        uint32_t buckets = 32;
        while (buckets < count * 2)
            buckets <<= 1;
        m_Slots.resize_with_value(buckets, Slot{-1, 0});
        m_Mask = buckets - 1;
    }

    // Linear probing without a duplicate check: insert each id once, and no more ids than the
    // constructor was told.
    void Insert(int32_t id, uint32_t index)
    {
        uint32_t at = Hash(id);
        while (m_Slots[at].id != -1)
            at = (at + 1) & m_Mask;
        m_Slots[at] = Slot{id, index};
    }

    // -1 when absent.
    int64_t Find(int32_t id) const
    {
        if (id == -1 || id == -2)
            return -1;
        for (uint32_t at = Hash(id);; at = (at + 1) & m_Mask)
        {
            if (m_Slots[at].id == -1)
                return -1;
            if (m_Slots[at].id == id)
                return m_Slots[at].index;
        }
    }

private:
    struct Slot
    {
        int32_t id;
        uint32_t index;
    };
    uint32_t Hash(int32_t id) const { return (static_cast<uint32_t>(id) * 2654435761u) & m_Mask; }

    dynamic_array<Slot> m_Slots;
    uint32_t m_Mask = 0;
};

class UnusedAssetCollector : public ObjectReferenceRemapCallback
{
public:
    UnusedAssetCollector()
    {
        for (const char* name : kLeafClasses)
            if (const RuntimeTypeRecord* type = RegisteredClass(name))
                m_LeafClasses.push_back(type);
        m_GameObject = &GameObject::GetTypeStatic();
        m_Transform = RegisteredClass("Transform");
        m_MonoBehaviour = RegisteredClass("MonoBehaviour");
        m_AssetBundle = RegisteredClass("AssetBundle");
    }

    // Persistence and the hide flag are read once here; marking works from these copies and does
    // not notice later changes.
    void FindLiveObjects()
    {
        const RuntimeTypeRecord* all[1] = {&Object::GetTypeStatic()};
        Object::VisitObjectsOfTypes(
            all, 1, false,
            [](Object* object, void* user)
            {
                uint32_t flags = object->GetRuntimeTypeIndex() & kTypeIndexMask;
                if (object->IsPersistent())
                    flags |= kPersistentBit;
                if (object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset)
                    flags |= kDontUnloadBit;
                static_cast<UnusedAssetCollector*>(user)->m_Entries.push_back(CollectorEntry{object, flags});
            },
            this);
    }

    // Splits the snapshot into entries taken out, which are neither traversed nor unloaded,
    // entries marked as roots, and the rest, which must be reached to survive. Non-persistent game
    // objects and transforms are taken out, while their other components become roots themselves.
    // Must run before CreateObjectMapping, because removal changes indexes.
    void MarkRoots(bool managedReferences)
    {
        // The scripting runtime's walk of the managed references, where it
        // can walk them (this runtime cannot: its begin answers null).
        const MonoClass* engineObject = IsMonoLoaded() ? GetCoreScriptingClasses().object : nullptr;
        if (managedReferences && engineObject != nullptr)
            m_Liveness = Scripting::LivenessBegin(GetCoreScriptingClasses().object, kLivenessBatch, &ReportLive, this);
        for (uint32_t i = 0; i < m_Entries.size();)
        {
            CollectorEntry& entry = m_Entries[i];
            const RuntimeTypeRecord* type = entry.object->GetType();
            const bool persistent = (entry.flags & kPersistentBit) != 0;
            bool remove = false;
            bool mark = false;
            // A non-persistent script object without a game object passes the component tests
            // unmarked. It survives through the don't-unload flag, the managed fallback at the end
            // of this chain, or a reference found later.
            if (!persistent && (type == m_GameObject || type == m_Transform))
                remove = true;
            else if (!persistent && type == m_MonoBehaviour &&
                     static_cast<Component*>(entry.object)->GetGameObjectPtr() != nullptr)
                mark = true;
            else if (!persistent && type != m_MonoBehaviour && entry.object->IsDerivedFrom(Component::GetTypeStatic()))
                mark = true;
            else if (type == m_AssetBundle)
                remove = true;
            else if (entry.flags & kDontUnloadBit)
                mark = true;
            // Without the scripting runtime's liveness walk a script object
            // may be reachable from managed code: keep it.
            else if (managedReferences && type == m_MonoBehaviour && m_Liveness == nullptr)
                mark = true;
            if (remove)
            {
                // The last entry fills the gap, and i stays put so that this entry is examined
                // too: removing B from A, B, C puts C at index 1. Indexes already in m_Roots are
                // below i and remain valid.
                entry = m_Entries.back();
                m_Entries.pop_back();
                continue;
            }
            if (mark)
            {
                // The mark alone keeps a leaf object; only entries that may hold references need
                // to be traversed as roots.
                entry.flags |= kMarkedBit;
                if (MayReferenceObjects(i))
                    m_Roots.push_back(i);
            }
            ++i;
        }
    }

    // Only unmarked entries go in, so a failed lookup means the object is already a root, was
    // taken out or is not in the snapshot, and none of these needs work. The map stores indexes,
    // so m_Entries must not be reordered from here on.
    void CreateObjectMapping()
    {
        m_Mapping = new (m_MappingStorage) ObjectMapping(m_Entries.size());
        for (uint32_t i = 0; i < m_Entries.size(); ++i)
            if ((m_Entries[i].flags & kMarkedBit) == 0)
                m_Mapping->Insert(m_Entries[i].object->GetInstanceID(), i);
    }

    // Needs the mapping. Managers join m_Roots, while ids from the callbacks and the managed walk
    // go through MarkReachable to m_Stack and are drained together with the first root traversed.
    void MarkObjects()
    {
        for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
            if (Object* manager = GetManagerFromTable(slot))
                MarkRoot(manager->GetInstanceID());
        // Carries the collector as an untyped pointer plus a function, so callback subscribers can
        // report ids without knowing this class.
        UnusedAssetRootMarker marker;
        marker.collector = this;
        marker.markReachable = [](void* collector, int32_t id)
        { static_cast<UnusedAssetCollector*>(collector)->MarkReachable(id); };
        GetGlobalCallbacks().unusedAssetRootMarking.Invoke(&marker);
        WalkManagedReferences();

        // Roots from the end of the list, each drained depth first.
        for (uint32_t remaining = m_Roots.size(); remaining > 0;)
        {
            // Traverse pushes only to m_Stack, so m_Roots does not grow during this loop. The
            // explicit stack keeps long reference chains from deepening the call stack.
            Traverse(m_Roots[--remaining]);
            while (!m_Stack.empty())
            {
                const uint32_t index = m_Stack.back();
                m_Stack.pop_back();
                Traverse(index);
            }
        }
    }

    // Hands out ids instead of pointers, so the caller can look each object up again before
    // touching it.
    void CollectUnmarked(dynamic_array<int32_t>& all) const
    {
        for (const CollectorEntry& entry : m_Entries)
            if ((entry.flags & kMarkedBit) == 0)
                all.push_back(entry.object->GetInstanceID());
    }

    // An entry is marked before it is queued, so it is queued at most once and cycles end: with A
    // and B referring to each other, the way back from B finds A marked. Id 0 stands for no
    // reference, and ids outside the mapping are ignored.
    void MarkReachable(int32_t id)
    {
        if (id == 0 || m_Mapping == nullptr)
            return;
        const int64_t index = m_Mapping->Find(id);
        if (index < 0 || (m_Entries[static_cast<uint32_t>(index)].flags & kMarkedBit))
            return;
        MarkAndQueue(static_cast<uint32_t>(index));
    }

    // The engine objects behind the managed objects reachable from managed
    // statics and from the script instances of the behaviours marked so far.
    void WalkManagedReferences()
    {
        if (m_Liveness == nullptr)
            return;
        Scripting::LivenessFromStatics(m_Liveness);
        // Reports may set marks while this loop runs, but they change flags only; m_Entries keeps
        // its size and order.
        for (const CollectorEntry& entry : m_Entries)
            if ((entry.flags & kMarkedBit) != 0 && entry.object->GetType() == m_MonoBehaviour)
                Scripting::LivenessFromRoot(static_cast<MonoBehaviour*>(entry.object)->GetInstance(), m_Liveness);
        Scripting::LivenessEnd(m_Liveness);
        // Cleared so that the destructor does not end the same state a second time.
        m_Liveness = nullptr;
    }

    static void ReportLive(void** objects, int count, void* collector)
    {
        for (int i = 0; i < count; ++i)
            static_cast<UnusedAssetCollector*>(collector)->MarkReachable(
                Scripting::GetInstanceIDFromWrapper(static_cast<MonoObject*>(objects[i])));
    }

    // The remapper serves as a reference visitor: each id it offers is marked and returned
    // unchanged, so the traversed object keeps its references.
    int32_t Remap(int32_t instanceID, TransferMetaFlags) override
    {
        MarkReachable(instanceID);
        return instanceID;
    }

    uint32_t GetEntryCount() const { return m_Entries.size(); }

private:
    bool MayReferenceObjects(uint32_t index) const
    {
        const RuntimeTypeRecord* type = m_Entries[index].object->GetType();
        for (const RuntimeTypeRecord* leaf : m_LeafClasses)
            if (type == leaf)
                return false;
        return true;
    }

    void MarkAndQueue(uint32_t index)
    {
        m_Entries[index].flags |= kMarkedBit;
        if (MayReferenceObjects(index))
            m_Stack.push_back(index);
    }

    // A root found after the snapshot's own roots: marked when still
    // unmarked, and traversed like them.
    void MarkRoot(int32_t id)
    {
        // m_Mapping must exist by now; MarkObjects, the only caller, runs after
        // CreateObjectMapping.
        const int64_t index = m_Mapping->Find(id);
        if (index < 0 || (m_Entries[static_cast<uint32_t>(index)].flags & kMarkedBit))
            return;
        m_Entries[static_cast<uint32_t>(index)].flags |= kMarkedBit;
        if (MayReferenceObjects(static_cast<uint32_t>(index)))
            m_Roots.push_back(static_cast<uint32_t>(index));
    }

    // A persistent component keeps its game object, and through it the other components there.
    // Non-persistent game objects have left the snapshot, so there is nothing to mark for them.
    void MarkGameObjectOf(Component& component, bool persistent)
    {
        if (persistent && component.GetGameObjectPtr() != nullptr)
            MarkReachable(component.GetGameObjectPtr()->GetInstanceID());
    }

    // Expands one marked entry. Game objects and transforms are read directly through their
    // accessors; other types report their references through the remapper and Remap.
    void Traverse(uint32_t index)
    {
        Object& object = *m_Entries[index].object;
        const RuntimeTypeRecord* type = object.GetType();
        const bool persistent = (m_Entries[index].flags & kPersistentBit) != 0;
        if (type == m_GameObject)
        {
            if (!persistent)
                return;
            GameObject& gameObject = static_cast<GameObject&>(object);
            for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
                if (Component* component = gameObject.GetComponentPtrAtIndex(i))
                    MarkReachable(component->GetInstanceID());
            return;
        }
        if (type == m_Transform)
        {
            // Following children and parent alike keeps a hierarchy together: if only the middle
            // transform of a persistent three-level tree is referenced, the root and the lowest
            // level are reached as well, each with its game object.
            Transform& transform = static_cast<Transform&>(object);
            MarkGameObjectOf(transform, persistent);
            for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
                if (Transform* child = transform.GetChild(i))
                    MarkReachable(child->GetInstanceID());
            if (Transform* parent = transform.GetParent())
                MarkReachable(parent->GetInstanceID());
            return;
        }
        // No return here: the script object's own references still have to go through the remapper
        // below.
        if (type == m_MonoBehaviour)
            MarkGameObjectOf(static_cast<Component&>(object), persistent);
        ObjectReferenceRemapper remapper(kCollectorTransferFlags, false);
        remapper.SetCallback(this);
        object.TransferRemapPPtrs(remapper);
    }

    dynamic_array<CollectorEntry> m_Entries{kMemTempAlloc};
    dynamic_array<uint32_t> m_Roots{kMemTempAlloc};
    dynamic_array<uint32_t> m_Stack{kMemTempAlloc};
    dynamic_array<const RuntimeTypeRecord*> m_LeafClasses{kMemTempAlloc};
    // Raw storage, because the table can be sized only once the entries are known. A non-null
    // m_Mapping means an object was built in it, which the destructor then has to destroy
    // explicitly.
    alignas(ObjectMapping) unsigned char m_MappingStorage[sizeof(ObjectMapping)];
    ObjectMapping* m_Mapping = nullptr;
    const RuntimeTypeRecord* m_GameObject = nullptr;
    const RuntimeTypeRecord* m_Transform = nullptr;
    const RuntimeTypeRecord* m_MonoBehaviour = nullptr;
    const RuntimeTypeRecord* m_AssetBundle = nullptr;
    MonoLivenessState* m_Liveness = nullptr;

public:
    ~UnusedAssetCollector()
    {
        Scripting::LivenessEnd(m_Liveness);
        if (m_Mapping != nullptr)
            m_Mapping->~ObjectMapping();
    }
};
} // namespace

// With includeManagedReferences, what managed code reaches is kept, or all script objects in the
// snapshot when that walk is not available. Without it, a reference held only by managed code does
// not keep an object.
void UnloadUnusedAssets(bool includeManagedReferences)
{
    const uint64_t start = GetHighResolutionTicks();
    const uint32_t before = GetLiveObjectCount();

    // The object pointers in its entries may dangle after the batch deletion. Nothing reads them
    // from then on: the destructor only ends the managed walk and destroys the map.
    UnusedAssetCollector collector;
    LockObjectCreation();
    collector.FindLiveObjects();
    UnlockObjectCreation();
    collector.MarkRoots(includeManagedReferences);
    const uint64_t found = GetHighResolutionTicks();
    collector.CreateObjectMapping();
    const uint64_t mapped = GetHighResolutionTicks();
    collector.MarkObjects();
    const uint64_t marked = GetHighResolutionTicks();

    // Marking must not load objects, since a new one would be missing from the snapshot. A changed
    // count is only reported; the unload still goes on.
    if (GetLiveObjectCount() != before)
        ORVEX_ERROR("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    dynamic_array<int32_t> doomed(kMemTempAlloc);
    collector.CollectUnmarked(doomed);
    for (int32_t id : doomed)
    {
        // Done before the deletion, while the object still exists and can tell whether it is
        // persistent. An id that no longer resolves is skipped here.
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && object->IsPersistent())
            GetPersistentObjectStore().ForgetObject(id, 1);
    }
    LockObjectCreation();
    DeleteObjectsInBatches(doomed.data(), doomed.size());
    UnlockObjectCreation();
    const uint64_t deleted = GetHighResolutionTicks();

    const uint32_t after = GetLiveObjectCount();
    // Reports the change in the live count, not the size of doomed. The subtraction is unsigned
    // and the cast turns growth into a negative number: 10 before and 12 after print -2.
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                  static_cast<int>(before - after), static_cast<int>(after));
    // The four phases add up to the total. The first also covers building the collector and
    // MarkRoots, the last also covers collecting the ids and forgetting persistent objects.
    ConsolePrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                  "%f ms)\n\n",
                  Milliseconds(deleted - start), Milliseconds(found - start), Milliseconds(mapped - found),
                  Milliseconds(marked - mapped), Milliseconds(deleted - marked));
}
