#pragma once

// The byte format of the device command stream: the command ids (from the
// list in GfxCommandList.h), the units of each command as structs that the
// client (the writer) and the worker (the reader) share, and the three
// payload forms.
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

// The ids come from the one list that writer and reader share.
enum GfxCommand : uint32_t
{
#define ORVEX_GFX_COMMAND(name, id) kGfxCmd##name = id,
#define ORVEX_GFX_RESERVED_COMMAND(name, id) kGfxCmd##name = id,
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_RESERVED_COMMAND
#undef ORVEX_GFX_COMMAND
};

// The ids span kGfxCommandIdBase up to kGfxCommandIdBase + kGfxCommandIdSpan
// (excluded), for tables indexed by id - kGfxCommandIdBase.
constexpr uint32_t kGfxCommandIdBase = kGfxCmdInvalidateState;
constexpr uint32_t kGfxCommandIdSpan = kGfxCmdSetPassStencilRef - kGfxCommandIdBase + 1;

// True for the ids of the list, reserved ones included.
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

// A command id and its one unit, made in place by `make` (given the unit's
// memory). Both are reserved at once when both fit before the end of the
// writable window: the unit then lies where the reader, reserving the id and
// the unit one by one, looks for it. Otherwise they are reserved one by one
// too, so both sides meet the same units where the carrier wraps or changes
// blocks.
template<class T, class Make>
inline void WriteGfxCommandWith(CrossThreadStreamBuffer& stream, GfxCommand id, Make make)
{
    static_assert(sizeof(T) % 4 == 0, "stream units are multiples of 4 bytes");
    static_assert(std::is_trivially_copyable<T>::value, "stream units are plain bytes");
    if (uint8_t* both = static_cast<uint8_t*>(stream.TryGetWriteDataPointer(4 + sizeof(T))))
    {
        const uint32_t value = id;
        std::memcpy(both, &value, 4);
        make(both + 4);
        return;
    }
    WriteGfxCommandId(stream, id);
    if (void* destination = stream.GetWriteDataPointer(sizeof(T), 4))
        make(destination);
}

template<class T>
inline void WriteGfxCommand(CrossThreadStreamBuffer& stream, GfxCommand id, const T& unit)
{
    WriteGfxCommandWith<T>(stream, id, [&](void* destination) { std::memcpy(destination, &unit, sizeof(T)); });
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
    int32_t hasMips;
    int32_t colorSpace;
    int32_t samplingMode;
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
    int32_t lightmapFormat;
    int32_t colorSpace;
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
// Cubes: size covers the six faces and is the payload. Cube arrays: size is
// a face's bytes (what the device call takes), payload the bytes carried:
// every face, one after another.
struct GfxUnitUploadCube
{
    int32_t id;
    uint32_t size;
    int32_t faceSize;
    int32_t format;
    int32_t mipCount;
    uint32_t flags;
    uint32_t payload;
    uint32_t padding;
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
    uint32_t payload;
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
// A draw of the released chunk of number reserved[0] (0: of the last
// released chunk); rangeCount ranges follow as one unit (none: the whole
// chunk).
struct GfxUnitGeometryDraw
{
    const void* declaration;
    uint32_t shaderChannels;
    uint32_t meshChannels;
    uint32_t reserved[2];
    int32_t id;
    int32_t rangeCount;
};
// SetShadersMainThread: the program and the parameter layout of each of the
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
