#pragma once

// What the device's GPU skinning operations (84-87 of GfxDevice.h) take:
// the per-mesh bone object a back end makes (GPUSkinningInfo, its base) and
// the skinning record of one renderer and pass (SkinMeshInfo, also named
// SkinMeshJobData by the back ends): the skin matrices, the blend weights and
// the vertex layout. The skinned-mesh code (Runtime/Renderers) fills the
// record; the CPU skinning job and the back ends read it, so it lives in the
// device layer.
//
// One allocation holds the header, then the skin matrices, then the blend
// weights (AllocateSkinMeshInfo, label TempJobAlloc, 64-byte aligned). The
// record starts with the BufferWriteOutput the buffer-write scheduler fills
// with the mapped vertex buffer, so a buffer-write job's argument is the
// record. It is counted: the device, the job and the main thread each may
// hold a reference; ReleaseSkinMeshInfo drops one, and the last waits the
// animator fence, releases the mesh data reference and frees the record.
//
// Threading: filled on the main thread (the matrices possibly by a job whose
// fence is `animatorFence`); read by one job or the thread that owns the
// device; the count changes atomically.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class BlendShapeData;
struct GfxBuffer;
struct GfxRefCountedObject;

struct SkinMeshInfo
{
    // Set by the buffer-write scheduler to the mapped vertex buffer.
    BufferWriteOutput mapped;
    // 1, 2 or 4 (the resolved quality); anything else skins nothing.
    int32_t bonesPerVertex = 0;
    // The mesh's influences for that count: int32_t, BoneWeights2 or
    // BoneWeights4 per vertex (Runtime/Meshes/BoneWeights.h).
    const void* boneInfluences = nullptr;
    // Skin matrices; 0 when the vertices are not skinned.
    int32_t boneCount = 0;
    const uint8_t* sourceVertices = nullptr;
    uint8_t* outputVertices = nullptr;
    int32_t sourceStride = 0;
    int32_t outputStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    int32_t vertexCount = 0;
    // The skin matrices in the trailing storage (the device reads them
    // through `matrices`, the same array).
    Matrix4x4f* boneMatrices = nullptr;
    const Matrix4x4f* matrices = nullptr;
    float* blendWeights = nullptr;
    int32_t activeBlendShapeCount = 0;
    const BlendShapeData* blendShapeData = nullptr;
    // The job filling the matrices from an animator; `fence` points at it
    // while it is set (what the back ends wait).
    JobFence animatorFence;
    JobFence* fence = nullptr;
    bool releaseAfterJob = true;
    bool gpuSkinning = false;
    // With a cloth: the matrix applied to the copied positions (matrix 0 of
    // the trailing storage) when the vertices are not skinned.
    bool hasClothMatrix = false;
    // The mesh's bone-weight buffer for the quality (GPU skinning).
    GfxBuffer* gpuSkinBuffer = nullptr;
    // GPU skinning on a back end that skins into a buffer: the mesh's
    // stream-0 vertex buffer (`sourceStride` apart) and the renderer's output
    // buffer. Null on back ends that skin in their vertex programs.
    GfxBuffer* gpuSourceBuffer = nullptr;
    GfxBuffer* gpuDestinationBuffer = nullptr;
    // The mesh's shared vertex data, held while a CPU job reads them.
    GfxRefCountedObject* meshDataReference = nullptr;
    // Called by the back ends once they uploaded the matrices: drops their
    // reference (ReleaseSkinMeshInfo).
    void (*release)(const SkinMeshInfo* data) = nullptr;
    int32_t refCount = 1;
};
typedef SkinMeshInfo SkinMeshJobData;

// A zeroed record with one reference and room for `boneCount` matrices (one
// when the count is 0 and `reserveOneMatrix`) and `blendShapeCount` weights;
// `release` is ReleaseSkinMeshInfo.
SkinMeshInfo* AllocateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount, bool reserveOneMatrix);
void RetainSkinMeshInfo(SkinMeshInfo* info);
// Drops one reference; the last waits the animator fence, releases the mesh
// data reference (through the current device when there is one) and frees
// the record.
void ReleaseSkinMeshInfo(const SkinMeshInfo* info);

// A back end's bone object of one skinned mesh; the base only resets.
struct GPUSkinningInfo
{
    virtual ~GPUSkinningInfo() { boneCount = 0; }
    int32_t boneCount = 0;
};
