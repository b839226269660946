#pragma once

// Collision meshes of Meshes: the extraction of welded positions and 16-bit
// triangle indices from a Mesh (strips converted, other topologies, missing
// CPU data and non-finite or out-of-range data refused with their errors),
// cooking through the kit's cooking object (a bake matrix, a flipped winding
// for an odd number of negative scale axes, hull inflation by the skin
// width), the cooked bytes written for baking and read back, and the
// module-wide cooking object; height fields made from the kit's description
// (the terrain's collision height field).
//
// Kit meshes cross the engine's interfaces as `void*` that point at the
// kit's `PxBase` (KitMeshHandle / ConvexMeshOf / TriangleMeshOf convert).
//
// Threading: main thread and the loading thread (a mesh's shared kit meshes):
// every cook holds the module's cooking lock around the cooking object and
// the parameters it sets and restores.
// Ownership: a created kit mesh belongs to the caller (release it with
// ReleaseKitMesh); the cooking object is the module's.

#include <cstddef>
#include <cstdint>

#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/include/PxHeightField.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Mesh;

// A growing in-memory stream: the cooking writes into it and the kit reads
// the mesh back from it. A write that would fill the capacity first grows it
// by 4096 bytes (a write of at most 4096 bytes) or by twice the write's
// length. Reads stop at the bytes written.
class MemoryCookingStream : public orvexpx::PxOutputStream, public orvexpx::PxInputStream
{
public:
    MemoryCookingStream() = default;
    // Reads over existing bytes (not copied; they must outlive the stream).
    MemoryCookingStream(const uint8_t* data, size_t size) : m_Source(data), m_Length(size) {}
    orvexpx::PxU32 write(const void* source, orvexpx::PxU32 count) override;
    orvexpx::PxU32 read(void* destination, orvexpx::PxU32 count) override;
    const uint8_t* GetData() const { return m_Source != nullptr ? m_Source : m_Buffer.data(); }
    size_t GetLength() const { return m_Length; }
    size_t GetCapacity() const { return m_Buffer.size(); }

private:
    dynamic_array<uint8_t> m_Buffer{kMemPhysics};
    const uint8_t* m_Source = nullptr;
    size_t m_Length = 0;
    size_t m_ReadPosition = 0;
};

// The module's cooking object, made on first use; null without the kit.
orvexpx::PxCooking* GetPhysicsCooking();
void ReleasePhysicsCooking();

// Welded positions, 16-bit triangle indices into them and the remap of every
// source vertex; false with the error logged (none for a mesh without
// vertices).
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap);
// Cooks into `stream`; the transform flags (bit 2 an odd number of negative
// scale axes) decide whether the bake matrix is applied.
bool CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix, uint32_t transformFlags,
                       orvexpx::PxOutputStream& stream);
// A kit mesh (KitMeshHandle form) cooked with the skin width; null on failure.
void* CreateCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix, uint32_t transformFlags,
                          float skinWidth);
// The cooked bytes of the mesh (no bake transform); empty and false on failure.
bool BakeCollisionMesh(Mesh& mesh, bool convex, bool inflate, bool targetFlag, dynamic_array<uint8_t>& bytes);
// A kit mesh from cooked bytes; null for bytes that are not the kit's cooked
// form of that kind.
void* CreateCookedMesh(bool convex, const uint8_t* data, size_t size);
// A kit height field (KitMeshHandle form) from a `PxHeightFieldDesc`; null
// without the kit or for a description the kit refuses (its report names the
// fault).
void* CreateHeightField(const orvexpx::PxHeightFieldDesc& desc);

inline void* KitMeshHandle(orvexpx::PxBase* mesh)
{
    return mesh;
}
orvexpx::PxConvexMesh* ConvexMeshOf(void* handle);
orvexpx::PxTriangleMesh* TriangleMeshOf(void* handle);
orvexpx::PxHeightField* HeightFieldOf(void* handle);
void ReleaseKitMesh(void* handle);
