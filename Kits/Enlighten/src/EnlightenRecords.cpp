// Reading the precomputed records, the material buffers and the debug points.

#include "Kits/Enlighten/include/EnlightenRecords.h"

#include <cstring>

#include "Kits/Enlighten/src/EnlightenInternal.h"

namespace Enlighten
{
namespace
{
// Reads counts, sizes and ids out of precomputed records, and keeps the material colours that feed
// a solve. The readers check a block's length or a header's range before they hand a value on.
// Material state lives in memory the caller supplies: the Create functions clear it and stamp a
// magic number, and later calls refuse memory without that number, so creation comes first.
// Texture means and dynamic emissive colours collect in the workspace, the Update functions carry
// them into the albedo and emissive buffers, and the Get...Mean functions read them back.
const char* PlatformName(const DataBlock& first)
{
    // Words other than 0, 1 and 5 share one fallback name, so the answer is never null.
    switch (first.m_SecondWord)
    {
        case 0: return "ref";
        case 1: return "sse";
        case 5: return "neo";
        default: return "nil";
    }
}

// Copies the four bytes out instead of casting the pointer, so the offset needs no alignment. The
// offset itself is not checked; callers pass 16 and 20, just behind the 16-byte identifier.
int32_t HeaderWord(const uint8_t* header, int offset)
{
    int32_t value;
    std::memcpy(&value, header + offset, sizeof(value));
    return value;
}

// Bounds for numbers taken from record headers, applied before a caller can size anything with
// them: sides 1..4096, probe counts 0..1048576.
const int32_t kMaxTextureSide = 4096;
const int32_t kMaxProbeCount = 1 << 20;
// Three different marks, one for each kind of caller-supplied memory, so that passing an emissive
// buffer where an albedo buffer belongs is refused.
const uint32_t kWorkspaceMagic = 0x57444d47u;
const uint32_t kAlbedoMagic = 0x46424c41u;
const uint32_t kEmissiveMagic = 0x46424d45u;

// The point block of an input workspace: count then 24 bytes per point.
bool InputPoints(const InputWorkspace* workspace, int32_t* count, const float** points, const char* caller)
{
    if (workspace == nullptr)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : no input workspace", caller);
        return false;
    }
    const DataBlock& block = workspace->m_Blocks[0];
    int32_t n = 0;
    // The length test has to come before the copy below, which reads the first four bytes of the
    // block.
    if (block.m_Data == nullptr || block.m_Length < 4)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : corrupt data (input point block of %d bytes)", caller,
                       block.m_Length);
        return false;
    }
    std::memcpy(&n, block.m_Data, 4);
    // The sum is done in 64 bits because the count comes from the data: 100,000,000 points would
    // need 2,400,000,004 bytes, more than an int32_t holds. Two points need 4 + 48 = 52 bytes, and
    // a longer block is accepted.
    if (n < 0 || int64_t(4) + int64_t(24) * int64_t(n) > int64_t(block.m_Length))
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : corrupt data (%d input points in %d bytes)", caller, n,
                       block.m_Length);
        return false;
    }
    *count = n;
    *points = reinterpret_cast<const float*>(static_cast<const uint8_t*>(block.m_Data) + 4);
    // Both outputs are set only on success. The points are not copied: the pointer leads into the
    // workspace's own block and is valid only as long as that block is.
    return true;
}

// Reads the leading count of the cluster block. The value is stored before its sign is tested, so
// after false it may be negative; callers use it only when the answer is true.
bool ClusterCount(const ClusterAlbedoWorkspaceMaterialData* materialData, int32_t* count, const char* caller)
{
    if (materialData == nullptr || materialData->m_Blocks[0].m_Data == nullptr ||
        materialData->m_Blocks[0].m_Length < 4)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : corrupt data (no cluster block)", caller);
        return false;
    }
    std::memcpy(count, materialData->m_Blocks[0].m_Data, 4);
    if (*count < 0)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : corrupt data (%d clusters)", caller, *count);
        return false;
    }
    return true;
}

// Takes three consecutive floats; the caller picks w, 1 for a position and 0 for a normal.
Geo::v128 PointVector(const float* values, float w)
{
    Geo::v128 v;
    v.x = values[0];
    v.y = values[1];
    v.z = values[2];
    v.w = w;
    return v;
}

// Averages red, green and blue over the image and scales bytes to 0..1, leaving out the fourth
// byte. For two texels with red 255 and 0 the sum is 255, the mean 127.5 and the result 0.5.
void ImageMean(const TextureParameters& texture, float rgb[3])
{
    double sums[3] = {0.0, 0.0, 0.0};
    const uint8_t* rows = static_cast<const uint8_t*>(texture.m_Pixels);
    for (int32_t y = 0; y < texture.m_Height; ++y)
    {
        // Rows are stepped by the row pitch, not by width * 4, so padding at a row's end never
        // enters the sums. The 64-bit product keeps large images from overflowing the offset.
        const uint8_t* row = rows + int64_t(y) * texture.m_RowBytes;
        for (int32_t x = 0; x < texture.m_Width; ++x)
            for (int c = 0; c < 3; ++c)
                sums[c] += row[x * 4 + c];
    }
    double texels = double(texture.m_Width) * double(texture.m_Height);
    for (int c = 0; c < 3; ++c)
        rgb[c] = texels > 0.0 ? float(sums[c] / texels / 255.0) : 0.0f;
}

// Checks what ImageMean relies on: pixels present, sides of at least 1, and a pitch that covers a
// row, 400 bytes or more for 100 texels. The length of the pixel memory is not known here, so the
// caller must vouch for pitch * height bytes.
bool ValidImage(const TextureParameters& texture, const char* caller)
{
    if (texture.m_Pixels == nullptr || texture.m_Width < 1 || texture.m_Height < 1 ||
        int64_t(texture.m_RowBytes) < int64_t(texture.m_Width) * 4)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : invalid image of %d x %d texels, %d row bytes", caller,
                       texture.m_Width, texture.m_Height, texture.m_RowBytes);
        return false;
    }
    return true;
}
} // namespace

// State of the dynamic materials, laid over caller-supplied memory. Its size is fixed by
// kMaxDynamicMaterials and does not grow with the cluster count.
struct DynamicMaterialWorkspace
{
    uint32_t m_Magic;
    int32_t m_ClusterCount;
    // Means of the last textures given, kept so that the buffers can be rebuilt after a colour
    // change without the texture.
    float m_TextureAlbedo[3];
    float m_TextureEmissive[3];
    // Upper limit of each emissive channel, applied in UpdateEmissiveBuffer.
    float m_FixedPointMaximum;
    // Slots in use, filled from the front. Each holds a different identifier, because
    // InitialiseMaterialEmissiveAsDynamic searches before it adds.
    int32_t m_MaterialCount;
    struct Material
    {
        Geo::GeoGuid m_Id;
        ColourRGBA m_Colour;
    } m_Materials[kMaxDynamicMaterials];
};

// Holds one mean colour for the whole workspace, not one per point, which is why its size does not
// depend on the point count.
struct AlbedoBuffer
{
    uint32_t m_Magic;
    int32_t m_PointCount;
    float m_Mean[3];
};

// Has the same layout as AlbedoBuffer, so the magic number is all that tells the two apart in
// memory.
struct EmissiveBuffer
{
    uint32_t m_Magic;
    int32_t m_PointCount;
    float m_Mean[3];
};

namespace
{
// An albedo or emissive buffer in memory of its size, for the workspace's
// points.
template<class Buffer>
Buffer* CreateInputBuffer(const InputWorkspace* workspace, void* memory, uint32_t magic, const char* caller)
{
    int32_t count = 0;
    // Nothing is written to the memory until the workspace has parsed. Null memory answers null
    // without a report, since it is tested first.
    if (memory == nullptr || !ReadInputPoints(workspace, &count, caller))
        return nullptr;
    // The buffer is the caller's memory itself, at the same address; ownership stays with the
    // caller.
    Buffer* buffer = static_cast<Buffer*>(memory);
    // Clearing makes the mean black until the first Update call fills it.
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->m_Magic = magic;
    buffer->m_PointCount = count;
    return buffer;
}
} // namespace

const char* GetInputWorkspacePlatformName(const InputWorkspace* workspace)
{
    // A missing record gets the same name as a record whose word is 0.
    return workspace != nullptr ? PlatformName(workspace->m_Blocks[0]) : "ref";
}

const char* GetRadSystemCorePlatformName(const RadSystemCore* core)
{
    return core != nullptr ? PlatformName(core->m_Blocks[0]) : "ref";
}

const char* GetRadProbeSetCorePlatformName(const RadProbeSetCore* core)
{
    return core != nullptr ? PlatformName(core->m_Blocks[0]) : "ref";
}

// The unnamed parameter has no effect on the result. Width and height are written only on success,
// so callers must not read them after false.
bool GetTextureSize(const RadSystemCore* core, int32_t, int32_t* width, int32_t* height)
{
    if (core == nullptr)
        return false;
    // The two sides follow the 16-byte identifier in the header, at bytes 16 and 20.
    int32_t w = HeaderWord(core->m_Header, 16);
    int32_t h = HeaderWord(core->m_Header, 20);
    if (w < 1 || h < 1 || w > kMaxTextureSide || h > kMaxTextureSide)
    {
        Geo::GeoReport(Geo::kReportError, "GetTextureSize failed : output size %d x %d outside 1..%d", w, h,
                       kMaxTextureSide);
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

Geo::GeoGuid GetSystemGuid(const RadSystemCore* core)
{
    // Without a record the answer is the null identifier, which IsNull detects.
    return core != nullptr ? Geo::GeoGuid::FromBytes(core->m_Header) : Geo::GeoGuid();
}

Geo::GeoGuid GetSystemGuid(const InputWorkspace* workspace)
{
    return workspace != nullptr ? Geo::GeoGuid::FromBytes(workspace->m_Header) : Geo::GeoGuid();
}

Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore* core)
{
    return core != nullptr ? Geo::GeoGuid::FromBytes(core->m_Header) : Geo::GeoGuid();
}

// Answers -1 for a missing record or a count out of range; 0 is a valid, empty probe set.
int32_t GetProbeCount(const RadProbeSetCore* core)
{
    if (core == nullptr)
        return -1;
    int32_t count = HeaderWord(core->m_Header, 16);
    if (count < 0 || count > kMaxProbeCount)
    {
        Geo::GeoReport(Geo::kReportError, "GetProbeCount failed : %d probes outside 0..%d", count, kMaxProbeCount);
        return -1;
    }
    return count;
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    int32_t count = 0;
    const float* points = nullptr;
    // -1 means the workspace could not be read, which keeps it apart from a readable workspace
    // with 0 points.
    return InputPoints(workspace, &count, &points, "GetNumberOfPointsInInputWorkspace") ? count : -1;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index)
{
    int32_t count = 0;
    const float* points = nullptr;
    // The index is tested last because the count is known only once InputPoints has succeeded. An
    // index out of range answers false without a report.
    if (point == nullptr || !InputPoints(workspace, &count, &points, "GetInputWorkspaceDebugPoint") || index < 0 ||
        index >= count)
        return false;
    // A point is six floats, position then normal. Point 2 starts at float 12, that is 48 bytes
    // past the count, with its normal at float 15.
    point->m_Position = PointVector(points + index * 6, 1.0f);
    point->m_Normal = PointVector(points + index * 6 + 3, 0.0f);
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* inputLighting)
{
    int32_t count = 0;
    const float* points = nullptr;
    if (point == nullptr || inputLighting == nullptr ||
        !InputPoints(workspace, &count, &points, "GetInputWorkspaceLitDebugPoint") || index < 0 || index >= count)
        return false;
    // The index was checked against the workspace's count only, yet it also selects a colour
    // below; equal counts make that one check hold for both arrays.
    if (inputLighting->m_PointCount != count)
    {
        Geo::GeoReport(Geo::kReportError,
                       "GetInputWorkspaceLitDebugPoint failed : input lighting of %d points for %d input points",
                       inputLighting->m_PointCount, count);
        return false;
    }
    point->m_Position = PointVector(points + index * 6, 1.0f);
    point->m_Normal = PointVector(points + index * 6 + 3, 0.0f);
    point->m_Colour = inputLighting->m_Colours[index];
    return true;
}

// Size of the part before the colours plus 16 bytes for each point, so 10 points add 160. A
// negative count is taken as 0. CpuSystem uses this for allocating, clearing and copying, so a
// change to the layout has to be reflected here.
size_t InputLightingBufferBytes(int32_t pointCount)
{
    return offsetof(InputLightingBuffer, m_Colours) + sizeof(Geo::v128) * size_t(pointCount > 0 ? pointCount : 0);
}

// Gives the other source files the count without the pointer into the block.
bool ReadInputPoints(const InputWorkspace* workspace, int32_t* count, const char* caller)
{
    const float* points = nullptr;
    return InputPoints(workspace, count, &points, caller);
}

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    int32_t clusters = 0;
    // The clusters only decide between a size and 0; 0 means the material data was refused and
    // nothing should be created from it.
    return ClusterCount(materialData, &clusters, "CalcDynamicMaterialWorkspaceSize") ? sizeof(DynamicMaterialWorkspace)
                                                                                     : 0;
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData,
                                                         void* memory)
{
    int32_t clusters = 0;
    if (memory == nullptr || !ClusterCount(materialData, &clusters, "CreateDynamicMaterialWorkspace"))
        return nullptr;
    DynamicMaterialWorkspace* workspace = static_cast<DynamicMaterialWorkspace*>(memory);
    // Clearing also sets the material count to 0 and both texture means to black, the state the
    // later calls start from.
    std::memset(static_cast<void*>(workspace), 0, sizeof(*workspace));
    workspace->m_Magic = kWorkspaceMagic;
    workspace->m_ClusterCount = clusters;
    // Default limit, in force until InitialiseEmissiveBufferFromTexture sets another.
    workspace->m_FixedPointMaximum = kEmissiveFixedPointMaximum;
    return workspace;
}

uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    int32_t count = 0;
    // The workspace is parsed only to refuse a bad one; the size is the same for any point count.
    return ReadInputPoints(workspace, &count, "CalcAlbedoBufferSize") ? sizeof(AlbedoBuffer) : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    return CreateInputBuffer<AlbedoBuffer>(workspace, memory, kAlbedoMagic, "CreateAlbedoBuffer");
}

uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    int32_t count = 0;
    return ReadInputPoints(workspace, &count, "CalcEmissiveBufferSize") ? sizeof(EmissiveBuffer) : 0;
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return CreateInputBuffer<EmissiveBuffer>(workspace, memory, kEmissiveMagic, "CreateEmissiveBuffer");
}

uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    int32_t clusters = 0;
    // Sixteen bytes plus one 16-byte identifier for each dynamic material that can be held,
    // whatever the cluster count.
    return ClusterCount(materialData, &clusters, "CalcMaterialGuidsLookupWorkspaceSize")
               ? uint32_t(16 + sizeof(Geo::GeoGuid) * kMaxDynamicMaterials)
               : 0;
}

// Reserves a slot for the material, keyed by the first identifier alone; the unnamed parameters
// are ignored.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData*, const Geo::GeoGuid& materialId,
                                         const Geo::GeoGuid&, const Geo::GeoGuid&, void*)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic)
        return false;
    // Adding a material again succeeds and keeps its present colour. Because this search precedes
    // the capacity test, it also succeeds when the table is full.
    for (int32_t i = 0; i < workspace->m_MaterialCount; ++i)
        if (workspace->m_Materials[i].m_Id == materialId)
            return true;
    if (workspace->m_MaterialCount == kMaxDynamicMaterials)
    {
        Geo::GeoReport(Geo::kReportError, "InitialiseMaterialEmissiveAsDynamic failed : %d dynamic materials held",
                       kMaxDynamicMaterials);
        return false;
    }
    DynamicMaterialWorkspace::Material& material = workspace->m_Materials[workspace->m_MaterialCount++];
    material.m_Id = materialId;
    material.m_Colour = ColourRGBA();
    return true;
}

// Changes a material that already has a slot and answers false for an unknown one. The emissive
// buffer keeps its old mean until UpdateEmissiveBuffer runs.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData*,
                               const Geo::GeoGuid& materialId, const Geo::GeoGuid&, const Geo::GeoGuid&,
                               const ColourRGBA& colour, void*)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic)
        return false;
    for (int32_t i = 0; i < workspace->m_MaterialCount; ++i)
        if (workspace->m_Materials[i].m_Id == materialId)
        {
            workspace->m_Materials[i].m_Colour = colour;
            return true;
        }
    return false;
}

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                       const ClusterAlbedoWorkspaceMaterialData* materialData,
                                       const TextureParameters& texture, int32_t, AlbedoBuffer* albedo)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic ||
        !ValidImage(texture, "InitialiseAlbedoBufferFromTexture"))
        return false;
    // The mean is stored before the buffer is examined, so it stays in the workspace even when the
    // update below refuses the buffer.
    ImageMean(texture, workspace->m_TextureAlbedo);
    return UpdateAlbedoBuffer(workspace, materialData, albedo);
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const TextureParameters& texture, float fixedPointMaximum, int32_t,
                                         EmissiveBuffer* emissive)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic ||
        !ValidImage(texture, "InitialiseEmissiveBufferFromTexture"))
        return false;
    ImageMean(texture, workspace->m_TextureEmissive);
    // Zero, a negative number or NaN fails the comparison and selects the default. The limit must
    // be set before the update, which clamps with it.
    workspace->m_FixedPointMaximum = fixedPointMaximum > 0.0f ? fixedPointMaximum : kEmissiveFixedPointMaximum;
    return UpdateEmissiveBuffer(workspace, materialData, emissive);
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData*,
                        AlbedoBuffer* albedo)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic || albedo == nullptr ||
        albedo->m_Magic != kAlbedoMagic)
        return false;
    // Albedo is copied without clamping: a mean of bytes already lies in 0..1.
    std::memcpy(albedo->m_Mean, workspace->m_TextureAlbedo, sizeof(albedo->m_Mean));
    return true;
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData*,
                          EmissiveBuffer* emissive)
{
    if (workspace == nullptr || workspace->m_Magic != kWorkspaceMagic || emissive == nullptr ||
        emissive->m_Magic != kEmissiveMagic)
        return false;
    // Each channel is the texture mean plus the colours of all held materials, clamped once at the
    // end. With a texture red of 0.5, materials of 0.75 and 1.0 and a limit of 2, the sum 2.25 is
    // stored as 2.
    for (int c = 0; c < 3; ++c)
    {
        float value = workspace->m_TextureEmissive[c];
        // Indexing from r relies on ColourRGBA keeping red, green and blue as consecutive floats;
        // alpha takes no part.
        for (int32_t i = 0; i < workspace->m_MaterialCount; ++i)
            value += (&workspace->m_Materials[i].m_Colour.r)[c];
        emissive->m_Mean[c] = value < 0.0f ? 0.0f : value > workspace->m_FixedPointMaximum ? workspace->m_FixedPointMaximum : value;
    }
    return true;
}

// On false rgb is left untouched. CpuSystem::SetAlbedoInput depends on this to keep its earlier
// colour when a buffer is missing.
bool GetAlbedoBufferMean(const AlbedoBuffer* albedo, float rgb[3])
{
    if (albedo == nullptr || albedo->m_Magic != kAlbedoMagic)
        return false;
    std::memcpy(rgb, albedo->m_Mean, sizeof(albedo->m_Mean));
    return true;
}

bool GetEmissiveBufferMean(const EmissiveBuffer* emissive, float rgb[3])
{
    if (emissive == nullptr || emissive->m_Magic != kEmissiveMagic)
        return false;
    std::memcpy(rgb, emissive->m_Mean, sizeof(emissive->m_Mean));
    return true;
}
} // namespace Enlighten
