/*
 * Draws a camera's objects in three steps: a prepass writes normals and stencil bits, the lights
 * are added up in a light buffer, and a final pass draws the same objects again with that light.
 * DoLegacyDeferredLoop runs the steps in this order and shares one LegacyDeferredContext between
 * them; the prepass fills its receiver bounds and forward-receiver flag, which the light list and
 * the light drawing read afterwards. Objects that cannot take part go to the caller's remaining
 * list, and their depth may still be added before the lights. The helpers after the unnamed
 * namespace take what they need from the current camera stack, the global shading context or their
 * arguments.
 */
#include "Runtime/RenderLoops/DeferredRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/DeferredLightPass.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/PerObjectPassJobs.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int32_t kFormatARGB32 = 0;
constexpr int32_t kFormatDepth = 1;
constexpr int32_t kNoDepth = 0;
constexpr int32_t kDepth24 = 2;
constexpr uint32_t kDeferredDepthFlags = 4;
constexpr int32_t kFakeLightBufferSize = 16;
constexpr int32_t kLegacyMaterialPasses = 2;
constexpr int32_t kRendererType14 = 14;
constexpr uint32_t kClearColor = 1, kClearDepth = 2, kClearStencil = 4;
constexpr uint32_t kClearAll = kClearColor | kClearDepth | kClearStencil;
// Bit 0x10 is left out of the mask, so the prepass keeps whatever that stencil bit held: a
// reference of 0xFF written over 0 stores 0xEF.
constexpr uint8_t kPrepassStencilWriteMask = 0xEF;
// The first index that means no static lightmap. The prepass compares with less-than, so 0xFFFD
// still counts as a lightmap while 0xFFFE and 0xFFFF do not.
constexpr uint16_t kNoStaticLightmap = 0xFFFE;

// The kept built-in materials, by instance id: one destroyed since is made
// again.
int32_t s_LegacyMaterial = 0;
int32_t s_DepthNormalsMaterial = 0;

// Resolves the id at each use instead of keeping a pointer, so a material destroyed in between
// shows up as null and not as a dangling pointer. An id that now belongs to another type fails the
// cast and gives null as well.
Material* Kept(int32_t id)
{
    return id != 0 ? dynamic_cast<Material*>(InstanceIDToObject(id)) : nullptr;
}

// The way out when the path cannot run: the camera is cleared here because the final pass, which
// would have done it, is not reached. Objects are appended, so what the caller already had in the
// remaining list stays in front of them.
void HandEverythingBack(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                        dynamic_array<RenderObjectData>& remainingObjects, RenderTexture*& depthTexture,
                        RenderTexture*& depthNormalsTexture, bool& depthPrepass)
{
    context.camera->Clear();
    for (const RenderObjectData& object : objects)
        remainingObjects.push_back(object);
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthPrepass = false;
}

// The object's legacy prepass sub-shader: its own (a replacement's), else
// the shader's for the legacy path; -1 for none.
int32_t PrepassSubShaderIndex(const RenderObjectData& object)
{
    const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return -1;
    const int32_t index =
        object.subshaderIndex >= 0 ? object.subshaderIndex : runtime->subShaderPerRenderPath[kRenderPathLegacyDeferred];
    // The range check covers both sources of the index: with 2 sub-shaders an index of 2 becomes
    // -1, so callers need to test only the sign.
    return index >= 0 && index < runtime->GetSubShaderCount() ? index : -1;
}

// An index of 0 or more must come from PrepassSubShaderIndex for the same shader. That call has
// already found the shader and its runtime data non-null, and neither is tested again here.
SubShader* SubShaderAt(const Shader* shader, int32_t index)
{
    return index >= 0 ? shader->GetRuntimeShader()->GetSubShader(index) : nullptr;
}

void SetGlobalTextureValue(ShadingContext& shading, const char* name, const Texture* texture)
{
    const int32_t id = FastPropertyName(name).index;
    // Null still writes the property, with id 0 and dimension 2, so that a texture set for an
    // earlier camera does not stay in place. Scale and offset are left as they were.
    if (texture == nullptr)
    {
        shading.values.SetTextureId(id, 0, 2);
        return;
    }
    shading.values.SetTextureId(id, texture->GetTextureID(), texture->GetDimension());
    shading.values.SetTextureScaleOffset(id, 1.0f, 1.0f, 0.0f, 0.0f);
}

void SetVectorValue(ShadingContext& shading, const char* name, const Vector4f& value)
{
    SetShaderVector(shading, FastPropertyName(name).index, value);
}

// The transform sign the batcher changes: kept and put back by the path.
Vector4f* WorldTransformParams()
{
    int32_t index = -1;
    if (!FindBuiltinVectorParam("orvex_WorldTransformParams", index) || index < 0 || index >= kBuiltinVectorCount)
        return nullptr;
    // This points into the device's live values, so a write through it reaches later draws.
    // DoLegacyDeferredLoop copies the vector at the start and looks the pointer up afresh when it
    // puts the copy back.
    return &GetGfxDevice().GetBuiltinParamValues().vectors[index];
}

// What one call of the path works on.
struct LegacyDeferredContext
{
    LegacyDeferredContext(RenderLoopContext& loopContext, dynamic_array<RenderObjectData>& list,
                          ShadingContext& shadingContext, CameraStackState& cameraStack)
        : loop(loopContext), objects(list), shading(shadingContext), stack(cameraStack)
    {
    }

    // The first four members are references to the caller's objects, so a context must not outlive
    // the call it was made for.
    RenderLoopContext& loop;
    dynamic_array<RenderObjectData>& objects;
    ShadingContext& shading;
    CameraStackState& stack;
    LightProbeSampler sampler;
    // Positions in objects, walked alike by the prepass, the base-pass depth and the final pass,
    // so that they visit the objects in one and the same sequence.
    dynamic_array<int32_t> order{kMemTempJobAlloc};
    LightLayerStencilMap layerStencil;
    // World bounds of the shadow receivers within the shadow distance. The prepass grows them, the
    // loop then widens them, and they stay invalid when there is no receiver.
    MinMaxAABB receiverBounds;
    // Set by the prepass when an object it hands back receives shadows within the shadow distance,
    // and passed on to the drawing of each light.
    bool forwardReceiverFlag = false;
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    SharedLightmapData* lightmapData = nullptr;
    // The camera's surfaces as bound at the start of the path. The prepass borrows the depth under
    // its own colour, and the final pass binds both again.
    RenderSurfaceHandle targetColor = nullptr;
    RenderSurfaceHandle targetDepth = nullptr;
    RenderTexture* targetTexture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool hdr = false;
};

// A built-in temporary of the camera stack being drawn, named and created.
RenderTexture* StackTemporary(CameraStackState& stack, int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                              int32_t colorFormat, uint32_t flags, const char* name)
{
    // The texture is requested from the stack's own set of temporaries; nothing in this path
    // releases it.
    RenderTexture* texture = GetBuiltinRenderTexture(stack.builtinTemporaries, type, width, height, depthFormat,
                                                     colorFormat, flags, 1, 0, 1);
    if (texture != nullptr)
    {
        texture->SetName(name);
        // Callers bind the texture or ask for its surfaces straight away, so it is created here
        // and not left to the first use.
        if (!texture->IsCreated())
            texture->Create();
    }
    return texture;
}

RenderTexture* CameraTemporary(LegacyDeferredContext& ctx, int32_t type, int32_t width, int32_t height,
                               int32_t depthFormat, int32_t colorFormat, uint32_t flags, const char* name)
{
    return StackTemporary(ctx.stack, type, width, height, depthFormat, colorFormat, flags, name);
}

// The current camera's stack and pixel size (false without either).
bool CurrentCameraStack(CameraStackState*& stack, int32_t& width, int32_t& height)
{
    // The stack is written even when the result is false, so callers must go by the result and not
    // by the pointer; width and height are then unchanged.
    stack = GetRenderManager().GetCurrentCameraStack();
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (stack == nullptr || camera == nullptr)
        return false;
    const Rectf rect = camera->GetPixelRect();
    // The fraction is dropped, so 1919.5 gives 1919. DoLegacyDeferredLoop truncates in the same
    // way, which keeps the textures made through either route equal in size for the same rect.
    width = int32_t(rect.width);
    height = int32_t(rect.height);
    return true;
}

// Joins the texture's colour to another target's depth. The prepass uses it to put its depth and
// stencil into the camera target, where the final pass tests against them, while the normals go to
// a texture of their own.
void BindWithTargetDepth(RenderTexture* texture, RenderSurfaceHandle depth)
{
    RenderSurfaceHandle color = texture->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, texture, 0, -1, 0, 0);
}

// One state serves the whole prepass. What differs between objects is the reference value, which
// is set together with this state whenever a new batch entry begins.
DeviceStencilState* PrepassStencilState(GfxDevice& device)
{
    StencilStateDesc desc;
    desc.enabled = 1;
    desc.readMask = 0xFF;
    desc.writeMask = kPrepassStencilWriteMask;
    desc.front.func = 8;
    desc.front.passOp = 2;
    desc.front.failOp = 0;
    desc.front.zFailOp = 0;
    // Both faces act alike, so a pixel gets its object's bits whichever side of the triangle
    // covers it.
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

// Draws the kLightModePrepassBase passes of the objects and, in the same walk, decides which
// objects belong to this path at all. Objects without a usable sub-shader or material are appended
// to remainingObjects. The walk also gathers the receiver bounds, so it must be finished before
// the light list is built. The result is null when the normals texture could not be had; the walk
// is made even then, as the caller needs the remaining list and the bounds.
RenderTexture* RenderLegacyPrepass(LegacyDeferredContext& ctx, dynamic_array<RenderObjectData>& remainingObjects)
{
    Camera& camera = *ctx.loop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    const DeviceStencilState* stencilState = PrepassStencilState(device);

    RenderTexture* normals = CameraTemporary(ctx, kBuiltinRTNormalsSpec, ctx.width, ctx.height, kNoDepth, kFormatARGB32,
                                             0, "Deferred NormalsSpec");
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (normals != nullptr)
    {
        BindWithTargetDepth(normals, ctx.targetDepth);
        // With clear flags 4 only the normals are cleared, and the depth and stencil already in
        // the camera target survive. Otherwise both are cleared here, because the prepass is the
        // first step of the path to write them.
        if (camera.GetSettings().clearFlags == 4)
            device.Clear(kClearColor, black, 1.0f, 0);
        else
            device.Clear(kClearAll, black, 1.0f, 0);
    }
    device.SetViewMatrix(ctx.loop.worldToCameraMatrix);
    ExecuteCameraEvent(camera, kCameraEventBeforeGBuffer, *ctx.loop.commandBufferNodeQueue);

    RenderObjectBatcher batcher;
    batcher.Init(ctx.nodes, false, GetGraphicsCaps().supportsInstancing);
    LodFadeTracker fade(batcher);
    const ReflectionProbeContext& probes = ctx.loop.renderSceneData->reflectionProbes;
    ReflectionProbeTracker reflections(batcher, probes.defaultBlock);
    // Room for one object in sixteen being handed back: 800 objects reserve 50 more places. More
    // than that still fit, at the price of regrowth.
    remainingObjects.reserve(remainingObjects.size() + ctx.objects.size() / 16);

    const float shadowDistance = ctx.loop.shadowCullingInput.shadowDistance;
    const Matrix4x4f& view = ctx.loop.worldToCameraMatrix;
    // The third row of the view matrix gives a point's depth in view space, so it is the axis
    // along which a box's extent counts towards the shadow distance.
    const Vector3f depthRow(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    // Read once before the loop and combined by OR with each object's bits, so the bits the device
    // already asks for are in every reference set below.
    const int32_t baseReference = device.GetPassStencilRef();
    for (const int32_t index : ctx.order)
    {
        const RenderObjectData& object = ctx.objects[size_t(index)];
        const RenderNode* node = RenderNodeAt(ctx.nodes, ctx.nodeCount, object.nodeIndex);
        // An object without a node is dropped and not handed back: its bounds, layer and material
        // would all have to come from the node.
        if (node == nullptr)
            continue;
        const bool inDistance =
            ReachesShadowDistance(object.cameraDepth, node->sceneRecord.worldBounds.m_Extent, depthRow, shadowDistance);
        // An object beyond the shadow distance does not count as a receiver even if its flag is
        // set, which keeps far objects from stretching the bounds given to the light list.
        const bool receives = inDistance && node->sceneRecord.GetReceiveShadows();
        const int32_t subShaderIndex = PrepassSubShaderIndex(object);
        MaterialSharedData* material = RenderNodeMaterialAt(*node, object.materialIndex);
        // The base-pass depth and the final pass skip objects by these same two tests. Keep the
        // three in step, or an object would be drawn both here and by the forward path, or by
        // neither.
        if (subShaderIndex < 0 || material == nullptr)
        {
            if (receives)
            {
                // A handed-back object still counts as a receiver: its depth can be added before
                // the lights are drawn, so the shadow bounds have to reach it.
                EncapsulateAABB(ctx.receiverBounds, node->sceneRecord.worldBounds);
                ctx.forwardReceiverFlag = true;
            }
            remainingObjects.push_back(object);
            continue;
        }
        ReflectionProbeBlock block;
        ComputeRenderNodeReflectionProbes(probes, *node, probes.defaultBlock, block);
        reflections.Apply(block);
        fade.Set(node->userWord);

        const bool hasStaticLightmap = node->sceneRecord.lightmapIndex < kNoStaticLightmap;
        const bool probeLit = node->UsesLightProbes(ctx.sampler.HasTetrahedra(), ctx.sampler.HasProbes());
        // The table is indexed by layer, so a layer outside 0 to 31 must not reach it; such an
        // object gets -1 in place of a bit.
        const int32_t layerBit =
            node->layer >= 0 && node->layer < 32 ? ctx.layerStencil.stencilBitForLayer[node->layer] : -1;
        const uint32_t stencil = GetGBufferStencilBits(hasStaticLightmap, probeLit, inDistance, layerBit);
        uint32_t batchFlags = GetNodeBatchFlags(*node);
        // Only the local copy of the flags changes. The final pass is less strict: there a
        // lightmapped object that is not probe-lit keeps its instancing flag.
        if (hasStaticLightmap || probeLit)
            batchFlags &= ~kNodeBatchInstancing;
        const uint32_t keyWord = MakePassKeyWord(subShaderIndex, *node, false);
        SubShader* subShader = SubShaderAt(object.shader, subShaderIndex);
        for (int32_t p = 0; subShader != nullptr && p < subShader->GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->lightMode != kLightModePrepassBase)
                continue;
            // The stencil bits are part of the key because the reference is device state: two
            // objects with the same material and pass but different bits must not end up in one
            // batch. The setup below runs only when a new entry begins.
            if (batcher.BeginEntry(ctx.shading, MakePassStateKey(material, object.shader, pass, keyWord, stencil),
                                   *node))
            {
                batcher.SetupPass(ctx.shading, *material, object.shader, pass, batchFlags, false);
                // The loop has turned shading.passStencil off by now, so this state and not the
                // shader pass's own decides what is written. With a base reference of 0 and object
                // bits of 0x40, the reference is 0x40.
                device.SetStencilState(stencilState, baseReference | int32_t(stencil));
            }
            // Reached only for a pass of the prepass light mode, so an object whose sub-shader has
            // none adds nothing. Several such passes grow the bounds by the same box, which
            // changes nothing after the first.
            if (receives)
                EncapsulateAABB(ctx.receiverBounds, node->sceneRecord.worldBounds);
            batcher.AddNode(object.nodeIndex, object.subsetIndex);
        }
    }
    // Draws still waiting in the batcher must be issued before the camera event, or its command
    // buffers would run ahead of them. The instancing keyword is switched off in between so that
    // they do not inherit it from the last batch.
    batcher.Flush();
    ctx.shading.keywords.Disable(kKeywordInstancingOn);
    ExecuteCameraEvent(camera, kCameraEventAfterGBuffer, *ctx.loop.commandBufferNodeQueue);
    batcher.Release();
    return normals;
}

// Draws the prepass objects once more into a depth texture of the camera's size, for the renderer
// on which the loop does not copy the target's depth. Objects are drawn one by one without the
// batcher's entries, so the LOD fade and the transform sign are set by hand for each. Null means
// that no texture could be had, and the caller then keeps the surfaces of the prepass.
RenderTexture* RenderLegacyBasePassDepth(LegacyDeferredContext& ctx)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture* texture = CameraTemporary(ctx, kBuiltinRTBasePassDepth, ctx.width, ctx.height, kDepth24,
                                             kFormatDepth, 0, "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearAll, black, 1.0f, 0);
    device.SetViewMatrix(ctx.loop.worldToCameraMatrix);
    RenderObjectBatcher batcher;
    batcher.Init(ctx.nodes, false, false);
    for (const int32_t index : ctx.order)
    {
        const RenderObjectData& object = ctx.objects[size_t(index)];
        const RenderNode* node = RenderNodeAt(ctx.nodes, ctx.nodeCount, object.nodeIndex);
        const int32_t subShaderIndex = PrepassSubShaderIndex(object);
        MaterialSharedData* material = node != nullptr ? RenderNodeMaterialAt(*node, object.materialIndex) : nullptr;
        if (material == nullptr || subShaderIndex < 0)
            continue;
        SetLODFadeForEntry(ctx.shading, node->userWord);
        // An object mirrored along an odd number of axes needs the opposite sign. It is taken from
        // the same key word as in the prepass, and the changed global value is put back at the end
        // of DoLegacyDeferredLoop.
        SetWorldTransformSign((MakePassKeyWord(subShaderIndex, *node, false) & kPassKeyOddNegativeScale) != 0);
        SubShader* subShader = SubShaderAt(object.shader, subShaderIndex);
        for (int32_t p = 0; subShader != nullptr && p < subShader->GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader->GetPass(p);
            if (pass != nullptr && pass->lightMode == kLightModePrepassBase)
                batcher.DrawWithPass(ctx.shading, *material, object.shader, pass, object.nodeIndex, object.subsetIndex,
                                     false);
        }
    }
    batcher.Release();
    return texture;
}

// Publishes the depth and normals as global textures, then draws the lights of the list into one
// shared target. It needs the prepass to have run, since the lights are culled by its stencil
// bits. Without the material it returns at once and lightBuffer stays as the caller set it.
// Wireframe, view and projection are put back at the end; the world matrix is left to whatever was
// set last.
void RenderLegacyLights(LegacyDeferredContext& ctx, const LightPassList& list, RenderTexture* depthTexture,
                        RenderTexture* normals, RenderTexture*& lightBuffer, const Vector4f& fade)
{
    Material* material = GetLegacyDeferredMaterial();
    if (material == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettings();
    // Used only when there are no quality settings. It has to live as long as level, which may
    // refer to it.
    const QualitySetting defaults;
    const QualitySetting& level = quality != nullptr ? quality->GetCurrent() : defaults;
    LoadLightVolumeMeshes();
    Camera& camera = *ctx.loop.camera;
    GfxDevice& device = GetGfxDevice();
    if (GetGraphicsCaps().hasDepthRenderTexture && depthTexture != nullptr)
    {
        SetGlobalTextureValue(ctx.shading, "_CameraDepthTexture", depthTexture);
        SetGlobalTextureValue(ctx.shading, "_LastCameraDepthTexture", depthTexture);
    }
    SetGlobalTextureValue(ctx.shading, "_CameraNormalsTexture", normals);
    SetGlobalTextureValue(ctx.shading, "_LastCameraNormalsTexture", normals);

    const bool wireframe = device.GetWireframe();
    // The light shapes have to fill the pixels they cover; drawn as lines they would light only
    // their edges.
    device.SetWireframe(false);
    device.SetInvertProjectionMatrix(false);
    const DeviceStencilState* defaultStencil = device.CreateStencilState(StencilStateDesc());
    device.SetStencilState(defaultStencil, 0);
    // Both matrices are kept because drawing a light can include rendering its shadow map from
    // another view.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    ExecuteCameraEvent(camera, kCameraEventBeforeLighting, *ctx.loop.commandBufferNodeQueue);

    LightPassTarget target;
    target.loop = &ctx.loop;
    target.material = material;
    target.cameraTarget = ctx.targetTexture;
    target.hdr = ctx.hdr;
    target.legacy = true;
    target.fade = fade;
    target.layers = &ctx.layerStencil;
    target.forwardReceiverFlag = ctx.forwardReceiverFlag;
    target.qualityShadows = level.shadows;
    target.shadowProjection = level.shadowProjection;
    target.defaultStencil = defaultStencil;
    // The target is passed by reference through all the lights: the first one drawn makes the
    // light buffer and stores it there, and the later ones add to that same buffer.
    for (const LightPassItem& item : list.items)
        if (item.light != nullptr)
            RenderDeferredLight(item, target);
    if (list.mainLight.light != nullptr)
        RenderDeferredLight(list.mainLight, target);
    lightBuffer = target.lightBuffer;
    // Undoes what the last light left behind, so that the final pass does not start with its
    // shadow keywords or its per-pass fade. Only the x and y of the camera's fade are used from
    // here on, with z and w at 1.
    ClearShadowKeywords(ctx.shading);
    SetVectorValue(ctx.shading, "orvex_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    device.SetStencilState(defaultStencil, 0);

    // No light made a buffer, as with an empty list. The final pass still samples one, so a small
    // texture of a single colour is made; its size need not match the camera, because each sample
    // reads the same value.
    if (lightBuffer == nullptr)
    {
        lightBuffer = CameraTemporary(ctx, kBuiltinRTLightBuffer, kFakeLightBufferSize, kFakeLightBufferSize, kNoDepth,
                                      kFormatARGB32, 0, "Fake Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // The value for no light depends on the mode: black in HDR and white in LDR.
            // RenderLegacyFinalPass makes the same choice for its own fallback, so the two must
            // change together.
            device.Clear(kClearColor, ctx.hdr ? black : white, 1.0f, 0);
            // The final pass still tests against the camera target's depth:
            // its contents must be kept.
            device.MarkSurfaceRestoreExpected(ctx.targetDepth);
        }
    }
    ExecuteCameraEvent(camera, kCameraEventAfterLighting, *ctx.loop.commandBufferNodeQueue);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWireframe(wireframe);
}

// Draws the prepass objects a second time with their kLightModePrepassFinal passes, reading the
// light buffer, into the camera's colour and over the depth the prepass left. The lights must be
// finished, and the loop must have given the stencil back to the shader passes. A null light
// buffer is allowed.
void RenderLegacyFinalPass(LegacyDeferredContext& ctx, RenderTexture* lightBuffer)
{
    Camera& camera = *ctx.loop.camera;
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    RenderSurfaceHandle color = ctx.targetColor;
    RenderTexture::SetActiveSurfaces(1, &color, ctx.targetDepth, ctx.targetTexture, 0, -1, 0, 0);
    // The camera's own clear waits until here because its colour target has only now been bound
    // again; the prepass cleared the depth itself and wrote its colour elsewhere.
    camera.Clear(true);
    const Texture* light = lightBuffer;
    // Reached when the lighting step was skipped or not even the small texture could be made. The
    // objects are then drawn as if there were no light, and not with a buffer left from another
    // camera.
    if (light == nullptr)
        light = ctx.hdr ? static_cast<const Texture*>(GetBlackTexture()) : GetWhiteTexture();
    SetGlobalTextureValue(ctx.shading, "_LightBuffer", light);
    ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, *ctx.loop.commandBufferNodeQueue);
    if (const LightmapSettings* settings = GetLightmapSettings())
        SetLightmapDecodeValues(settings->GetLightmapDecodeValues(), settings->GetDynamicLightmapDecodeValues(0),
                                ctx.shading);

    RenderObjectBatcher batcher;
    batcher.Init(ctx.nodes, false, GetGraphicsCaps().supportsInstancing);
    LodFadeTracker fade(batcher);
    LightmapSTTracker lightmaps(batcher);
    AmbientSHTracker sh(batcher);
    const RenderSceneData& scene = *ctx.loop.renderSceneData;
    const ProbeVolumeRecord defaultVolume = ProbeVolumeRecord::MakeDefault();
    ProbeVolumeTracker volumes(batcher, scene.probeVolumes.data(), int32_t(scene.probeVolumes.size()), defaultVolume);
    for (const int32_t index : ctx.order)
    {
        const RenderObjectData& object = ctx.objects[size_t(index)];
        const RenderNode* node = RenderNodeAt(ctx.nodes, ctx.nodeCount, object.nodeIndex);
        const int32_t subShaderIndex = PrepassSubShaderIndex(object);
        MaterialSharedData* material = node != nullptr ? RenderNodeMaterialAt(*node, object.materialIndex) : nullptr;
        if (material == nullptr || subShaderIndex < 0)
            continue;
        lightmaps.Apply(*node);
        fade.Set(node->userWord);
        const bool probeLit = node->UsesLightProbes(ctx.sampler.HasTetrahedra(), ctx.sampler.HasProbes());
        // Either branch sets the harmonics, so an object that is not probe-lit gets the ambient
        // probe and not the values of the object before it.
        if (probeLit)
            sh.ApplyForNode(ctx.sampler, *node, true, ctx.sampler.ambientProbe);
        else
            sh.Apply(ctx.sampler.ambientProbe);
        volumes.Apply(node->proxyVolumeIndex);
        uint32_t batchFlags = GetNodeBatchFlags(*node);
        // Probe-lit objects each have harmonics of their own, so they are kept out of instanced
        // batches.
        if (probeLit)
            batchFlags &= ~kNodeBatchInstancing;
        const uint32_t keyWord = MakePassKeyWord(subShaderIndex, *node, false);
        // Packs both indices into one word, the static one in the low half and the realtime one in
        // the high half: 3 and 2 give 0x00020003. It fills the place that the stencil bits have in
        // the prepass key, since here the lightmaps are what must not differ within a batch.
        const uint32_t lightmapWord =
            uint32_t(node->sceneRecord.lightmapIndex) | uint32_t(node->sceneRecord.realtimeLightmapIndex) << 16;
        SubShader* subShader = SubShaderAt(object.shader, subShaderIndex);
        for (int32_t p = 0; subShader != nullptr && p < subShader->GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->lightMode != kLightModePrepassFinal)
                continue;
            if (batcher.BeginEntry(ctx.shading, MakePassStateKey(material, object.shader, pass, keyWord, lightmapWord),
                                   *node))
            {
                // Binding lightmaps only at a new entry is enough because their indices are part
                // of the key. It comes before SetupPass, so the pass is set up with this object's
                // lightmaps already in the shading values.
                SetupLightmapsForNode(ctx.lightmapData, node->sceneRecord.lightmapIndex,
                                      node->sceneRecord.realtimeLightmapIndex, ctx.shading);
                batcher.SetupPass(ctx.shading, *material, object.shader, pass, batchFlags, false);
            }
            batcher.AddNode(object.nodeIndex, object.subsetIndex);
        }
    }
    batcher.Flush();
    ctx.shading.keywords.Disable(kKeywordInstancingOn);
    ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, *ctx.loop.commandBufferNodeQueue);
    batcher.Release();
}
} // namespace

// Depends only on its arguments, so it can be asked before a copy is tried. D3D9 needs all three
// capabilities, the other listed renderers need none, and any other renderer answers no. OpenGL ES
// 2 is among those, and for it DoLegacyDeferredLoop draws a base-pass depth instead.
bool RendererCopiesDeferredDepth(int32_t renderer, const GraphicsCaps& caps)
{
    switch (renderer)
    {
    case kGfxRendererD3D11:
    case kGfxRendererOpenGLES3x:
    case kRendererType14:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
    // Vulkan too: without the copy the legacy path's lights would have no
    // depth to place their pixels by.
    case kGfxRendererVulkan:
        return true;
    case kGfxRendererD3D9:
        return caps.hasDepthRenderTexture && caps.hasSampledDepthStencil && caps.supportsRawShadowDepthSampling;
    default:
        return false;
    }
}

// Copies the depth drawn so far into a camera-sized temporary that shaders can sample. On null
// depthPrepass is left unchanged, so a caller can keep its earlier texture and flag together; it
// becomes true only with a texture.
RenderTexture* CopyDeferredDepthTexture(int32_t depthFormat, bool& depthPrepass)
{
    GfxDevice& device = GetGfxDevice();
    if (!RendererCopiesDeferredDepth(device.GetRenderer(), GetGraphicsCaps()))
        return nullptr;
    CameraStackState* stack = nullptr;
    int32_t width = 0, height = 0;
    if (!CurrentCameraStack(stack, width, height))
        return nullptr;
    RenderTexture* texture = StackTemporary(*stack, kBuiltinRTDeferredDepth, width, height, depthFormat, kFormatDepth,
                                            kDeferredDepthFlags, "Deferred Depth");
    if (texture == nullptr)
        return nullptr;
    // Only the destination surfaces are named, so the depth to be copied must be the one bound
    // when this is called.
    device.ResolveDepthIntoTexture(texture->GetColorSurface(), texture->GetDepthSurface());
    depthPrepass = true;
    return texture;
}

// Gives a camera-sized light buffer without depth, in the device's HDR format or in ARGB32. It is
// returned neither bound nor cleared; both are up to the caller. Null when no camera is being
// drawn or the texture cannot be had.
RenderTexture* MakeLegacyLightBuffer(bool hdr)
{
    CameraStackState* stack = nullptr;
    int32_t width = 0, height = 0;
    if (!CurrentCameraStack(stack, width, height))
        return nullptr;
    const int32_t format = hdr ? GetGfxDevice().GetDefaultHDRRenderTextureFormat() : kFormatARGB32;
    return StackTemporary(*stack, kBuiltinRTLightBuffer, width, height, kNoDepth, format, 0, "Light Buffer");
}

// Relies on the main light being entry 0 whenever hasMainLight is set. The loop uses the answer to
// decide whether the forward objects' depth is needed for that light's screen-space shadows.
bool MainLightIsShadowedDirectional(const VisibleLights& lights)
{
    if (!lights.hasMainLight || lights.entries.empty() || lights.entries[0].lightData == nullptr)
        return false;
    const LightRenderData& light = *lights.entries[0].lightData;
    return light.m_Type == kLightDirectional && light.m_Shadows.type != 0;
}

// Adds the depth of objects the geometry pass did not draw, so that a later depth copy holds them
// too. With allObjects the whole list is drawn, otherwise only shadow receivers whose shader has a
// shadow caster pass. When something is drawn the given surfaces stay bound afterwards; on the
// early returns the binding is not touched.
void RenderForwardObjectsIntoDeferredDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                           RenderTexture* colorTexture, RenderSurfaceHandle color,
                                           RenderSurfaceHandle depth, bool allObjects)
{
    ShadingContext* shading = ShadingContext::GetGlobal();
    if (shading == nullptr || context.renderSceneData == nullptr || objects.empty())
        return;
    dynamic_array<RenderObjectData> receivers(kMemTempAlloc);
    if (!allObjects)
    {
        const RenderNode* nodes = context.renderNodeQueue != nullptr ? context.renderNodeQueue->GetNodes() : nullptr;
        const int32_t nodeCount = context.renderNodeQueue != nullptr ? context.renderNodeQueue->GetNodeCount() : 0;
        for (const RenderObjectData& object : objects)
        {
            const RenderNode* node = RenderNodeAt(nodes, nodeCount, object.nodeIndex);
            // Filled only because the lookup asks for it. What counts is whether a caster pass
            // exists, since an object without one is left out.
            int32_t passIndex = 0;
            if (node != nullptr && node->sceneRecord.GetReceiveShadows() && object.shader != nullptr &&
                object.shader->GetShadowCasterPass(object.shader->GetActiveSubShaderIndex(), passIndex) != nullptr)
                receivers.push_back(object);
        }
        if (receivers.empty())
            return;
    }
    RenderTexture::SetActiveSurfaces(1, &color, depth, colorTexture, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    const bool bias = GetGraphicsCaps().biasesForwardDepthInDeferred;
    if (bias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderDepthPassForList(allObjects ? objects : receivers, *context.renderSceneData, ShaderReplacement(), false,
                           *shading);
    // The bias is global device state, so leaving it on would shift the depth of later draws. It
    // goes back to zero, not to an earlier value.
    if (bias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

// Made at the first use and again once the old one is gone. A missing shader gives null and leaves
// the id at 0, so the next call tries again. RenderLegacyLights takes null as a reason to draw no
// lights.
Material* GetLegacyDeferredMaterial()
{
    Material* material = Kept(s_LegacyMaterial);
    if (material == nullptr)
    {
        s_LegacyMaterial = 0;
        GraphicsSettings* settings = GetGraphicsSettings();
        Shader* shader =
            settings != nullptr
                ? settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferredLighting).m_Shader.Resolve()
                : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(shader, kHideAndDontSave);
        s_LegacyMaterial = material != nullptr ? material->GetInstanceID() : 0;
    }
    // HDR draws with pass 1 and LDR with pass 0, so a shader with a single pass is turned down
    // here before a light can ask for the pass it lacks. The id is kept, and the same test is made
    // at the next call.
    return material != nullptr && material->GetPassCount() >= kLegacyMaterialPasses ? material : nullptr;
}

// Only forgets the ids and does not destroy the materials. The next request for either one makes a
// new material.
void ReleaseLegacyDeferredMaterials()
{
    s_LegacyMaterial = 0;
    s_DepthNormalsMaterial = 0;
}

// Fills a camera-sized texture with one full-screen draw and publishes it under two global names.
// On success its texture stays bound, so the caller must bind its own targets again, as
// DoLegacyDeferredLoop does. Null when the shader, shading context, camera stack or texture is
// missing.
RenderTexture* RenderDepthNormalsTexture(RenderLoopContext& context)
{
    Material* material = Kept(s_DepthNormalsMaterial);
    if (material == nullptr)
    {
        s_DepthNormalsMaterial = 0;
        Shader* shader = FindShaderByName("Hidden/Internal-CombineDepthNormals");
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(shader, kHideAndDontSave);
        if (material == nullptr)
            return nullptr;
        s_DepthNormalsMaterial = material->GetInstanceID();
    }
    ShadingContext* shading = ShadingContext::GetGlobal();
    CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    if (shading == nullptr || stack == nullptr || material->GetPassCount() < 1)
        return nullptr;
    const Rectf rect = context.camera->GetPixelRect();
    RenderTexture* texture =
        GetBuiltinRenderTexture(stack->builtinTemporaries, kBuiltinRTCameraDepthNormals, int32_t(rect.width),
                                int32_t(rect.height), kNoDepth, kFormatARGB32, 0, 1, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kClearColor, clear, 1.0f, 0);
    // No source texture is passed, so whatever the shader reads must already be among the global
    // or material values. That is why the loop calls this after the lighting step has set the
    // depth and normals.
    BlitWithMaterialToBoundTarget(*shading, nullptr, *material, 0);
    SetGlobalTextureValue(*shading, "_CameraDepthNormalsTexture", texture);
    SetGlobalTextureValue(*shading, "_LastCameraDepthNormalsTexture", texture);
    return texture;
}

// Sorts objects in place and appends to remainingObjects without emptying it. The three outputs
// are reset first, so a caller's old values do not survive. The camera and the command buffer
// queue of the context are used untested and must be set; the global shading context, camera
// stack, node queue and scene data are tested, and without one of them everything goes to the
// forward path.
void DoLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& remainingObjects, CullResults& results,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthPrepass = false;
    ShadingContext* global = ShadingContext::GetGlobal();
    CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    if (global == nullptr || stack == nullptr || context.renderNodeQueue == nullptr ||
        context.renderSceneData == nullptr)
    {
        // Without a camera stack there is nowhere to keep the path's
        // textures: everything is drawn forward.
        HandEverythingBack(context, objects, remainingObjects, depthTexture, depthNormalsTexture, depthPrepass);
        return;
    }
    ShadingContext& shading = *global;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    const ShadingContextKeywordScope keywords(shading.keywords, shading);
    const Vector4f* transformParams = WorldTransformParams();
    const Vector4f savedTransformParams = transformParams != nullptr ? *transformParams : Vector4f();

    LegacyDeferredContext ctx(context, objects, shading, *stack);
    ctx.sampler = context.renderSceneData->lightProbeSampler;
    ctx.nodes = context.renderNodeQueue->GetNodes();
    ctx.nodeCount = context.renderNodeQueue->GetNodeCount();
    ctx.lightmapData = context.renderSceneData->lightmapData;
    ctx.hdr = camera.IsRenderingHDR();
    const Rectf rect = camera.GetPixelRect();
    ctx.width = int32_t(rect.width);
    ctx.height = int32_t(rect.height);
    ctx.order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        ctx.order[i] = int32_t(i);

    const bool bucketing = UseOpaqueDistanceBuckets(camera.GetRuntimeSettings().opaqueSortMode,
                                                    DeviceSortsOpaqueGeometry(device.GetRenderer(), GetGraphicsCaps()));
    // Moves the objects themselves, so it must come before the first pass. The order array keeps
    // 0, 1, 2 and so on, and thereby follows the sorted list.
    SortDeferredObjects(objects.begin(), objects.end(), ctx.nodes, bucketing, true);

    Vector4f sphere;
    float shadowDistance = 0.0f;
    float fadeRange = 0.0f;
    GetShadowFadeInput(context.shadowCullingInput, sphere, shadowDistance, fadeRange);
    Vector4f fade;
    CalculateShadowFadeParameters(camera.GetSettings().farClip, 1.0f, shadowDistance, fadeRange, fade);
    SetVectorValue(shading, "orvex_LightmapFade", fade);
    SetVectorValue(shading, "orvex_ShadowFadeCenterAndType", sphere);
    if (const RenderSettings* settings = GetRenderSettings())
    {
        ColorRGBAf ambient = settings->GetAmbientSkyColor();
        // The settings hold the colour in gamma space, while shaders in linear rendering expect
        // linear values.
        if (GetActiveColorSpace() == kLinearColorSpace)
            ambient = GammaToLinearColor(ambient);
        SetVectorValue(shading, "orvex_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }

    // Must come before the surfaces are read, as they are taken from whatever the device has
    // bound.
    camera.BindRenderTargets();
    ctx.targetColor = device.GetActiveRenderColorSurface(0);
    ctx.targetDepth = device.GetActiveRenderDepthSurface();
    ctx.targetTexture = camera.GetActiveTexture();
    const VisibleLights& lights = context.renderSceneData->visibleLights;
    // Built before the prepass, which writes each object's layer bit from this map; the lights
    // later test the same bits to leave out their excluded layers.
    ctx.layerStencil.Build(ComputeExcludedLightLayers(lights));
    // The passes keep their hands off the stencil until the lights are in.
    shading.passStencil = false;
    // Starts as an empty box, so the validity test below tells whether the prepass found a
    // receiver.
    ctx.receiverBounds.Init();

    RenderTexture* normals = RenderLegacyPrepass(ctx, remainingObjects);
    // The normals texture serves as the depth output until a real depth texture replaces it
    // further down.
    depthTexture = normals;
    // Gives flat receivers some thickness: a floor lying at y = 0 gets bounds from -0.01 to 0.01.
    // An empty box is left alone, so that it can still be told apart as having no receivers.
    if (ctx.receiverBounds.IsValid())
    {
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        ctx.receiverBounds.m_Min = ctx.receiverBounds.m_Min - margin;
        ctx.receiverBounds.m_Max = ctx.receiverBounds.m_Max + margin;
    }

    LightPassList lightList;
    // Needs the final receiver bounds, since lights ask for shadow jobs only when there are
    // receivers. The items hold references to those jobs, so no return may be added between here
    // and ReleaseLightPassList without releasing them.
    BuildLightPassList(lightList, lights, results, context.cameraShadowCache, ctx.receiverBounds);

    // The surfaces the forward objects' depth goes into: the prepass colour
    // over the camera target's depth, or the base-pass depth on OpenGL ES 2.
    const bool basePassDepth = device.GetRenderer() == kGfxRendererOpenGLES20;
    RenderTexture* depthColorTexture = normals;
    RenderSurfaceHandle depthColor = normals != nullptr ? normals->GetColorSurface() : ctx.targetColor;
    RenderSurfaceHandle depthSurface = ctx.targetDepth;
    if (basePassDepth)
    {
        depthTexture = RenderLegacyBasePassDepth(ctx);
        depthPrepass = true;
        // Without the texture the forward objects' depth goes over the camera target's depth, as
        // on the other renderers.
        if (depthTexture != nullptr)
        {
            depthColorTexture = depthTexture;
            depthColor = depthTexture->GetColorSurface();
            depthSurface = depthTexture->GetDepthSurface();
        }
    }
    const bool depthTextureWanted = (camera.GetRuntimeSettings().depthTextureMode & kDepthTextureDepth) != 0;
    // Two reasons to add the forward objects' depth, with different reach: a depth texture wanted
    // by the camera needs all of them, while a shadowed directional main light alone needs only
    // the receivers. With neither, the step is skipped.
    if (GetGraphicsCaps().hasDepthRenderTexture && (MainLightIsShadowedDirectional(lights) || depthTextureWanted))
        RenderForwardObjectsIntoDeferredDepth(context, remainingObjects, depthColorTexture, depthColor, depthSurface,
                                              depthTextureWanted);
    // Copied only after the forward objects are in, or they would be absent from the texture. If
    // the copy cannot be made, depthTexture stays the normals texture.
    if (!basePassDepth)
        if (RenderTexture* copy = CopyDeferredDepthTexture(kDepth24, depthPrepass))
            depthTexture = copy;

    RenderTexture* lightBuffer = nullptr;
    // The lights read the normals, so without them the step is skipped and the final pass falls
    // back to a plain texture.
    if (normals != nullptr)
        RenderLegacyLights(ctx, lightList, depthTexture, normals, lightBuffer, fade);
    // From here on the shader passes may use their own stencil states again, which the final pass
    // and later drawing depend on.
    shading.passStencil = true;
    if (camera.GetRuntimeSettings().clearStencilAfterLightingPass)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Removes the bits the prepass and lights left, so later stencil tests start from 0. Only
        // the stencil is cleared, because the final pass still needs the depth.
        device.Clear(kClearStencil, black, 1.0f, 0);
    }
    RenderLegacyFinalPass(ctx, lightBuffer);

    if ((camera.GetRuntimeSettings().depthTextureMode & kDepthTextureDepthNormals) != 0)
    {
        depthNormalsTexture = RenderDepthNormalsTexture(context);
        // RenderDepthNormalsTexture leaves its own texture bound, and what is drawn after this
        // path must go to the camera's targets.
        camera.BindRenderTargets();
    }
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetInvertProjectionMatrix(false);
    ReleaseLightPassList(lightList);
    if (Vector4f* params = WorldTransformParams())
        *params = savedTransformParams;
}
