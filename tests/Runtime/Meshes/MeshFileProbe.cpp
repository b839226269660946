// mesh-file-probe: the Mesh's stored form in serialized files, for the
// checks run from outside (tests/Runtime/Meshes/CMakeLists.txt):
//   mesh-file-probe write <out> <compression>
//       a file of one sample mesh (4 x 4 grid, normals, colours, two UV sets,
//       skin, a blend shape, two submeshes) at the compression level
//   mesh-file-probe reread <in> <out>
//       reads the file's mesh into a new Mesh object through the player's
//       serialized-file reader and writes that object into a new file
//   mesh-file-probe vertices <out> <compression>
//       the sample mesh's source positions, normals and UV set 0 as little-
//       endian floats (per vertex: 3 + 3 + 2), for the decoding check
// Exit status 0 on success.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
constexpr uint32_t kGrid = 4;
constexpr uint32_t kVertexCount = kGrid * kGrid;

// The caller owns the mesh and ends it with DestroyAndFreeObject, as each function below does.
Mesh* NewMesh()
{
    return static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

float* Channel(SharedMeshData& data, uint32_t channel, uint32_t vertex)
{
    return reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(int32_t(channel), vertex).address);
}

// The compression level is only set on the mesh here; the buffers are filled with plain values.
// The same source data therefore results at any level, which lets the vertices command serve as
// the reference for a compressed file.
void FillSample(Mesh& mesh, uint8_t compression)
{
    mesh.SetName("Probe Grid");
    mesh.SetMeshCompression(compression);
    SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) |
                              (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0) |
                              (1u << kVertexChannelTexCoord1);
    // The third argument is the complement of the wanted channels, so every channel is named in
    // one mask or the other.
    data.m_VertexData.Resize(kVertexCount, channels, kVertexChannelMaskAll & ~channels, kVertexStreamsSingle,
                             kDefaultChannelFormats);
    for (uint32_t v = 0; v < kVertexCount; ++v)
    {
        // Vertices run row by row: vertex 6 is x = 2, y = 1, at position x = 0.5 and z = 1.25.
        const float x = float(v % kGrid), y = float(v / kGrid);
        float* position = Channel(data, kVertexChannelPosition, v);
        position[0] = x * 0.75f - 1.0f;
        position[1] = std::sin(x + y) * 0.5f;
        position[2] = y * 1.25f;
        float* normal = Channel(data, kVertexChannelNormal, v);
        const float nx = std::cos(x) * 0.3f, nz = std::sin(y) * 0.3f;
        // Solves for y so that the normal has length 1. The squares of nx and nz add up to at most
        // 0.18, so the root is always real.
        const float ny = std::sqrt(1.0f - nx * nx - nz * nz);
        normal[0] = nx;
        normal[1] = ny;
        normal[2] = nz;
        uint8_t* color = data.m_VertexData.GetChannelDataPointer(kVertexChannelColor, v).address;
        // With v at most 15 the products reach 240 and 105, so no colour byte wraps.
        color[0] = uint8_t(16 * v);
        color[1] = uint8_t(255 - 16 * v);
        color[2] = uint8_t(7 * v);
        color[3] = 255;
        float* uv0 = Channel(data, kVertexChannelTexCoord0, v);
        // Dividing by 3, the last grid coordinate, makes set 0 span exactly 0 to 1; set 1 is half
        // that size, with v moved to 0.25 to 0.75.
        uv0[0] = x / float(kGrid - 1);
        uv0[1] = y / float(kGrid - 1);
        float* uv1 = Channel(data, kVertexChannelTexCoord1, v);
        uv1[0] = 0.5f * uv0[0];
        uv1[1] = 0.25f + 0.5f * uv0[1];
    }
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Stops one short of the edge in both directions, since each cell needs the next column and
    // row: 3 x 3 cells of 6 indices make 54.
    for (uint32_t y = 0; y + 1 < kGrid; ++y)
        for (uint32_t x = 0; x + 1 < kGrid; ++x)
        {
            // The cell's corners are a and b in this row, c and d in the next. The first cell is
            // 0, 1, 4, 5 and gives triangles 0 4 1 and 1 4 5, which wind the same way.
            const uint16_t a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid),
                           d = uint16_t(c + 1);
            for (uint16_t index : {a, c, b, b, c, d})
                indices.push_back(index);
        }
    // The index buffer is sized in bytes: 54 indices of 2 bytes are 108.
    data.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    data.m_SubMeshes.resize_initialized(2);
    // The first submesh takes two rows of cells, 36 indices. The second starts at byte 72 and
    // takes the remaining 18, so the two meet without overlap.
    data.m_SubMeshes[0].indexCount = 18 * 2;
    data.m_SubMeshes[0].vertexCount = kVertexCount;
    data.m_SubMeshes[1].firstByte = 36 * 2;
    data.m_SubMeshes[1].indexCount = indices.size() - 36;
    data.m_SubMeshes[1].vertexCount = kVertexCount;
    data.m_BindPose.resize_initialized(2);
    data.m_BindPose[0].SetIdentity();
    data.m_BindPose[1].SetIdentity();
    data.m_Skin.resize_initialized(kVertexCount);
    for (uint32_t v = 0; v < kVertexCount; ++v)
    {
        // The weights sum to 1 with the larger one first. Even vertices lean on bone 0 and odd
        // ones on bone 1, both within the two bind poses.
        data.m_Skin[v].weight[0] = 0.75f;
        data.m_Skin[v].weight[1] = 0.25f;
        data.m_Skin[v].boneIndex[0] = int32_t(v & 1);
        data.m_Skin[v].boneIndex[1] = int32_t(1 - (v & 1));
    }
    Vector3f deltas[kVertexCount];
    // Lifts every third vertex (0, 3, 6, 9, 12, 15), so the shape holds both moved and unmoved
    // vertices.
    for (uint32_t v = 0; v < kVertexCount; ++v)
        deltas[v] = Vector3f(0.0f, (v % 3) == 0 ? 0.5f : 0.0f, 0.0f);
    mesh.GetWriteBlendShapeData().AddFrame("Lift", 100.0f, deltas, nullptr, nullptr, kVertexCount);
    // Worked out by hand from the position formulas: x runs from -1 to 1.25, z from 0 to 3.75, and
    // the halved sine stays within 0.5 of zero.
    mesh.SetBounds(AABB(Vector3f(0.125f, 0.0f, 1.875f), Vector3f(1.125f, 0.5f, 1.875f)));
}

bool WriteFile(const char* path, uint8_t compression)
{
    Mesh* mesh = NewMesh();
    FillSample(*mesh, compression);
    SerializedFileWriter writer;
    // The mesh is stored under id 1, the id Reread asks for, and it must outlive WriteToFile.
    writer.AddObject(*mesh, 1);
    const bool written = writer.WriteToFile(path);
    DestroyAndFreeObject(mesh);
    return written;
}

bool Reread(const char* input, const char* output)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(input, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", input);
        file->Release();
        return false;
    }
    Mesh* mesh = NewMesh();
    bool converted = false;
    const TypeTree* stored = nullptr;
    ReadSerializedObject(*file, 1, false, false, &stored, &converted, *mesh);
    // The file is released before the mesh is written, so the output comes from what the object
    // itself holds.
    file->Release();
    SerializedFileWriter writer;
    writer.AddObject(*mesh, 1);
    const bool written = writer.WriteToFile(output);
    DestroyAndFreeObject(mesh);
    // A read that needed conversion counts as failure even though the output was written: the
    // stored form has to match the current one directly.
    return written && !converted;
}

bool WriteVertices(const char* path, uint8_t compression)
{
    Mesh* mesh = NewMesh();
    FillSample(*mesh, compression);
    SharedMeshData& data = mesh->GetSharedMeshData();
    std::ofstream out(path, std::ios::binary);
    for (uint32_t v = 0; v < kVertexCount; ++v)
    {
        // Copies 12 + 12 + 8 = 32 bytes per vertex straight from memory, 512 bytes for the 16
        // vertices.
        out.write(reinterpret_cast<const char*>(Channel(data, kVertexChannelPosition, v)), 12);
        out.write(reinterpret_cast<const char*>(Channel(data, kVertexChannelNormal, v)), 12);
        out.write(reinterpret_cast<const char*>(Channel(data, kVertexChannelTexCoord0, v)), 8);
    }
    DestroyAndFreeObject(mesh);
    // A failed open or write leaves the stream in a failed state, so one check at the end covers
    // the loop.
    return bool(out);
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    if (!InitializeObjectModel())
        return 1;
    bool ok = false;
    // Four arguments are the program name, the command and its two operands. Text that atoi cannot
    // parse gives level 0.
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        ok = WriteFile(argv[2], uint8_t(std::atoi(argv[3])));
    else if (argc == 4 && std::strcmp(argv[1], "reread") == 0)
        ok = Reread(argv[2], argv[3]);
    else if (argc == 4 && std::strcmp(argv[1], "vertices") == 0)
        ok = WriteVertices(argv[2], uint8_t(std::atoi(argv[3])));
    else
        std::fprintf(stderr, "usage: mesh-file-probe write|reread|vertices ...\n");
    // The cleanup is the left operand, so it runs even when the command failed; the status is 0
    // only if both succeeded.
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
