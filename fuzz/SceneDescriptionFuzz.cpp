// The data-folder builder's readers of outside data over arbitrary bytes:
// the game description (JSON) and, for inputs starting "# obj", an OBJ mesh.
// Properties of the description: a refusal names a place and a problem (a
// JSON path, or the line and column of text that does not parse); an
// accepted description has a name, at least one scene, named objects whose
// parents exist, a class for every component, a class and a name for every
// asset of the "objects" list and only objects as field values (components',
// assets', global and scene managers'), prefab children in depth-first
// order, each naming its prefab or an earlier child of it as its parent,
// every game object of the prefabs named once, compute shaders named once
// each with at least one kernel, every kernel named and given a file;
// reading it again gives the same answer. Of the mesh: a refusal
// names its line; an accepted mesh has whole triangles whose corners name
// its vertices, and normals and texture coordinates for every vertex or for
// none.

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Serialization/Json/JSONRead.h"
#include "fuzz/FuzzSupport.h"
#include "tools/scene-builder/ObjMesh.h"
#include "tools/scene-builder/SceneDescription.h"

namespace
{
void CheckDescription(const char* text, size_t size)
{
    GameDescription description;
    DescriptionError error;
    const bool read = ReadGameDescription(text, size, description, error);
    GameDescription again;
    DescriptionError secondError;
    FUZZ_CHECK(ReadGameDescription(text, size, again, secondError) == read);
    if (!read)
    {
        FUZZ_CHECK(!error.message.empty());
        FUZZ_CHECK(error.path == secondError.path && error.message == secondError.message);
        return;
    }
    FUZZ_CHECK(!description.name.empty() && !description.scenes.empty());
    for (const SceneEntry& scene : description.scenes)
        for (const ObjectDescription& object : scene.objects)
        {
            FUZZ_CHECK(!object.name.empty());
            if (!object.parent.empty())
            {
                bool found = false;
                for (const ObjectDescription& other : scene.objects)
                    found |= other.name == object.parent;
                FUZZ_CHECK(found && object.parent != object.name);
            }
            for (const ComponentDescription& component : object.components)
            {
                FUZZ_CHECK(!component.className.empty());
                FUZZ_CHECK(component.values.fields == nullptr || component.values.fields->IsObject());
                FUZZ_CHECK(component.script.empty() == (component.className != "MonoBehaviour"));
            }
        }
    std::set<std::string> prefabObjects;
    for (const PrefabDescription& prefab : description.prefabs)
    {
        FUZZ_CHECK(prefabObjects.insert(prefab.object.name).second && prefab.object.parent.empty());
        std::set<std::string> earlier = {prefab.object.name};
        for (const ObjectDescription& child : prefab.children)
        {
            FUZZ_CHECK(!child.name.empty() && earlier.count(child.parent) == 1);
            FUZZ_CHECK(prefabObjects.insert(child.name).second);
            earlier.insert(child.name);
        }
    }
    for (const ManagerDescription& manager : description.managers)
        FUZZ_CHECK(manager.values.fields != nullptr && manager.values.fields->IsObject());
    for (const SceneEntry& scene : description.scenes)
        for (const ManagerDescription& manager : scene.managers)
            FUZZ_CHECK(manager.values.fields != nullptr && manager.values.fields->IsObject());
    for (const ObjectAssetDescription& object : description.objects)
    {
        FUZZ_CHECK(!object.className.empty() && !object.name.empty());
        FUZZ_CHECK(object.values.fields == nullptr || object.values.fields->IsObject());
    }
    for (const MaterialDescription& material : description.materials)
        for (const auto& [name, color] : material.colors)
            FUZZ_CHECK(color.size() == 4);
    std::set<std::string> computeShaders;
    for (const ComputeShaderDescription& shader : description.computeShaders)
    {
        FUZZ_CHECK(!shader.name.empty() && computeShaders.insert(shader.name).second && !shader.kernels.empty());
        for (const auto& [kernel, file] : shader.kernels)
            FUZZ_CHECK(!kernel.empty() && !file.empty());
    }
}

void CheckMesh(const char* text, size_t size)
{
    ObjMeshData mesh;
    std::string error;
    if (!ReadObjMesh(text, size, mesh, error))
    {
        FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
        return;
    }
    const size_t vertices = mesh.positions.size() / 3;
    FUZZ_CHECK(mesh.positions.size() % 3 == 0 && vertices <= kObjMaxVertices);
    FUZZ_CHECK(!mesh.indices.empty() && mesh.indices.size() % 3 == 0);
    for (int32_t index : mesh.indices)
        FUZZ_CHECK(index >= 0 && size_t(index) < vertices);
    FUZZ_CHECK(mesh.normals.empty() || mesh.normals.size() == vertices * 3);
    FUZZ_CHECK(mesh.uv.empty() || mesh.uv.size() == vertices * 2);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    if (size >= 5 && std::memcmp(text, "# obj", 5) == 0)
        CheckMesh(text, size);
    else
        CheckDescription(text, size);
    return 0;
}
