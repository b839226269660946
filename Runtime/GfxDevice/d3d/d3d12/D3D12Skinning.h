#pragma once

// GPU skinning records of the Direct3D 12 device: the choice of built-in
// skinning kernel by vertex format and bones per vertex (each with the
// stride of the vertices it writes: 12 bytes of position, 12 more with
// normals, 16 more with tangents), and the bone buffer of a skinned mesh:
// a DEFAULT buffer of the three affine rows of each bone matrix (48 bytes a
// bone) read through a structured shader-resource view. A buffer of the
// same bone count is written again in place (it goes from
// NON_PIXEL_SHADER_RESOURCE to COPY_DEST and back around the copy); another
// count gets a new buffer. Counts above 2^20 are refused (the buffer's size
// must fit 32 bits).
//
// The kernels (D3D12SkinningKernels.inc, written by tools/dxbc-writer) are
// vertex programs that store each skinned vertex at its vertex id in a
// structured unordered-access view of the output buffer: RunSkinningKernel
// draws the mesh's vertices as points with the kernel, its bone buffer in the
// vertex stage's table and the output in the unordered-access table, no
// targets and no pixel program. The output must be a buffer of mode 3 whose
// stride is the kernel's; another is refused (with an error the first time
// in a process). The pipeline
// states (one per kernel and input offsets) live until
// ReleaseSkinningPipelines.
//
// Threading: the thread that owns the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"

class GfxDeviceD3D12Base;

namespace d3d12backend
{
class D3D12CommandList;

struct SkinningKernel
{
    // The kernel's bytecode (null until the kernels are built).
    const uint8_t* bytecode;
    size_t size;
    uint32_t outputStride;
};

// Entry (format + 4 x bone group): formats position (mask 1), position and
// normal (3), position, normal and tangent (131), position and tangent
// (129); bone groups 1, 2 and 4 bones. Another mask logs "Unsupported vertex
// format for GPU skinning." and takes format 0.
const SkinningKernel& GetSkinningKernel(uint32_t channelMask, int32_t bonesPerVertex);
int32_t GetSkinningKernelIndex(uint32_t channelMask, int32_t bonesPerVertex);

constexpr int32_t kMaxSkinningBones = 1 << 20;

struct SkinningDataD3D12 : GPUSkinningInfo
{
    ~SkinningDataD3D12() override;
    d3d12::Resource* buffer = nullptr;
    ViewDescriptor view;
    // The output's unordered-access view, written before each run.
    ViewDescriptor outputView;
};

// Writes `count` bone matrices into the record's buffer through `list`;
// false (with an error for a count out of range) when nothing was written.
bool UpdateSkinningData(SkinningDataD3D12& record, const Matrix4x4f* matrices, int32_t count, D3D12CommandList& list);
// Skins the job's vertices (its source, skin and destination buffers) with
// the record's bones on `list`; false, drawing nothing, when a buffer is
// missing or the output cannot take the kernel's vertices.
bool RunSkinningKernel(GfxDeviceD3D12Base& device, D3D12CommandList& list, SkinningDataD3D12& record,
                       const SkinMeshJobData& job);
// The number of pipeline states made so far, and their release (device
// teardown).
size_t GetSkinningPipelineCount();
void ReleaseSkinningPipelines();
} // namespace d3d12backend
