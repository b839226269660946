// detail-mesh-probe <serialized file>: loads every object of a data folder's
// asset file through the player's store (the loading-thread step, the
// consistency step and the awakening included), gives the first
// TerrainData's mesh prototypes an inactive game object on the mesh named
// "Cube" with the material named "Leaf" (the builder's asset fields name
// assets only, so the prefab is put together here), refreshes the
// prototypes and prints:
//   size <x> <y> <z>                   the terrain size
//   patches <count> <samples>
//   prototype <index> <mode> <vertex count> <index count>
//   pv <x> <y> <z> <u> <v> <r> <g> <b> <a> [<nx> <ny> <nz>]   its geometry
//   pt <index>...
//   mesh <px> <py> <mode> <density> <vertices> <indices>   each patch mesh
//   v <x> <y> <z> <nx> <ny> <nz> <b0> <b1> <b2> <b3> <u0> <v0> <u1> <v1> [<tx> <ty> <tz> <tw>]
//   t <index>...
// for densities 1 and 0.5, every patch and render mode (colour bytes as the
// mesh stores them). detail_mesh_check.py rebuilds every mesh from its own
// description and the prototypes' geometry.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
bool PrintLog(LogType, const char* format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::printf("log %s\n", line.c_str());
    return true;
}

template<class T>
T* FindNamed(const char* name)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetTypeStatic(), found);
    for (Object* object : found)
        if (std::strcmp(static_cast<NamedObject*>(object)->GetName(), name) == 0)
            return static_cast<T*>(object);
    return nullptr;
}

void PrintPrototypes(const DetailDatabase& details)
{
    const dynamic_array<DetailPrototype>& prototypes = details.GetDetailPrototypes();
    for (uint32_t i = 0; i < prototypes.size(); ++i)
    {
        const DetailPrototype& p = prototypes[i];
        std::printf("prototype %u %d %u %u\n", i, p.renderMode, p.vertices.size(), p.triangles.size());
        for (uint32_t v = 0; v < p.vertices.size(); ++v)
        {
            std::printf("pv %.9g %.9g %.9g %.9g %.9g %d %d %d %d", p.vertices[v].x, p.vertices[v].y, p.vertices[v].z,
                        p.uvs[v].x, p.uvs[v].y, p.colors[v].r, p.colors[v].g, p.colors[v].b, p.colors[v].a);
            if (p.normals.size() == p.vertices.size())
                std::printf(" %.9g %.9g %.9g", p.normals[v].x, p.normals[v].y, p.normals[v].z);
            std::printf("\n");
        }
        std::printf("pt");
        for (uint16_t index : p.triangles)
            std::printf(" %u", index);
        std::printf("\n");
    }
}

void PrintMesh(const Mesh& mesh, int32_t px, int32_t py, int32_t mode, float density)
{
    const uint32_t count = mesh.GetVertexCount();
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<Vector2f> uv0(count), uv1(count);
    std::vector<Vector4f> tangents(count);
    mesh.ReadPositions(positions.data());
    mesh.GetArrayFromChannel(kVertexChannelNormal, kVertexFormatFloat, 3, normals.data());
    mesh.GetArrayFromChannel(kVertexChannelTexCoord0, kVertexFormatFloat, 2, uv0.data());
    mesh.GetArrayFromChannel(kVertexChannelTexCoord1, kVertexFormatFloat, 2, uv1.data());
    const bool withTangents = mesh.HasChannelForScripts(kVertexChannelTangent);
    if (withTangents)
        mesh.GetArrayFromChannel(kVertexChannelTangent, kVertexFormatFloat, 4, tangents.data());
    dynamic_array<int32_t> indices(kMemTempAlloc);
    mesh.GetTriangles(indices);
    std::printf("mesh %d %d %d %.9g %u %u\n", px, py, mode, density, count, indices.size());
    StridedPointer colors = mesh.GetVertexData().GetChannelDataPointer(kVertexChannelColor);
    for (uint32_t v = 0; v < count; ++v, colors.address += colors.stride)
    {
        const uint8_t* c = colors.address;
        std::printf("v %.9g %.9g %.9g %.9g %.9g %.9g %d %d %d %d %.9g %.9g %.9g %.9g", positions[v].x, positions[v].y,
                    positions[v].z, normals[v].x, normals[v].y, normals[v].z, c[0], c[1], c[2], c[3], uv0[v].x,
                    uv0[v].y, uv1[v].x, uv1[v].y);
        if (withTangents)
            std::printf(" %.9g %.9g %.9g %.9g", tangents[v].x, tangents[v].y, tangents[v].z, tangents[v].w);
        std::printf("\n");
    }
    std::printf("t");
    for (int32_t index : indices)
        std::printf(" %d", index);
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: detail-mesh-probe <serialized file>\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    if (!InitializeObjectModel())
        return 1;
    AddLogListener(&PrintLog);
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    if (store->LoadFileCompletely(argv[1]) != 0)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<Object*> found;
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), found);
    Mesh* cube = FindNamed<Mesh>("Cube");
    Material* leaf = FindNamed<Material>("Leaf");
    if (found.empty() || cube == nullptr || leaf == nullptr)
    {
        std::fprintf(stderr, "%s%s%s\n", found.empty() ? "no TerrainData " : "", cube == nullptr ? "no Cube " : "",
                     leaf == nullptr ? "no Leaf" : "");
        return 1;
    }
    TerrainData& terrain = *static_cast<TerrainData*>(found[0]);
    DetailDatabase& details = terrain.GetDetailDatabase();

    const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* prefab = CreateGameObjectWithFlags(CoreString("Leaf Prefab"), false, 0, classes);
    static_cast<MeshFilter*>(prefab->QueryComponentByType(MeshFilter::GetTypeStatic()))->SetSharedMesh(PPtr<Object>(cube));
    auto* renderer = static_cast<Renderer*>(prefab->QueryComponentByType(Renderer::GetTypeStatic()));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, leaf);
    for (DetailPrototype& prototype : details.GetDetailPrototypes())
        if (prototype.usePrototypeMesh != 0)
            prototype.prototype = PPtr<GameObject>(prefab);
    details.RefreshPrototypes();

    const Vector3f size = terrain.GetHeightmap().GetSize();
    std::printf("size %.9g %.9g %.9g\n", size.x, size.y, size.z);
    std::printf("patches %d %d\n", details.GetPatchCount(), details.GetPatchSamples());
    PrintPrototypes(details);
    for (float density : {1.0f, 0.5f})
        for (int32_t py = 0; py < details.GetPatchCount(); ++py)
            for (int32_t px = 0; px < details.GetPatchCount(); ++px)
                for (int32_t mode = 0; mode < 3; ++mode)
                    if (Mesh* mesh = details.BuildPatchMesh(px, py, size, mode, density))
                    {
                        PrintMesh(*mesh, px, py, mode, density);
                        DestroyAndFreeObject(mesh);
                    }
    return 0;
}
