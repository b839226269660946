#pragma once

// The byte format of the device command stream: the command ids, the units
// of each command as structs that the client (the writer) and the worker
// (the reader) share, and the three payload forms.
//
// A unit is one reservation of the stream; writer and reader reserve the
// same sizes in the same order, so both sides meet every unit at the same
// offset (a unit that does not fit before the end of the ring starts at 0 on
// both sides). Units are stored and loaded with memcpy: their sizes come
// from sizeof (pointers are 8 bytes here) and are multiples of 4, and a unit
// may start on any 4-byte boundary.
//
// Payloads follow their command as a pointer unit (the caller hands the
// bytes over; bit 0 of the operation's flags), inline (one unit, at most half
// the carrier's block size) or chunked (total size, chunks of at most 4096
// bytes padded to 4, each followed by the marker 1234). The ring has no block
// size, so every non-empty payload that is not handed over travels chunked
// and a payload larger than the ring passes through it.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

enum GfxCommand : uint32_t
{
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetMaxBufferedFrames = 10002,
    kGfxCmdClear = 10003,
    kGfxCmdSetUserBackfaceMode = 10004,
    kGfxCmdSetForceCullMode = 10005,
    kGfxCmdSetInvertProjectionMatrix = 10006,
    kGfxCmdApplyDriverWorkarounds = 10007,
    kGfxCmdCreateBlendState = 10008,
    kGfxCmdCreateDepthState = 10009,
    kGfxCmdCreateStencilState = 10010,
    kGfxCmdCreateRasterState = 10011,
    kGfxCmdSetBlendState = 10012,
    kGfxCmdSetDepthState = 10013,
    kGfxCmdSetStencilState = 10014,
    kGfxCmdSetRasterState = 10015,
    kGfxCmdSetSRGBWrite = 10016,
    kGfxCmdSetWorldMatrix = 10017,
    kGfxCmdSetViewMatrix = 10018,
    kGfxCmdSetProjectionMatrix = 10019,
    kGfxCmdUpdateViewProjectionMatrix = 10020,
    kGfxCmdSetStereoMatrix = 10021,
    kGfxCmdSetStereoActiveEye = 10022,
    kGfxCmdSaveStereoConstants = 10023,
    kGfxCmdRestoreStereoConstants = 10024,
    kGfxCmdSetRasterFlag = 10025,
    kGfxCmdSetViewport = 10026,
    kGfxCmdSetStereoViewport = 10027,
    kGfxCmdSetStereoEyeData = 10028,
    kGfxCmdSetScissorRect = 10029,
    kGfxCmdDisableScissor = 10030,
    kGfxCmdSetTextures = 10031,
    kGfxCmdSetTextureParams = 10032,
    kGfxCmdApplyShaderParameters = 10033,
    kGfxCmdApplyShaderParametersPrepared = 10034,
    kGfxCmdSetShadersMainThread = 10035,
    kGfxCmdDestroySubProgram = 10036,
    kGfxCmdUpdateConstantBuffer = 10037,
    kGfxCmdGetStereoEyeData = 10038,
    kGfxCmdEndAllBufferWriteJobs = 10039,
    kGfxCmdWaitOnBufferWriteJobs = 10040,
    kGfxCmdScheduleBufferWriteJobs = 10041,
    kGfxCmdScheduleDynamicGeometryJobs = 10042,
    kGfxCmdBeginDynamicBatching = 10044,
    kGfxCmdDynamicBatchMesh = 10045,
    kGfxCmdEndDynamicBatching = 10046,
    kGfxCmdAddBatchingStats = 10047,
    kGfxCmdReleaseRefCountedObject = 10048,
    kGfxCmdReleaseSharedGpuObject = 10049,
    kGfxCmdReleaseSharedData = 10050,
    kGfxCmdCreateGPUSkinningInfo = 10051,
    kGfxCmdDeleteGPUSkinningInfo = 10052,
    kGfxCmdSkinOnGPU = 10053,
    kGfxCmdUpdateSkinSurface = 10054,
    kGfxCmdCreateColorRenderSurfacePlatform = 10055,
    kGfxCmdCreateDepthRenderSurfacePlatform = 10056,
    kGfxCmdUpdateRenderSurfacePlatform = 10057,
    kGfxCmdDestroyRenderSurfacePlatform = 10058,
    kGfxCmdDiscardContents = 10059,
    kGfxCmdSetRenderTargets = 10060,
    kGfxCmdResolveColorSurface = 10061,
    kGfxCmdResolveDepthIntoTexture = 10062,
    kGfxCmdSetBackBufferColorDepthSurface = 10063,
    kGfxCmdSetRenderSurfaceOption = 10064,
    kGfxCmdGenerateMips = 10065,
    kGfxCmdRegisterNativeTexture = 10066,
    kGfxCmdUnregisterNativeTexture = 10067,
    kGfxCmdUploadTexture2D = 10068,
    kGfxCmdUploadTextureSubData2D = 10069,
    kGfxCmdUploadTextureCube = 10070,
    kGfxCmdUploadTexture3D = 10071,
    kGfxCmdUploadTexture2DArray = 10072,
    kGfxCmdUploadTextureCubeArray = 10073,
    kGfxCmdDeleteTexture = 10074,
    kGfxCmdGetTextureRegionInfo = 10075,
    kGfxCmdUploadSparseTextureTile = 10076,
    kGfxCmdCopyTexture = 10077,
    kGfxCmdCopyTextureElement = 10078,
    kGfxCmdCopyTextureRegion = 10079,
    kGfxCmdBeginFrame = 10080,
    kGfxCmdEndFrame = 10081,
    kGfxCmdPresentFrame = 10082,
    kGfxCmdHandleInvalidState = 10083,
    kGfxCmdFlush = 10084,
    kGfxCmdFinishRendering = 10085,
    kGfxCmdInsertCPUFence = 10086,
    kGfxCmdImmediateVertex = 10087,
    kGfxCmdImmediateNormal = 10088,
    kGfxCmdImmediateColor = 10089,
    kGfxCmdImmediateTexCoordAll = 10090,
    kGfxCmdImmediateTexCoord = 10091,
    kGfxCmdImmediateBegin = 10092,
    kGfxCmdImmediateEnd = 10093,
    kGfxCmdCaptureScreenshot = 10094,
    kGfxCmdReadbackImage = 10095,
    kGfxCmdGrabIntoRenderTexture = 10096,
    kGfxCmdSetActiveContext = 10097,
    kGfxCmdResetFrameStats = 10098,
    kGfxCmdBeginFrameStats = 10099,
    kGfxCmdEndFrameStats = 10100,
    kGfxCmdSaveFrameStats = 10101,
    kGfxCmdRestoreFrameStats = 10102,
    kGfxCmdSynchronizeStats = 10103,
    kGfxCmdSetGlobalDepthBias = 10104,
    kGfxCmdSetWireframe = 10105,
    kGfxCmdWorkerQuit = 10106,
    kGfxCmdCreateBuffer = 10107,
    kGfxCmdDeleteBuffer = 10108,
    kGfxCmdUpdateBuffer = 10109,
    kGfxCmdEndBufferWrite = 10110,
    kGfxCmdDrawBuffers = 10112,
    kGfxCmdDrawBuffersIndirect = 10113,
    kGfxCmdGeometryReleaseChunk = 10114,
    kGfxCmdGeometryDrawChunk = 10115,
    kGfxCmdAdvanceDynamicGeometryFrame = 10116,
    kGfxCmdCallDisplayList = 10117,
    kGfxCmdEndDisplayList = 10118,
    kGfxCmdAllocRenderSurface = 10127,
    kGfxCmdCopyRenderSurfaceHandle = 10128,
    kGfxCmdDeallocRenderSurface = 10129,
    kGfxCmdTakeDevice = 10130,
    kGfxCmdGiveDevice = 10131,
    kGfxCmdIssuePluginEvent = 10141,
    kGfxCmdIssuePluginEventCallback = 10142,
    kGfxCmdSetComputeBufferData = 10143,
    kGfxCmdGetComputeBufferData = 10144,
    kGfxCmdSetComputeBufferCounterValue = 10145,
    kGfxCmdCopyComputeBufferCount = 10146,
    kGfxCmdSetRandomWriteTargetTexture = 10147,
    kGfxCmdSetRandomWriteTargetBuffer = 10148,
    kGfxCmdClearRandomWriteTargets = 10149,
    kGfxCmdCreateComputeProgram = 10150,
    kGfxCmdDestroyComputeProgram = 10151,
    kGfxCmdQueryComputeProgramInfo = 10152,
    kGfxCmdCreateComputeConstantBuffers = 10153,
    kGfxCmdDestroyComputeConstantBuffers = 10154,
    kGfxCmdCreateComputeBuffer = 10155,
    kGfxCmdDestroyComputeBuffer = 10156,
    kGfxCmdUpdateComputeConstantBuffers = 10157,
    kGfxCmdSetComputeProgram = 10158,
    kGfxCmdUpdateComputeResources = 10159,
    kGfxCmdDispatchComputeProgram = 10160,
    kGfxCmdDispatchComputeProgramIndirect = 10161,
    kGfxCmdDrawNullGeometry = 10162,
    kGfxCmdDrawNullGeometryIndirect = 10163,
    kGfxCmdDrawIndexedNullGeometry = 10164,
    kGfxCmdDrawIndexedNullGeometryIndirect = 10165,
    kGfxCmdDestroyGpuProgram = 10167,
    kGfxCmdSetStereoTargetMode = 10168,
    kGfxCmdSetSinglePassStereo = 10169,
    kGfxCmdIssueVREvent = 10170,
    kGfxCmdSwitchToJobStream = 10171,
    kGfxCmdEndJobStream = 10172,
    kGfxCmdContinueInNextBlock = 10173,
    kGfxCmdRunGpuProgramRequests = 10174,
    kGfxCmdSetTextureName = 10175,
    kGfxCmdSetRenderSurfaceName = 10176,
    kGfxCmdSetBufferName = 10177,
    kGfxCmdSetComputeBufferName = 10178,
    kGfxCmdSetActiveDisplay = 10179,
    kGfxCmdSetAsyncUploadSettings = 10180,
    kGfxCmdQueueAsyncUpload = 10181,
    // This code base's own addition: runs a call on the worker while the
    // recording thread waits (operations without a command of their own).
    kGfxCmdRunOnWorker = 10190,
};

// True for the ids of the table above.
bool IsGfxCommandKnown(uint32_t id);

constexpr uint32_t kGfxStreamChunkSize = 4096;
constexpr uint32_t kGfxStreamSize = 0x800000;

template<class T>
inline void WriteGfxUnit(CrossThreadStreamBuffer& stream, const T& unit)
{
    static_assert(sizeof(T) % 4 == 0, "stream units are multiples of 4 bytes");
    static_assert(std::is_trivially_copyable<T>::value, "stream units are plain bytes");
    void* destination = stream.GetWriteDataPointer(sizeof(T), 4);
    if (destination != nullptr)
        std::memcpy(destination, &unit, sizeof(T));
}

template<class T>
inline bool ReadGfxUnit(CrossThreadStreamBuffer& stream, T& unit)
{
    static_assert(sizeof(T) % 4 == 0, "stream units are multiples of 4 bytes");
    static_assert(std::is_trivially_copyable<T>::value, "stream units are plain bytes");
    const void* source = stream.GetReadDataPointer(sizeof(T), 4);
    if (source == nullptr)
        return false;
    std::memcpy(&unit, source, sizeof(T));
    return true;
}

// Publishes inside a command (around payloads), except on a block stream:
// a block stream is published at command ends only, so that the switch to a
// new block (kGfxCmdContinueInNextBlock, written at the published position)
// always meets the reader at the start of a command.
inline void PublishInsideGfxCommand(CrossThreadStreamBuffer& stream)
{
    if (stream.GetMode() != CrossThreadStreamBuffer::kModeBlocks)
        stream.SubmitData();
}

inline void WriteGfxCommandId(CrossThreadStreamBuffer& stream, GfxCommand id)
{
    WriteGfxUnit(stream, static_cast<uint32_t>(id));
}

// A unit of `size` bytes (an array of records): false, with an error logged,
// when it cannot fit the carrier at all (a ring smaller than the unit plus
// its reserved tail); the writer then sends an empty array.
bool GfxUnitFitsStream(const CrossThreadStreamBuffer& stream, uint32_t size);
void WriteGfxBytesUnit(CrossThreadStreamBuffer& stream, const void* data, uint32_t size);
// The unit in place in the stream (valid until the read space is released).
const void* ReadGfxBytesUnit(CrossThreadStreamBuffer& stream, uint32_t size);

enum GfxPayloadForm
{
    kGfxPayloadNone = 0,
    kGfxPayloadPointer = 1,
    kGfxPayloadInline = 2,
    kGfxPayloadChunked = 3,
};
// The form both sides use for a payload of `size` bytes; `handOver` is bit 0
// of the operation's flags. `alwaysChunked` for the commands whose data is
// always streamed.
GfxPayloadForm ChooseGfxPayloadForm(const CrossThreadStreamBuffer& stream, uint32_t size, bool handOver,
                                    bool alwaysChunked = false);
void WriteGfxPayload(CrossThreadStreamBuffer& stream, const void* data, uint32_t size, bool handOver,
                     bool alwaysChunked = false);
// The payload's bytes: the caller's memory (pointer form), the stream itself
// (inline form) or `chunkBuffer` (chunked form); null for none.
const void* ReadGfxPayload(CrossThreadStreamBuffer& stream, uint32_t size, bool handOver,
                           dynamic_array<uint8_t>& chunkBuffer, bool alwaysChunked = false);

// --- Units ------------------------------------------------------------------
// One struct per group of arguments that the table writes as one unit.

struct GfxUnitClear
{
    uint32_t flags;
    float color[4];
    float depth;
    uint32_t stencil;
};
struct GfxUnitInt
{
    int32_t value;
};
struct GfxUnitTwoInts
{
    int32_t a;
    int32_t b;
};
struct GfxUnitFloat2
{
    float a;
    float b;
};
struct GfxUnitPointer
{
    const void* pointer;
};
struct GfxUnitMatrix
{
    float m[16];
};
struct GfxUnitRect
{
    float x, y, width, height;
};
struct GfxUnitTextures
{
    int32_t stage;
    int32_t count;
};
struct GfxUnitTextureParams
{
    int32_t id;
    int32_t dimension;
    int32_t filter;
    int32_t wrap[3];
    int32_t anisotropy;
    float mipBias;
};
struct GfxUnitBufferCreate
{
    int32_t hasData;
    uint32_t flags;
};
struct GfxUnitBufferUpdate
{
    const void* buffer;
    int32_t hasData;
    uint32_t flags;
};
struct GfxUnitBufferWrite
{
    const void* buffer;
    uint32_t offset;
    uint32_t size;
};
struct GfxUnitDrawBuffers
{
    const void* indexBuffer;
    const void* layout;
    int32_t streamCount;
    int32_t rangeCount;
    uint32_t channels;
    uint32_t padding;
};
struct GfxUnitVertexStream
{
    const void* buffer;
    uint32_t stride;
    uint32_t offset;
};
struct GfxUnitSurfaceFlags
{
    uint32_t flags;
};
struct GfxUnitRenderTargets
{
    const void* colors[8];
    const void* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;
    uint32_t flags;
};
struct GfxUnitSurfacePair
{
    const void* first;
    const void* second;
};
struct GfxUnitUpload2D
{
    int32_t id;
    int32_t dimension;
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t flags;
};
struct GfxUnitUploadSub2D
{
    int32_t id;
    uint32_t size;
    int32_t mip;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t format;
};
struct GfxUnitUploadCube
{
    int32_t id;
    uint32_t size;
    int32_t faceSize;
    int32_t format;
    int32_t mipCount;
    uint32_t flags;
};
// 3D and 2D arrays: size is the whole payload (per-slice size times slices
// for the arrays).
struct GfxUnitUpload3D
{
    int32_t id;
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t flags;
};
struct GfxUnitUploadCubeArray
{
    int32_t id;
    uint32_t size;
    int32_t faceSize;
    int32_t cubeCount;
    int32_t format;
    int32_t mipCount;
    uint32_t flags;
    uint32_t padding;
};
struct GfxUnitPresent
{
    int32_t signal;
    int32_t display;
    uint32_t presentCount;
};
// The debug-name commands: the object (a record, or an id widened to a
// pointer) and the name's length with its terminating zero; the bytes follow
// as one unit padded to 4.
struct GfxUnitName
{
    const void* object;
    uint32_t length;
    uint32_t padding;
};
struct GfxUnitRunOnWorker
{
    void (*function)(void* userData);
    void* userData;
};
// A released dynamic-geometry chunk: the request the chunk was made for (the
// worker asks the real buffer for the same), the counts written, then the
// chunk's reservation record. The vertex bytes (stride times vertices
// written) and the 16-bit indices follow, each chunked and each present only
// when its count is not 0.
struct GfxUnitGeometryChunk
{
    uint32_t stride;
    uint32_t maxVertices;
    uint32_t maxIndices;
    int32_t topology;
    uint32_t verticesWritten;
    uint32_t indicesWritten;
    uint32_t reserved[2];
    int32_t id;
};
// A draw of the last released chunk; rangeCount ranges follow as one unit
// (none: the whole chunk).
struct GfxUnitGeometryDraw
{
    const void* declaration;
    uint32_t shaderChannels;
    uint32_t meshChannels;
    uint32_t reserved[2];
    int32_t id;
    int32_t rangeCount;
};
// SetShadersMainThread: the program and the parameter source of each of the
// six stages.
struct GfxUnitShaders
{
    const void* programs[6];
    const void* parameters[6];
};
struct GfxUnitNativeTexture
{
    int32_t id;
    int32_t padding;
    const void* native;
};
// The integer arguments of CopyTextureElement (6) and CopyTextureRegion (12)
// in the operation's order.
struct GfxUnitCopyTextureElement
{
    int32_t arguments[6];
};
struct GfxUnitCopyTextureRegion
{
    int32_t arguments[12];
};
