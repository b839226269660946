#pragma once

// The device-wide set of Direct3D 11 constant buffers, shared by every
// program: one buffer per (name id, byte size), each with a CPU copy that
// value writes compare before they store, so an unchanged buffer is neither
// dirtied nor uploaded; dirty buffers are uploaded whole (WRITE_DISCARD)
// before a draw and bound per stage with a last-bound table that drops
// redundant binds. A buffer may have per-eye substitutes (stereo).
//
// Offsets and sizes come from shader data: every write is clamped to the
// buffer (a write that does not fit stores what fits and answers false, so
// the caller logs once per shader). Keys are 64-bit (size, name id) pairs,
// so name ids past 65535 never collide.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct ConstantBufferD3D11
{
    // Register slot per stage kind 0..5 (1 vertex .. 5 domain), -1 unbound.
    int32_t bindPoints[6] = {-1, -1, -1, -1, -1, -1};
    uint32_t stageMask = 0;
    bool dirty = true;
    std::vector<uint8_t> cpu;
    d3d11::Buffer* buffer = nullptr;
    int32_t nameId = 0;
    int32_t size = 0;
    ConstantBufferD3D11* substitutes[2] = {nullptr, nullptr};
    // Direct3D 12: the GPU address of the last upload (0 none).
    uint64_t gpuAddress = 0;
};

class GpuProgramParamLayout;

class ConstantBufferCacheD3D11
{
public:
    ~ConstantBufferCacheD3D11() { Clear(); }

    // The buffer of (name id, size); made on a miss. Initial data, when
    // given, is copied into the CPU copy (dirtying it).
    ConstantBufferD3D11* Create(int32_t nameId, int32_t size, const void* initial);
    ConstantBufferD3D11* Find(int32_t nameId, int32_t size) const;
    // Every buffer of `other` made here too, with its CPU values.
    void CopyEntriesFrom(const ConstantBufferCacheD3D11& other);
    size_t GetCount() const { return m_Buffers.size(); }
    // Every buffer's bind point for the stage kind becomes -1 and its stage
    // bit clears (a program of that stage is about to be applied).
    void UnbindStage(int32_t stage);

    // `count` matrices (64 bytes each) at `offset`; compared first when
    // count <= 4.
    static bool WriteMatrices(ConstantBufferD3D11& buffer, int32_t offset, int32_t count, const float* data);
    // `count` elements, one register (16 bytes) each: one float each for a
    // one-component parameter, else four floats of which `columns` are
    // stored; integer parameters store the floats truncated toward zero.
    // Compared first when count <= 16.
    static bool WriteVectors(ConstantBufferD3D11& buffer, int32_t offset, int32_t count, int32_t columns,
                             bool isInteger, bool oneComponent, const float* data);

    // Uploads the dirty buffers of the list and binds them where their bind
    // points say. Eye 0 or 1 binds each buffer's substitute for that eye
    // (itself without one); with skipIdentical, buffers whose substitutes
    // are the same are passed over. Eye 2: no substitution.
    void UpdateAndBind(const std::vector<ConstantBufferD3D11*>& inUse, int32_t eye, bool skipIdentical);
    void Clear();
    // Forgets what each stage slot holds (the next bind sets it again).
    void ForgetBindings();
    // Every buffer needs an upload again and has no GPU address (Direct3D
    // 12's end of frame).
    void MarkAllForUpload();

private:
    static uint64_t Key(int32_t nameId, int32_t size)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32 | static_cast<uint32_t>(nameId);
    }

    std::vector<uint64_t> m_Keys;
    std::vector<ConstantBufferD3D11*> m_Buffers;
    d3d11::Buffer* m_LastBound[6][16] = {};
};

// Where one built-in matrix of a stage's program lives: its buffer and byte
// offset.
struct BuiltinMatrixPlace
{
    ConstantBufferD3D11* buffer = nullptr;
    int32_t offset = 0;
};

// The built-in matrices the layout of stage `stage` (0..5) binds: for each
// of the six, the place in `buffers` and bit `stage` of its mask. A matrix
// whose buffer is not in `buffers` is not recorded. Both Direct3D devices
// record through it.
void RecordBuiltinMatrixPlaces(const GpuProgramParamLayout& layout, int32_t stage,
                               const ConstantBufferCacheD3D11& buffers, BuiltinMatrixPlace places[][6],
                               uint32_t masks[]);
