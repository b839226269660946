#pragma once

// The job bodies that draw one chunk of a render loop's sorted list: forward
// objects, the deferred G-buffer, motion vectors, the depth pass and the
// replacement-shader pass. The dispatching loop cuts its list into chunks
// and hands each chunk's record and the loop's data to a body, on the calling
// thread or through the device's graphics-job executor; the record is a
// GfxDeviceAsyncContext so the executor can fill its device.
//
// A body walks its chunk in order and, per entry, works out which state
// changed since the previous entry through the pass state comparison and the
// value trackers (RenderObjectBatcher.h), sets only that state and feeds the
// node to its batcher. Batcher and trackers live for one body call, so the
// first entry of every chunk is a change.
//
// Dynamic batching stays off inside chunks that run as graphics jobs (the
// job's shading context says so): their job devices share the recording
// client's geometry buffer, which per-thread dynamic batches must not use.
//
// Input from files (node indices, material slots, sub-shader and pass
// indices) is checked: an entry naming a node, material slot, sub-shader or
// pass that does not exist is not drawn.
//
// Shadows (forward job): an entry receives when its loop has shadowed
// lights, its node receives shadows and its bounds meet the camera's shadow
// receiver volume (key bit 18, so receivers and non-receivers never share a
// pass set-up). A receiver's FORWARDBASE pass takes its main light's map,
// each FORWARDADD draw its light's map, with the shadow keywords and
// constants; the keywords go off again for the next entry that does not set
// them and at the chunk's end.
//
// Threading: a body touches its own record, its copy of the shading
// context and its thread's device; it reads the shared nodes and lists.

#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/ProbeVolumeRecord.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/RenderLoops/RenderObjectData.h"
#include "Runtime/Shaders/ShadingContext.h"

class Shader;
class ShaderPass;
struct DeviceStencilState;
struct ForwardShaderRenderLoop;
struct ReflectionProbeContext;
struct RenderLoopContext;
struct RenderNode;
struct SharedLightmapData;

// One chunk: the job's own shading context and the range [first, end) of
// the list; the pass application its batcher uses (null: the material pass
// application).
struct PassJobRecord : GfxDeviceAsyncContext
{
    ShadingContext shadingContext;
    int32_t first = 0;
    int32_t end = 0;
    BatcherPassApplyFunction applyPass = nullptr;
};

// One entry of the depth, replacement and motion-vector lists.
struct PerObjectPassEntry
{
    int32_t nodeIndex = 0;
    int32_t materialIndex = 0;
    // The material's shader, or the replacement shader.
    Shader* shader = nullptr;
    // -1: the shader's active sub-shader.
    int32_t subShaderIndex = -1;
    // Before the static-batch offset (depth and replacement passes).
    int32_t subMesh = 0;
    // Motion vectors: the pass drawn, and the material it is drawn with when
    // that is not the node's (null: the node's slot `materialIndex`).
    ShaderPass* pass = nullptr;
    MaterialSharedData* material = nullptr;
};

// The submesh a statically batched node draws: clamped to the batch's last
// and offset by its first.
int32_t GetStaticBatchSubMesh(const RenderNode& node, int32_t subMesh);

struct MotionVectorsJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const PerObjectPassEntry* entries = nullptr;
    Matrix4x4f nonJitteredViewProjection;
    Matrix4x4f previousViewProjection;
};
void MotionVectorsJob(PassJobRecord& job, const MotionVectorsJobData& data);

struct DepthPassJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const PerObjectPassEntry* entries = nullptr;
    Matrix4x4f viewMatrix;
    bool dynamicBatching = false;
    bool instancing = false;
    // The quality level's shadow projection (1: split spheres).
    int32_t shadowProjection = 0;
};
void DepthPassJob(PassJobRecord& job, const DepthPassJobData& data);

struct ReplacementPassJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const PerObjectPassEntry* entries = nullptr;
    Matrix4x4f viewMatrix;
    bool dynamicBatching = false;
};
void ReplacementPassJob(PassJobRecord& job, const ReplacementPassJobData& data);

// G-buffer stencil bits.
enum : uint32_t
{
    kGBufferStencilDeferredObject = 0x80,
    kGBufferStencilNoLightmapNoProbes = 0x40,
    kGBufferStencilBeyondShadowDistance = 0x20,
};
// Object flags of the deferred order: bit 0 reaches into the shadow
// distance, bit 1 also drawn forward.
enum : uint8_t
{
    kDeferredObjectInShadowDistance = 1,
    kDeferredObjectAlsoForward = 2,
};

struct DeferredGBufferJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const RenderObjectData* objects = nullptr;
    int32_t objectCount = 0;
    // The sorted order: the chunk's range indexes this list.
    const int32_t* order = nullptr;
    // One per object (kDeferredObject*), or null for none set.
    const uint8_t* objectFlags = nullptr;
    // Per layer the light-layer stencil bit (0..3), -1 for none; null: none.
    const int8_t* layerStencilBits = nullptr;
    const SharedLightmapData* lightmapData = nullptr;
    Vector4f lightmapDecode{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapDecode{1.0f, 1.0f, 0.0f, 0.0f};
    LightProbeSampler sampler;
    const ProbeVolumeRecord* volumes = nullptr;
    int32_t volumeCount = 0;
    const ReflectionProbeContext* reflections = nullptr;
    bool deferredReflections = false;
    int32_t shadowMaskMode = 0;
    const DeviceStencilState* stencilState = nullptr;
    int32_t baseStencilReference = 0;
    bool dynamicBatching = false;
};
// The G-buffer stencil bits of a node.
uint32_t GetGBufferStencilBits(bool hasStaticLightmap, bool probeLit, bool inShadowDistance, int32_t layerBit);
void DeferredGBufferJob(PassJobRecord& job, const DeferredGBufferJobData& data);

// The forward job's chunk: also the first extra node not yet drawn, the
// queue at the chunk's start, the end of the list's queue range (2501
// opaque, 5000 transparent) and whether it is the list's last chunk.
struct ForwardRenderChunk : PassJobRecord
{
    ForwardRenderChunk() = default;
    ForwardRenderChunk(const ForwardRenderChunk&) = delete;
    ForwardRenderChunk& operator=(const ForwardRenderChunk&) = delete;
    // Drops the context reference when the job never finished.
    ~ForwardRenderChunk() override;
    // The job finished: drops the context reference.
    int32_t Complete() override;

    // One reference held while the chunk's job may run (null: none).
    RenderLoopContext* loopContext = nullptr;
    int32_t firstExtraNode = 0;
    int32_t queueAtStart = 0;
    int32_t queueRangeEnd = 2501;
    bool lastChunk = false;
};

struct ForwardJobData
{
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    const RenderObjectData* objects = nullptr;
    int32_t objectCount = 0;
    // The chunk's range indexes these.
    const ForwardPassItem* items = nullptr;
    // Each object's light block: the block buffer and one offset per object.
    const uint8_t* lightBlocks = nullptr;
    const size_t* lightBlockOffsets = nullptr;
    // The queue's extra nodes (custom nodes of kind 1) start at
    // `extraNodeFirst`, one render queue each.
    int32_t extraNodeFirst = 0;
    int32_t extraNodeCount = 0;
    const int32_t* extraNodeQueues = nullptr;
    bool disableQueueInterleave = false;
    const SharedLightmapData* lightmapData = nullptr;
    LightProbeSampler sampler;
    const ProbeVolumeRecord* volumes = nullptr;
    int32_t volumeCount = 0;
    const ReflectionProbeContext* reflections = nullptr;
    TextureBindingInfo defaultSpotCookie;
    TextureBindingInfo defaultFalloff;
    Rectf viewport{0.0f, 0.0f, 0.0f, 0.0f};
    // The scissor rectangles ignore the viewport origin (stack target
    // mode 2).
    bool scissorWithoutOrigin = false;
    bool shadowMaskModeIs1 = false;
    bool dynamicBatching = false;
    bool instancing = false;
    // The loop whose shadowed lights the receivers sample, with its soft
    // flag, shadow projection and fade values (null: nothing is shadowed).
    const ForwardShaderRenderLoop* shadowLoop = nullptr;
    // Directional lights are shadowed through their screen-space mask (the
    // graphics tier draws cascades).
    bool screenSpaceDirectionalShadows = false;
};
void ForwardObjectsJob(ForwardRenderChunk& chunk, const ForwardJobData& data);
