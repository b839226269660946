#pragma once

// Deferred shading (rendering path 3) of a camera's render loop: every opaque
// object with a deferred pass is drawn into a geometry buffer of four or five
// colour targets over the camera target's depth, the screen is then lit light
// by light (DeferredLightPass.h), reflection probes and the default
// reflection are added through a separate reflections buffer, and in low
// dynamic range the light buffer is resolved into the camera target. Objects
// that cannot be shaded deferred go back to the caller, which draws them
// forward afterwards.
//
// Two engine materials drive the pass: the deferred shading material of the
// graphics settings' "m_Deferred" shader (pass 0 lights one light, pass 1
// resolves the LDR light buffer; at least 2 passes) and the deferred
// reflections material of "m_DeferredReflections" (pass 0 draws one probe or
// the default reflection, pass 1 composites; at least 1 pass). Built-in
// shaders and meshes are game data: a material short of a pass, a missing
// mesh or texture ends that step quietly.
//
// Stencil bits of the G-buffer: 0x80 every deferred object, 0x40 no static
// lightmap and no light probes, 0x20 wholly beyond the shadow distance, bits
// 0..3 the light-layer bit of the object's layer (LightLayerStencilMap); 0x10
// is kept for light-volume marking and never written by the G-buffer (write
// mask 0xEF).
//
// Work: a sort job and a classification job on the job system (the second
// after the first), the G-buffer chunks as graphics jobs after the
// classification; everything else on the calling render thread. The
// per-call context is counted: each G-buffer chunk holds one reference and
// the last one goes to the device, so a threaded device frees it after the
// recorded draws.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/RenderLoops/PerObjectPassJobs.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class Camera;
class CullResults;
class GfxDevice;
class Material;
class ReflectionProbe;
class RenderTexture;
class ShadingContext;
struct DeviceStencilState;
struct GraphicsCaps;
struct RenderLoopContext;
struct RenderNode;
struct SharedLightmapData;
struct VisibleLights;

// The light culling masks as stencil bits: the layers some visible light
// does not light, and for each layer the bit (0..3) that marks it or -1.
// With more than four such layers only the four lowest get bits (3, 2, 1, 0
// in that order); the others are lit regardless of the masks.
struct LightLayerStencilMap
{
    uint32_t excludedLayers = 0;
    int32_t stencilBitForLayer[32];
    int32_t excludedLayerCount = 0;

    LightLayerStencilMap() { Build(0); }
    void Build(uint32_t excludedMask);
    // The OR of (1 << bit) over the layers `cullingMask` leaves out that
    // have a bit.
    uint32_t GetLayerBits(uint32_t cullingMask) const;
};

// The complement of the AND of the non-zero culling masks (lights with mask
// 0 are ignored; none: no layer excluded).
uint32_t ComputeExcludedLightLayers(const uint32_t* cullingMasks, int32_t count);
// The same over the culling masks of every visible light.
uint32_t ComputeExcludedLightLayers(const VisibleLights& lights);

// Whether an object at camera depth `depth` whose world bounds have
// `extent` reaches into the shadow distance: its reach along the view is
// r = |ex rx| + |ey ry| + |ez rz| with `depthRow` the first three entries
// of the world-to-camera matrix's third row; in unless d and d - r both lie
// beyond the distance.
bool ReachesShadowDistance(float depth, const Vector3f& extent, const Vector3f& depthRow, float shadowDistance);

// Flags of DeferredShadingContext::flags.
enum : uint8_t
{
    kDeferredReflectionsPass = 1,
    kDeferredDynamicBatching = 2,
};

struct DeferredShadingContext : GfxRefCountedObject
{
    DeferredShadingContext();
    // Drops the lightmap data and render loop context references and the
    // G-buffer chunks.
    ~DeferredShadingContext() override;
    DeferredShadingContext(const DeferredShadingContext&) = delete;
    DeferredShadingContext& operator=(const DeferredShadingContext&) = delete;

    // One reference held (null in tests that drive the jobs alone).
    RenderLoopContext* renderLoopContext = nullptr;
    SharedLightmapData* lightmapData = nullptr;
    Vector4f lightmapDecode{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapDecode{1.0f, 1.0f, 0.0f, 0.0f};
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    // kDeferredObjectInShadowDistance, kDeferredObjectAlsoForward.
    dynamic_array<uint8_t> objectFlags{kMemTempJobAlloc};
    MinMaxAABB receiverBounds;
    uint8_t forwardReceiverFlag = 0;
    dynamic_array<RenderObjectData>* remainingObjects = nullptr;
    dynamic_array<int32_t> order{kMemTempJobAlloc};
    LightLayerStencilMap layerStencil;
    int8_t layerStencilBits[32];
    LightProbeSampler probeSampler;
    uint8_t flags = 0;
    // The camera's HDR flag when the loop started.
    bool hdr = false;

    // What the jobs read of the frame: the node queue's nodes, the shadow
    // distance, the third row of the world-to-camera matrix and the sort's
    // distance switch.
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    float shadowDistance = 0.0f;
    Vector3f depthRow{0.0f, 0.0f, 1.0f};
    bool bucketing = false;

    JobFence sortFence;
    JobFence classifyFence;
    DeferredGBufferJobData gbuffer;
    dynamic_array<struct DeferredPassJobData*> chunks{kMemTempJobAlloc};
};

// The record of the classification job and of each G-buffer chunk.
struct DeferredPassJobData : PassJobRecord
{
    DeferredPassJobData() = default;
    DeferredPassJobData(const DeferredPassJobData&) = delete;
    DeferredPassJobData& operator=(const DeferredPassJobData&) = delete;
    // Drops the context reference when the job never finished.
    ~DeferredPassJobData() override;
    // The job finished: drops the context reference.
    int32_t Complete() override;

    // One reference held while the job may run (null: none).
    DeferredShadingContext* context = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    RenderTexture* targets[5] = {};
    int32_t targetCount = 0;
    // 0 none, 1 shadow mask in G-buffer target 4, 2 shadow mask needed but
    // at most four simultaneous targets.
    int32_t shadowMaskMode = 0;
    uint8_t mixedMainLight = 0;
};

void DoDeferredShadingLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                           dynamic_array<RenderObjectData>& remainingObjects, CullResults& results,
                           RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass);

// The classification job's body over the context's objects (in `order`):
// the shadow-distance flag and receiver bounds of each object, and which
// objects go forward (appended to `remainingObjects`).
void ClassifyDeferredObjects(DeferredShadingContext& context, const DeferredPassJobData& data);

// The G-buffer targets' colour formats: 0, 0, then 8 (10:10:10:2) for
// targets 2 and 3 when the device renders it, else 0, and 0 for target 4.
void GetGBufferFormats(const GraphicsCaps& caps, int32_t formats[5]);
// The G-buffer: targets (five slots, target 4 may be null) and their count.
void RenderDeferredGBuffer(DeferredShadingContext& context, RenderTexture* cameraTarget, bool hdr,
                           DeferredPassJobData& classification, RenderTexture* targets[5], int32_t& targetCount);

// The reflections buffer's colour format (the rules of the HDR modes and
// the device's formats).
int32_t ChooseReflectionsFormat(bool hdr, bool tierHDR, int32_t tierHDRMode, const GraphicsCaps& caps);
// Lower importance first; equal importance: the larger box first. A missing
// probe counts as importance 1 with zero extents.
void SortReflectionProbes(ReflectionProbe** first, ReflectionProbe** last);
// The reflections texture, or null when it cannot be made.
RenderTexture* RenderDeferredReflections(DeferredShadingContext& context, RenderTexture* cameraTarget,
                                         Material& reflections);
void CompositeDeferredReflections(DeferredShadingContext& context, RenderTexture* reflections,
                                  RenderTexture* lightBuffer, Material& material);
void RenderDeferredFinalPass(DeferredShadingContext& context, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                             Material& deferred);

// The quad over a viewport rectangle at a camera-space depth: four
// immediate vertices (x, y, 0) whose normal is the camera-space point of the
// corner at that depth; eye 0 or 1 sets that eye's orthographic 0..1
// projection and identity view (restored afterwards), eye 2 is mono.
void DrawScreenRectQuad(GfxDevice& device, const Camera& camera, int32_t channels, const Rectf& rect, float depth,
                        int32_t eye);
// Both eyes with single-pass stereo, else once (mono).
void DrawFullScreenQuad(GfxDevice& device, const Camera& camera, int32_t channels, const Rectf& rect, float depth);

// Marks the pixels inside a light volume (stencil bit 0x10) with pass 0 of
// "Hidden/Internal-StencilWrite"; the applied pass's channels, or -1 when
// the material cannot draw (nothing is then marked).
int32_t BeginLightVolumeStencilMarking(GfxDevice& device, ShadingContext& shading, uint32_t layerBits,
                                       int32_t reference);
void EndLightVolumeStencilMarking(GfxDevice& device);


// The two engine materials, made or updated from the graphics settings
// (null without a usable shader).
Material* GetDeferredShadingMaterial();
Material* GetDeferredReflectionsMaterial();
// Applies `pass` of the material's active sub-shader: its channels, or -1
// when the material has no such pass.
int32_t ApplyDeferredMaterialPass(Material& material, int32_t pass, ShadingContext& shading);
