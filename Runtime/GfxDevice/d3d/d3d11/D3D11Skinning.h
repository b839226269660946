#pragma once

// GPU skinning by stream output. From feature level 10.0 the device makes a
// bone object per skinned mesh (GpuSkinningBonesD3D11: a DYNAMIC buffer of
// the three affine rows of each bone matrix, 48 bytes a bone, with a float4
// shader-resource view), and skins a mesh by drawing its vertices as points
// through one of twelve built-in vertex programs (by channel mask and bone
// count; tools/dxbc-writer writes them) whose outputs stream into the
// destination buffer with rasterization off: position, then the normal and
// the tangent when the mask has them, tightly packed.
//
// SkinningCacheD3D11 keeps the program pairs (vertex program and the same
// bytecode as a stream-output program, with the skinning input layout) by
// key mask + bones x 0x10000, the shaders, topology and vertex resource a
// batch of skinning draws saved (once, at its first draw; restored at the
// draw marked last) and a depth-stencil state with the depth test off.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct GpuSkinningBonesD3D11 : GPUSkinningInfo
{
    ~GpuSkinningBonesD3D11() override;
    d3d11::Buffer* buffer = nullptr;
    d3d11::ShaderResourceView* view = nullptr;

    // Makes the buffer for `count` bones when it has none of that size and
    // writes the matrices' affine rows into it.
    void UploadBones(const Matrix4x4f* matrices, int32_t count);
};

struct SkinningProgramsD3D11
{
    d3d11::GeometryShader* streamOutput = nullptr;
    d3d11::VertexShader* vertex = nullptr;
    d3d11::InputLayout* layout = nullptr;
    // Bytes per skinned vertex in the destination.
    uint32_t stride = 0;
    // The built-in program's index (0..11).
    int32_t program = -1;
};

class SkinningCacheD3D11
{
public:
    ~SkinningCacheD3D11();

    // The entry of (mask, bones), made on first use; null for a combination
    // without a built-in program.
    const SkinningProgramsD3D11* GetSkinningPrograms(uint32_t channelMask, int32_t boneCount);
    size_t GetEntryCount() const { return m_Entries.size(); }

    std::map<uint32_t, SkinningProgramsD3D11> m_Entries;
    const SkinningProgramsD3D11* m_Current = nullptr;
    d3d11::VertexShader* m_SavedVertex = nullptr;
    d3d11::GeometryShader* m_SavedGeometry = nullptr;
    d3d11::PixelShader* m_SavedPixel = nullptr;
    d3d11::HullShader* m_SavedHull = nullptr;
    d3d11::DomainShader* m_SavedDomain = nullptr;
    int32_t m_SavedTopology = 0;
    d3d11::ShaderResourceView* m_SavedResource = nullptr;
    d3d11::DepthStencilState* m_DepthOff = nullptr;

    void ReleaseSaved();
};

// The built-in program's container for (mask, bones) with its size, or null.
const uint8_t* GetSkinningProgramD3D11(uint32_t channelMask, int32_t boneCount, size_t* size, int32_t* index);
