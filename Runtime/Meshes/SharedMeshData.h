#pragma once

// The bulk data of a mesh, shared by reference count: vertex data, the
// 16-bit index bytes, the submeshes, bind poses and skin with its two- and
// one-bone caches. Render snapshots, uploads queued on the device and copies
// of the mesh hold references while the mesh changes; a writer first takes a
// private copy when the count is above 1 (Unshare) and the last holder frees
// the record (GfxRefCountedObject: GfxDevice::ReleaseRefCountedObject, or
// Release on the main thread).
//
// SubMesh is one index range of a mesh; MeshTopology the way its indices
// make primitives. The triangle-list fields are the upload's converted copy
// of quad and strip submeshes (never stored).
//
// Threading: the count changes atomically on any thread; the contents are
// written only by the owner of the single reference.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

// A submesh's topology is the device's primitive type (triangles 0, strip
// 1, quads 2, lines 3, line strip 4, points 5).
typedef GfxPrimitiveType MeshTopology;

// The primitives `indexCount` indices of the topology make, a quad counting
// as two triangles (0 for an unknown topology).
uint32_t CountPrimitives(int32_t topology, uint32_t indexCount);

struct SubMesh
{
    uint32_t triangleListFirstByte = 0;
    uint32_t triangleListIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    // Stored form "SubMesh", version 2; older data carry "isTriStrip".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SubMesh"; }
};

class SharedMeshData : public GfxRefCountedObject
{
public:
    // A new record with one reference, allocated under `label`.
    static SharedMeshData* Create(MemoryLabel label);
    // A private copy of everything (vertex data with all channels, indices,
    // submeshes, the four skin arrays), one reference.
    SharedMeshData* Clone() const;

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // Drops one reference; the last frees the record.
    void Release();
    int32_t GetRefCount() const { return __atomic_load_n(&refCount, __ATOMIC_ACQUIRE); }

    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(memoryLabel); }
    uint32_t GetIndexCount() const { return m_IndexBuffer.size() / 2; }
    // Drops the two- and one-bone caches (after skin or vertex changes).
    void ClearSkinCaches();

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneWeights4> m_Skin;
    dynamic_array<BoneWeights2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;

    explicit SharedMeshData(MemoryLabel label);
    // The copy Clone makes.
    SharedMeshData(const SharedMeshData& source, MemoryLabel label);
    ~SharedMeshData() override = default;
    SharedMeshData(const SharedMeshData&) = delete;
    SharedMeshData& operator=(const SharedMeshData&) = delete;
};

// Makes `data` private: when another holder shares it, a copy replaces it and
// the old reference is dropped.
void UnshareMeshData(SharedMeshData*& data);
