// Sprite objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: the kept
// mesh has at most 65535 vertices, every submesh lies inside the index bytes
// and the vertices with every index below the vertex count, and the sprite
// written back reads again to the same writing.

#include <cstring>

#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_SpriteTree = nullptr;

void Setup()
{
    Initialize();
    s_SpriteTree = MakeClassTypeTree<Sprite>();
}

void CheckKept(Sprite& sprite)
{
    const SharedMeshData* data = sprite.GetRenderData().GetMeshData();
    FUZZ_CHECK(data != nullptr);
    const uint64_t vertexCount = data->m_VertexData.GetVertexCount();
    FUZZ_CHECK(vertexCount <= Sprite::kMaxVertices);
    for (const SubMesh& submesh : data->m_SubMeshes)
    {
        FUZZ_CHECK(uint64_t(submesh.firstByte) + 2 * uint64_t(submesh.indexCount) <= data->m_IndexBuffer.size());
        FUZZ_CHECK(uint64_t(submesh.firstVertex) + submesh.vertexCount <= vertexCount);
        for (uint32_t k = 0; k < submesh.indexCount; ++k)
        {
            uint16_t index;
            std::memcpy(&index, data->m_IndexBuffer.data() + submesh.firstByte + 2 * size_t(k), 2);
            FUZZ_CHECK(index < vertexCount);
        }
    }
    sprite.PrepareRenderingData();
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    ReadCheckAndRewrite<Sprite>(*s_SpriteTree, input.TakeRest(), mode, CheckKept);
    return 0;
}

namespace
{
// sprite: mode byte (bit 0 converting reader, bit 1 swapped), then a stored
// Sprite: its rectangle mesh for each reader, an empty sprite, and copies
// with an index past the vertices and a submesh past the index bytes.
std::vector<uint8_t> WrittenSprite(uint16_t lastIndex = 3, uint32_t indexCount = 6)
{
    fuzzobjects::TypedObjectHolder<Sprite> sprite;
    sprite.object->SetName("SeedSprite");
    sprite.object->SetRect(Rectf(0, 0, 8, 4));
    SpriteRenderData& rd = sprite.object->GetRenderData();
    rd.GenerateRectMesh(Rectf(0, 0, 8, 4), Vector2f(0, 0), 4.0f);
    rd.settingsRaw = SpriteRenderData::kSettingTightMesh | (1u << SpriteRenderData::kSettingRotationShift);
    SharedMeshData* mesh = rd.AcquireUniqueMeshData();
    std::memcpy(mesh->m_IndexBuffer.data() + 10, &lastIndex, 2);
    mesh->m_SubMeshes[0].indexCount = indexCount;
    mesh->Release();
    return fuzzobjects::Write(*sprite.object);
}
} // namespace

void SeedSprite(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> quad = WrittenSprite();
    FuzzSeedEachMode(folder, "sprite", "quad", quad);
    {
        fuzzobjects::TypedObjectHolder<Sprite> empty;
        FuzzSeed(folder, "sprite", "empty", FuzzWith(0, fuzzobjects::Write(*empty.object)));
    }
    FuzzSeed(folder, "sprite", "index-past-vertices", FuzzWith(0, WrittenSprite(4)));
    FuzzSeed(folder, "sprite", "submesh-past-indices", FuzzWith(0, WrittenSprite(3, 7)));
}
FUZZ_SEEDS(SeedSprite)
