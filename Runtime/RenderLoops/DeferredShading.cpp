/*
 * Renders a camera's opaque objects with deferred shading: it fills a G-buffer, adds reflections
 * and lights from it, and hands objects that need forward rendering back to the caller.
 * DoDeferredShadingLoop drives it all and shares one reference-counted DeferredShadingContext with
 * its jobs. A sort job orders the context's copy of the objects, a classification job that waits
 * for it flags them and collects receiver bounds, and chunked device jobs draw the G-buffer. The
 * loop then syncs on classification before it reads those results. In HDR the camera target itself
 * is the fourth G-buffer target and gathers the light directly; in LDR a separate light buffer is
 * resolved by a final pass.
 */
#include "Runtime/RenderLoops/DeferredShading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/RenderLoops/DeferredLightPass.h"
#include "Runtime/RenderLoops/DeferredRendering.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Compare functions of the device's state descriptions.
constexpr uint8_t kCompareEqual = 3;
constexpr uint8_t kCompareLessEqual = 4;
constexpr uint8_t kCompareGreater = 5;
constexpr uint8_t kCompareNotEqual = 6;
// Exclusive upper bound of the static lightmap indices: 0 to 0xFFFD count as a static lightmap,
// while 0xFFFE and 0xFFFF don't.
constexpr uint16_t kNoStaticLightmap = 0xFFFE;
// The format values also index GraphicsCaps::supportsRenderTextureFormat, so they have to stay
// below kRenderTextureFormatCount.
constexpr int32_t kFormat1010102 = 8;
constexpr int32_t kFormatHalf = 2;
constexpr int32_t kFormat111110 = 22;
constexpr int32_t kFormatDefault = 7;
constexpr int32_t kReadWriteDefault = 0;
constexpr int32_t kReadWriteLinear = 1;
constexpr uint32_t kClearColor = 1;
// The color bit 1, the stencil bit 4 and the remaining bit 2 together, so one call clears the
// whole target.
constexpr uint32_t kClearAll = 7;
constexpr uint32_t kClearStencil = 4;
constexpr int32_t kDepthFormatCopy = 1;
constexpr int32_t kRTFormatDepth = 1;

// Instance ids rather than pointers, with 0 for no material yet, so a destroyed material is never
// reached through a stale address.
int32_t s_DeferredMaterial = 0;
int32_t s_ReflectionsMaterial = 0;

// A material of a built-in shader setting kept by id (so a destroyed
// material is made again).
Material* UpdateSettingMaterial(int32_t& keptID, int32_t setting, int32_t minPasses)
{
    // Null on first use and after the material was destroyed; the shader setup below then starts
    // from no material.
    Material* material = dynamic_cast<Material*>(InstanceIDToObject(keptID));
    GraphicsSettings* settings = GetGraphicsSettings();
    if (settings != nullptr)
    {
        // Runs on each call, so a changed shader setting is picked up even when a material is
        // already kept.
        const PPtr<Shader>& shader = settings->GetBuiltinShaderSetting(setting).m_Shader;
        SetCustomRenderPathShader(PPtr<Object>::FromInstanceID(shader.GetInstanceID()), material, minPasses);
    }
    // Stored after the setup, which may have replaced or dropped the material; writing it earlier
    // would keep an outdated id.
    keptID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

int32_t Name(const char* name)
{
    return GetPropertyNameId(name);
}

void SetGlobalVector(const char* name, const Vector4f& value)
{
    Shader::SetGlobalVector(Name(name), value);
}

void SetGlobalFloat(const char* name, float value)
{
    Shader::SetGlobalFloat(Name(name), value);
}

// A null texture leaves the property as it was instead of unbinding it, so shaders then still see
// the earlier value.
void SetGlobalRenderTexture(const char* name, RenderTexture* texture, ShadingContext& shading)
{
    if (texture != nullptr)
        SetRenderTextureGlobalShaderProperty(*texture, Name(name), shading);
}

// Returns a reference to the caller's fallback when there is no global context, so the fallback
// must live as long as the result is used. Callers therefore declare it in the same scope.
ShadingContext& GlobalShading(ShadingContext& fallback)
{
    ShadingContext* global = ShadingContext::GetGlobal();
    return global != nullptr ? *global : fallback;
}

// Passes the loop's command buffer node queue along when it has one; a loop without a camera has
// no events to run.
void RunCameraEvent(RenderLoopContext& loop, int32_t event)
{
    if (loop.camera == nullptr)
        return;
    if (loop.commandBufferNodeQueue != nullptr)
        ExecuteCameraEvent(*loop.camera, event, *loop.commandBufferNodeQueue);
    else
        ExecuteCameraEvent(*loop.camera, event);
}

// A null render texture stands for the back buffer here and in DepthSurfaceOf, so a camera without
// a target texture takes the same path as one with it.
RenderSurfaceHandle ColorSurfaceOf(RenderTexture* texture)
{
    return texture != nullptr ? texture->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface();
}

RenderSurfaceHandle DepthSurfaceOf(RenderTexture* texture)
{
    return texture != nullptr ? texture->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
}

// The built-in temporaries of the current camera stack, or the loop's own
// table when no stack renders (released at the end of the loop).
BuiltinRenderTextureTable& BuiltinTable(BuiltinRenderTextureTable& fallback)
{
    CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    return stack != nullptr ? stack->builtinTemporaries : fallback;
}

// Shared by all loops that run without a camera stack; DoDeferredShadingLoop empties it at its end
// in that case.
BuiltinRenderTextureTable s_LoopTable;

// Fetches a temporary by its type number from the table in force. The result can be null, and
// callers have to check for that.
RenderTexture* GetLoopTexture(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                              int32_t readWrite, const char* name)
{
    RenderTexture* texture = GetBuiltinRenderTexture(BuiltinTable(s_LoopTable), type, width, height, depthFormat,
                                                     colorFormat, 0, readWrite, 0, 1);
    if (texture != nullptr)
    {
        texture->SetName(name);
        texture->SetFilterMode(0);
    }
    return texture;
}

Mesh* FindBuiltinMesh(const char* name)
{
    const int32_t id = FindBuiltinResourceInstanceID(&Mesh::GetTypeStatic(), name, true);
    return dynamic_cast<Mesh*>(InstanceIDToObject(id));
}

// Uses one operation for both faces and for all three outcomes (pass, stencil fail, depth fail).
// Bits inside writeMask are therefore treated alike whether or not the pixel is drawn.
const DeviceStencilState* MakeStencil(GfxDevice& device, uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t op)
{
    StencilStateDesc desc;
    desc.enabled = 1;
    desc.readMask = readMask;
    desc.writeMask = writeMask;
    desc.front.func = desc.back.func = func;
    desc.front.passOp = desc.back.passOp = op;
    desc.front.failOp = desc.back.failOp = op;
    desc.front.zFailOp = desc.back.zFailOp = op;
    return device.CreateStencilState(desc);
}

const DeviceStencilState* DefaultStencil(GfxDevice& device)
{
    return device.CreateStencilState(StencilStateDesc());
}

// Relaxed order is enough for the increment because the caller already holds a reference, so the
// context can't go away meanwhile. Each reference is given back through ReleaseSharedData.
void AddContextReference(DeferredShadingContext& context)
{
    __atomic_add_fetch(&context.refCount, 1, __ATOMIC_RELAXED);
}

// Sorts the context's own object copy in place. The index list `order` is left as the identity, so
// position k means the k-th sorted object, and objectFlags follows the sorted positions too.
// Classification has to wait for this job.
void SortJob(void* userData)
{
    DeferredShadingContext& context = *static_cast<DeferredShadingContext*>(userData);
    SortDeferredObjects(context.objects.begin(), context.objects.end(), context.nodes, context.bucketing, false);
}

void ClassifyJob(void* userData)
{
    DeferredPassJobData& data = *static_cast<DeferredPassJobData*>(userData);
    if (data.context != nullptr)
        ClassifyDeferredObjects(*data.context, data);
}

// The device hands back the entries of context.chunks as GfxDeviceAsyncContext pointers. The array
// is reinterpreted as a whole in RenderDeferredGBuffer, so that base has to stay at the very start
// of DeferredPassJobData.
void GBufferChunkJob(GfxDeviceAsyncContext* record, void* userData)
{
    DeferredPassJobData& chunk = *static_cast<DeferredPassJobData*>(record);
    const DeferredShadingContext& context = *static_cast<const DeferredShadingContext*>(userData);
    DeferredGBufferJob(chunk, context.gbuffer);
}

// Empty means that one corner still has its infinite starting value on all three axes. A single
// finite axis in both corners makes the box count as filled.
bool IsBoxEmpty(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    const bool minEmpty = box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf;
    const bool maxEmpty = box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf;
    return minEmpty || maxEmpty;
}

void SetAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    ColorRGBAf color = settings != nullptr ? settings->GetAmbientSkyColor() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        // Only the color channels are converted; alpha is saved first and put back, whatever the
        // conversion does to it.
        const float alpha = color.a;
        color = GammaToLinearColor(color);
        color.a = alpha;
    }
    SetGlobalVector("orvex_Ambient", Vector4f(color.r, color.g, color.b, color.a));
}

// Falls back to sub-shader 0 when the material has no shader or the shader has no runtime data.
int32_t ActiveSubShader(const Material& material)
{
    const Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->activeSubShader : 0;
}
} // namespace

// --- Light layers --------------------------------------------------------

void LightLayerStencilMap::Build(uint32_t excludedMask)
{
    excludedLayers = excludedMask;
    excludedLayerCount = 0;
    for (int32_t& bit : stencilBitForLayer)
        bit = -1;
    int32_t next = 3;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        if ((excludedMask & (1u << layer)) == 0)
            continue;
        ++excludedLayerCount;
        if (next >= 0)
            stencilBitForLayer[layer] = next--;
    }
}

// Gathers the stencil bits of the layers a light does not reach. With layers 5 and 8 on bits 3 and
// 2, a mask that lacks only layer 5 gives 0x08 and one that lacks both gives 0x0C. Layers without
// a bit add nothing.
uint32_t LightLayerStencilMap::GetLayerBits(uint32_t cullingMask) const
{
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && stencilBitForLayer[layer] >= 0)
            bits |= 1u << stencilBitForLayer[layer];
    return bits;
}

// A layer is excluded when at least one light with a non-zero mask leaves it out. Masks
// 0xFFFFFFFF, 0xFFFFFFDF and 0 give 0x20: the zero mask is skipped, since it would otherwise
// exclude all 32 layers. No lights give 0.
uint32_t ComputeExcludedLightLayers(const uint32_t* cullingMasks, int32_t count)
{
    uint32_t all = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; ++i)
        if (cullingMasks[i] != 0)
            all &= cullingMasks[i];
    return ~all;
}

// Projects the box extent onto the view depth axis and asks whether the nearest point is within
// the shadow distance. At depth 55 and distance 50 with depthRow (0, 0, 1), an extent of z 4 gives
// 51 and fails, while z 6 gives 49 and passes. The sign of depthRow doesn't matter, and a NaN
// depth counts as reaching.
bool ReachesShadowDistance(float depth, const Vector3f& extent, const Vector3f& depthRow, float shadowDistance)
{
    const float reach =
        std::fabs(extent.x * depthRow.x) + std::fabs(extent.y * depthRow.y) + std::fabs(extent.z * depthRow.z);
    return !(depth > shadowDistance && depth - reach > shadowDistance);
}

uint32_t ComputeExcludedLightLayers(const VisibleLights& lights)
{
    dynamic_array<uint32_t> masks(kMemTempAlloc);
    masks.reserve(lights.entries.size());
    for (const VisibleLightEntry& entry : lights.entries)
        masks.push_back(entry.cullingMask);
    return ComputeExcludedLightLayers(masks.data(), int32_t(masks.size()));
}

// --- Records --------------------------------------------------------------

DeferredShadingContext::DeferredShadingContext()
{
    refCount = 1;
    memoryLabel = kMemTempJobAlloc;
    // An empty box lets classification grow it receiver by receiver; it stays empty when no object
    // qualifies.
    receiverBounds.Init();
    // -1 marks a layer without a stencil bit, as in LightLayerStencilMap.
    for (int8_t& bit : layerStencilBits)
        bit = -1;
}

// Runs when the last reference is gone. The context owns the chunks while each chunk holds a
// reference to the context, so this can only happen after the chunks gave theirs up in Complete.
DeferredShadingContext::~DeferredShadingContext()
{
    for (DeferredPassJobData* chunk : chunks)
        ORVEX_DELETE(chunk, kMemTempJobAlloc);
    // Pairs with AcquireLightmapData in RenderDeferredGBuffer.
    if (lightmapData != nullptr)
        ReleaseLightmapData(lightmapData);
    // Pairs with the AddRef in DoDeferredShadingLoop, which keeps the render loop context alive
    // for chunks that outlast the loop function.
    if (renderLoopContext != nullptr)
        renderLoopContext->Release();
}

// Covers records that never went through Complete, such as the classification record that the loop
// deletes itself. After Complete the pointer is null and nothing is released twice.
DeferredPassJobData::~DeferredPassJobData()
{
    if (context != nullptr)
        GetGfxDevice().ReleaseSharedData(context);
}

// Breaks the ownership cycle between chunk and context. The member is cleared before the release,
// because that release may destroy the context and with it this very chunk; no member may be
// touched afterwards.
int32_t DeferredPassJobData::Complete()
{
    DeferredShadingContext* held = context;
    context = nullptr;
    if (held != nullptr)
        (device != nullptr ? *device : GetGfxDevice()).ReleaseSharedData(held);
    return 0;
}

// --- Classification -------------------------------------------------------

void ClassifyDeferredObjects(DeferredShadingContext& context, const DeferredPassJobData& data)
{
    const int32_t n = int32_t(context.objects.size());
    // Reserves for the worst case, in which each object goes forward, so the pushes below don't
    // reallocate.
    if (context.remainingObjects != nullptr)
        context.remainingObjects->reserve(context.remainingObjects->size() + size_t(n));
    context.forwardReceiverFlag = 0;
    // The loop sizes the flags before the jobs start (the G-buffer chunks
    // take their address); this only clears them.
    if (context.objectFlags.size() != size_t(n))
        context.objectFlags.resize_initialized(size_t(n), 0);
    std::fill(context.objectFlags.begin(), context.objectFlags.end(), uint8_t(0));
    const bool allowBlend = context.probeSampler.HasTetrahedra();
    const bool allowSingle = context.probeSampler.HasProbes();
    const int32_t orderCount = int32_t(context.order.size());
    // The objects come sorted, so their nodes are read out of order: the
    // node a few objects ahead is fetched while this one is classified.
    constexpr int32_t kPrefetchAhead = 8;
    for (int32_t k = 0; k < orderCount; ++k)
    {
        if (k + kPrefetchAhead < orderCount && context.nodes != nullptr)
        {
            const int32_t ahead = context.order[size_t(k + kPrefetchAhead)];
            if (ahead >= 0 && ahead < n)
            {
                const int32_t node = context.objects[size_t(ahead)].nodeIndex;
                if (node >= 0 && node < context.nodeCount)
                {
                    // The bounds and the flags and lightmap words: apart
                    // enough to sit in two cache lines.
                    const RendererSceneRecord& record = context.nodes[node].sceneRecord;
                    __builtin_prefetch(&record.worldBounds);
                    __builtin_prefetch(&record.flags);
                }
            }
        }
        const int32_t i = context.order[size_t(k)];
        if (i < 0 || i >= n)
            continue;
        const RenderObjectData& object = context.objects[size_t(i)];
        // An object without a valid node has no bounds or lightmap data to judge, so it gets no
        // flag and isn't handed on either.
        if (object.nodeIndex < 0 || object.nodeIndex >= context.nodeCount || context.nodes == nullptr)
            continue;
        const RenderNode& node = context.nodes[object.nodeIndex];
        const AABB& bounds = node.sceneRecord.worldBounds;
        bool addedBounds = false;
        if (ReachesShadowDistance(object.cameraDepth, bounds.m_Extent, context.depthRow, context.shadowDistance))
        {
            context.objectFlags[size_t(i)] |= kDeferredObjectInShadowDistance;
            // Receivers widen the bounds whether they end up deferred or forward, because the
            // sub-shader is only looked at afterwards.
            if (node.sceneRecord.GetReceiveShadows())
            {
                EncapsulateAABB(context.receiverBounds, bounds);
                addedBounds = true;
            }
        }

        int32_t subShader = object.subshaderIndex;
        // -1 means that no sub-shader was chosen yet, so the shader's choice for the deferred path
        // is looked up. A missing shader or runtime leaves it negative, which sends the object
        // forward.
        if (subShader == -1)
        {
            const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
            subShader = runtime != nullptr ? runtime->subShaderPerRenderPath[kRenderPathDeferred] : -1;
        }
        bool forward = subShader < 0;
        if (!forward)
        {
            const uint16_t lightmap = node.sceneRecord.lightmapIndex;
            const bool staticLightmap = lightmap < kNoStaticLightmap;
            // With a mixed main light, objects that take baked light from a static lightmap or
            // from light probes go forward although they have a deferred sub-shader.
            const bool mixed =
                data.mixedMainLight != 0 && (staticLightmap || node.UsesLightProbes(allowBlend, allowSingle));
            // Mode 2 is used when the device can't bind a fifth target for the shadow mask, so
            // lightmapped objects are sent forward instead.
            const bool shadowMask = data.shadowMaskMode == 2 && lightmap != kNoLightmapIndex;
            if (mixed || shadowMask)
            {
                forward = true;
                // Set only for objects that do have a deferred sub-shader, which tells them apart
                // from those that are forward for lack of one.
                context.objectFlags[size_t(i)] |= kDeferredObjectAlsoForward;
            }
        }
        if (forward)
        {
            if (context.remainingObjects != nullptr)
                context.remainingObjects->push_back(object);
            // Tells the light pass that at least one object inside the receiver bounds is drawn
            // forward.
            if (addedBounds)
                context.forwardReceiverFlag = 1;
        }
    }
}

// --- G-buffer -------------------------------------------------------------

void GetGBufferFormats(const GraphicsCaps& caps, int32_t formats[5])
{
    const int32_t wide = caps.supportsRenderTextureFormat[kFormat1010102] ? kFormat1010102 : 0;
    formats[0] = 0;
    formats[1] = 0;
    formats[2] = wide;
    formats[3] = wide;
    formats[4] = 0;
}

// Makes and clears the targets, fills the job data that all chunks share, and hands the chunks to
// the device. It runs while classification may still be in progress, so it must not read that
// job's results. The flags, layer bits and stencil map of the context have to be set before the
// call.
void RenderDeferredGBuffer(DeferredShadingContext& context, RenderTexture* cameraTarget, bool hdr,
                           DeferredPassJobData& classification, RenderTexture* targets[5], int32_t& targetCount)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& loop = *context.renderLoopContext;
    Camera& camera = *loop.camera;
    device.SetUserBackfaceMode(false);
    StencilStateDesc stencilDesc;
    stencilDesc.enabled = 1;
    stencilDesc.readMask = 0xFF;
    // Leaves out bit 0x10, which BeginLightVolumeStencilMarking uses as its mark, so G-buffer
    // draws can't disturb it.
    stencilDesc.writeMask = 0xEF;
    stencilDesc.front.func = stencilDesc.back.func = kGfxCompareAlways;
    stencilDesc.front.passOp = stencilDesc.back.passOp = 2; // Replace
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);

    int32_t formats[5];
    GetGBufferFormats(GetGraphicsCaps(), formats);
    const int32_t types[5] = {10, 11, 12, 13, 16};
    const int32_t readWrite[5] = {kReadWriteDefault, kReadWriteDefault, kReadWriteLinear, kReadWriteLinear,
                                  kReadWriteLinear};
    const bool withMask = classification.shadowMaskMode == 1;
    // Mode 1 adds the shadow mask as a fifth target; modes 0 and 2 render with four.
    targetCount = withMask ? 5 : 4;
    for (int32_t t = 0; t < 5; ++t)
    {
        targets[t] = nullptr;
        if (t == 4 && !withMask)
            continue;
        // In HDR the camera target takes the place of target 3, so emission and lighting land in
        // it directly and no final pass is needed.
        if (t == 3 && hdr)
        {
            targets[t] = cameraTarget;
            continue;
        }
        targets[t] = GetLoopTexture(types[t], 0, 0, 0, formats[t], readWrite[t], "Deferred GBuffer");
    }

    if (hdr)
    {
        // Gives the camera target its background first. The G-buffer clear below must then leave
        // it alone.
        RenderTexture::SetActive(cameraTarget);
        camera.Clear(true);
    }
    const bool dontClear = camera.GetSettings().clearFlags == 4;
    const uint32_t clearFlags = dontClear ? kClearColor : kClearAll;
    const uint32_t surfaceFlags = (dontClear ? 4u : 12u) | (hdr ? 1u : 0u);
    const RenderSurfaceHandle depth = DepthSurfaceOf(cameraTarget);
    // The mask is bound and cleared on its own because it starts white, while one Clear call with
    // a single color zeroes the other targets.
    if (targets[4] != nullptr)
    {
        RenderSurfaceHandle mask = targets[4]->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &mask, depth, targets[4], 0, -1, 0, surfaceFlags);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device.Clear(kClearColor, white, 1.0f, 0);
    }
    RenderSurfaceHandle colors[5] = {};
    // Counts only the targets to be zeroed. In HDR that is three, since clearing the fourth would
    // wipe the background just drawn into the camera target.
    const int32_t bound = hdr ? 3 : 4;
    for (int32_t t = 0; t < 5; ++t)
        colors[t] = targets[t] != nullptr ? targets[t]->GetColorSurface() : nullptr;
    RenderTexture::SetActiveSurfaces(bound, colors, depth, targets[0], 0, -1, 0, surfaceFlags);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(clearFlags, zero, 1.0f, 0);
    DrawVROcclusionMesh(camera);
    // Binds the full set once the clear is done. LDR without a mask has 4 of 4 bound already and
    // skips this; HDR goes from 3 to 4, or to 5 with a mask.
    if (bound != targetCount)
        RenderTexture::SetActiveSurfaces(targetCount, colors, depth, targets[0], 0, -1, 0, surfaceFlags);

    device.SetViewMatrix(loop.worldToCameraMatrix);
    RunCameraEvent(loop, kCameraEventBeforeGBuffer);

    const LightmapSettings* lightmaps = GetLightmapSettings();
    // The reference is kept in the context and released by its destructor, so the lightmaps
    // outlive the chunks that read them.
    if (loop.renderSceneData != nullptr)
        context.lightmapData = AcquireLightmapData(loop.renderSceneData->lightmapData);
    if (lightmaps != nullptr)
    {
        context.lightmapDecode = lightmaps->GetLightmapDecodeValues();
        context.realtimeLightmapDecode = lightmaps->GetDynamicLightmapDecodeValues(0);
    }
    ShadingContext fallback;
    ShadingContext& shading = GlobalShading(fallback);
    // Dynamic batching is turned off when the shading context uses graphics jobs; the flag is
    // copied into the job data below.
    if (!shading.graphicsJobs)
        context.flags |= kDeferredDynamicBatching;
    else
        context.flags &= uint8_t(~kDeferredDynamicBatching);

    // Mostly borrowed pointers into the context and the scene data. The context's arrays must not
    // be resized from here on, or the chunks would read freed memory; sorting in place and
    // rewriting flags is fine.
    DeferredGBufferJobData& job = context.gbuffer;
    job.nodes = context.nodes;
    job.nodeCount = context.nodeCount;
    job.objects = context.objects.data();
    job.objectCount = int32_t(context.objects.size());
    job.order = context.order.data();
    job.objectFlags = context.objectFlags.data();
    job.layerStencilBits = context.layerStencilBits;
    job.lightmapData = context.lightmapData;
    job.lightmapDecode = context.lightmapDecode;
    job.realtimeLightmapDecode = context.realtimeLightmapDecode;
    job.sampler = context.probeSampler;
    if (loop.renderSceneData != nullptr)
    {
        job.volumes = loop.renderSceneData->probeVolumes.data();
        job.volumeCount = int32_t(loop.renderSceneData->probeVolumes.size());
        job.reflections = &loop.renderSceneData->reflectionProbes;
    }
    job.deferredReflections = (context.flags & kDeferredReflectionsPass) != 0;
    job.shadowMaskMode = classification.shadowMaskMode;
    job.stencilState = stencil;
    job.baseStencilReference = device.GetExtraStencilRefBits();
    job.dynamicBatching = (context.flags & kDeferredDynamicBatching) != 0;

    // Splits the objects evenly but never below the device's minimum. With 1000 objects, 4 jobs
    // and a minimum of 100, perChunk is 251 and the ranges are 0-251, 251-502, 502-753 and
    // 753-1000, ends exclusive. The + 1 avoids a zero divisor and keeps the count within `jobs`.
    // No objects still give one chunk with an empty range.
    const int32_t n = int32_t(context.objects.size());
    const int32_t jobs = std::max(1, device.GetParallelJobCount(n));
    const int32_t perChunk = std::max(device.GetMinItemsPerJob(), n / jobs + 1);
    const int32_t chunkCount = std::max(1, (n + perChunk - 1) / perChunk);
    context.chunks.reserve(size_t(chunkCount));
    for (int32_t c = 0; c < chunkCount; ++c)
    {
        DeferredPassJobData* chunk = ORVEX_NEW(DeferredPassJobData, kMemTempJobAlloc);
        // Each chunk works on its own copy, so keyword or property changes in one don't reach
        // another or the main thread.
        chunk->shadingContext.CopyFrom(shading);
        chunk->stencilState = stencil;
        for (int32_t t = 0; t < 5; ++t)
            chunk->targets[t] = targets[t];
        chunk->targetCount = targetCount;
        chunk->first = std::min(c * perChunk, n);
        chunk->end = std::min(chunk->first + perChunk, n);
        chunk->shadowMaskMode = classification.shadowMaskMode;
        chunk->mixedMainLight = classification.mixedMainLight;
        // Taken before the chunk is handed over, since the chunk may complete and release it at
        // any moment after that.
        AddContextReference(context);
        chunk->context = &context;
        context.chunks.push_back(chunk);
    }
    // The classification fence goes along because the chunks read the object flags that job
    // writes.
    device.ExecuteAsync(chunkCount, &GBufferChunkJob, reinterpret_cast<GfxDeviceAsyncContext**>(context.chunks.data()),
                        &context, &context.classifyFence);
    RunCameraEvent(loop, kCameraEventAfterGBuffer);
}

// --- Quads and marking ------------------------------------------------------

void DrawScreenRectQuad(GfxDevice& device, const Camera& camera, int32_t channels, const Rectf& rect, float depth,
                        int32_t eye)
{
    Matrix4x4f savedProjection[2], savedView[2];
    const bool stereoEye = eye == 0 || eye == 1;
    if (stereoEye)
    {
        // Both eyes are saved and restored, though only one is changed, so the second quad of a
        // stereo pair starts from the camera's matrices again.
        for (int32_t e = 0; e < 2; ++e)
        {
            device.GetStereoMatrix(e, kStereoMatrixProjection, savedProjection[e]);
            device.GetStereoMatrix(e, kStereoMatrixView, savedView[e]);
        }
        Matrix4x4f ortho, identity;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        identity.SetIdentity();
        device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
        device.SetStereoMatrix(eye, kStereoMatrixView, identity);
    }
    const float xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Vertex and normal share the same viewport position; if they differed, rebuilt positions
        // would shift against the image.
        const Vector3f normal = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], depth));
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
    if (stereoEye)
        for (int32_t e = 0; e < 2; ++e)
        {
            device.SetStereoMatrix(e, kStereoMatrixProjection, savedProjection[e]);
            device.SetStereoMatrix(e, kStereoMatrixView, savedView[e]);
        }
}

// Single-pass stereo needs one quad per eye; the value 2 stands for no particular eye and leaves
// the stereo matrices alone.
void DrawFullScreenQuad(GfxDevice& device, const Camera& camera, int32_t channels, const Rectf& rect, float depth)
{
    if (device.GetSinglePassStereo() != 0)
    {
        DrawScreenRectQuad(device, camera, channels, rect, depth, 0);
        DrawScreenRectQuad(device, camera, channels, rect, depth, 1);
    }
    else
        DrawScreenRectQuad(device, camera, channels, rect, depth, 2);
}

// Sets up a draw that marks, in stencil bit 0x10, the surfaces inside a closed volume. Returns the
// vertex channels for the mesh draw, or -1 with no device state changed when the material or its
// pass isn't available.
int32_t BeginLightVolumeStencilMarking(GfxDevice& device, ShadingContext& shading, uint32_t layerBits,
                                       int32_t reference)
{
    Material* material = GetStencilWriteMaterial();
    if (material == nullptr)
        return -1;
    const int32_t channels = ApplyDeferredMaterialPass(*material, 0, shading);
    if (channels == -1)
        return -1;
    BlendStateDesc blend;
    // The marking draw touches only the stencil; color writes come back with
    // EndLightVolumeStencilMarking.
    blend.renderTargets[0].writeMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    RasterStateDesc raster;
    // Both faces of the volume have to be drawn, since the mark results from how many of them lie
    // behind the scene surface.
    raster.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(raster));
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    StencilStateDesc stencil;
    stencil.enabled = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = 0x10;
    // With layer bits, pixels whose full stencil value equals reference | layerBits are left
    // unmarked: bits 0x08 and reference 0x80 skip pixels at 0x88. Without layer bits each pixel
    // takes part.
    stencil.front.func = stencil.back.func = layerBits == 0 ? uint8_t(kGfxCompareAlways) : kCompareNotEqual;
    // Each face behind the scene depth flips the mark. A surface inside the volume has only the
    // back face behind it and ends up set; one in front of the volume is flipped twice and one
    // beyond it not at all, so both end up as before.
    stencil.front.zFailOp = stencil.back.zFailOp = 5; // Invert
    device.SetStencilState(device.CreateStencilState(stencil), int32_t(layerBits) | reference);
    return channels;
}

// Restores the blend state only. Raster, depth and stencil state stay as the marking left them, so
// the caller has to set them or apply a pass before its next draw.
void EndLightVolumeStencilMarking(GfxDevice& device)
{
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()));
}

// --- Reflections ----------------------------------------------------------

int32_t ChooseReflectionsFormat(bool hdr, bool tierHDR, int32_t tierHDRMode, const GraphicsCaps& caps)
{
    const auto supported = [&caps](int32_t format)
    { return format >= 0 && format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format]; };
    if (hdr && tierHDR)
    {
        if (tierHDRMode == 1 && supported(kFormatHalf))
            return kFormatHalf;
        if (tierHDRMode == 2 && supported(kFormat111110))
            return kFormat111110;
        if (supported(kFormatHalf))
            return kFormatHalf;
    }
    return supported(kFormat1010102) ? kFormat1010102 : kFormatDefault;
}

// Later probes blend over earlier ones, so the order runs from low to high importance and, at
// equal importance, from large to small boxes. A small probe in a room thus lands on top of the
// big one around it. Remaining ties keep their order; null entries count as importance 1 and size
// 0.
void SortReflectionProbes(ReflectionProbe** first, ReflectionProbe** last)
{
    std::stable_sort(first, last,
                     [](const ReflectionProbe* a, const ReflectionProbe* b)
                     {
                         const int32_t ia = a != nullptr ? a->GetImportance() : 1;
                         const int32_t ib = b != nullptr ? b->GetImportance() : 1;
                         if (ia != ib)
                             return ia < ib;
                         const float sa = a != nullptr ? SqrMagnitude(a->GetBoxHalfExtents()) : 0.0f;
                         const float sb = b != nullptr ? SqrMagnitude(b->GetBoxHalfExtents()) : 0.0f;
                         return sa > sb;
                     });
}

// Draws the default reflection and then each probe into a texture of its own, testing against the
// camera's depth and stencil. Returns null when the texture can't be made, which
// CompositeDeferredReflections accepts.
RenderTexture* RenderDeferredReflections(DeferredShadingContext& context, RenderTexture* cameraTarget,
                                         Material& reflections)
{
    RenderLoopContext& loop = *context.renderLoopContext;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* settings = GetGraphicsSettings();
    const int32_t tier = std::clamp(caps.activeTier, 0, int32_t(GraphicsSettings::kTierCount) - 1);
    const bool tierHDR = settings != nullptr && settings->m_TierSettings[tier].useHDR;
    const int32_t tierMode = settings != nullptr ? settings->m_TierSettings[tier].hdrMode : 0;
    const int32_t format = ChooseReflectionsFormat(context.hdr, tierHDR, tierMode, caps);
    RenderTexture* texture = GetLoopTexture(14, 0, 0, 0, format, kReadWriteLinear, "Deferred Reflections");
    if (texture == nullptr)
        return nullptr;
    RenderSurfaceHandle color = texture->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, DepthSurfaceOf(cameraTarget), texture, 0, -1, 0, 0);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only color is cleared, because the bound depth surface is the camera's and is needed for the
    // volume tests.
    device.Clear(kClearColor, zero, 1.0f, 0);
    device.SetUserBackfaceMode(false);
    RunCameraEvent(loop, kCameraEventBeforeReflections);

    ShadingContext fallback;
    ShadingContext& shading = GlobalShading(fallback);
    // Pulls both planes slightly inward, so a volume that just touches one counts as crossing it.
    // Planes at 0.3 and 1000 become about 0.3003 and 999.
    const float nearPlane = camera.GetProjectionNear() * 1.001f;
    const float farPlane = camera.GetProjectionFar() * 0.999f;
    // The camera looks along its negative z axis. A degenerate matrix gives a zero vector instead
    // of a division by nearly zero.
    Vector3f view = -camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(view);
    view = length > 0.00001f ? view / length : Vector3f(0.0f, 0.0f, 0.0f);

    RasterStateDesc frontDesc;
    frontDesc.cullMode = 1;
    const DeviceRasterState* frontCull = device.CreateRasterState(frontDesc);
    DepthStateDesc greaterDesc;
    greaterDesc.depthWrite = 0;
    greaterDesc.depthFunc = kCompareGreater;
    const DeviceDepthState* greater = device.CreateDepthState(greaterDesc);
    DepthStateDesc alwaysDesc;
    alwaysDesc.depthWrite = 0;
    alwaysDesc.depthFunc = kGfxCompareAlways;
    const DeviceDepthState* always = device.CreateDepthState(alwaysDesc);
    device.SetStencilState(DefaultStencil(device), 0);
    Mesh* cube = FindBuiltinMesh("Cube.fbx");
    const DeviceStencilState* deferredOnly = MakeStencil(device, 0x80, 0xFF, kCompareEqual, 0);
    // Asks for bits 0x80 and 0x10 together, meaning a deferred pixel that was marked, and limits
    // writes to the mark bit so that 0x80 survives for the next probe.
    const DeviceStencilState* insideMarked = MakeStencil(device, 0x90, 0x10, kCompareEqual, 1);

    ReflectionProbes* probes = GetReflectionProbes();
    const float inf = std::numeric_limits<float>::infinity();
    // Stays true without a probe manager, which skips the full-screen default draw further down.
    bool builtinDefault = true;
    Texture* defaultTexture = probes != nullptr ? probes->GetDefaultReflectionTexture(builtinDefault) : nullptr;
    shading.values.SetTextureId(Name("orvex_SpecCube0"),
                                defaultTexture != nullptr ? defaultTexture->GetTextureID() : TextureID(), 4);
    SetGlobalVector("orvex_SpecCube0_HDR",
                    probes != nullptr ? probes->GetDefaultTextureHDRDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // An infinite box makes the default reflection apply everywhere.
    SetGlobalVector("orvex_SpecCube0_BoxMin", Vector4f(-inf, -inf, -inf, 1.0f));
    SetGlobalVector("orvex_SpecCube0_BoxMax", Vector4f(inf, inf, inf, 1.0f));
    SetGlobalVector("orvex_SpecCube0_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalVector("orvex_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SetGlobalFloat("_LightAsQuad", 1.0f);
    reflections.SetFloat(Name("_SrcBlend"), 1.0f);
    reflections.SetFloat(Name("_DstBlend"), 0.0f);
    {
        Vector4f sh[7];
        context.probeSampler.ambientProbe.GetShaderConstants(sh);
        static const char* const kSHNames[7] = {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr",
                                                "orvex_SHBg", "orvex_SHBb", "orvex_SHC"};
        for (int32_t i = 0; i < 7; ++i)
            SetGlobalVector(kSHNames[i], sh[i]);
    }
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // The default is drawn here only when the reported texture isn't the built-in one. Otherwise
    // pixels that no probe covers stay at the cleared zero.
    if (!builtinDefault)
    {
        GfxDeviceViewProjScope saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, camera.GetProjectionFar(), device);
        const int32_t channels = ApplyDeferredMaterialPass(reflections, 0, shading);
        if (channels != -1)
        {
            // Set after the material pass, because applying a pass brings its own device state and
            // would override these.
            device.SetDepthState(always);
            device.SetStencilState(deferredOnly, 0x80);
            DrawFullScreenQuad(device, camera, channels, full, nearPlane);
        }
    }

    // Sorts a local copy, which leaves the manager's own list in its order.
    dynamic_array<ReflectionProbe*> sorted(kMemTempAlloc);
    if (probes != nullptr)
        for (ReflectionProbe* probe : probes->GetProbes())
            sorted.push_back(probe);
    SortReflectionProbes(sorted.begin(), sorted.end());
    reflections.SetFloat(Name("_SrcBlend"), 5.0f);
    reflections.SetFloat(Name("_DstBlend"), 10.0f);
    for (ReflectionProbe* probe : sorted)
    {
        if (probe == nullptr)
            continue;
        const AABB bounds = probe->GetBounds();
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        const float b = probe->GetBlendDistance();
        // The drawn volume includes the blend border: extent (5, 3, 5) with blend 1 grows to (6,
        // 4, 6) and scales the cube by (12, 8, 12). The box handed to the shader below stays
        // without the border.
        const Vector3f grown(e.x + b, e.y + b, e.z + b);
        Matrix4x4f matrix;
        matrix.SetTranslate(c);
        Matrix4x4f scale;
        scale.SetScale(grown * 2.0f);
        matrix *= scale;
        Texture* probeTexture = probe->GetTexture();
        shading.values.SetTextureId(Name("orvex_SpecCube0"),
                                    probeTexture != nullptr ? probeTexture->GetTextureID() : TextureID(), 4);
        SetGlobalVector("orvex_SpecCube0_HDR", probe->GetTextureHDRDecodeValues());
        SetGlobalVector("orvex_SpecCube0_BoxMin", Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1.0f));
        SetGlobalVector("orvex_SpecCube0_BoxMax", Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1.0f));
        // The capture position is the object's transform position, which may differ from the box
        // center; the center serves when there is no transform.
        Vector3f position = c;
        if (const GameObject* gameObject = probe->GetGameObjectPtr())
            if (const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
                position = transform->GetPosition();
        SetGlobalVector("orvex_SpecCube0_ProbePosition",
                        Vector4f(position.x, position.y, position.z, probe->GetBoxProjection() ? 1.0f : 0.0f));
        // The w component carries the blend distance, kept at 0.001 or more so it is never zero in
        // the shader.
        SetGlobalVector("orvex_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, std::max(b, 0.001f)));

        // Treats the grown box as a sphere around its center and compares its depth range with the
        // planes. Extent (6, 4, 6) has a radius of about 9.4, so a probe 5 units ahead reaches
        // behind the near plane and one 50 units ahead doesn't.
        const float r = Magnitude(grown);
        const float z = Dot(view, c - loop.cameraPosition);
        const bool nearCrossing = z - r <= nearPlane;
        const bool farCrossing = z + r >= farPlane;
        // When the volume reaches past both planes, neither its front nor its back faces can be
        // relied on to be visible, so a full-screen quad replaces the cube.
        if (nearCrossing && farCrossing)
        {
            SetGlobalFloat("_LightAsQuad", 1.0f);
            GfxDeviceViewProjScope saved(device);
            LoadFullScreenOrthoMatrix(-1.0f, camera.GetProjectionFar(), device);
            const int32_t channels = ApplyDeferredMaterialPass(reflections, 0, shading);
            if (channels == -1)
                continue;
            // Keeps the quad from being culled under a user backface mode; -1 lifts the override
            // again right after the draw.
            if (device.GetUserBackfaceMode() != 0)
                device.SetForceCullMode(0);
            DrawFullScreenQuad(device, camera, channels, full, nearPlane);
            device.SetForceCullMode(-1);
            continue;
        }
        SetGlobalFloat("_LightAsQuad", 0.0f);
        if (cube == nullptr)
            continue;
        bool marked = false;
        // Marking relies on seeing the front faces, so it is done only when the volume lies wholly
        // beyond the near plane.
        if (!nearCrossing)
        {
            const int32_t markChannels = BeginLightVolumeStencilMarking(device, shading, 0, 0x80);
            if (markChannels != -1)
            {
                DrawUtil::DrawMesh(uint32_t(markChannels), *cube, matrix, -1);
                marked = true;
            }
            EndLightVolumeStencilMarking(device);
        }
        // The marking replaced material, raster and depth state, so the reflection pass is applied
        // only now.
        const int32_t channels = ApplyDeferredMaterialPass(reflections, 0, shading);
        if (channels == -1)
            continue;
        // With the near plane inside the volume its front faces may be clipped. Back faces are
        // drawn instead, passing where they lie behind the scene surface.
        if (nearCrossing)
        {
            device.SetRasterState(frontCull);
            device.SetDepthState(greater);
        }
        // Without a mark, because of near crossing or a missing stencil material, the draw is
        // limited to deferred pixels and covers more than the volume's inside.
        if (marked)
            device.SetStencilState(insideMarked, 0x90);
        else
            device.SetStencilState(deferredOnly, 0x80);
        DrawUtil::DrawMesh(uint32_t(channels), *cube, matrix, -1);
    }
    // Resets the stencil before the event, so command buffers and the composite don't inherit a
    // probe's test.
    device.SetStencilState(DefaultStencil(device), 0);
    RunCameraEvent(loop, kCameraEventAfterReflections);
    return texture;
}

// Blends the reflections texture into the light buffer through pass 1 of the material. It does
// nothing when the texture is null or the shader has only the probe pass, which is why
// GetDeferredReflectionsMaterial asks for just one pass.
void CompositeDeferredReflections(DeferredShadingContext& context, RenderTexture* reflections,
                                  RenderTexture* lightBuffer, Material& material)
{
    if (reflections == nullptr || material.GetPassCount() <= 1)
        return;
    RenderLoopContext& loop = *context.renderLoopContext;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    ShadingContext fallback;
    ShadingContext& shading = GlobalShading(fallback);
    const bool hdr = context.hdr;
    // The blend factors follow the kind of light buffer: the camera target itself in HDR, the
    // separate G-buffer texture in LDR.
    material.SetFloat(Name("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material.SetFloat(Name("_DstBlend"), hdr ? 1.0f : 0.0f);
    SetGlobalRenderTexture("_CameraReflectionsTexture", reflections, shading);
    SetGlobalFloat("_LightAsQuad", 1.0f);
    RenderSurfaceHandle color = ColorSurfaceOf(lightBuffer);
    RenderTexture::SetActiveSurfaces(1, &color, DepthSurfaceOf(camera.GetActiveTexture()), lightBuffer, 0, -1, 0, 0);
    GfxDeviceViewProjScope saved(device);
    LoadFullScreenOrthoMatrix(-1.0f, camera.GetProjectionFar(), device);
    const int32_t channels = ApplyDeferredMaterialPass(material, 1, shading);
    if (channels != -1)
        DrawFullScreenQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                           camera.GetProjectionNear() * 1.001f);
}

// LDR only: resolves the separate light buffer into the camera target with pass 1 of the deferred
// material.
void RenderDeferredFinalPass(DeferredShadingContext& context, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                             Material& deferred)
{
    RenderLoopContext& loop = *context.renderLoopContext;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    ShadingContext fallback;
    ShadingContext& shading = GlobalShading(fallback);
    device.SetUserBackfaceMode(false);
    RenderTexture::SetActive(cameraTarget);
    const bool wireframe = device.GetWireframe();
    // A full-screen blit in wireframe would draw just the quad's edges, so the mode is switched
    // off and restored at the end.
    device.SetWireframe(false);
    // 128 is stencil bit 0x80, the same bit the reflection draws test for deferred pixels.
    SetGlobalFloat("_StencilNonBackground", 128.0f);
    camera.Clear(true);
    if (lightBuffer != nullptr)
        deferred.SetTexture(Name("_LightBuffer"), lightBuffer);
    else
        deferred.SetTexture(Name("_LightBuffer"), GetWhiteTexture());
    RunCameraEvent(loop, kCameraEventBeforeFinalPass);
    if (deferred.GetPassCount() > 1)
        BlitWithMaterial(shading, nullptr, cameraTarget, deferred, 1, kBlitBindTarget, -1, Vector2f(1.0f, 1.0f),
                         Vector2f(0.0f, 0.0f));
    RunCameraEvent(loop, kCameraEventAfterFinalPass);
    device.SetWireframe(wireframe);
}

// --- Materials --------------------------------------------------------------

Material* GetDeferredShadingMaterial()
{
    // Two passes are required because the final pass uses pass index 1.
    return UpdateSettingMaterial(s_DeferredMaterial, kBuiltinShaderDeferredShading, 2);
}

Material* GetDeferredReflectionsMaterial()
{
    return UpdateSettingMaterial(s_ReflectionsMaterial, kBuiltinShaderDeferredReflections, 1);
}

// Returns the vertex channels the pass needs, or -1 when the index is out of range. Callers must
// skip their draw on -1, since the previous pass would still be bound.
int32_t ApplyDeferredMaterialPass(Material& material, int32_t pass, ShadingContext& shading)
{
    if (pass < 0 || pass >= material.GetPassCount())
        return -1;
    return material.SetPass(pass, shading, ActiveSubShader(material), 0);
}

// --- The loop ---------------------------------------------------------------

void DoDeferredShadingLoop(RenderLoopContext& loop, dynamic_array<RenderObjectData>& objects,
                           dynamic_array<RenderObjectData>& remainingObjects, CullResults& results,
                           RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthPrepass = false;
    if (loop.camera == nullptr)
        return;
    ShadingContext fallback;
    ShadingContext& shading = GlobalShading(fallback);
    // The steps below can switch shader keywords, so the set is put back at the end for whatever
    // renders next.
    const ShaderKeywordBits savedKeywords = shading.keywords;
    Material* deferred = GetDeferredShadingMaterial();
    if (deferred == nullptr)
        return;

    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const VisibleLights& lights =
        loop.renderSceneData != nullptr ? loop.renderSceneData->visibleLights : results.visibleLights;

    DeferredShadingContext* context = ORVEX_NEW_ALIGNED(DeferredShadingContext, kMemTempJobAlloc, 16);
    // Given back by the context's destructor, possibly after this function has returned.
    loop.AddRef();
    context->renderLoopContext = &loop;
    // The jobs sort and read this copy, so the caller's list keeps its order and may change once
    // the loop returns.
    context->objects.resize_uninitialized(objects.size());
    std::copy(objects.begin(), objects.end(), context->objects.begin());
    context->order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        context->order[i] = int32_t(i);
    context->objectFlags.resize_initialized(objects.size(), 0);
    context->remainingObjects = &remainingObjects;
    if (loop.renderNodeQueue != nullptr)
    {
        // Nodes, sampler and depth row are read by the jobs without locks, so they have to be
        // complete before the jobs are scheduled.
        context->nodes = loop.renderNodeQueue->GetNodes();
        context->nodeCount = loop.renderNodeQueue->GetNodeCount();
    }
    if (loop.renderSceneData != nullptr)
        context->probeSampler = loop.renderSceneData->lightProbeSampler;
    // The view matrix row that yields depth; ReachesShadowDistance projects box extents onto it.
    context->depthRow = Vector3f(loop.worldToCameraMatrix.Get(2, 0), loop.worldToCameraMatrix.Get(2, 1),
                                 loop.worldToCameraMatrix.Get(2, 2));

    // Job A: the G-buffer order.
    context->bucketing = UseOpaqueDistanceBuckets(camera.GetRuntimeSettings().opaqueSortMode,
                                                  DeviceSortsOpaqueGeometry(device.GetRenderer(), caps));
    ScheduleJob(context->sortFence, &SortJob, context);

    DeferredPassJobData* classification = ORVEX_NEW(DeferredPassJobData, kMemTempJobAlloc);
    classification->shadingContext.CopyFrom(shading);
    // Entry 0 is taken as the main light when hasMainLight is set; the flag marks it as having
    // bake mode 1.
    classification->mixedMainLight =
        lights.hasMainLight && !lights.entries.empty() && lights.entries[0].bakeMode == 1 ? 1 : 0;
    // The shadow mask needs a fifth color target. A device with 8 targets gets mode 1, one with 4
    // gets mode 2, which sends lightmapped objects forward; without such lights the mode stays 0.
    if (lights.anyDirectionalFlag8 || lights.anyLocalFlag8)
        classification->shadowMaskMode = caps.maxMRTs > 4 ? 1 : 2;

    Vector4f sphere;
    float fadeRange = 0.0f;
    // Fills the context's shadow distance, so it has to come before the classification job that
    // compares against it.
    GetShadowFadeInput(loop.shadowCullingInput, sphere, context->shadowDistance, fadeRange);
    // Reference for the classification record, released by that record's destructor at the end of
    // the loop.
    AddContextReference(*context);
    classification->context = context;
    ScheduleJobDepends(context->classifyFence, &ClassifyJob, classification, context->sortFence);
    // The classification depends on the sort, so waiting for classifyFence covers both and this
    // fence is no longer needed.
    ClearFence(context->sortFence);

    SetGlobalVector("orvex_ShadowFadeCenterAndType", sphere);
    Vector4f fade;
    CalculateShadowFadeParameters(camera.GetSettings().farClip, 1.0f, context->shadowDistance, fadeRange, fade);
    SetAmbient();

    RenderTexture* cameraTarget = camera.GetActiveTexture();
    // The surfaces are bound directly from here on, so the texture has to exist first.
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();

    // Has to precede the G-buffer, whose chunks read the bits copied into the context.
    context->layerStencil.Build(ComputeExcludedLightLayers(lights));
    for (int32_t layer = 0; layer < 32; ++layer)
        context->layerStencilBits[layer] = int8_t(context->layerStencil.stencilBitForLayer[layer]);

    Material* reflections = GetDeferredReflectionsMaterial();
    const GraphicsSettings* graphics = GetGraphicsSettings();
    // Set before the G-buffer as well, because the flag is copied into the chunks' job data there.
    if (graphics != nullptr && graphics->m_DeferredReflections.m_Mode != 0 && reflections != nullptr)
        context->flags |= kDeferredReflectionsPass;

    // Turned off while this path manages stencil itself and turned on again after the lights.
    shading.passStencil = false;
    // z and w are held at 1 for the G-buffer and reflections; the full fade values follow just
    // before the lights.
    SetGlobalVector("orvex_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));

    const bool hdr = camera.IsRenderingHDR();
    context->hdr = hdr;
    RenderTexture* gbuffer[5] = {};
    int32_t gbufferCount = 0;
    RenderDeferredGBuffer(*context, cameraTarget, hdr, *classification, gbuffer, gbufferCount);
    // Stands in as the depth texture until a depth copy replaces it below.
    depthTexture = gbuffer[0];

    // From here on the receiver bounds, remainingObjects and the forward receiver flag are
    // complete. Reading any of them earlier would race with the classification job.
    SyncFence(context->classifyFence);
    if (!IsBoxEmpty(context->receiverBounds))
    {
        // Gives flat receivers some thickness: a floor at y 0 spans -0.01 to 0.01.
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        context->receiverBounds.m_Min = context->receiverBounds.m_Min - margin;
        context->receiverBounds.m_Max = context->receiverBounds.m_Max + margin;
    }
    LightPassList lightList;
    BuildLightPassList(lightList, lights, results, loop.cameraShadowCache, context->receiverBounds);

    // Forward objects into the G-buffer depth: all of them for a camera
    // depth texture, else the shadow receivers of a shadowed directional
    // main light.
    const bool depthTextureWanted = (camera.GetRuntimeSettings().depthTextureMode & kDepthTextureDepth) != 0;
    if (caps.supportsRenderTextureFormat[kRTFormatDepth] &&
        (MainLightIsShadowedDirectional(lights) || depthTextureWanted))
    {
        RenderSurfaceHandle color =
            gbuffer[0] != nullptr ? gbuffer[0]->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderSurfaceHandle depth =
            cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
        RenderForwardObjectsIntoDeferredDepth(loop, remainingObjects, gbuffer[0], color, depth, depthTextureWanted);
        // The depth draw bound the first G-buffer texture as color, so HDR makes the camera target
        // active again.
        if (hdr)
            RenderTexture::SetActive(cameraTarget);
    }

    // Comes after the forward objects' depth, so the copy contains them too. Null means that the
    // renderer makes no copy, and the earlier texture stays.
    RenderTexture* depthCopy =
        CopyDeferredDepthTexture(cameraTarget != nullptr ? cameraTarget->GetDesc().depthFormat : 2, depthPrepass);
    if (depthCopy != nullptr)
        depthTexture = depthCopy;
    if (caps.supportsRenderTextureFormat[kRTFormatDepth] && depthTexture != nullptr)
    {
        SetGlobalRenderTexture("_CameraDepthTexture", depthTexture, shading);
        SetGlobalRenderTexture("_LastCameraDepthTexture", depthTexture, shading);
    }
    static const char* const kGBufferNames[5] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                 "_CameraGBufferTexture2", "_CameraGBufferTexture3",
                                                 "_CameraGBufferTexture4"};
    for (int32_t t = 0; t < gbufferCount; ++t)
        SetGlobalRenderTexture(kGBufferNames[t], gbuffer[t], shading);

    // The camera target in HDR, a temporary of its own in LDR.
    RenderTexture* lightBuffer = gbuffer[3];
    if ((context->flags & kDeferredReflectionsPass) != 0 && reflections != nullptr)
    {
        // Reflections go into the light buffer before the lights are drawn. The texture may be
        // null, in which case the composite does nothing.
        RenderTexture* reflectionsTexture = RenderDeferredReflections(*context, cameraTarget, *reflections);
        CompositeDeferredReflections(*context, reflectionsTexture, lightBuffer, *reflections);
    }

    SetGlobalVector("orvex_LightmapFade", fade);
    RenderDeferredLights(*context, lightList, cameraTarget, gbuffer, gbufferCount, fade, context->layerStencil,
                         context->receiverBounds, context->forwardReceiverFlag != 0);
    shading.passStencil = true;

    if (!hdr)
        RenderDeferredFinalPass(*context, cameraTarget, lightBuffer, *deferred);
    else
    {
        // The light is already in the camera target, but the events still run so that command
        // buffers attached to them work in HDR as in LDR.
        RunCameraEvent(loop, kCameraEventBeforeFinalPass);
        RunCameraEvent(loop, kCameraEventAfterFinalPass);
    }

    if ((camera.GetRuntimeSettings().depthTextureMode & kDepthTextureDepthNormals) != 0)
        depthNormalsTexture = RenderDepthNormalsTexture(loop);

    // Leaves the camera target bound for the passes that follow, whatever the previous steps had
    // active.
    RenderTexture::SetActive(cameraTarget);
    if (camera.GetRuntimeSettings().clearStencilAfterLightingPass)
    {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Clears the stencil alone, so the lit image and the depth stay for forward objects.
        device.Clear(kClearStencil, zero, 1.0f, 0);
    }

    // Quads, lights and events may have left other matrices and a backface mode behind.
    device.SetViewMatrix(loop.worldToCameraMatrix);
    device.SetUserBackfaceMode(false);
    // Reads the vector back first because only w is reset; the other components keep their values.
    Vector4f transformParams = Shader::GetGlobalVector(Name("orvex_WorldTransformParams"));
    transformParams.w = 1.0f;
    SetGlobalVector("orvex_WorldTransformParams", transformParams);
    ReleaseLightPassList(lightList);
    // Drops the classification's context reference.
    ORVEX_DELETE(classification, kMemTempJobAlloc);
    // Drops the loop's own reference. Chunks still in flight keep the context alive, and the last
    // release frees it, so it must not be used past this line.
    device.ReleaseSharedData(context);
    shading.keywords = savedKeywords;
    // With a camera stack the temporaries belong to the stack and are left for it; only the loop's
    // own table is emptied here.
    if (GetRenderManager().GetCurrentCameraStack() == nullptr)
        ReleaseBuiltinRenderTextures(s_LoopTable);
}
