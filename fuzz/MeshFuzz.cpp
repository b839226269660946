// Mesh objects read from bytes. The first byte picks the reader (bit 0: the
// converting reader led by the class's own type tree; bit 1: swapped byte
// order); the rest is the object's data. Whatever the data: every submesh
// kept lies inside the index bytes with every index below the vertex count,
// the skin is empty or one record per vertex, the blend shapes fit the
// vertices, and the mesh written back reads again to the same writing (for
// compressed meshes: to the same counts).

#include "Runtime/Meshes/Mesh.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_MeshTree = nullptr;

typedef TypedObjectHolder<Mesh> MeshHolder;

void Setup()
{
    Initialize();
    s_MeshTree = MakeClassTypeTree<Mesh>();
}

void CheckKept(Mesh& mesh)
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    for (uint32_t i = 0; i < data.m_SubMeshes.size(); ++i)
    {
        const SubMesh& submesh = data.m_SubMeshes[i];
        if (submesh.indexCount == 0)
            continue;
        FUZZ_CHECK(uint64_t(submesh.firstByte) + 2 * uint64_t(submesh.indexCount) <= data.m_IndexBuffer.size());
        const uint16_t* indices = mesh.GetSubMeshIndexData(i);
        FUZZ_CHECK(indices != nullptr);
        for (uint32_t k = 0; k < submesh.indexCount; ++k)
        {
            uint16_t index;
            std::memcpy(&index, indices + k, 2);
            FUZZ_CHECK(index < vertexCount);
        }
    }
    FUZZ_CHECK(data.m_Skin.empty() || data.m_Skin.size() == vertexCount);
    FUZZ_CHECK(mesh.GetBlendShapeData().FindInconsistency(vertexCount) == nullptr);
    mesh.GetPrimitiveCount();
    for (uint32_t i = 0; i < data.m_SubMeshes.size(); ++i)
        mesh.GetSubMeshRange(i, (i & 1) != 0);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    uint32_t vertexCount = 0, indexCount = 0;
    bool compressed = false;
    {
        MeshHolder first;
        ReadByMode(*first.object, *s_MeshTree, stored, mode);
        CheckKept(*first.object);
        native = Write(*first.object);
        compressed = first.object->GetMeshCompression() != 0;
        vertexCount = first.object->GetVertexCount();
        indexCount = first.object->GetSharedMeshData().GetIndexCount();
    }
    {
        MeshHolder again;
        FUZZ_CHECK(Read(*again.object, native, false));
        CheckKept(*again.object);
        if (!compressed)
            FUZZ_CHECK(Write(*again.object) == native);
        else if (vertexCount != 0 && vertexCount < 0x10000)
            FUZZ_CHECK(again.object->GetSharedMeshData().GetIndexCount() == indexCount);
    }
    return 0;
}

namespace
{
// mesh: mode byte (bit 0 converting reader, bit 1 swapped), then a stored
// Mesh: a skinned two-submesh mesh with a blend shape at each compression
// level for the binary reader, the uncompressed one for each other reader, a
// strip mesh, an empty mesh, and copies with a submesh past the index bytes
// and an index past the vertices.
std::vector<uint8_t> WrittenMesh(uint8_t compression, bool strip, uint32_t lastIndex = 3, uint32_t firstByte = 0)
{
    fuzzobjects::TypedObjectHolder<Mesh> holder;
    Mesh& mesh = *holder.object;
    mesh.SetName("SeedMesh");
    mesh.SetMeshCompression(compression);
    SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) |
                              (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    data.m_VertexData.Resize(4, channels, kVertexChannelMaskAll & ~channels, kVertexStreamsSingle,
                             kDefaultChannelFormats);
    for (uint32_t v = 0; v < 4; ++v)
    {
        float* position =
            reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, v).address);
        position[0] = float(v & 1);
        position[1] = float(v >> 1);
        position[2] = 0.25f * float(v);
        float* normal =
            reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelNormal, v).address);
        normal[2] = 1.0f;
        uint8_t* color = data.m_VertexData.GetChannelDataPointer(kVertexChannelColor, v).address;
        color[0] = uint8_t(60 * v);
        color[3] = 255;
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, uint16_t(lastIndex)};
    data.m_IndexBuffer.resize_uninitialized(12);
    std::memcpy(data.m_IndexBuffer.data(), indices, 12);
    data.m_SubMeshes.resize_initialized(2);
    data.m_SubMeshes[0].firstByte = firstByte;
    data.m_SubMeshes[0].indexCount = strip ? 4 : 3;
    data.m_SubMeshes[0].topology = strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    data.m_SubMeshes[0].vertexCount = 4;
    data.m_SubMeshes[1].firstByte = 6;
    data.m_SubMeshes[1].indexCount = 3;
    data.m_SubMeshes[1].vertexCount = 4;
    data.m_BindPose.resize_initialized(2);
    data.m_Skin.resize_initialized(4);
    for (uint32_t v = 0; v < 4; ++v)
    {
        data.m_Skin[v].weight[0] = 1.0f;
        data.m_Skin[v].boneIndex[0] = int32_t(v & 1);
    }
    const Vector3f deltas[4] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0)};
    mesh.GetWriteBlendShapeData().AddFrame("open", 100.0f, deltas, nullptr, nullptr, 4);
    mesh.SetBounds(AABB(Vector3f(0.5f, 0.5f, 0.375f), Vector3f(0.5f, 0.5f, 0.375f)));
    return fuzzobjects::Write(mesh);
}
} // namespace

void SeedMesh(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> plain = WrittenMesh(0, false);
    FuzzSeedEachMode(folder, "mesh", "skinned", plain);
    FuzzSeed(folder, "mesh", "compressed-low", FuzzWith(0, WrittenMesh(1, false)));
    FuzzSeed(folder, "mesh", "compressed-medium", FuzzWith(0, WrittenMesh(2, false)));
    FuzzSeed(folder, "mesh", "compressed-high", FuzzWith(0, WrittenMesh(3, false)));
    FuzzSeed(folder, "mesh", "strip", FuzzWith(0, WrittenMesh(0, true)));
    {
        fuzzobjects::TypedObjectHolder<Mesh> empty;
        FuzzSeed(folder, "mesh", "empty", FuzzWith(0, fuzzobjects::Write(*empty.object)));
    }
    FuzzSeed(folder, "mesh", "index-past-vertices", FuzzWith(0, WrittenMesh(0, false, 9)));
    FuzzSeed(folder, "mesh", "submesh-past-indices", FuzzWith(0, WrittenMesh(0, false, 3, 10)));
}
FUZZ_SEEDS(SeedMesh)
