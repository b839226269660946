#pragma once

// GfxDisplayList: a recorded run of device commands (the command stream of
// Internal/GfxCommandStream.h, ended by kGfxCmdEndDisplayList) that can be
// replayed many times, each time with the current values of the shader
// parameters it used. The client device records one between BeginRecording
// and EndRecording (GfxDeviceClient.h); the recording keeps patch records
// that say where each changing value lies in the recorded bytes, and every
// Call fills those places with the values of that call:
// - on a client that serializes, Call writes kGfxCmdCallDisplayList with the
//   list and the fetched values into the stream; the worker copies the
//   values into the recorded bytes just before it replays them;
// - otherwise the values are written into the recorded bytes at once and the
//   client's worker replays the list within the call.
//
// Missing values: floats are 0, vectors kShaderDefaultVector, matrices the
// identity; a texture binding that is not found is all zeros, a buffer 0.
//
// Lifetime: reference-counted, starting at 1 (the creator's reference). Every
// pending replay holds one more (taken by Call, dropped by the end of the
// list's replay); a list recorded into another list is held by that list
// until it is destroyed.
//
// Threading: the recording thread creates the list and fetches values; the
// replaying thread (the worker) patches the recorded bytes, one replay after
// another. The count is atomic.
//
// The worker replays a list in place through a read-only stream, at most four
// lists deep (a fifth logs an error and is skipped). A recording with resource
// commands (uploads, texture copies, program destruction, compute data and
// programs, debug names) runs once and gives no list.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

class GfxDevice;
class CrossThreadStreamBuffer;
class GfxDisplayList;

// The vector that fills vector values a sheet does not hold (1, 1, 1, 1).
extern const float kShaderDefaultVector[4];

// Where one value of a call goes: the offset of its first element in the
// recorded bytes, its property name (a name of the sheet, or a built-in
// name tagged in the two top bits), the index of the value in the sheet (-1:
// look the name up), the texture and sampler unit of a texture binding and
// the number of elements to write.
struct GfxDisplayListPatch
{
    uint32_t offset;
    int32_t name;
    int32_t sheetIndex;
    int32_t textureUnit;
    uint16_t samplerUnit;
    uint16_t count;
    uint32_t reserved;
};
static_assert(sizeof(GfxDisplayListPatch) == 24, "display list patches are 24 bytes");

// The patches of one recording, one list per value kind, with the number of
// elements of kinds 0 to 2 over all their patches.
struct GfxDisplayListPatches
{
    explicit GfxDisplayListPatches(MemoryLabel label);
    void Add(ShaderPropertyKind kind, const GfxDisplayListPatch& patch);
    void Clear();
    // The byte size of the values of one kind for one call.
    uint32_t GetValueBytes(int32_t kind) const;

    dynamic_array<GfxDisplayListPatch> kinds[kShaderPropertyKindCount];
    uint32_t totals[3] = {};
};

// What a recording gathers besides its bytes (the client's context 1).
struct GfxRecordingContext
{
    explicit GfxRecordingContext(MemoryLabel label) : patches(label), calledLists(label) {}
    void Reset();

    CrossThreadStreamBuffer* stream = nullptr;
    GfxDisplayListPatches patches;
    // Lists called while recording: the recording holds a reference to each.
    dynamic_array<GfxDisplayList*> calledLists;
    bool hasResourceCommands = false;
    bool setsShaders = false;
    // Bit s: stage s has a program.
    uint8_t stages = 0;
    int32_t stencilRefBits = 0;
};

class GfxDisplayList
{
public:
    // Copies the recorded bytes; takes over the context's patches and called
    // lists.
    GfxDisplayList(const void* bytes, uint32_t size, GfxRecordingContext& context);
    ~GfxDisplayList();
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the list.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Calls the list on the calling thread's device with the values of
    // `parameters` (may be null: every value is missing); answers the
    // extra stencil reference bits the list sets again.
    int32_t Call(const ShaderPropertySource* parameters);

    // The values of kind `kind` for one call, patch after patch, into `out`
    // (GetPatches().GetValueBytes(kind) bytes).
    void FetchValues(int32_t kind, const GfxDevice& device, const ShaderPropertySource* sheet, uint8_t* out) const;
    // Copies values laid out as FetchValues writes them into the recorded
    // bytes.
    void ApplyValues(int32_t kind, const uint8_t* values);
    // FetchValues then ApplyValues for every kind.
    void PatchInPlace(const GfxDevice& device, const ShaderPropertySource* sheet);

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return m_Bytes.size(); }
    const GfxDisplayListPatches& GetPatches() const { return m_Patches; }
    bool SetsShaders() const { return m_SetsShaders; }
    uint8_t GetStages() const { return m_Stages; }
    int32_t GetStencilRefBits() const { return m_StencilRefBits; }

private:
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<uint8_t> m_Bytes;
    GfxDisplayListPatches m_Patches;
    dynamic_array<GfxDisplayList*> m_CalledLists;
    bool m_SetsShaders;
    uint8_t m_Stages;
    int32_t m_StencilRefBits;
};
