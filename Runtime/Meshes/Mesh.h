#pragma once

// The triangle-mesh asset (persistent id 43, registered as "Mesh"). Its bulk
// data live in a counted, copy-on-write SharedMeshData (every writer calls
// UnshareMeshData first); its device buffers in a counted MeshBuffers. The
// mesh itself keeps the upload flags, the local bounds, the blend shapes,
// the bone name hashes, caches derived from the skin, the physics module's
// collision meshes, and two lists that hear about changes:
//   - users (MeshUserNode, embedded by the objects that draw the mesh) get
//     "OnDidModifyMesh", "OnDidModifyMeshBounds" and "OnDidModifyMeshDelete";
//   - listeners (MeshListener) are told when the mesh is destroyed and when
//     its bounds change.
// Every awake mesh has a 32-bit handle from one process-wide HandleTable
// (24-bit index, 8-bit generation): render nodes carry it to name the mesh,
// and a handle of a destroyed mesh is recognised as stale.
//
// Upload (UploadMeshData) rebuilds what the dirty flags ask for: one vertex
// buffer per stream and one 16-bit index buffer, with quad and strip
// submeshes also converted to triangle lists appended after the indices. An
// existing dynamic buffer of the same description is refilled instead of
// made again. The shared data are handed to the device with one extra
// reference (ReleaseRefCountedObject) so that a recording device can read
// them after the mesh changed.
//
// Stored form, version 8: the name, "m_SubMeshes", "m_Shapes",
// "m_BindPose", "m_BoneNameHashes", "m_RootBoneNameHash",
// "m_MeshCompression", "m_IsReadable", "m_KeepVertices", "m_KeepIndices"
// (aligned), "m_IndexBuffer", "m_Skin", "m_VertexData" (aligned),
// "m_CompressedMesh", "m_LocalAABB", "m_MeshUsageFlags",
// "m_BakedConvexCollisionMesh", "m_BakedTriangleCollisionMesh". A mesh with
// a compression level stores placeholders in the index, skin and vertex
// fields and its data in the compressed record, except for in-memory copies
// (kTransferSkipOwnerReference), which copy the data raw. Data of version 5
// or older (read through type trees) hold separate vertex arrays. Baked
// collision meshes are handed to the physics module; without one they are
// dropped with one warning. Bytes the module cannot read leave a readable
// mesh to cook on request, and warn once for a mesh that is not readable.
// Written meshes carry two empty baked arrays.
//
// Loaded data are game data: after a read every submesh is checked (its
// index range inside the index bytes, every index below the vertex count,
// a known topology), the skin against the vertex count and the blend shapes
// against the vertices; a submesh that fails logs "corrupt mesh" naming the
// mesh and is emptied, so the mesh stays drawable.
//
// Threading: main thread, except AwakeAfterLoadOnLoadingThread and the read
// on the loading thread; the collision handles are kept under a lock, since
// that awake cooks them. Snapshots and queued uploads hold references to the
// shared data and buffers from other threads.
//
// Where the pieces live (the mesh asset): Runtime/Meshes/Mesh.h (`Mesh`, its
// users, listeners, handle, upload, data operations and skin;
// MeshDataOperations.cpp), its counted bulk data SharedMeshData.h
// (`SharedMeshData`, `SubMesh`), blend shapes BlendShapeData.h and their
// application and weight binding BlendShapeDeformation.h; per-frame snapshots:
// MeshRenderingData.h. The physics module's collision-mesh calls:
// Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h. Checked from
// outside by tests/Runtime/Meshes/mesh_file_check.py (file round trip with
// `cmp`, numpy decode of the compressed vectors).

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/NamedObject.h"

class Mesh;
struct GfxBuffer;

enum MeshFlags : uint32_t
{
    kMeshVertexDataDirty = 1u << 0,
    kMeshIndexDataDirty = 1u << 1,
    kMeshDynamicBuffers = 1u << 2,
    // Handed to the device with every buffer the mesh creates.
    kMeshBufferFlag = 1u << 3,
    // Color-format colours are stored with bytes 0 and 2 exchanged.
    kMeshColorsSwizzled = 1u << 4,
};

enum MeshUsageFlags : int32_t
{
    kMeshUsageBakeConvexCollision = 2,
    kMeshUsageBakeTriangleCollision = 4,
};

// The links of the mesh's two lists; a node unlinks itself when destroyed.
class MeshListLink
{
public:
    MeshListLink() = default;
    MeshListLink(const MeshListLink&) = delete;
    MeshListLink& operator=(const MeshListLink&) = delete;
    ~MeshListLink() { Unlink(); }

    bool IsLinked() const { return m_Mesh != nullptr; }
    Mesh* GetMesh() const { return m_Mesh; }
    void Unlink();

private:
    friend class Mesh;
    MeshListLink** m_Head = nullptr;
    MeshListLink* m_Prev = nullptr;
    MeshListLink* m_Next = nullptr;
    Mesh* m_Mesh = nullptr;
};

// An object that holds the mesh and receives its three messages.
class MeshUserNode : public MeshListLink
{
public:
    explicit MeshUserNode(Object& owner) : m_Owner(&owner) {}
    Object& GetOwner() const { return *m_Owner; }

private:
    Object* m_Owner;
};

class MeshListener : public MeshListLink
{
public:
    virtual ~MeshListener() = default;
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;
};

// The physics module's collision meshes of a mesh, made once from its own
// untransformed geometry and shared by the mesh colliders that need none of
// their own. Each handle goes from none to a kit mesh on its first
// successful cooking (a failed one leaves none, so the next request cooks
// again) and back to none on Release. The stale flag only goes from false to
// true, once a shared mesh exists and the geometry changes or the mesh is
// marked dynamic: the handles are not rebuilt, and a collider that finds the
// flag set cooks a mesh of its own. Without the physics module nothing is
// made. The operations hold the mesh's collision lock around the handles;
// cooking and releases run outside it.
struct MeshCollisionData
{
    uint32_t reserved[2] = {0, 0};
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    // The stale flag.
    bool needsRebuild = false;

    void* GetTriangleMesh(Mesh& mesh);
    void* GetConvexMesh(Mesh& mesh);
    // The shared meshes "m_MeshUsageFlags" asks for that are none: the
    // triangle mesh for bit 4, then the convex mesh for bit 2.
    void CreateForUsage(Mesh& mesh);
    void MarkStale();
    // The triangle mesh, then the convex mesh, back to the kit; the stale flag
    // stays.
    void Release();

private:
    void* Get(Mesh& mesh, bool convex);
};

// One range of a draw: what DrawBuffers takes for one submesh.
struct MeshDrawRange
{
    int32_t topology = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// The buffers of one draw: the index buffer, the vertex streams (up to four
// of the meshes, then the device's default streams for channels the shader
// needs and the meshes lack) and the device declaration.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexBufferCount = 0;
    VertexStreamSource vertexBuffers[kMaxVertexStreamSources];
    VertexDeclaration* declaration = nullptr;
};

class Mesh : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    ORVEX_DECLARE_CLASS(Mesh, NamedObject)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    void CleanupBeforeDestroy() override;

    // --- data ---
    SharedMeshData& GetSharedMeshData() { return *m_Shared; }
    const SharedMeshData& GetSharedMeshData() const { return *m_Shared; }
    // A counted reference to the shared data (the caller releases it).
    SharedMeshData* AcquireSharedMeshData() const
    {
        m_Shared->AddRef();
        return m_Shared;
    }
    void UnshareMeshData() { ::UnshareMeshData(m_Shared); }
    MeshBuffers& GetMeshBuffers() { return *m_Buffers; }
    MeshBuffers* AcquireMeshBuffers() const
    {
        m_Buffers->AddRef();
        return m_Buffers;
    }
    void UnshareMeshBuffers();

    const VertexData& GetVertexData() const { return m_Shared->m_VertexData; }
    uint32_t GetVertexCount() const { return m_Shared->m_VertexData.GetVertexCount(); }
    uint32_t GetSubMeshCount() const { return m_Shared->m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_Shared->m_SubMeshes[index]; }
    // The submesh's first index; null without index bytes or when its first
    // byte lies outside them.
    const uint16_t* GetSubMeshIndexData(uint32_t submesh) const;
    bool HasTopology(int32_t topology) const;
    uint32_t GetPrimitiveCount() const;

    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWriteBlendShapeData() { return m_Shapes; }

    uint32_t GetFlags() const { return m_Flags; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    int32_t GetCachedMaxBoneIndex() const { return m_MaxBoneIndex; }
    // A copy taken under the collision lock.
    MeshCollisionData GetCollisionData() const;

    // --- changes ---
    // Sets the dirty bits asked for; either one also asks the collision
    // meshes to rebuild and drops the bone bounds; then "OnDidModifyMesh".
    void MarkDataDirty(bool vertices, bool indices);
    // Once: dynamic buffers, both data dirty, "OnDidModifyMesh".
    void MarkDynamic();
    void SetBounds(const AABB& bounds);
    // Drops the bone bounds, both skin caches, the cached largest bone index
    // and the three skin buffers.
    void ClearDerivedData();

    // --- users and listeners ---
    void AddUser(MeshUserNode& user);
    void AddListener(MeshListener& listener);
    uint32_t GetUserCount() const;
    uint32_t GetListenerCount() const;

    // 0 until the first awake; see IsValidMeshHandle.
    uint32_t GetHandle() const { return m_Handle; }

    // --- physics ---
    // The shared collision mesh, cooked on first use (MeshCollisionData);
    // null without a module or when cooking failed.
    void* GetTriangleCollisionMesh() { return m_CollisionData.GetTriangleMesh(*this); }
    void* GetConvexCollisionMesh() { return m_CollisionData.GetConvexMesh(*this); }
    // Hands both back to the module (the module does so at its shut-down).
    void ReleaseCollisionMeshes();
    // The handles and the stale flag are read and written under one lock
    // (the loading thread's awake cooks them while the main thread may hand
    // them back or ask for them); cooking and releases run outside it.

    // --- device buffers ---
    void UploadMeshData();
    // The whole step after load or from scripts: device re-format, lost
    // buffers, upload, and the release of the CPU copy of a mesh that is not
    // readable (nor skinned).
    void UploadAndReleaseCPUData(bool markNoLongerReadable);
    // Dynamic meshes only: a lost vertex buffer sets the vertex dirty bit, a
    // lost index buffer the index one.
    void CheckBuffersLost();
    // The list for a draw; false (list cleared) without vertices.
    bool GetVertexBuffers(MeshDrawBuffers& out, uint32_t channelsNeeded, Mesh* additionalStreams,
                          bool withoutDeclaration);
    // The draw range of a submesh; quads without tessellation and strips with
    // it are drawn from the converted triangle lists.
    MeshDrawRange GetSubMeshRange(uint32_t submesh, bool tessellationActive) const;

    // --- data operations ---
    // The streams new vertex data take: the skinned layout for meshes with
    // skin or blend shapes, else the current streams with stream 0 taking
    // every channel the others do not hold.
    VertexStreamsLayout GetStreamsLayoutForNewData() const;
    // Every vertex's position (converted to 3 floats) into `out`.
    void ReadPositions(Vector3f* out) const;
    // Every vertex's colour as 4 bytes in the order they were set.
    void ReadColors32(ColorRGBA32* out) const;
    // Channels the device cannot read (Float16, SNorm8) become Float (a
    // normal with 3 components), then the colours are put in device order.
    void FormatVerticesForDevice();
    // Puts Color colours into the device's byte order; with `convertData`
    // false the data are taken to be in that order already.
    void SwizzleColorsIfNeeded(bool convertData);
    // The submesh's box from its indexed positions (zero without indices);
    // `notify` then tells the users and listeners as SetBounds does.
    void RecalculateSubMeshBounds(uint32_t submesh, bool notify);
    // This mesh becomes `source` under the matrix: positions transformed,
    // normals and tangents turned and renormalised, the rest copied.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // --- content operations (MeshContentOperations.cpp) ---
    // What scripts and other subsystems (text, UI, sprites) change a mesh
    // with. A refused call logs its error and leaves the mesh unchanged.
    // Vertex counts are limited to 65535 (indices are 16-bit).

    // Lays the vertices out again for `vertexCount` with the channels
    // `wanted`; `forced` channels are laid out again in `formats` even when
    // present. New vertices are zero. Nothing happens when neither the
    // count nor the channel set changes.
    void ResizeVertices(uint32_t vertexCount, uint32_t wanted, uint32_t forced,
                        const ChannelFormat formats[kVertexChannelCount], const VertexStreamsLayout& layout);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels);
    bool SetVertices(const Vector3f* positions, uint32_t count);
    // A null array or a count of 0 removes the channel.
    bool SetNormals(const Vector3f* normals, uint32_t count);
    bool SetTangents(const Vector4f* tangents, uint32_t count);
    bool SetColors(const ColorRGBAf* colors, uint32_t count);
    bool SetColors32(const ColorRGBA32* colors, uint32_t count);
    // Texture coordinate set 0..3 with 1..4 floats per vertex.
    bool SetUV(int32_t set, const float* values, int32_t dimension, uint32_t count);
    // The script entry: channel, element format and dimension as the
    // managed array holds them.
    void SetArrayForChannel(int32_t channel, int32_t format, int32_t dimension, const void* values, uint32_t count);
    // Fills `values` (vertex count elements) from the channel.
    void GetArrayFromChannel(int32_t channel, int32_t format, int32_t dimension, void* values) const;
    bool HasChannelForScripts(int32_t channel) const;

    enum SetIndicesFlags : uint32_t
    {
        kIndices16Bit = 1,
        kIndicesRebuildCollision = 4,
        kIndicesReserveOnly = 8,
        kIndicesWholeMesh = 0x10,
        kIndicesNoBounds = 0x20,
    };
    bool SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags);
    // Submesh -1 first makes the mesh one submesh; 32-bit or 16-bit input.
    bool SetIndicesForSubMesh(const int32_t* indices, uint32_t count, int32_t submesh, int32_t topology,
                              bool calculateBounds);
    bool SetIndicesForSubMesh16(const uint16_t* indices, uint32_t count, int32_t submesh, int32_t topology,
                                bool calculateBounds);
    enum TrianglesResult : int32_t
    {
        kTrianglesBadSubMesh = 1,
        kTrianglesUnsupportedTopology = 4,
        kTrianglesDone = 8,
    };
    // Appends the submesh's triangles (strips and quads converted) without
    // logging.
    int32_t AppendTriangles(dynamic_array<int32_t>& out, int32_t submesh) const;
    void GetTrianglesForSubMesh(dynamic_array<int32_t>& out, int32_t submesh) const;
    void GetTriangles(dynamic_array<int32_t>& out) const;
    void GetIndices(dynamic_array<int32_t>& out, int32_t submesh) const;
    // Triangle number t of all triangles; false when there are not that many.
    bool GetTriangle(uint32_t t, uint32_t out[3]) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindposes(const Matrix4x4f* poses, uint32_t count);
    // Blend shapes from scripts: every channel dropped, or one frame of one
    // delta per vertex appended to the channel of that name (made when new;
    // normals and tangents may be null). The frame's refusal text, or null.
    void ClearBlendShapes();
    const char* AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices,
                                   const Vector3f* deltaNormals, const Vector3f* deltaTangents);
    void Clear(bool keepVertexLayout);
    void RecalculateBounds();
    void RecalculateNormals();
    void RecalculateTangents();
    // The bounds of positions and blend-shape targets, without telling anyone.
    AABB CalculateBoundsFromVertices() const;

    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count);
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    void ClearColorsSwizzled() { m_Flags &= ~kMeshColorsSwizzled; }
    // For meshes whose vertices are written in place (text meshes): the
    // buffer flag and whether colours are already in the device's order.
    void SetFlag(MeshFlags flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~uint32_t(flag)); }

    // The MeshFilter a mesh was instanced for (0: not an instance).
    int32_t GetOwner() const { return m_Owner; }
    void SetOwner(int32_t owner) { m_Owner = owner; }

    // --- skin ---
    // The skin for 1, 2 or 4 bones per vertex (int32_t bone indices,
    // BoneWeights2, BoneWeights4); null without skin or for another count.
    const void* GetSkin(int32_t bones);
    // The skin for `bones` as a static vertex buffer, made on first request
    // once the mesh has its device buffers; null otherwise.
    GfxBuffer* GetSkinDeviceBuffer(int32_t bones);
    // Whether every bone index of the skin lies below `boneCount` (a negative
    // index fails until the skin changes).
    bool ValidateBoneIndices(int32_t boneCount);
    // One box per bind pose of the vertices each bone influences, in bind
    // space; empty (with an error) when the bone indices are invalid.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();

    // --- stored data ---
    // Checks the submeshes, skin and blend shapes against the vertex and
    // index data; logs "corrupt mesh" with the mesh's name and empties what
    // fails. Returns whether everything passed.
    bool ValidateLoadedData(const char* path);

private:
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferBakedCollisionMeshes(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferOldVertexLayout(TransferFunction& transfer);
    void SwapColorChannel();
    bool SetFloatChannel(uint32_t channel, const void* values, uint32_t dimension, uint32_t count);
    bool CheckIndices(const void* indices, uint32_t count, uint32_t submesh, uint32_t submeshCount, int32_t topology,
                      uint32_t flags) const;
    void SendToUsers(const void* message);
    // Puts both handles in place, releasing the ones they replace.
    void SetCollisionMeshes(void* convex, void* triangles);
    void ReleaseSkinBuffers();
    void FreeBoneBounds();
    void UploadBuffer(GfxBuffer*& buffer, int32_t target, uint32_t size, const void* data);

    SharedMeshData* m_Shared = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_Flags = kMeshVertexDataDirty | kMeshIndexDataDirty;
    AABB m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_BoneBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    GfxBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr};
    MeshCollisionData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_Handle = 0;
    int32_t m_Owner = 0;
    MeshListLink* m_Users = nullptr;
    MeshListLink* m_Listeners = nullptr;
};

// Whether the handle names an awake mesh (a freed one is stale).
bool IsValidMeshHandle(uint32_t handle);

class GfxDevice;
// Whether the device has a hull or domain program active.
bool IsTessellationActive(GfxDevice& device);

// A new registered mesh under `label`, reset and awoken with `awakeMode`
// (tree billboards, shader code).
Mesh* CreateMeshObject(int32_t awakeMode, MemoryLabel label);
