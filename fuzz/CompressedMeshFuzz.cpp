// The compressed mesh and compressed rotation curve reads with their packed
// vectors. The first byte picks the reader (bit 0: the swapped one) and the
// record (bit 1: a rotation curve); the rest is the stored record. Whatever
// the data: the record written back reads to the same writing; a mesh decode
// either fails and leaves the mesh's parts as they were, or gives exactly the
// vertices, indices and skin records the record's counts call for, and the
// decoded mesh compresses and decodes again to the same counts; a curve
// decode gives no more keys than both times and values hold.

#include <cstring>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/CompressedRotationCurve.h"
#include "Runtime/Meshes/VertexData.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
struct Parts
{
    VertexData vertices;
    dynamic_array<uint8_t> indices{kMemTempAlloc};
    dynamic_array<BoneWeights4> skin{kMemTempAlloc};

    MeshCompressionData Data()
    {
        MeshCompressionData data;
        data.vertexData = &vertices;
        data.indexBuffer = &indices;
        data.skin = &skin;
        data.streams = kVertexStreamsSkinned;
        return data;
    }
};

// Reads every byte of the decoded vertices and skin (the sanitizer sees any
// read outside them).
uint32_t Touch(const Parts& parts)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < parts.vertices.GetDataSize(); ++i)
        sum += parts.vertices.GetDataPtr()[i];
    for (const BoneWeights4& skin : parts.skin)
        sum += uint32_t(skin.boneIndex[3]);
    return sum;
}

void CheckMesh(const CompressedMesh& record)
{
    Parts parts;
    parts.indices.push_back(7);
    MeshCompressionData data = parts.Data();
    if (!record.Decompress(data))
    {
        FUZZ_CHECK(parts.vertices.GetVertexCount() == 0 && parts.indices.size() == 1 && parts.skin.empty());
        return;
    }
    const uint32_t count = record.m_Vertices.m_NumItems / 3;
    FUZZ_CHECK(parts.indices.size() == uint64_t(record.m_Triangles.m_NumItems) * 2);
    if (parts.vertices.GetDataPtr() == nullptr)
        return;
    FUZZ_CHECK(parts.vertices.GetVertexCount() == count);
    FUZZ_CHECK(parts.skin.size() == (record.m_Weights.m_NumItems != 0 ? count : 0));
    Touch(parts);

    CompressedMesh again;
    again.Compress(data, {16, 10, 12, 8});
    Parts decoded;
    MeshCompressionData target = decoded.Data();
    FUZZ_CHECK(again.Decompress(target));
    FUZZ_CHECK(decoded.vertices.GetVertexCount() == count);
    FUZZ_CHECK(decoded.vertices.GetChannelMask() == parts.vertices.GetChannelMask());
    FUZZ_CHECK(decoded.indices.size() == parts.indices.size());
}

void CheckCurve(const CompressedAnimationCurve& record)
{
    CoreString path;
    AnimationCurveQuat curve;
    if (!record.DecompressQuatCurve(path, curve))
    {
        FUZZ_CHECK(curve.GetKeyCount() == 0);
        return;
    }
    FUZZ_CHECK(uint32_t(curve.GetKeyCount()) <= record.m_Times.m_NumItems);
    FUZZ_CHECK(uint32_t(curve.GetKeyCount()) <= record.m_Values.m_NumItems);
}

} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 2) != 0)
        fuzzrecords::ReadAndCheck<CompressedAnimationCurve>((mode & 1) != 0, stored, CheckCurve);
    else
        fuzzrecords::ReadAndCheck<CompressedMesh>((mode & 1) != 0, stored, CheckMesh);
    return 0;
}

// The seeds: mode byte (bit 0 swapped, bit 1 rotation curve), then the
// stored record: a mesh with every channel and skin compressed with three
// sets of bit sizes, and curves with shared and separate out-slopes.
void SeedCompressedMesh(const std::filesystem::path& folder)
{
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[kVertexChannelTexCoord1] = {kVertexFormatFloat, 3};
    VertexData vertices;
    const uint32_t count = 5;
    vertices.Resize(count, 0xFF & ~(1u << kVertexChannelTexCoord3), 0, kVertexStreamsSkinned, formats);
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        for (uint32_t v = 0; v < count; ++v)
        {
            const StridedPointer at = vertices.GetChannelDataPointer(int32_t(c), v);
            if (at.address == nullptr)
                continue;
            const ChannelInfo& info = vertices.GetChannel(c);
            if (info.format == kVertexFormatColor)
                for (uint32_t i = 0; i < 4; ++i)
                    at.address[i] = uint8_t(v * 50 + i * 20);
            else
                for (uint32_t i = 0; i < info.dimension; ++i)
                    reinterpret_cast<float*>(at.address)[i] = 0.3f * float(v) - 0.2f * float(i);
        }
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    for (const uint16_t index : {0, 1, 2, 2, 1, 3, 3, 4, 0})
    {
        indices.push_back(uint8_t(index));
        indices.push_back(0);
    }
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    skin.resize_initialized(count);
    skin[0] = {{1, 0, 0, 0}, {2, 0, 0, 0}};
    skin[1] = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    skin[2] = {{0.4f, 0.3f, 0.2f, 0.1f}, {3, 2, 1, 0}};
    skin[3] = {{0.7f, 0.2f, 0.1f, 0}, {1, 4, 2, 0}};
    skin[4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {4, 3, 2, 1}};
    MeshCompressionData mesh;
    mesh.vertexData = &vertices;
    mesh.indexBuffer = &indices;
    mesh.skin = &skin;
    const struct
    {
        const char* name;
        MeshCompressionBits bits;
    } levels[] = {{"mesh-low", {20, 10, 16, 8}}, {"mesh-medium", {16, 8, 10, 6}}, {"mesh-high", {10, 6, 8, 4}}};
    for (const auto& level : levels)
    {
        CompressedMesh compressed;
        compressed.Compress(mesh, level.bits);
        FuzzSeed(folder, "compressed_mesh", level.name, FuzzWith(0, fuzzrecords::WriteRecord(compressed)));
        if (&level == &levels[0])
            FuzzSeed(folder, "compressed_mesh", "mesh-low-swapped", FuzzWith(1, fuzzrecords::WriteRecord(compressed)));
    }

    for (const bool separate : {false, true})
    {
        AnimationCurveQuat curve;
        for (int i = 0; i < 4; ++i)
        {
            const Quaternionf value(0.1f * float(i), 0.0f, 0.0f, 1.0f);
            const Quaternionf in(0.0f, 0.5f, -0.5f * float(i), 0.0f);
            const Quaternionf out = separate ? Quaternionf(1.0f, 0.0f, 0.0f, 0.25f * float(i)) : in;
            curve.AddKey(QuaternionKeyframe(0.4f * float(i), value, in, out));
        }
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(CoreString("Root/Arm"), curve);
        FuzzSeed(folder, "compressed_mesh", separate ? "curve-out-slopes" : "curve",
                 FuzzWith(2, fuzzrecords::WriteRecord(compressed)));
        if (separate)
            FuzzSeed(folder, "compressed_mesh", "curve-out-slopes-swapped", FuzzWith(3, fuzzrecords::WriteRecord(compressed)));
    }
}
FUZZ_SEEDS(SeedCompressedMesh)
