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
