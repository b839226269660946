/*
 * Keeps a mesh's CPU data, device buffers and cooked collision meshes in step, and tells the
 * objects that use the mesh when any of them change. Edits only set dirty flags; the upload
 * happens later, in UploadAndReleaseCPUData or when GetVertexBuffers is asked for something to
 * draw. CPU data and buffers live in two separate reference-counted records that other holders may
 * share, so code here unshares a record before changing it in place. Loading runs Transfer, which
 * repairs damaged data through ValidateLoadedData, and the awake calls then cook collision meshes,
 * upload, and free CPU bytes that are not kept. Collision handles have their own lock because the
 * loading thread touches them too.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/HandleTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(Mesh, 43, .runtimeRecord = &BuiltinMessageClassTypes::Mesh)

namespace
{
// Passed as the target of a buffer description. The target takes part in the comparison that
// decides whether UploadBuffer may reuse a buffer.
constexpr int32_t kBufferTargetVertex = 1;
constexpr int32_t kBufferTargetIndex = 2;
// The device stages of hull and domain programs.
constexpr int32_t kShaderStageHull = 4;
constexpr int32_t kShaderStageDomain = 5;

// Being local to the function, the table exists from the first call on, and Init runs in that call
// before a handle is allocated, checked or freed.
HandleTable& MeshHandles()
{
    static HandleTable table;
    static bool initialized = false;
    if (!initialized)
    {
        table.Init(kMemUtility);
        initialized = true;
    }
    return table;
}

// Bit sizes of positions, normals, texture coordinates and colours per
// compression level (1 low, 2 medium, 3 and above high).
MeshCompressionBits CompressionBitsForLevel(uint8_t level)
{
    // Level 0 also lands here, but TransferFields compresses only when the level is not 0, so it
    // never asks for that one.
    if (level <= 1)
        return {20, 10, 16, 8};
    if (level == 2)
        return {16, 8, 10, 6};
    return {10, 6, 8, 4};
}

// The old layout's packed 32-bit colour.
struct StoredColor32
{
    // Four bytes per colour, the item size that TransferOldVertexLayout copies into the colour
    // channel.
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// Indices are held as a plain byte array, so a reader sees no 16-bit values it could swap by
// itself. Each pair is exchanged in place: 12 34 becomes 34 12. With an odd length such as 5 the
// loop stops before index 4 and the last byte stays as it is.
void SwapIndexBytes(dynamic_array<uint8_t>& bytes)
{
    for (uint32_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}
} // namespace

// --- the two lists -------------------------------------------------------------------------

void MeshListLink::Unlink()
{
    // A null head marks a node that is in no list, which makes a second Unlink harmless. For a
    // linked node the head is the address of the list's own first pointer, so the first node can
    // be taken out without knowing whether it sits among users or listeners.
    if (m_Head == nullptr)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        *m_Head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Head = nullptr;
    m_Prev = m_Next = nullptr;
    m_Mesh = nullptr;
}

// Unlinks first, so a node is in at most one list at a time. Adding a user that is already here
// moves it to the end, and adding one that belongs to another mesh takes it away from that mesh.
void Mesh::AddUser(MeshUserNode& user)
{
    user.Unlink();
    // Appended, so users hear messages in the order they joined.
    MeshListLink** slot = &m_Users;
    // When the walk ends, slot is the address of the null pointer to fill: the list head if the
    // list is empty, otherwise the last node's next pointer. The previous node is tracked beside
    // it because slot alone does not lead back to it.
    MeshListLink* previous = nullptr;
    while (*slot != nullptr)
    {
        previous = *slot;
        slot = &(*slot)->m_Next;
    }
    *slot = &user;
    user.m_Prev = previous;
    user.m_Head = &m_Users;
    user.m_Mesh = this;
}

// Works as AddUser does, on the listener list: the node leaves its old list first and joins at the
// end.
void Mesh::AddListener(MeshListener& listener)
{
    listener.Unlink();
    MeshListLink** slot = &m_Listeners;
    MeshListLink* previous = nullptr;
    while (*slot != nullptr)
    {
        previous = *slot;
        slot = &(*slot)->m_Next;
    }
    *slot = &listener;
    listener.m_Prev = previous;
    listener.m_Head = &m_Listeners;
    listener.m_Mesh = this;
}

uint32_t Mesh::GetUserCount() const
{
    uint32_t count = 0;
    for (const MeshListLink* link = m_Users; link != nullptr; link = link->m_Next)
        ++count;
    return count;
}

uint32_t Mesh::GetListenerCount() const
{
    uint32_t count = 0;
    for (const MeshListLink* link = m_Listeners; link != nullptr; link = link->m_Next)
        ++count;
    return count;
}

// The argument must be the address of the global message object itself. The deletion message is
// recognised by comparing addresses, so a copy with equal contents would go out without the mesh
// pointer.
void Mesh::SendToUsers(const void* messageAddress)
{
    const ScriptMessageId& message = *static_cast<const ScriptMessageId*>(messageAddress);
    // A user may unlink itself (or another) while it hears the message: the
    // next link is taken before each delivery.
    MeshListLink* link = m_Users;
    while (link != nullptr)
    {
        MeshListLink* next = link->m_Next;
        MessageData data;
        // Only the deletion message carries the mesh as its data; the others go out with a default
        // MessageData.
        if (&message == &kOnDidModifyMeshDelete)
        {
            data.type = &BuiltinMessageClassTypes::Mesh;
            data.data = reinterpret_cast<intptr_t>(this);
        }
        SendMessageToObject(static_cast<MeshUserNode*>(link)->GetOwner(), message, data);
        link = next;
    }
}

// 0 stands for "no handle", the value m_Handle has before the first awake and after clean-up, so
// it is refused without asking the table.
bool IsValidMeshHandle(uint32_t handle)
{
    return handle != 0 && MeshHandles().IsValid(handle);
}

// --- construction and lifecycle ------------------------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_BoneBounds(kMemTempAlloc)
{
    // Both records are allocated under the companion of the mesh's label. They are counted
    // separately and may outlive the mesh while others hold them.
    const MemoryLabel companion = GetMemoryManager().GetCompanionLabel(label);
    m_Shared = SharedMeshData::Create(companion);
    m_Buffers = ORVEX_NEW_ALIGNED(MeshBuffers, companion, 16, companion);
    // A new mesh starts with one default submesh rather than none; loading replaces the array.
    m_Shared->m_SubMeshes.push_back(SubMesh());
}

// After CleanupBeforeDestroy this finds only the fresh empty records and no handle. Each step
// therefore has to cope with things that are already released.
Mesh::~Mesh()
{
    ReleaseCollisionMeshes();
    FreeBoneBounds();
    m_BoneNameHashes.clear_dealloc();
    m_Shapes.Clear();
    // Meshes destroyed without their clean-up still drop their records.
    if (m_Shared != nullptr)
        m_Shared->Release();
    m_Shared = nullptr;
    // The last reference deletes the buffers the record owns.
    if (m_Buffers != nullptr && __atomic_sub_fetch(&m_Buffers->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(m_Buffers, static_cast<MemoryLabel>(m_Buffers->memoryLabel));
    m_Buffers = nullptr;
    if (m_Handle != 0)
        MeshHandles().Free(m_Handle);
    m_Handle = 0;
}

void Mesh::CleanupBeforeDestroy()
{
    // Users hear the deletion while the mesh still has all its data.
    SendToUsers(&kOnDidModifyMeshDelete);
    // Unlink moves the list head to the following node, so the loop ends once the last one is out.
    while (m_Users != nullptr)
        m_Users->Unlink();
    while (m_Listeners != nullptr)
    {
        // The listener is unlinked before its callback and not touched afterwards, so it may
        // destroy itself or join another mesh while it handles the call.
        MeshListener* listener = static_cast<MeshListener*>(m_Listeners);
        listener->Unlink();
        listener->OnMeshDestroyed(*this);
    }
    ReleaseCollisionMeshes();
    // Moves the handles into a record that belongs to this mesh alone, so ReleaseAll does not work
    // on a record that others still hold.
    UnshareMeshBuffers();
    m_Buffers->ReleaseAll();
    ReleaseSkinBuffers();
    // With the buffers gone, both kinds of data count as not uploaded.
    m_Flags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
    // Fresh empty records keep the mesh usable until it is freed.
    m_Shared->Release();
    m_Shared = SharedMeshData::Create(GetMemoryManager().GetCompanionLabel(GetMemoryLabel()));
    const MemoryLabel bufferLabel = static_cast<MemoryLabel>(m_Buffers->memoryLabel);
    if (__atomic_sub_fetch(&m_Buffers->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(m_Buffers, bufferLabel);
    m_Buffers = ORVEX_NEW_ALIGNED(MeshBuffers, bufferLabel, 16, bufferLabel);
    // From here on IsValidMeshHandle no longer accepts handles given out for this mesh. Zeroing
    // the member keeps the destructor from freeing the handle a second time.
    if (m_Handle != 0)
        MeshHandles().Free(m_Handle);
    m_Handle = 0;
    Super::CleanupBeforeDestroy();
}

// Cooks the collision meshes that the usage flags ask for on the loading thread. Cooking reads the
// mesh's own geometry, which AwakeAfterLoad can free for a mesh that is not readable.
void Mesh::AwakeAfterLoadOnLoadingThread()
{
    Super::AwakeAfterLoadOnLoadingThread();
    m_CollisionData.CreateForUsage(*this);
}

// Passing the negated flag leaves m_IsReadable as it was; it only lets the CPU bytes of an
// unreadable mesh be freed. A repeated awake keeps the handle the mesh already has, so handles
// held elsewhere stay valid.
void Mesh::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UploadAndReleaseCPUData(!m_IsReadable);
    if (m_Handle == 0)
        m_Handle = MeshHandles().Allocate();
}

// --- data ----------------------------------------------------------------------------------

const uint16_t* Mesh::GetSubMeshIndexData(uint32_t submesh) const
{
    // Gives null for a submesh number past the end, for an empty index buffer, and for a start at
    // or beyond its end.
    const SharedMeshData& data = *m_Shared;
    if (submesh >= data.m_SubMeshes.size() || data.m_IndexBuffer.empty())
        return nullptr;
    const uint32_t firstByte = data.m_SubMeshes[submesh].firstByte;
    if (firstByte >= data.m_IndexBuffer.size())
        return nullptr;
    // The offset is in bytes and the buffer is a byte array, so it is added before the cast. Added
    // afterwards, it would count 16-bit indices and land twice as far in.
    return reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + firstByte);
}

bool Mesh::HasTopology(int32_t topology) const
{
    for (const SubMesh& submesh : m_Shared->m_SubMeshes)
        if (submesh.topology == topology)
            return true;
    return false;
}

// Each submesh is counted by its own topology, since the same number of indices makes different
// numbers of triangles, quads or lines.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& submesh : m_Shared->m_SubMeshes)
        count += CountPrimitives(submesh.topology, submesh.indexCount);
    return count;
}

// Makes the buffer record exclusive to this mesh so its slots can be changed. A count of 1 means
// no one else holds it and nothing has to be copied.
void Mesh::UnshareMeshBuffers()
{
    if (__atomic_load_n(&m_Buffers->refCount, __ATOMIC_ACQUIRE) == 1)
        return;
    // Read before the reference is dropped, because the copy and a possible delete of the old
    // record both need it.
    const MemoryLabel label = static_cast<MemoryLabel>(m_Buffers->memoryLabel);
    MeshBuffers* copy = ORVEX_NEW_ALIGNED(MeshBuffers, label, 16, label);
    copy->indexBuffer = m_Buffers->indexBuffer;
    for (uint32_t slot = 0; slot < kMeshVertexBufferSlots; ++slot)
        copy->vertexBuffers[slot] = m_Buffers->vertexBuffers[slot];
    copy->format = m_Buffers->format;
    // The copy owns the handles from now on; the old record's holders draw
    // with them until they drop it, which deletes nothing.
    m_Buffers->ownsBuffers = false;
    // Another holder may have let go since the count was read, which makes this the last
    // reference. Deleting the old record then leaves the device buffers alone, because ownership
    // was moved to the copy just above.
    if (__atomic_sub_fetch(&m_Buffers->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(m_Buffers, label);
    m_Buffers = copy;
}

void Mesh::FreeBoneBounds()
{
    m_BoneBounds.clear_dealloc();
}

// Nothing is uploaded here. Several edits in a row only set the same flags, and the next upload
// handles them together. Users get the message even when both arguments are false.
void Mesh::MarkDataDirty(bool vertices, bool indices)
{
    if (vertices)
        m_Flags |= kMeshVertexDataDirty;
    if (indices)
        m_Flags |= kMeshIndexDataDirty;
    if (vertices || indices)
    {
        // The cooked collision meshes are marked stale rather than released, so handles already
        // given out stay usable. Bone bounds are simply dropped.
        m_CollisionData.MarkStale();
        FreeBoneBounds();
    }
    SendToUsers(&kOnDidModifyMesh);
}

// Usage is part of the buffer description, so existing static buffers no longer match and the next
// UploadBuffer creates new ones. That is why data which has not changed is marked dirty. A second
// call does nothing and sends no message.
void Mesh::MarkDynamic()
{
    if ((m_Flags & kMeshDynamicBuffers) != 0)
        return;
    m_Flags |= kMeshDynamicBuffers;
    // A mesh without vertex channels has no vertex buffers to create again, so only its indices
    // are marked.
    if (m_Shared->m_VertexData.GetChannelMask() != 0)
        m_Flags |= kMeshVertexDataDirty;
    m_Flags |= kMeshIndexDataDirty;
    m_CollisionData.MarkStale();
    FreeBoneBounds();
    SendToUsers(&kOnDidModifyMesh);
}

// Users hear a message first, then listeners get a direct call, both after the new box is stored,
// so they read the new value. No dirty flag is set, as bounds are in neither device buffer.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    SendToUsers(&kOnDidModifyMeshBounds);
    MeshListLink* link = m_Listeners;
    while (link != nullptr)
    {
        // Taken before the callback, since a listener may unlink itself during it and its own next
        // pointer is cleared then.
        MeshListLink* next = link->m_Next;
        static_cast<MeshListener*>(link)->OnMeshBoundsChanged(*this);
        link = next;
    }
}

void Mesh::ReleaseSkinBuffers()
{
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        // Without a device there is no one to return the buffer to; the pointer is cleared all the
        // same so that it is not used later.
        if (buffer != nullptr && GetGfxDevicePointer() != nullptr)
            GetGfxDevice().DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Drops what was computed from vertices, skin or bones. It runs after a read and before a full
// upload, so nothing derived from the earlier data survives.
void Mesh::ClearDerivedData()
{
    FreeBoneBounds();
    m_Shared->ClearSkinCaches();
    m_MaxBoneIndex = -1;
    ReleaseSkinBuffers();
}

// --- physics -------------------------------------------------------------------------------

namespace
{
// Held around every read and write of a mesh's collision handles and stale
// flag: the loading thread's awake cooks the shared meshes of a mesh the
// main thread may already hand back (the module's shut-down walks every
// Mesh) or ask for. Cooking and releases run outside it.
Mutex& CollisionHandleLock()
{
    // One lock serves all meshes. The sections it guards only read or exchange pointers and flags,
    // so they are short.
    static Mutex lock;
    return lock;
}

// Both handles back to the module, the triangle mesh first.
void ReleaseKitMeshes(void* convex, void* triangles)
{
    // With no physics module there is nothing to hand the meshes to and the pointers are just
    // dropped. Either argument may be null.
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return;
    if (triangles != nullptr)
        physics->ReleaseTriangleMesh(triangles);
    if (convex != nullptr)
        physics->ReleaseConvexMesh(convex);
}
} // namespace

// Looks under the lock, cooks without it, then looks again before storing. If threads A and B both
// find no mesh, both cook; A stores its result, B finds the slot filled, gives its own back and
// returns A's. Both callers end up with the same handle, which the mesh owns and the caller must
// not release.
void* MeshCollisionData::Get(Mesh& mesh, bool convex)
{
    {
        Mutex::AutoLock lock(CollisionHandleLock());
        void* current = convex ? convexMesh : triangleMesh;
        if (current != nullptr)
            return current;
    }
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return nullptr;
    // The module cooks the mesh's own geometry: untransformed, not inflated.
    void* made = physics->CreateCollisionMesh(mesh, convex ? kCollisionMeshConvex : kCollisionMeshTriangles);
    // A failed cook stores nothing, so the next request tries again.
    if (made == nullptr)
        return nullptr;
    void* kept = nullptr;
    {
        // Another thread may have cooked the same mesh meanwhile: the first
        // one stays, the second goes back.
        Mutex::AutoLock lock(CollisionHandleLock());
        void*& slot = convex ? convexMesh : triangleMesh;
        if (slot == nullptr)
        {
            slot = made;
            return made;
        }
        // Read while the lock is still held, because the slot may change once it is released.
        kept = slot;
    }
    ReleaseKitMeshes(convex ? made : nullptr, convex ? nullptr : made);
    return kept;
}

void* MeshCollisionData::GetTriangleMesh(Mesh& mesh)
{
    return Get(mesh, false);
}

void* MeshCollisionData::GetConvexMesh(Mesh& mesh)
{
    return Get(mesh, true);
}

// The returned handles are ignored on purpose: Get stores them in the mesh, where later requests
// find them. The two usage bits are independent, so a mesh may get both kinds, one or none.
void MeshCollisionData::CreateForUsage(Mesh& mesh)
{
    const int32_t usage = mesh.GetMeshUsageFlags();
    if ((usage & kMeshUsageBakeTriangleCollision) != 0)
        GetTriangleMesh(mesh);
    if ((usage & kMeshUsageBakeConvexCollision) != 0)
        GetConvexMesh(mesh);
}

// Without a cooked mesh there is nothing out of date, and the flag stays as it is.
void MeshCollisionData::MarkStale()
{
    Mutex::AutoLock lock(CollisionHandleLock());
    if (convexMesh != nullptr || triangleMesh != nullptr)
        needsRebuild = true;
}

// Swapping with null under the lock gives each handle to exactly one caller. Two threads releasing
// at once cannot return the same mesh to the module twice.
void MeshCollisionData::Release()
{
    void* triangles = nullptr;
    void* convex = nullptr;
    {
        Mutex::AutoLock lock(CollisionHandleLock());
        std::swap(triangles, triangleMesh);
        std::swap(convex, convexMesh);
    }
    ReleaseKitMeshes(convex, triangles);
}

// Takes over both handles and gives back the earlier pair, even where a new one is null. Pass
// newly made handles only: one that is already stored here would be released while still being
// kept.
void Mesh::SetCollisionMeshes(void* convex, void* triangles)
{
    void* oldConvex = nullptr;
    void* oldTriangles = nullptr;
    {
        Mutex::AutoLock lock(CollisionHandleLock());
        oldConvex = m_CollisionData.convexMesh;
        oldTriangles = m_CollisionData.triangleMesh;
        m_CollisionData.convexMesh = convex;
        m_CollisionData.triangleMesh = triangles;
    }
    ReleaseKitMeshes(oldConvex, oldTriangles);
}

void Mesh::ReleaseCollisionMeshes()
{
    // Released once: the destructor's second call finds nothing.
    m_CollisionData.Release();
}

MeshCollisionData Mesh::GetCollisionData() const
{
    // The copy is made under the lock, so its two handles and the stale flag belong together. It
    // owns nothing, and the handles stay valid only as long as the mesh keeps them.
    Mutex::AutoLock lock(CollisionHandleLock());
    return m_CollisionData;
}

// --- device buffers ------------------------------------------------------------------------

void Mesh::UploadBuffer(GfxBuffer*& buffer, int32_t target, uint32_t size, const void* data)
{
    // Usage is 1 for a dynamic mesh and 0 otherwise, and together with size and target it decides
    // between updating and creating anew.
    GfxBufferDesc desc;
    desc.size = int32_t(size);
    desc.target = target;
    desc.usage = (m_Flags & kMeshDynamicBuffers) != 0 ? 1 : 0;
    GfxDevice& device = GetGfxDevice();
    const uint32_t flags = (m_Flags & kMeshBufferFlag) != 0 ? 1u : 0u;
    // An update in place needs an equal description, a usage that allows updates, and contents
    // that are not lost. A static mesh therefore gets a new buffer on each upload. So does a
    // dynamic one whose size changes, say from 100 to 120 vertices of 32 bytes, 3200 to 3840
    // bytes.
    if (buffer != nullptr && buffer->desc == desc && (desc.usage == 1 || desc.usage == 2) && !buffer->IsContentLost())
    {
        device.UpdateBuffer(buffer, data, flags);
        return;
    }
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = device.CreateBuffer(desc, data, flags);
    if (buffer != nullptr)
        device.SetBufferName(buffer, GetName());
}

// Works in three steps: build triangle lists for quads and strips, fill the vertex and index
// buffers that are marked dirty, then clear the flags. Vertex and index data are handled
// separately, so an edit to one leaves the other's buffers alone.
void Mesh::UploadMeshData()
{
    // Without a device (tools, tests of the data alone) the flags stay set.
    if (GetGfxDevicePointer() == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const bool indicesDirty = (m_Flags & kMeshIndexDataDirty) != 0;
    const bool verticesDirty = (m_Flags & kMeshVertexDataDirty) != 0;

    // Quads and strips get triangle lists appended after the indices.
    dynamic_array<uint16_t> converted(kMemTempAlloc);
    bool useConverted = false;
    if (indicesDirty && m_Shared->GetIndexCount() != 0 &&
        (HasTopology(kPrimitiveQuads) || HasTopology(kPrimitiveTriangleStrip)))
    {
        // The loop below writes the triangle list fields of the submeshes, so the record must be
        // this mesh's own. The index buffer itself is not changed; the longer array goes only to
        // the device.
        UnshareMeshData();
        SharedMeshData& data = *m_Shared;
        const uint32_t indexCount = data.GetIndexCount();
        converted.resize_uninitialized(indexCount);
        std::memcpy(converted.data(), data.m_IndexBuffer.data(), size_t(indexCount) * 2);
        for (SubMesh& submesh : data.m_SubMeshes)
        {
            // Computed in 64 bits so that a large start plus a large count cannot wrap and look
            // valid. A submesh with an odd start or an end past the indices gets no new list.
            const uint64_t end = uint64_t(submesh.firstByte) / 2 + submesh.indexCount;
            if ((submesh.firstByte & 1) != 0 || end > indexCount)
                continue;
            const uint16_t* source = converted.data() + submesh.firstByte / 2;
            if (submesh.topology == kPrimitiveQuads && submesh.indexCount > 3)
            {
                // Converted size in bytes is where the new list begins. Two quads in a buffer of 8
                // indices give a list at byte 16 with 12 indices, so the device buffer holds 20.
                // The offset is valid only in the device buffer, not in m_IndexBuffer.
                submesh.triangleListFirstByte = converted.size() * 2;
                // Whole quads only: 10 indices give 2 quads and the last 2 indices are ignored.
                const uint32_t quads = submesh.indexCount / 4;
                for (uint32_t q = 0; q < quads; ++q)
                {
                    // The array may move as it grows: copy the quad first.
                    const uint32_t at = submesh.firstByte / 2 + q * 4;
                    const uint16_t a = converted[at], b = converted[at + 1], c = converted[at + 2],
                                   d = converted[at + 3];
                    // Quad a b c d becomes the triangles a b c and a c d, split along the a-c
                    // diagonal with the winding kept.
                    for (uint16_t index : {a, b, c, a, c, d})
                        converted.push_back(index);
                }
                submesh.triangleListIndexCount = quads * 6;
            }
            else if (submesh.topology == kPrimitiveTriangleStrip && submesh.indexCount > 2)
            {
                submesh.triangleListFirstByte = converted.size() * 2;
                // The strip is copied out because source points into the very array being appended
                // to, which may move as it grows.
                dynamic_array<uint16_t> strip(kMemTempAlloc);
                strip.resize_uninitialized(submesh.indexCount);
                std::memcpy(strip.data(), source, size_t(submesh.indexCount) * 2);
                const uint32_t before = converted.size();
                AppendStripAsTriangleList16(strip.data(), int32_t(strip.size()), converted);
                // Measured from how far the array grew, so it matches whatever the conversion
                // appended.
                submesh.triangleListIndexCount = converted.size() - before;
            }
        }
        useConverted = true;
    }

    // Holds one more reference to the data record while its bytes are being passed to the device.
    // The device gets that reference to release at the end, so the bytes stay alive until it does.
    SharedMeshData* handedToDevice = AcquireSharedMeshData();
    // Must come before a slot is changed, or other holders of the record would see their buffers
    // replaced.
    UnshareMeshBuffers();
    MeshBuffers& buffers = *m_Buffers;

    if (verticesDirty)
    {
        const VertexData& vertices = m_Shared->m_VertexData;
        ReleaseSkinBuffers();
        const uint32_t count = vertices.GetVertexCount();
        for (uint32_t s = 0; s < kMeshVertexBufferSlots; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            VertexStreamSource& slot = buffers.vertexBuffers[s];
            // A stream with no channels, no vertices or no bytes loses its old buffer, so a slot
            // left from an earlier layout is not drawn.
            if (stream.channelMask == 0 || count == 0 || vertices.GetDataPtr() == nullptr)
            {
                buffers.ReleaseVertexBuffer(s);
                continue;
            }
            // Stride times count is taken in 64 bits, then checked against the data and against
            // the signed 32-bit size of the buffer description. With a stride of 48 and 50 million
            // vertices it is 2.4 billion, above INT32_MAX, and the slot is released instead.
            const uint64_t size = uint64_t(stream.stride) * count;
            if (uint64_t(stream.offset) + size > vertices.GetDataSize() || size > INT32_MAX)
            {
                buffers.ReleaseVertexBuffer(s);
                continue;
            }
            UploadBuffer(slot.buffer, kBufferTargetVertex, uint32_t(size), vertices.GetDataPtr() + stream.offset);
            slot.stride = stream.stride;
        }
        // A null format is how GetVertexBuffers learns that there is nothing to draw.
        buffers.format = count != 0 ? GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannels()) : nullptr;
    }

    if (indicesDirty)
    {
        const uint32_t count = useConverted ? converted.size() : m_Shared->GetIndexCount();
        if (count == 0)
            buffers.ReleaseIndexBuffer();
        else
            UploadBuffer(buffers.indexBuffer, kBufferTargetIndex, count * 2,
                         useConverted ? static_cast<const void*>(converted.data())
                                      : static_cast<const void*>(m_Shared->m_IndexBuffer.data()));
    }

    device.ReleaseRefCountedObject(handedToDevice);
    m_Flags &= ~(kMeshVertexDataDirty | kMeshIndexDataDirty);
    ReleaseSkinBuffers();
}

// Only dynamic buffers are checked for lost contents. One lost vertex buffer marks all vertex
// data, because the flag does not tell slots apart, so the search can stop at the first.
void Mesh::CheckBuffersLost()
{
    if ((m_Flags & kMeshDynamicBuffers) == 0)
        return;
    for (const VertexStreamSource& slot : m_Buffers->vertexBuffers)
        if (slot.buffer != nullptr && slot.buffer->IsContentLost())
        {
            m_Flags |= kMeshVertexDataDirty;
            break;
        }
    if (m_Buffers->indexBuffer != nullptr && m_Buffers->indexBuffer->IsContentLost())
        m_Flags |= kMeshIndexDataDirty;
}

// The argument can take readability away but never give it back. Vertices are put into the
// device's format before the upload, and CPU bytes are freed only after it, since the upload reads
// them.
void Mesh::UploadAndReleaseCPUData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearDerivedData();
    FormatVerticesForDevice();
    CheckBuffersLost();
    if ((m_Flags & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        UploadMeshData();
    // A skinned mesh keeps its CPU data even when it is not readable.
    if (m_IsReadable || !m_Shared->m_Skin.empty())
        return;
    // Other holders of the record keep their bytes; only this mesh's own copy is emptied.
    UnshareMeshData();
    // The channel layout and vertex count outlive the bytes, and GetVertexBuffers still needs
    // both. Vertices and indices have separate keep flags, so one can stay without the other.
    if (!m_KeepVertices)
        m_Shared->m_VertexData.FreeVertexBytes();
    if (!m_KeepIndices)
    {
        m_Shared->m_IndexBuffer.clear_dealloc();
        m_Shared->m_IndexBuffer.set_label(kMemDynamicArray);
    }
}

bool Mesh::GetVertexBuffers(MeshDrawBuffers& out, uint32_t channelsNeeded, Mesh* additionalStreams,
                            bool withoutDeclaration)
{
    // Pending edits are uploaded here only for a mesh that keeps its vertices on the CPU. Others
    // draw from the buffers made by UploadAndReleaseCPUData.
    if (m_IsReadable || m_KeepVertices)
    {
        CheckBuffersLost();
        if ((m_Flags & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
            UploadMeshData();
    }
    out = MeshDrawBuffers();
    uint32_t channels = m_Shared->m_VertexData.GetChannelMask();
    // The output was reset just before, so a false return leaves it empty rather than holding the
    // previous mesh's buffers.
    if (m_Buffers->format == nullptr || GetVertexCount() == 0)
        return false;
    // Without a declaration the caller gets vertex streams alone: no index buffer, no default
    // streams.
    if (!withoutDeclaration)
        out.indexBuffer = m_Buffers->indexBuffer;
    for (const VertexStreamSource& slot : m_Buffers->vertexBuffers)
    {
        if (slot.buffer == nullptr)
            break;
        out.vertexBuffers[out.vertexBufferCount++] = slot;
    }
    const VertexChannelsInfo* additionalLayout = nullptr;
    // The other mesh's streams follow this one's, up to the slot limit. Its buffers are used as
    // they stand, so it must have been uploaded already: only this mesh's dirty flags are looked
    // at above. Passing the mesh itself adds nothing.
    if (additionalStreams != nullptr && additionalStreams != this)
    {
        const uint32_t before = out.vertexBufferCount;
        for (const VertexStreamSource& slot : additionalStreams->m_Buffers->vertexBuffers)
        {
            if (slot.buffer == nullptr || out.vertexBufferCount >= kMeshVertexBufferSlots)
                break;
            out.vertexBuffers[out.vertexBufferCount++] = slot;
        }
        // Its channels and layout count only if at least one of its buffers was added; otherwise
        // the declaration would describe streams that are not bound.
        if (out.vertexBufferCount > before && additionalStreams->m_Buffers->format != nullptr)
        {
            channels |= additionalStreams->m_Shared->m_VertexData.GetChannelMask();
            additionalLayout = &additionalStreams->m_Buffers->format->GetLayout();
        }
    }
    if (!withoutDeclaration)
    {
        // The channel mask now covers both meshes, so default streams are needed only for wanted
        // channels that neither provides.
        out.vertexBufferCount = AddDefaultVertexStreams(GetGfxDevice(), out.vertexBuffers, out.vertexBufferCount,
                                                        GetVertexCount(), channelsNeeded, channels);
        out.declaration = m_Buffers->format->GetVertexDeclaration(channelsNeeded, additionalLayout, false);
    }
    return out.indexBuffer != nullptr || out.vertexBufferCount != 0;
}

MeshDrawRange Mesh::GetSubMeshRange(uint32_t index, bool tessellationActive) const
{
    // A submesh number past the end returns this default range.
    MeshDrawRange range;
    if (index >= m_Shared->m_SubMeshes.size())
        return range;
    const SubMesh& submesh = m_Shared->m_SubMeshes[index];
    range.topology = submesh.topology;
    range.firstByte = submesh.firstByte;
    range.indexCount = submesh.indexCount;
    range.firstVertex = submesh.firstVertex;
    range.vertexCount = submesh.vertexCount;
    // Quads are drawn as such only with tessellation active, and strips only without it; in the
    // other case the triangle list appended by UploadMeshData is used. For two quads at byte 0
    // that means 8 indices from byte 0 with tessellation, or 12 indices from byte 16 without.
    // Those offsets refer to the device index buffer.
    const bool quadsAsTriangles = submesh.topology == kPrimitiveQuads && !tessellationActive;
    const bool stripAsTriangles = submesh.topology == kPrimitiveTriangleStrip && tessellationActive;
    if (quadsAsTriangles || stripAsTriangles)
    {
        range.topology = kPrimitiveTriangles;
        range.firstByte = submesh.triangleListFirstByte;
        range.indexCount = submesh.triangleListIndexCount;
    }
    return range;
}

bool IsTessellationActive(GfxDevice& device)
{
    return device.IsShaderActive(kShaderStageHull) || device.IsShaderActive(kShaderStageDomain);
}

// --- stored form ---------------------------------------------------------------------------

void Mesh::SwapColorChannel()
{
    // Exchanges the first and third byte of each colour, turning RGBA into BGRA or back; green and
    // alpha stay. The exchange undoes itself when run twice, which Transfer relies on. The caller
    // keeps kMeshColorsSwizzled in step, as the bytes do not show which order they are in.
    VertexData& vertices = m_Shared->m_VertexData;
    if (!vertices.HasChannel(kVertexChannelColor) || vertices.GetDataPtr() == nullptr)
        return;
    const ChannelInfo& info = vertices.GetChannel(kVertexChannelColor);
    // Other formats do not hold one byte per component, and with fewer than 3 components there is
    // no third one to exchange.
    if (info.format != kVertexFormatColor || info.dimension < 3)
        return;
    StridedPointer at = vertices.GetChannelDataPointer(kVertexChannelColor);
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v, at.address += at.stride)
        std::swap(at.address[0], at.address[2]);
}

namespace
{
bool IsFiniteBox(const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
           std::isfinite(e.z);
}

// The bytes the vertex data's channel layout takes (its last stream's end).
uint64_t LayoutBytes(const VertexData& vertices)
{
    // Takes the furthest end, so the streams may lie in any order. For 100 vertices, a stream at 0
    // with stride 24 ends at 2400 and one at 2400 with stride 8 ends at 3200, so the answer is
    // 3200.
    uint64_t end = 0;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        if (stream.channelMask != 0)
            end = std::max<uint64_t>(end, stream.offset + uint64_t(stream.stride) * vertices.GetVertexCount());
    }
    return end;
}

// Adds one problem to a mesh's line.
void Note(std::string& problems, const std::string& problem)
{
    if (!problems.empty())
        problems += "; ";
    problems += problem;
}
} // namespace

// Repairs what it can and keeps the mesh loadable instead of rejecting it. Each check either
// corrects the data or drops the damaged part, so later code may index without testing again.
// Bounds are only marked for recomputing along the way and done at the end. False means that
// something was reported, not that the mesh is unusable.
bool Mesh::ValidateLoadedData(const char* path)
{
    SharedMeshData& data = *m_Shared;
    VertexData& vertices = data.m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexBytes = data.m_IndexBuffer.size();
    // Every damage found goes into one line for the mesh.
    std::string problems;
    char text[256];
    const uint64_t layoutBytes = LayoutBytes(vertices);
    // A mesh stored without vertex bytes still has a layout, so a null pointer is not a mismatch.
    if (vertices.GetDataPtr() != nullptr && vertices.GetDataSize() != layoutBytes)
    {
        std::snprintf(text, sizeof(text),
                      "%u bytes of vertex data where the channels of %u vertices take %llu; the rest reads as 0",
                      vertices.GetDataSize(), vertexCount, static_cast<unsigned long long>(layoutBytes));
        Note(problems, text);
    }
    // Non-finite positions would spread NaN into bounds, culling and physics.
    bool boundsNeeded = false;
    const StridedRange positions = vertices.GetTypedChannelRange(kVertexChannelPosition);
    if (positions.begin.address != nullptr)
    {
        uint32_t bad = 0;
        uint8_t* at = positions.begin.address;
        for (uint32_t v = 0; v < vertexCount; ++v, at += positions.begin.stride)
        {
            // Copied out with memcpy because the stride need not leave the floats aligned. One bad
            // component sets the whole position to 0.
            float p[3];
            std::memcpy(p, at, sizeof(p));
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            {
                std::memset(at, 0, sizeof(p));
                ++bad;
            }
        }
        if (bad != 0)
        {
            std::snprintf(text, sizeof(text), "%u of %u vertex positions are not finite; they are set to 0", bad,
                          vertexCount);
            Note(problems, text);
            boundsNeeded = true;
        }
    }
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data());
    for (uint32_t i = 0; i < data.m_SubMeshes.size(); ++i)
    {
        SubMesh& submesh = data.m_SubMeshes[i];
        const char* problem = nullptr;
        // The order of these tests matters: the index loop reads memory only after the byte range
        // is known to lie inside the buffer. The sum is in 64 bits, so it cannot wrap; a start of
        // 12 with 6 indices needs 24 bytes.
        if (submesh.topology < kPrimitiveTriangles || submesh.topology > kPrimitivePoints)
            problem = "an unknown topology";
        else if ((submesh.firstByte & 1) != 0 ||
                 uint64_t(submesh.firstByte) + 2 * uint64_t(submesh.indexCount) > indexBytes)
            problem = "indices past the index data";
        else
        {
            const uint16_t* first = indices + submesh.firstByte / 2;
            for (uint32_t k = 0; k < submesh.indexCount; ++k)
            {
                uint16_t index;
                std::memcpy(&index, first + k, 2);
                // Valid indices run from 0 to vertexCount - 1, so a mesh without vertices fails on
                // its first index.
                if (index >= vertexCount)
                {
                    problem = "an index past the vertices";
                    break;
                }
            }
        }
        if (problem != nullptr)
        {
            std::snprintf(text, sizeof(text), "submesh %u has %s; it is emptied", i, problem);
            Note(problems, text);
            // Saved before the reset, which would lose it. The emptied entry stays in the array so
            // that the submeshes after it keep their numbers.
            const AABB bounds = IsFiniteBox(submesh.localAABB)
                                    ? submesh.localAABB
                                    : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
            submesh = SubMesh();
            submesh.localAABB = bounds;
            continue;
        }
        // Indices left over after the last whole triangle, quad or line
        // make no primitive: they are left out.
        const uint32_t perPrimitive = submesh.topology == kPrimitiveTriangles ? 3
                                      : submesh.topology == kPrimitiveQuads   ? 4
                                      : submesh.topology == kPrimitiveLines   ? 2
                                                                              : 1;
        if (const uint32_t rest = submesh.indexCount % perPrimitive; rest != 0)
        {
            std::snprintf(text, sizeof(text),
                          "submesh %u has %u indices, %u past its last whole primitive; they are "
                          "left out",
                          i, submesh.indexCount, rest);
            Note(problems, text);
            submesh.indexCount -= rest;
        }
        // Its indices are sound: a vertex range past the vertices is taken
        // from them.
        if (uint64_t(submesh.firstVertex) + submesh.vertexCount > vertexCount)
        {
            std::snprintf(text, sizeof(text),
                          "submesh %u gives vertices %u to %llu of %u; its range is taken from its indices", i,
                          submesh.firstVertex,
                          static_cast<unsigned long long>(submesh.firstVertex) + submesh.vertexCount, vertexCount);
            Note(problems, text);
            // The lowest starts at the maximum so that the first index replaces it, or at 0 when
            // there are no indices. Indices 5, 7 and 6 give first vertex 5 and a count of 7 - 5 +
            // 1 = 3.
            uint32_t lowest = submesh.indexCount != 0 ? UINT32_MAX : 0, highest = 0;
            const uint16_t* first = indices + submesh.firstByte / 2;
            for (uint32_t k = 0; k < submesh.indexCount; ++k)
            {
                uint16_t index;
                std::memcpy(&index, first + k, 2);
                lowest = std::min<uint32_t>(lowest, index);
                highest = std::max<uint32_t>(highest, index);
            }
            submesh.firstVertex = lowest;
            submesh.vertexCount = submesh.indexCount != 0 ? highest - lowest + 1 : 0;
        }
        if (!IsFiniteBox(submesh.localAABB))
        {
            std::snprintf(text, sizeof(text), "submesh %u has bounds that are not finite; they are recomputed", i);
            Note(problems, text);
            boundsNeeded = true;
        }
    }
    if (!IsFiniteBox(m_LocalAABB))
    {
        Note(problems, "its bounds are not finite; they are recomputed");
        boundsNeeded = true;
    }
    // Skin records match vertices by position in the array, so a wrong count leaves no way to tell
    // which belongs where. An empty skin is valid and means the mesh is not skinned.
    if (!data.m_Skin.empty() && data.m_Skin.size() != vertexCount)
    {
        std::snprintf(text, sizeof(text), "%u skin records for %u vertices; the skin is dropped", data.m_Skin.size(),
                      vertexCount);
        Note(problems, text);
        data.m_Skin.clear_dealloc();
    }
    // A bone index past the bind poses would read past the skinning matrices.
    if (!data.m_Skin.empty())
    {
        const int32_t bones = int32_t(data.m_BindPose.size());
        for (const BoneWeights4& influence : data.m_Skin)
        {
            bool bad = false;
            // With no bind poses the limit is still 1, so bone 0 is accepted. Weights are tested
            // only for being finite, not for their sum.
            for (int k = 0; k < 4; ++k)
                bad |= influence.boneIndex[k] < 0 || influence.boneIndex[k] >= std::max(bones, 1) ||
                       !std::isfinite(influence.weight[k]);
            if (bad)
            {
                std::snprintf(text, sizeof(text),
                              "a skin record names a bone past its %d bind poses or a weight that is not finite; the "
                              "skin is dropped",
                              bones);
                Note(problems, text);
                data.m_Skin.clear_dealloc();
                // The loop must end here: the array it walks has just been freed.
                break;
            }
        }
    }
    // Checked against the vertex count, since the shapes refer to this mesh's vertices.
    if (const char* problem = m_Shapes.FindInconsistency(vertexCount))
    {
        Note(problems, std::string(problem) + "; its blend shapes are dropped");
        m_Shapes.Clear();
    }
    // Comes last so that the boxes are computed from zeroed positions and repaired submeshes. A
    // single bad box has all submesh boxes computed again.
    if (boundsNeeded)
    {
        m_LocalAABB = CalculateBoundsFromVertices();
        for (uint32_t i = 0; i < data.m_SubMeshes.size(); ++i)
            RecalculateSubMeshBounds(i, false);
    }
    if (problems.empty())
        return true;
    ORVEX_REPORT(kLogModeError, GetInstanceID(), "corrupt mesh '%s' in '%s': %s", GetName(), path, problems.c_str());
    return false;
}

template<class TransferFunction>
void Mesh::TransferOldVertexLayout(TransferFunction& transfer)
{
    // Older data stored one array per attribute. They are read into temporary arrays and then
    // spread into the strided vertex data, with a channel for each array that is not empty.
    dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<StoredColor32> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");

    uint32_t mask = 0;
    if (!positions.empty())
        mask |= 1u << kVertexChannelPosition;
    if (!tangents.empty())
        mask |= 1u << kVertexChannelTangent;
    if (!normals.empty())
        mask |= 1u << kVertexChannelNormal;
    if (!uv0.empty())
        mask |= 1u << kVertexChannelTexCoord0;
    if (!uv1.empty())
        mask |= 1u << kVertexChannelTexCoord1;
    if (!colors.empty())
        mask |= 1u << kVertexChannelColor;
    // Positions alone set the vertex count; the other arrays are fitted to it below.
    const uint32_t count = positions.size();
    VertexData& vertices = m_Shared->m_VertexData;
    // An equal count and channel mask keep the existing allocation and layout.
    if (count != vertices.GetVertexCount() || mask != vertices.GetChannelMask())
        vertices.Resize(count, mask, kVertexChannelMaskAll & ~mask, kVertexStreamsSingle, kDefaultChannelFormats);
    if (vertices.GetDataPtr() == nullptr)
        return;

    auto copy = [&](uint32_t channel, const void* source, uint32_t items, uint32_t bytes)
    {
        if (!vertices.HasChannel(channel))
            return;
        StridedPointer at = vertices.GetChannelDataPointer(int32_t(channel));
        // A longer array is cut off and a shorter one fills only the vertices it has: 80 normals
        // for 100 positions set the first 80.
        const uint32_t n = std::min(items, vertices.GetVertexCount());
        for (uint32_t v = 0; v < n; ++v, at.address += at.stride)
            std::memcpy(at.address, static_cast<const uint8_t*>(source) + size_t(v) * bytes, bytes);
    };
    copy(kVertexChannelPosition, positions.data(), positions.size(), 12);
    copy(kVertexChannelNormal, normals.data(), normals.size(), 12);
    for (uint32_t set = 0; set < 2; ++set)
    {
        const uint32_t channel = kVertexChannelTexCoord0 + set;
        const ChannelInfo& info = vertices.GetChannel(channel);
        // The copy writes 8 bytes per vertex, so the channel must hold at least two full floats;
        // in another format those bytes would be misread or spill into the next channel.
        if (info.format == kVertexFormatFloat && info.dimension >= 2)
            copy(channel, set == 0 ? uv0.data() : uv1.data(), set == 0 ? uv0.size() : uv1.size(), 8);
    }
    copy(kVertexChannelTangent, tangents.data(), tangents.size(), 16);
    copy(kVertexChannelColor, colors.data(), colors.size(), 4);
}

template<class TransferFunction>
void Mesh::TransferBakedCollisionMeshes(TransferFunction& transfer)
{
    // These arrays are filled only by reading. When writing they go out empty, which keeps the two
    // fields in their place in the stream.
    dynamic_array<uint8_t> convex(kMemTempAlloc), triangles(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMetaHideInEditor);
    // A byte array may end at any offset, so the stream is aligned after each one.
    transfer.Align();
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kMetaHideInEditor);
    transfer.Align();
    if constexpr (!TransferFunction::IsReading())
        return;
    if (convex.empty() && triangles.empty())
        return;
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Mesh '%s' carries baked collision meshes, but no physics module is present: they are dropped",
                     GetName());
        return;
    }
    // Set when bytes were present but the module made no mesh from them; an empty array does not
    // count as a failure.
    bool unread = false;
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    if (!convex.empty())
    {
        convexMesh = physics->CreateCollisionMeshFromBakedData(kCollisionMeshConvex, convex.data(), convex.size());
        unread |= convexMesh == nullptr;
    }
    if (!triangles.empty())
    {
        triangleMesh =
            physics->CreateCollisionMeshFromBakedData(kCollisionMeshTriangles, triangles.data(), triangles.size());
        unread |= triangleMesh == nullptr;
    }
    // Replaces both handles together. If only one kind was baked, the other becomes null and is
    // cooked on request.
    SetCollisionMeshes(convexMesh, triangleMesh);
    // Bytes that are not the module's cooked form: a readable mesh cooks from
    // its vertices on request, one that is not readable has nothing to cook.
    const char* path = "";
    if constexpr (TransferFunction::IsReading())
        path = transfer.GetCachedReader().GetPathName();
    // Reported only when there is no way to recover: a readable mesh still has vertices to cook
    // from.
    if (unread && !m_IsReadable)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Mesh '%s' in '%s' carries baked collision meshes that the physics module cannot read, and is "
                     "not readable: they are dropped",
                     GetName(), path);
}

template<class TransferFunction>
void Mesh::TransferFields(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout, shared by reading and writing. The
    // compression level has to be transferred before the branch that depends on it, so when
    // reading the choice follows the stored value.
    SharedMeshData& data = *m_Shared;
    constexpr TransferMetaFlags kMeta = kMetaHideInEditor;
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes", kMeta);
    transfer.Transfer(m_Shapes, "m_Shapes", kMeta);
    transfer.Transfer(data.m_BindPose, "m_BindPose", kMeta);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeta);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeta);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeta);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMeta);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeta);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeta);
    transfer.Align();

    // Compression loses precision and costs time, so a copy within memory always takes the plain
    // form.
    const bool inMemoryCopy = transfer.HasFlag(kTransferSkipOwnerReference);
    const bool compressed = m_MeshCompression != 0 && !inMemoryCopy;
    const bool swapped = transfer.HasFlag(kTransferSwapBytes);
    if (compressed)
    {
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kMeta);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kMeta);
        transfer.Transfer(vertices, "m_VertexData", kMeta);
    }
    else
    {
        transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer", kMeta);
        // Runs only when reading, after the bytes have arrived, and only if the data has the other
        // byte order.
        if constexpr (TransferFunction::IsReading())
            if (swapped)
                SwapIndexBytes(data.m_IndexBuffer);
        transfer.Align();
        transfer.Transfer(data.m_Skin, "m_Skin", kMeta);
        bool oldLayout = false;
        if constexpr (TransferFunction::IsMatchingReader())
        {
            // Both layouts fill the same vertex data, so the rest of loading does not need to know
            // which one was stored.
            if (transfer.IsOldVersion(5))
            {
                oldLayout = true;
                TransferOldVertexLayout(transfer);
            }
        }
        if (!oldLayout)
        {
            // A stored size that disagrees with the layout is named in the
            // mesh's own line.
            data.m_VertexData.SetOwnerNamesSizeMismatch(true);
            transfer.Transfer(data.m_VertexData, "m_VertexData", kMeta);
            if constexpr (TransferFunction::IsReading())
                if (swapped)
                    data.m_VertexData.SwapEndianess();
        }
    }
    transfer.Align();

    // Transferred in either case, and left empty when the mesh is not compressed, so the field
    // order does not depend on the level.
    CompressedMesh compressedMesh;
    if constexpr (TransferFunction::IsWriting())
    {
        if (compressed)
        {
            // A mesh that released its vertex bytes after upload has none to
            // compress (its layout alone stays).
            VertexData released;
            MeshCompressionData parts;
            parts.vertexData = data.m_VertexData.GetDataPtr() != nullptr ? &data.m_VertexData : &released;
            parts.indexBuffer = &data.m_IndexBuffer;
            parts.skin = &data.m_Skin;
            compressedMesh.Compress(parts, CompressionBitsForLevel(m_MeshCompression));
        }
    }
    transfer.Transfer(compressedMesh, "m_CompressedMesh", kMeta);
    if constexpr (TransferFunction::IsReading())
    {
        // If the field was absent from the data, nothing is decompressed and the mesh keeps what
        // it had.
        if (compressed && transfer.DidReadLastField())
        {
            MeshCompressionData parts;
            parts.vertexData = &data.m_VertexData;
            parts.indexBuffer = &data.m_IndexBuffer;
            parts.skin = &data.m_Skin;
            parts.streams = data.m_Skin.empty() ? kVertexStreamsSingle : kVertexStreamsSkinned;
            compressedMesh.Decompress(parts);
        }
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeta);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeta);
    TransferBakedCollisionMeshes(transfer);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Swapping colours and reading both change the data record in place, so it must not be shared.
    UnshareMeshData();
    // The stream always sees RGBA colours.
    const bool swizzled = (m_Flags & kMeshColorsSwizzled) != 0;
    // Colours held in device order are turned back for the transfer and turned again at the end.
    // The flag is cleared meanwhile so that it agrees with the bytes at every point.
    if (swizzled)
    {
        SwapColorChannel();
        m_Flags &= ~kMeshColorsSwizzled;
    }
    TransferFields(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // Everything computed from the earlier contents is dropped and both buffers are marked for
        // upload before the new data is checked. The result of the check is not needed, as damage
        // has been repaired and reported by then.
        ClearDerivedData();
        m_Flags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
        ValidateLoadedData(transfer.GetCachedReader().GetPathName());
    }
    // After a read the new colours are RGBA, so this brings them into the order the mesh had
    // before; after a write it restores the original bytes.
    if (swizzled)
    {
        SwapColorChannel();
        m_Flags |= kMeshColorsSwizzled;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)

Mesh* CreateMeshObject(int32_t awakeMode, MemoryLabel label)
{
    // Gives an object created from code the same start as a loaded one: Reset sets the defaults,
    // then the awake uploads and allocates the handle. Null is returned if no object could be
    // produced.
    Object* object = Object::Produce(&Mesh::GetTypeStatic(), 0, label, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(object);
    mesh->Reset();
    mesh->AwakeAfterLoad(awakeMode);
    return mesh;
}
