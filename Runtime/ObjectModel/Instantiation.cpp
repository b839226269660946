/*
 * Builds a copy in two rounds, first the empty objects and then their data, so that the target of
 * a reference already has its copy's id when the fields are filled. CloneMap is the state the
 * steps share: the creation functions add pairs, Sort orders them, and the remapping, the
 * streaming and the awake read them. A source with a Transform goes through
 * CloneTransformHierarchy, which makes one shell per node; other sources skip that step. Naming
 * and placing come between CloneObjects and AwakeClonedObjects, so the copies awake under their
 * final name and pose.
 */
#include "Runtime/ObjectModel/Instantiation.h"

#include <algorithm>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/RadixSort.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ComponentPair.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"
#include "Runtime/ObjectModel/Transform/TransformTempArray.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"

namespace
{
constexpr uint32_t kCloneMapReserve = 64;
// Owner references (a component's game object, a Transform's father and
// children) stay out of the copy: the shell and the hierarchy copy set them.
constexpr TransferFlags kCloneWriteFlags = kTransferSkipOwnerReference;
constexpr TransferFlags kCloneReadFlags =
    TransferFlags(kTransferCloneRead | kTransferSkipOwnerReference | kTransferClone);
constexpr TransferFlags kCloneRemapFlags = TransferFlags(kTransferSkipOwnerReference | kTransferClone);
constexpr int32_t kAwakeModeCloned = 4;
// How many pairs ahead the awake step fetches the copies.
constexpr uint32_t kAwakePrefetchDistance = 8;

// Compares the type record itself, so a derived class does not match: a RectTransform is not
// exactly a Transform.
bool IsExactly(const Object& object, const RuntimeTypeRecord& type)
{
    return object.GetType() == &type;
}

// Every reference that names a copied source names its copy instead.
class RemapToCloneID : public ObjectReferenceRemapCallback
{
public:
    explicit RemapToCloneID(const CloneMap& map) : m_Map(map) {}
    int32_t Remap(int32_t instanceID, TransferMetaFlags) override
    {
        // 0 means the target was not copied; the old id is then kept, so a reference to an outside
        // object still names that object.
        const int32_t clone = m_Map.FindClone(instanceID);
        return clone != 0 ? clone : instanceID;
    }

private:
    const CloneMap& m_Map;
};

// A new, unawoken copy of the object's class with its own runtime id; the
// object-creation lock is held by the caller. A script behaviour takes the
// source's script first, since its serialized layout depends on it.
Object* ProduceCopy(const Object& source)
{
    Object* copy = Object::Produce(source.GetType(), 0, kMemBaseObject, kObjectCreateRegisterNoLock);
    if (copy != nullptr)
        CopyScriptForClone(*copy, source);
    return copy;
}

// The source's data into the clone through the shared block store.
void StreamInto(Object& source, Object& clone, BlockMemoryCacheWriter& store, ObjectReferenceRemapper& remapper)
{
    BinaryStreamWriter writer;
    BufferedFileWriter& output = writer.Init(kCloneWriteFlags, -2, 0);
    output.InitWrite(store);
    source.TransferWrite(writer);
    output.CompleteWriting();

    // The blocks are reused from object to object and may still hold bytes of a longer
    // predecessor, so the reader is bounded by this object's own length, taken once the writer has
    // completed.
    const size_t length = store.GetFileLength();
    BlockMemoryCacheReader backend(store.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
    BinaryStreamReader reader(kCloneReadFlags, nullptr, clone.GetMemoryLabel());
    BufferedFileReader& input = reader.GetCachedReader();
    input.InitRead(backend, 0, length);
    clone.TransferRead(reader);
    input.End();

    // Must follow the read: the fields just read hold the source's ids, and this pass exchanges
    // those that have a copy.
    clone.TransferRemapPPtrs(remapper);
}

void RenameClone(Object& clone)
{
    const char* name = clone.GetName();
    if (name == nullptr)
        return;
    // A source named "Lamp" gives "Lamp(Clone)", and copying that copy gives "Lamp(Clone)(Clone)",
    // as an existing suffix is not looked for.
    CoreString cloneName(name);
    cloneName += "(Clone)";
    clone.SetName(cloneName.c_str());
}

void SendChildrenChanged(Transform& parent)
{
    MessageData data;
    parent.SendMessageAny(kOnTransformChildrenChanged, data);
}
} // namespace

// --- CloneMap ---

CloneMap::CloneMap() : m_Entries(kMemTempAlloc)
{
    m_Entries.reserve(kCloneMapReserve);
}

void CloneMap::Add(int32_t source, Object& clone, bool streamed)
{
    // The erase count is noted once, at the first entry, so it covers the later ones too: a
    // removal at any time after it makes GetClone fall back to ids for the whole map.
    if (m_Entries.empty())
    {
        // Without the id map a copy is not the live object of its id.
        m_PointersHold = HasInstanceIDMap();
        m_EraseCount = GetInstanceIDMapEraseCount();
    }
    m_Entries.push_back(CloneMapEntry{source, clone.GetInstanceID(), &clone, streamed});
}

Object* CloneMap::GetClone(uint32_t index) const
{
    const CloneMapEntry& entry = m_Entries[index];
    // A copy may have been destroyed since (the caller runs code between the
    // copy and the awake): then only the id tells whether it still lives.
    return m_PointersHold && GetInstanceIDMapEraseCount() == m_EraseCount ? entry.cloneObject
                                                                          : InstanceIDToObject(entry.clone);
}

void CloneMap::Sort()
{
    // Linear in the number of copies: a large hierarchy sorts without the
    // comparison sort's n log n.
    RadixSortBySignedKey(m_Entries.data(), m_Entries.size(), [](const CloneMapEntry& entry) { return entry.source; });
}

int32_t CloneMap::FindClone(int32_t source) const
{
    // Binary search, valid only after Sort. With sources -40, 12 and 30, a search for 12 stops at
    // 12 and returns its clone, while a search for 20 stops at 30, does not match and gives 0.
    const CloneMapEntry* found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), source,
                         [](const CloneMapEntry& entry, int32_t key) { return entry.source < key; });
    return found != m_Entries.end() && found->source == source ? found->clone : 0;
}

// --- Creating the copies ---

Object* CloneSingleObject(Object& source, CloneMap& map)
{
    // The streamed flag is decided by exact type, so a plain Transform is left to the hierarchy
    // copy while a RectTransform is streamed as well.
    Object* copy = ProduceCopy(source);
    if (copy != nullptr)
        map.Add(source.GetInstanceID(), *copy,
                !IsExactly(source, Transform::GetTypeStatic()) && !IsExactly(source, GameObject::GetTypeStatic()));
    return copy;
}

GameObject* CloneGameObjectShell(GameObject& source, CloneMap& map)
{
    GameObject* shell = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterNoLock));
    if (shell == nullptr)
        return nullptr;
    // Not streamed, since CopyShellFields and the component loop below fill the shell. The entry's
    // place in the map does not matter, because the map is sorted after all copies exist.
    map.Add(source.GetInstanceID(), *shell, false);
    shell->CopyShellFields(source);

    const uint32_t count = source.GetComponentCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Empty slots, and components whose copy could not be made, are left out rather than kept
        // as gaps, so later components can have a lower index in the copy than in the source.
        Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (Object* copy = CloneSingleObject(*component, map))
            shell->AppendComponentPair(static_cast<Component*>(copy));
    }
    return shell;
}

// The subtree copy leaves the source's Transform pointers in the destination slots. The first loop
// reads each one to find the game object to copy and puts the copy's Transform in its place, the
// second sets the parent indices, and only then is the run joined to the parent's nodes.
void CloneTransformHierarchy(Transform& root, Transform* parent, CloneMap& map)
{
    EnsureTransformHierarchy(&root);
    const TransformAccess rootAccess = root.GetTransformAccess();
    // The count includes the root's own node: a root with three descendants gives 4, which in a
    // new block fills slots 0 to 3.
    const int count = int(rootAccess.hierarchy->deepChildCount[rootAccess.index]);

    TransformHierarchy* destination;
    int parentNode = -1;
    int after = -1;
    if (parent != nullptr)
    {
        EnsureTransformHierarchy(parent);
        // Growing the parent's block may move the source too when both share it.
        ReserveHierarchyNodes(parent, uint32_t(count));
        parentNode = parent->GetTransformAccess().index;
        // Taken before the new nodes are linked in, so it is the end of the parent's present
        // subtree; joining the run there makes the copy the last child.
        after = GetLastDescendantIndex(parent);
        destination = parent->GetTransformAccess().hierarchy;
    }
    else
        destination = CreateTransformHierarchy(uint32_t(count));

    // Read afresh instead of using rootAccess, whose block and index may be out of date once the
    // parent's block has grown.
    const TransformAccess source = root.GetTransformAccess();
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const uint32_t hasChanged = dispatch != nullptr ? dispatch->GetHasChangedMask() : 0;
    int first = 0;
    int last = count - 1;
    if (parent != nullptr)
        CopySubtreeToFreeNodes(*source.hierarchy, source.index, *destination, first, last, hasChanged, true);
    else
        CopySubtreeToNewHierarchy(*source.hierarchy, source.index, *destination, hasChanged, true);

    // One table is indexed by destination slot, the other by source node, hence the two
    // capacities. Only entries of copied nodes are filled, and only those are read.
    TransformTempArray<Transform*> sourceOfSlot(int(destination->capacity));
    TransformTempArray<int> slotOfSourceNode(int(source.hierarchy->capacity));
    for (int slot = first; slot != -1; slot = destination->nextIndices[slot])
    {
        Transform* sourceTransform = destination->transforms[slot];
        sourceOfSlot[slot] = sourceTransform;
        slotOfSourceNode[sourceTransform->GetTransformAccess().index] = slot;
        GameObject* shell = CloneGameObjectShell(*sourceTransform->GetGameObjectPtr(), map);
        destination->transforms[slot] = shell != nullptr ? static_cast<Transform*>(shell->QueryTransform()) : nullptr;
    }
    // The source's father is translated to the copy's slot. If source nodes 5 and 9 went to slots
    // 0 and 1 and node 5 is the father of node 9, slotOfSourceNode[5] is 0, so parentIndices[1]
    // becomes 0. The first slot is not looked up, as the source root's father lies outside the
    // copy; it takes parentNode, which is -1 without a parent.
    for (int slot = first; slot != -1; slot = destination->nextIndices[slot])
    {
        Transform* father = sourceOfSlot[slot]->GetParent();
        destination->parentIndices[slot] =
            slot == first ? parentNode : slotOfSourceNode[father->GetTransformAccess().index];
    }
    RebindClonedTransforms(*destination, sourceOfSlot.data(), slotOfSourceNode.data(), first);

    if (parent != nullptr)
    {
        parent->GetChildrenInternal().push_back(destination->transforms[first]);
        // Has to wait until the loops above are done: they walk nextIndices up to -1, and in a
        // joined run they could go on into nodes that are not part of the copy.
        LinkNodeRunAfter(*destination, after, first, last);
        AddToSubtreeCounts(*destination, parentNode, count);
    }
}

void CollectObjectsToClone(Object& source, Transform* parent, CloneMap& map)
{
    // A component is widened to its whole game object here, so its siblings and descendants are
    // copied with it.
    GameObject* gameObject = GetGameObjectFromObject(source);
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    // The copies are produced with kObjectCreateRegisterNoLock, which relies on this lock being
    // held around all three branches.
    LockObjectCreation();
    if (root != nullptr)
        CloneTransformHierarchy(*root, parent, map);
    else if (gameObject != nullptr)
        // A game object without a Transform (only met in broken data) is
        // copied as a shell alone.
        CloneGameObjectShell(*gameObject, map);
    else
        CloneSingleObject(source, map);
    UnlockObjectCreation();
    // FindClone needs this order, so no entry may be added afterwards without sorting again.
    map.Sort();
}

Object* CloneObjects(Object& source, CloneMap& map, Transform* parent)
{
    CollectObjectsToClone(source, parent, map);

    BlockMemoryCacheWriter store(kMemTempAlloc);
    RemapToCloneID remap(map);
    ObjectReferenceRemapper remapper(kCloneRemapFlags, true);
    remapper.SetCallback(&remap);
    for (uint32_t i = 0; i < map.size(); ++i)
    {
        // Game objects and Transforms are left without looking them up.
        if (!map[i].streamed)
            continue;
        // Both ends are looked up by id just before use, and a pair with either end gone is
        // skipped.
        Object* original = InstanceIDToObject(map[i].source);
        Object* clone = InstanceIDToObject(map[i].clone);
        if (original == nullptr || clone == nullptr)
            continue;
        StreamInto(*original, *clone, store, remapper);
    }
    // Asks for the source itself, so instantiating a component returns the component's copy and
    // not the game object's.
    const int32_t cloneID = map.FindClone(source.GetInstanceID());
    return cloneID != 0 ? InstanceIDToObject(cloneID) : nullptr;
}

// --- Awaking and placing ---

void AwakeClonedObjects(const CloneMap& map)
{
    ActivationQueue queue(kMemTempAlloc);
    queue.ReserveAll(map.size());
    // With 10 entries, rounds 0 and 1 fetch entries 8 and 9 ahead and later rounds fetch nothing.
    for (uint32_t i = 0; i < map.size(); ++i)
    {
        // The copies of a large hierarchy are cold by now: fetch the one a
        // few pairs ahead while this one is queued.
        if (i + kAwakePrefetchDistance < map.size())
            __builtin_prefetch(map[i + kAwakePrefetchDistance].cloneObject);
        Object* clone = map.GetClone(i);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.AddLive(clone);
    }
    // Runs only when the whole set is queued, so no copy awakes while others still wait to be
    // added.
    queue.AwakeAllForActivation(kAwakeModeCloned, false);
}

void CopyWorldPose(Object& source, Object& clone)
{
    // An object without a Transform on either side has no pose to carry over, and nothing is
    // changed.
    Transform* from = GetTransformFromObject(source);
    Transform* to = GetTransformFromObject(clone);
    if (from == nullptr || to == nullptr)
        return;
    const TransformAccess access = from->GetTransformAccess();
    Vector3f position;
    Quaternionf rotation;
    // Scale travels as a matrix because a rotated child under a non-uniformly scaled ancestor can
    // be sheared, which three scale factors cannot express.
    Matrix3x3f scale;
    access.hierarchy->CalculateGlobalPositionAndRotation(access.index, position, rotation);
    access.hierarchy->CalculateGlobalScaleMatrix(access.index, scale);

    const bool rect =
        IsExactly(*from, RectTransform::GetTypeStatic()) && IsExactly(*to, RectTransform::GetTypeStatic());
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rect)
        static_cast<RectTransform*>(from)->RememberWorldRect(rectPosition, rectSize);

    // The conversion works against the clone's own father: with an unrotated, unscaled parent at x
    // = 5, a source at world x = 7 gives a local x of 2. The rectangle is restored after it, on
    // top of the new pose.
    const TransformAccess target = to->GetTransformAccess();
    target.hierarchy->ConvertWorldToLocalTRS(target.index, position, rotation, scale);
    if (rect)
        static_cast<RectTransform*>(to)->RestoreWorldRect(rectPosition, rectSize, false);
}

Object* InstantiateObject(Object& source)
{
    CloneMap map;
    Object* clone = CloneObjects(source, map, nullptr);
    if (clone != nullptr)
        RenameClone(*clone);
    // Called even when the clone is null, since the map may still hold other copies; an empty map
    // queues nothing.
    AwakeClonedObjects(map);
    return clone;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    CloneMap map;
    Object* clone = CloneObjects(source, map, &parent);
    if (clone != nullptr)
    {
        RenameClone(*clone);
        // Without this step the copy keeps the local values copied from the source's node, now
        // read relative to the new parent.
        if (worldPositionStays)
            CopyWorldPose(source, *clone);
    }
    AwakeClonedObjects(map);
    SendChildrenChanged(parent);
    return clone;
}

Object* InstantiateObjectAtPose(Object& source, Transform* parent, const Vector3f& position,
                                const Quaternionf& rotation, CloneMap& map)
{
    Object* clone = CloneObjects(source, map, parent);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = GetTransformFromObject(*clone);
    RenameClone(*clone);
    if (transform != nullptr)
    {
        // A RectTransform's after-load step is run before placing, so the position and rotation
        // below are written after whatever it sets.
        if (IsExactly(*transform, RectTransform::GetTypeStatic()))
            transform->AwakeAfterLoad(0);
        // Position and rotation replace the source's values, while the local scale stays as
        // copied.
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

Object* InstantiateObjectAtPoseAndAwake(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    // The same map must go to both calls, as it is the only record of which copies still have to
    // awake.
    CloneMap map;
    Object* clone = InstantiateObjectAtPose(source, nullptr, position, rotation, map);
    AwakeClonedObjects(map);
    return clone;
}

Object* InstantiateObjectAtPoseWithParent(Object& source, Transform& parent, const Vector3f& position,
                                          const Quaternionf& rotation)
{
    CloneMap map;
    Object* clone = InstantiateObjectAtPose(source, &parent, position, rotation, map);
    AwakeClonedObjects(map);
    SendChildrenChanged(parent);
    return clone;
}
