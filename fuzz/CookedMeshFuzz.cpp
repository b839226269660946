// Baked collision-mesh bytes as game data and bundles carry them: the first
// byte's bit 0 picks the kind (convex hull or triangle mesh), the rest goes
// to CreateCookedMesh. Whatever the bytes, a mesh results only from the
// kit's own cooked form, every triangle index of it lies below its vertex
// count, every vertex is finite, and rays cast at it from around it give
// finite hits within their distance with unit normals.

#include <cmath>
#include <cstring>
#include <vector>

#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/include/PxQuery.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;
using namespace orvexpx;

namespace
{
bool Finite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rays from twelve points around the mesh's bounds towards its centre.
void CastRays(const PxGeometry& geometry, const PxBounds3& bounds)
{
    const PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    const float reach = std::min(1e6f, (bounds.maximum - bounds.minimum).magnitude() + 1.0f);
    for (int i = 0; i < 12; ++i)
    {
        const float a = float(i) * 0.5235988f, b = float(i % 4) * 0.7f - 1.05f;
        const PxVec3 dir(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
        const PxVec3 origin = centre - dir * reach;
        if (!Finite(origin))
            return;
        PxRaycastHit hit;
        const PxU32 count = PxGeometryQuery::raycast(origin, dir, geometry, PxTransform(PxVec3(0, 0, 0)), 2 * reach,
                                                     PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES, 1, &hit);
        if (count == 0)
            continue;
        FUZZ_CHECK(std::isfinite(hit.distance) && hit.distance >= 0 && hit.distance <= 2 * reach);
        FUZZ_CHECK(Finite(hit.normal));
        FUZZ_CHECK(std::fabs(hit.normal.magnitude() - 1.0f) < 1e-3f);
    }
}

void CheckTriangles(PxTriangleMesh& mesh)
{
    const PxU32 vertices = mesh.getNbVertices();
    const PxU32* triangles = mesh.getTriangles();
    for (PxU32 i = 0; i < 3 * mesh.getNbTriangles(); ++i)
        FUZZ_CHECK(triangles[i] < vertices);
    for (PxU32 i = 0; i < vertices; ++i)
        FUZZ_CHECK(Finite(mesh.getVertices()[i]));
    CastRays(PxTriangleMeshGeometry(&mesh), mesh.getLocalBounds());
}

void CheckHull(PxConvexMesh& mesh)
{
    FUZZ_CHECK(mesh.getNbVertices() >= 4 && mesh.getNbVertices() <= 256);
    for (PxU32 i = 0; i < mesh.getNbVertices(); ++i)
        FUZZ_CHECK(Finite(mesh.getVertices()[i]));
    FUZZ_CHECK(std::isfinite(mesh.getMargin()) && mesh.getMargin() >= 0);
    CastRays(PxConvexMeshGeometry(&mesh), mesh.getLocalBounds());
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool convex = (input.Take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> bytes = input.TakeRest();
    void* mesh = CreateCookedMesh(convex, bytes.data(), bytes.size());
    if (mesh == nullptr)
        return 0;
    if (PxConvexMesh* hull = ConvexMeshOf(mesh))
        CheckHull(*hull);
    else if (PxTriangleMesh* triangles = TriangleMeshOf(mesh))
        CheckTriangles(*triangles);
    else
        FUZZ_CHECK(false);
    ReleaseKitMesh(mesh);
    return 0;
}

namespace
{
void SeedMesh(const std::filesystem::path& folder, const char* name, Mesh& mesh)
{
    for (bool convex : {false, true})
    {
        dynamic_array<uint8_t> baked(kMemTempAlloc);
        if (!BakeCollisionMesh(mesh, convex, false, false, baked))
            continue;
        std::vector<uint8_t> bytes(baked.begin(), baked.end());
        FuzzSeed(folder, "cooked_mesh", (std::string(name) + (convex ? "-convex" : "-triangles")).c_str(),
                 FuzzWith(convex ? 1 : 0, bytes));
    }
}
} // namespace

// cooked_mesh: the baked bytes of a cube, a sphere and a strip, as a
// triangle mesh and as a hull.
void SeedCookedMesh(const std::filesystem::path& folder)
{
    TypedObjectHolder<Mesh> cube;
    {
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        cube.object->SetVertices(corners, 8);
        const int32_t indices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        cube.object->SetIndicesForSubMesh(indices, 36, -1, kPrimitiveTriangles, true);
    }
    SeedMesh(folder, "cube", *cube.object);
    // A cube whose third vertex lies at z = -6e23: its triangles' areas
    // overflow a float, and rays must not take a normal from them.
    dynamic_array<uint8_t> baked(kMemTempAlloc);
    if (BakeCollisionMesh(*cube.object, false, false, false, baked))
    {
        std::vector<uint8_t> far(baked.begin(), baked.end());
        const uint32_t farZ = 0xE7000000u;
        std::memcpy(far.data() + 32 + 2 * 12 + 8, &farZ, sizeof(farZ));
        FuzzRegression(folder, "cooked_mesh", "far-vertex", FuzzWith(0, far));
    }
    TypedObjectHolder<Mesh> sphere;
    {
        std::vector<Vector3f> points;
        std::vector<int32_t> indices;
        const int rings = 8, sectors = 12;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s < sectors; ++s)
            {
                const float phi = 3.14159265f * float(r) / rings, theta = 6.2831853f * float(s) / sectors;
                points.emplace_back(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < sectors; ++s)
            {
                const int a = r * sectors + s, b = r * sectors + (s + 1) % sectors;
                for (int i : {a, b, a + sectors, b, b + sectors, a + sectors})
                    indices.push_back(i);
            }
        sphere.object->SetVertices(points.data(), uint32_t(points.size()));
        sphere.object->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    }
    SeedMesh(folder, "sphere", *sphere.object);
    TypedObjectHolder<Mesh> strip;
    {
        const Vector3f points[6] = {Vector3f(0, 0, 0),    Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                                    Vector3f(1, 1, 0.5f), Vector3f(2, 0, 0), Vector3f(2, 1, 1)};
        strip.object->SetVertices(points, 6);
        const int32_t indices[6] = {0, 1, 2, 3, 4, 5};
        strip.object->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangleStrip, true);
    }
    SeedMesh(folder, "strip", *strip.object);
}
FUZZ_SEEDS(SeedCookedMesh)
