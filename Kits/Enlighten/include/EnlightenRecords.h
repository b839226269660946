#pragma once

// The precomputed records of the realtime GI kit, the material buffers built
// from them and the debug points of an input workspace.
//
// A record keeps its fixed header bytes as read, followed by one block
// record per data block of its kind. The engine's readers fill them; the kit
// reads these parts of them (numbers little-endian):
//   - RadSystemCore header: bytes 0-15 the system GUID, 16-19 the output
//     width, 20-23 the output height;
//   - RadProbeSetCore header: bytes 0-15 the probe-set GUID, 16-19 the probe
//     count;
//   - InputWorkspace header: bytes 0-15 the system GUID; block 1: the point
//     count (32-bit), then per point its position and normal (three floats
//     each);
//   - ClusterAlbedoWorkspaceMaterialData block 1: the cluster count (32-bit);
//   - the second word of the first block of InputWorkspace, RadSystemCore and
//     RadProbeSetCore: the solver platform code.
// Every call that reads a record checks the lengths it needs first and
// answers false, null or -1 with a report otherwise.

#include <cstdint>

#include "Kits/Enlighten/include/GeoBase.h"

namespace Enlighten
{
// One data block: its bytes (16-byte aligned kit memory, null for length 0),
// the length and the two 16-bit words of the block header.
struct DataBlock
{
    void* m_Data = nullptr;
    int32_t m_Length = 0;
    uint16_t m_FirstWord = 0;
    uint16_t m_SecondWord = 0;
};

// Format tag of every record file.
const uint32_t kRecordFormatTag = 0xAD105174u;

struct ClusterAlbedoWorkspaceMaterialData
{
    static const int32_t kVersion = 12;
    static const int32_t kHeaderBytes = 16;
    static const int32_t kBlockCount = 2;
    uint8_t m_Header[kHeaderBytes];
    DataBlock m_Blocks[kBlockCount];
};

struct RadSystemCore
{
    static const int32_t kVersion = 37;
    static const int32_t kHeaderBytes = 48;
    static const int32_t kBlockCount = 4;
    uint8_t m_Header[kHeaderBytes];
    DataBlock m_Blocks[kBlockCount];
};

struct alignas(16) RadProbeSetCore
{
    static const int32_t kVersion = 40;
    static const int32_t kHeaderBytes = 192;
    static const int32_t kBlockCount = 5;
    uint8_t m_Header[kHeaderBytes];
    DataBlock m_Blocks[kBlockCount];
};

struct InputWorkspace
{
    static const int32_t kVersion = 16;
    static const int32_t kHeaderBytes = 16;
    static const int32_t kBlockCount = 4;
    uint8_t m_Header[kHeaderBytes];
    DataBlock m_Blocks[kBlockCount];
};

// The solver platform name of a code: 0 "ref", 1 "sse", 5 "neo", other
// "nil"; "ref" for a null record.
const char* GetInputWorkspacePlatformName(const InputWorkspace* workspace);
const char* GetRadSystemCorePlatformName(const RadSystemCore* core);
const char* GetRadProbeSetCorePlatformName(const RadProbeSetCore* core);

// The output texture size of a system (the output kind is accepted and not
// used: both outputs have the system's size). False for a null core and, with
// a report, for a size outside 1..4096.
bool GetTextureSize(const RadSystemCore* core, int32_t outputKind, int32_t* width, int32_t* height);
// The GUID in the header; null GUID for a null record.
Geo::GeoGuid GetSystemGuid(const RadSystemCore* core);
Geo::GeoGuid GetSystemGuid(const InputWorkspace* workspace);
Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore* core);
// The probe count in the header; -1 (with a report) when negative or above
// 1,048,576, -1 for a null core.
int32_t GetProbeCount(const RadProbeSetCore* core);

// ---- debug points ---------------------------------------------------------

struct InputWorkspaceDebugPoint
{
    Geo::v128 m_Position;
    Geo::v128 m_Normal;
};

struct InputWorkspaceLitDebugPoint
{
    Geo::v128 m_Position;
    Geo::v128 m_Normal;
    Geo::v128 m_Colour;
};

// A system's lit input points (one colour per input point), as the kit keeps
// it and as the input-lighting copy hands it out.
struct InputLightingBuffer
{
    int32_t m_PointCount;
    int32_t m_Reserved[3];
    Geo::v128 m_Colours[1];
};

// The number of input points; -1 with a report when the point block does not
// parse (too short for its count, or a negative count).
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index);
// Also false when the buffer holds another number of points.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* inputLighting);

// ---- material buffers -----------------------------------------------------

// An image of RGBA8 texels (rows of rowBytes).
struct TextureParameters
{
    const void* m_Pixels;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowBytes;
};

struct ColourRGBA
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Opaque to the engine: the kit's material state of a system, and the two
// input buffers the system reads at its next solve.
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;

// The most materials of one workspace that can be made dynamic.
const int32_t kMaxDynamicMaterials = 64;
// The fixed-point maximum of emissive values the engine passes.
const float kEmissiveFixedPointMaximum = 97.0f;

// Sizes: 0 with a report when the record does not parse. The create
// functions build their object in memory of that size (16-byte aligned) and
// answer it, or null with a report.
uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData,
                                                         void* memory);
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);

// Makes a material's emission dynamic (colour 0 until set); false when the
// workspace holds kMaxDynamicMaterials already. The two null ids and the
// scratch memory are accepted and not used.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const Geo::GeoGuid& materialId, const Geo::GeoGuid& nullId0,
                                         const Geo::GeoGuid& nullId1, void* scratch);
// False for a material that is not dynamic.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace,
                               const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& materialId,
                               const Geo::GeoGuid& nullId0, const Geo::GeoGuid& nullId1, const ColourRGBA& colour,
                               void* scratch);

// The albedo of a system is the mean of the image's red, green and blue
// bytes / 255; the emission the mean of the emissive image's bytes / 255
// plus every dynamic material's colour, each channel clamped to
// [0, fixedPointMaximum]. The Initialise calls read the image into the
// workspace and the buffer; the Update calls bring the buffer in line with
// the workspace (after a change of dynamic colours). The value 1 the engine
// passes is accepted and not used.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                       const ClusterAlbedoWorkspaceMaterialData* materialData,
                                       const TextureParameters& texture, int32_t flags, AlbedoBuffer* albedo);
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const TextureParameters& texture, float fixedPointMaximum, int32_t flags,
                                         EmissiveBuffer* emissive);
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace,
                        const ClusterAlbedoWorkspaceMaterialData* materialData, AlbedoBuffer* albedo);
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace,
                          const ClusterAlbedoWorkspaceMaterialData* materialData, EmissiveBuffer* emissive);

// The means a buffer holds (red, green, blue); false for a null buffer.
bool GetAlbedoBufferMean(const AlbedoBuffer* albedo, float rgb[3]);
bool GetEmissiveBufferMean(const EmissiveBuffer* emissive, float rgb[3]);
} // namespace Enlighten
