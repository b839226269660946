/*
 * Turns a Mesh into PhysX collision meshes, either as live objects or as cooked bytes.
 * ExtractCollisionData checks and welds the geometry, CookCollisionMesh cooks it into a stream,
 * and CreateCollisionMesh reads that stream back into a kit mesh while BakeCollisionMesh copies
 * its bytes out for CreateCookedMesh to load. All cooking goes through one shared object whose
 * parameters are changed for a cook and then put back, so the lock has to span the whole sequence
 * of set, cook and restore. The remaining functions convert and release the untyped handles that
 * callers hold.
 */
#include "Runtime/Physics/MeshCooking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/PlayerLoop/VertexWelding.h"

using namespace orvexpx;

namespace
{
constexpr size_t kStreamGrowth = 4096;
constexpr PxU16 kHullVertexLimit = 256;
PxCooking* s_Cooking = nullptr;

// Held around every use of the cooking object: the loading thread cooks a
// mesh's shared kit meshes while the main thread may cook with other
// parameters, which each cook sets and restores.
Mutex& CookingLock()
{
    // Built on the first call, which C++ makes thread-safe for a local static. The functions below
    // nest: CreateCollisionMesh, CookCollisionMesh and GetPhysicsCooking each take this lock on
    // the same thread, so the code depends on a mutex that its owner can lock again.
    static Mutex lock;
    return lock;
}

const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return "Triangles";
    case kPrimitiveTriangleStrip:
        return "TriangleStrip";
    case kPrimitiveQuads:
        return "Quads";
    case kPrimitiveLines:
        return "Lines";
    case kPrimitiveLineStrip:
        return "LineStrip";
    case kPrimitivePoints:
        return "Points";
    default:
        return "Unknown type";
    }
}

// The owner's scene path, the asset path (empty in the player) and the name.
CoreString MeshContext(Mesh& mesh)
{
    // An owner id of 0 means no owner; the scene path is then left empty.
    Object* owner = mesh.GetOwner() != 0 ? InstanceIDToObject(mesh.GetOwner()) : nullptr;
    const CoreString path = owner != nullptr ? GetSceneHierarchyPathText(owner) : CoreString();
    const CoreString withAsset = JoinWithSeparator(path, ", ", "Mesh asset path \"\"");
    return JoinWithSeparator(withAsset, " ", CoreString("Mesh name \"") + mesh.GetName() + "\"");
}

// The submesh's 16-bit indices, when its whole range lies in the index bytes.
const uint16_t* SubMeshIndices(const Mesh& mesh, uint32_t submesh)
{
    const uint16_t* indices = mesh.GetSubMeshIndexData(submesh);
    if (indices == nullptr)
        return nullptr;
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const SubMesh& sub = mesh.GetSubMesh(submesh);
    // Summed in 64 bits so that a bad range cannot wrap around and look valid: firstByte
    // 4294967294 with 3 indices ends at 4294967300, which 32 bits would turn into 4.
    const uint64_t end = uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2u;
    return end <= data.m_IndexBuffer.size() ? indices : nullptr;
}

template<class T>
void AppendRange(dynamic_array<T>& out, const T* first, size_t count)
{
    // Appends to what is there, so several submeshes can collect in one array; the caller clears
    // it first.
    const size_t start = out.size();
    out.resize_uninitialized(start + count);
    // An empty range may come with a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (count != 0)
        std::memcpy(out.data() + start, first, count * sizeof(T));
}

// Puts the cooking parameters back on every way out, early returns included. It must be declared
// after the lock, since destructors run in reverse order and the restore has to happen while the
// lock is still held.
struct ReleaseCookingParams
{
    PxCooking& cooking;
    PxCookingParams saved;
    ~ReleaseCookingParams() { cooking.setParams(saved); }
};
} // namespace

PxU32 MemoryCookingStream::write(const void* source, PxU32 count)
{
    // A stream made over existing bytes is read-only; returning 0 tells the writer that nothing
    // was stored.
    if (m_Source != nullptr)
        return 0;
    // One step of growth is always enough, because m_Length never exceeds the buffer size and the
    // growth is at least `count`. With 4000 of 4096 bytes used, a write of 200 grows the buffer to
    // 8192; a first write of 5000 makes it 10000.
    if (m_Length + count >= m_Buffer.size())
    {
        const size_t growth = count <= kStreamGrowth ? kStreamGrowth : size_t(count) * 2;
        m_Buffer.resize_uninitialized(m_Buffer.size() + growth);
    }
    std::memcpy(m_Buffer.data() + m_Length, source, count);
    m_Length += count;
    return count;
}

PxU32 MemoryCookingStream::read(void* destination, PxU32 count)
{
    // m_ReadPosition never passes m_Length, so the subtraction cannot wrap. With 10 bytes stored
    // and 8 read, a request for 4 copies 2 and returns 2, and the caller sees the end by the short
    // count.
    const size_t left = m_Length - m_ReadPosition;
    const size_t n = std::min<size_t>(count, left);
    std::memcpy(destination, GetData() + m_ReadPosition, n);
    m_ReadPosition += n;
    return PxU32(n);
}

PxCooking* GetPhysicsCooking()
{
    Mutex::AutoLock lock(CookingLock());
    // Without the SDK or the foundation nothing is remembered, so a later call tries again once
    // both exist.
    if (s_Cooking == nullptr && GetPhysicsSDK() != nullptr && GetPhysicsFoundation() != nullptr)
        s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *GetPhysicsFoundation(), PxCookingParams());
    return s_Cooking;
}

void ReleasePhysicsCooking()
{
    Mutex::AutoLock lock(CookingLock());
    if (s_Cooking != nullptr)
        s_Cooking->release();
    // Cleared so that GetPhysicsCooking makes a new object instead of returning the released one.
    // Pointers handed out earlier are dead from here on.
    s_Cooking = nullptr;
}

// Every check runs before the weld, so welding and cooking see only finite positions and indices
// in range. On false the arrays may be partly filled and must not be used.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    const VertexData& data = mesh.GetVertexData();
    // A mesh can still report its vertex count after its CPU copy has gone, so the data pointer is
    // checked separately, along with the position channel.
    if (data.GetDataPtr() == nullptr || !data.HasChannel(kVertexChannelPosition))
    {
        ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(),
                     "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. %s",
                     MeshContext(mesh).c_str());
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.ReadPositions(vertices.data());
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        // One NaN or infinite coordinate refuses the whole mesh; the message names the first such
        // vertex.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        {
            ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(),
                         "Failed extracting collision mesh because vertex at index %i contains a non-finite value "
                         "(%f, %f, %f). %s",
                         int(i), double(v.x), double(v.y), double(v.z), MeshContext(mesh).c_str());
            return false;
        }
    }
    indices.clear();
    // Indices from all submeshes go into one list, since collision makes no use of the split. A
    // single unusable submesh fails the whole extraction.
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        const uint16_t* source = SubMeshIndices(mesh, s);
        if (source == nullptr)
        {
            ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(), "Failed getting triangles. Submesh %u has no indices. %s",
                         s, MeshContext(mesh).c_str());
            return false;
        }
        // Rounds down to whole triangles: 8 indices give 6, and the 2 left over are dropped.
        if (sub.topology == kPrimitiveTriangles)
            AppendRange(indices, source, (sub.indexCount / 3) * 3);
        else if (sub.topology == kPrimitiveTriangleStrip)
            AppendStripAsTriangleList16(source, int32_t(sub.indexCount), indices);
        else
        {
            const char* hint = sub.topology == kPrimitiveQuads
                                   ? " Please make sure you have unchecked \"Keep Quads\" on your model's Import "
                                     "Settings."
                                   : "";
            ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(),
                         "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please "
                         "use either \"%s\" or \"%s\".%s %s",
                         s, TopologyName(sub.topology), "TriangleStrip", "Triangles", hint, MeshContext(mesh).c_str());
            return false;
        }
    }
    // Loaded data are game data: an index past the vertices never reaches
    // the weld or the kit.
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // Valid indices end at vertexCount - 1, so with 3 vertices an index of 3 is refused.
        if (indices[i] >= vertexCount)
        {
            ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(),
                         "Failed extracting collision mesh because index %u (%u) is not below the vertex count %u. %s",
                         unsigned(i), unsigned(indices[i]), vertexCount, MeshContext(mesh).c_str());
            return false;
        }
    }
    // Changes both arrays together, so the vertex count read above no longer holds afterwards;
    // callers must use vertices.size(). A cube stored with four vertices per face comes in with 24
    // and needs only its 8 corners.
    WeldVertices(vertices, indices, remap);
    return true;
}

bool CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix, uint32_t transformFlags,
                       PxOutputStream& stream)
{
    Mutex::AutoLock lock(CookingLock());
    // Cooks with whatever parameters are set on the shared object at this moment; a caller that
    // needs its own sets them first, under the lock, as CreateCollisionMesh does with the skin
    // width.
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    if (!ExtractCollisionData(mesh, vertices, indices, remap))
        return false;
    // With flags of 0 the matrix is ignored altogether, which is why BakeCollisionMesh can pass a
    // default one.
    if (transformFlags != 0)
        for (Vector3f& v : vertices)
            v = bakeMatrix.MultiplyPoint3(v);
    if (convex)
    {
        PxConvexMeshDesc desc;
        desc.points = {PxU32(vertices.size()), sizeof(Vector3f), vertices.data()};
        // PhysX works out the hull from the points alone, so the extracted indices go unused here.
        // The descriptor only points into the local arrays, which must stay alive until the cook
        // returns.
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | (inflate ? PxConvexFlag::eINFLATE_CONVEX : 0);
        desc.vertexLimit = kHullVertexLimit;
        if (cooking->cookConvexMesh(desc, stream))
            return true;
        ORVEX_REPORT(kLogModeError, mesh.GetInstanceID(),
                     "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth "
                     "surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on "
                     "Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                     mesh.GetName());
        return false;
    }
    PxTriangleMeshDesc desc;
    desc.points = {PxU32(vertices.size()), sizeof(Vector3f), vertices.data()};
    // Three 16-bit indices make a stride of 6 bytes per triangle; the flag below has to match, or
    // PhysX would read them as 32-bit values.
    desc.triangles = {PxU32(indices.size() / 3), 3 * sizeof(uint16_t), indices.data()};
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    // Mirroring on an odd number of axes turns the triangles inside out, so their facing is
    // flipped back. A scale of (-1, 1, 1) needs it; (-1, -1, 1) is a rotation and does not.
    if ((transformFlags & 4u) != 0)
        desc.flags |= PxMeshFlag::eFLIPNORMALS;
    desc.convexEdgeThreshold = 0.001f;
    // Unlike the hull branch, a failure here is passed on without a message of its own.
    return cooking->cookTriangleMesh(desc, stream);
}

void* CreateCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix, uint32_t transformFlags,
                          float skinWidth)
{
    // Held until the mesh has been created, so no other thread can cook with this call's skin
    // width or change it halfway through.
    Mutex::AutoLock lock(CookingLock());
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return nullptr;
    ReleaseCookingParams restore{*cooking, cooking->getParams()};
    PxCookingParams params = restore.saved;
    params.skinWidth = skinWidth;
    cooking->setParams(params);
    MemoryCookingStream stream;
    if (!CookCollisionMesh(mesh, convex, inflate, bakeMatrix, transformFlags, stream))
        return nullptr;
    if (convex)
    {
        // The same stream serves both directions: its read position is separate from its length
        // and still 0 after writing, so reading starts at the first cooked byte.
        PxConvexMesh* made = PxCreateConvexMesh(*GetPhysicsSDK(), stream);
        // Goes through KitMeshHandle so that the pointer becomes a PxBase pointer before its type
        // is lost. The handle functions cast straight back to PxBase, which is valid only for a
        // pointer stored that way.
        return made != nullptr ? KitMeshHandle(made) : nullptr;
    }
    PxTriangleMesh* made = PxCreateTriangleMesh(*GetPhysicsSDK(), stream);
    return made != nullptr ? KitMeshHandle(made) : nullptr;
}

bool BakeCollisionMesh(Mesh& mesh, bool convex, bool inflate, bool targetFlag, dynamic_array<uint8_t>& bytes)
{
    // Cleared before anything can fail, so bytes from an earlier bake are never left behind with a
    // false result.
    bytes.clear();
    Mutex::AutoLock lock(CookingLock());
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    ReleaseCookingParams restore{*cooking, cooking->getParams()};
    // Only the target platform is changed; the skin width stays at the shared object's current
    // value, since this function takes none.
    PxCookingParams params = restore.saved;
    params.targetPlatform = targetFlag ? 2 : 0;
    cooking->setParams(params);
    MemoryCookingStream stream;
    if (!CookCollisionMesh(mesh, convex, inflate, Matrix4x4f(), 0, stream))
        return false;
    // Copies the written length, not the capacity, so the unused and uninitialised tail of the
    // buffer stays out. The copy is needed because the stream dies on return.
    AppendRange(bytes, stream.GetData(), stream.GetLength());
    return true;
}

// `convex` must match the way the bytes were cooked, as it alone selects the reader. The bytes are
// read in place and have to stay valid for the call. The cooking object is not involved, so no
// lock is taken.
void* CreateCookedMesh(bool convex, const uint8_t* data, size_t size)
{
    if (GetPhysicsSDK() == nullptr || data == nullptr || size == 0)
        return nullptr;
    MemoryCookingStream stream(data, size);
    if (convex)
    {
        PxConvexMesh* made = PxCreateConvexMesh(*GetPhysicsSDK(), stream);
        return made != nullptr ? KitMeshHandle(made) : nullptr;
    }
    PxTriangleMesh* made = PxCreateTriangleMesh(*GetPhysicsSDK(), stream);
    return made != nullptr ? KitMeshHandle(made) : nullptr;
}

void* CreateHeightField(const PxHeightFieldDesc& desc)
{
    if (GetPhysicsSDK() == nullptr)
        return nullptr;
    PxHeightField* made = PxCreateHeightField(*GetPhysicsSDK(), desc);
    return made != nullptr ? KitMeshHandle(made) : nullptr;
}

PxHeightField* HeightFieldOf(void* handle)
{
    PxBase* base = static_cast<PxBase*>(handle);
    // The type is read from the object itself, so a mesh handle passed here gives null instead of
    // a wrong cast. The two functions below work the same way.
    return base != nullptr && base->getConcreteType() == PxConcreteType::eHEIGHTFIELD
               ? static_cast<PxHeightField*>(base)
               : nullptr;
}

PxConvexMesh* ConvexMeshOf(void* handle)
{
    PxBase* base = static_cast<PxBase*>(handle);
    // Null for a triangle mesh as well as for a null handle, which lets a caller try this first
    // and then TriangleMeshOf, as the mesh collider does.
    return base != nullptr && base->getConcreteType() == PxConcreteType::eCONVEX_MESH ? static_cast<PxConvexMesh*>(base)
                                                                                      : nullptr;
}

PxTriangleMesh* TriangleMeshOf(void* handle)
{
    PxBase* base = static_cast<PxBase*>(handle);
    return base != nullptr && base->getConcreteType() == PxConcreteType::eTRIANGLE_MESH
               ? static_cast<PxTriangleMesh*>(base)
               : nullptr;
}

void ReleaseKitMesh(void* handle)
{
    // Gives up the caller's reference only: a mesh that a shape still uses lives on until the
    // shape lets go of it. A null handle is ignored, and without the SDK the handle is not
    // touched.
    if (handle != nullptr && GetPhysicsSDK() != nullptr)
        static_cast<PxBase*>(handle)->release();
}
