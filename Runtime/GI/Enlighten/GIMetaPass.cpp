/*
 * Turns a list of mesh renderers and terrains into an image of their albedo or emission, by
 * drawing their materials' META passes on the graphics device. The image functions lead into
 * RenderImage, which has RenderMetaPassToImage borrow a temporary target, set up the device, run
 * RenderMetaPass once solid and once in wireframe, and read the texels back; they are then copied
 * or post-processed into the caller's buffer. RenderMetaPass sets no target or matrices itself, so
 * it depends on that set-up being done first. Alpha carries coverage through the whole path: the
 * target is cleared to 0, and the dilation treats alpha 0 as a hole.
 */
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <cstring>

#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GI/Enlighten/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/GIMetaPassImage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Handed to the shaders unchanged by SetGlobalValues; nothing on the CPU side clamps to it.
constexpr float kMaxOutputValue = 0.97f;
// The read-write mode of the temporary target: this one for albedo, the linear one for emission.
// RenderMetaPassToImage switches the device's sRGB write to match.
constexpr int32_t kSRGBReadWrite = 2;
constexpr int32_t kLinearReadWriteMode = 1;

// Material lightmap flags.
constexpr uint32_t kRealtimeEmissive = 1;
// The bits are numbered differently from the pass flags: baked emission is 2 here but 4 in
// kMetaPassBakedEmission, so the two sets cannot be masked against one another directly.
constexpr uint32_t kBakedEmissive = 2;
constexpr uint32_t kEmissiveIsBlack = 4;

// Fills the global shader values that the META passes read, so it has to run before the materials'
// passes are set. Without a global context it does nothing.
void SetGlobalValues(uint32_t flags, bool emission)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    const bool bakedUVs = (flags & kMetaPassBakedLightmapUVs) != 0;
    // Exactly one of x and y is 1: x picks the baked lightmap UVs, y the realtime ones.
    context->values.SetVector(FastPropertyName("orvex_MetaVertexControl").index,
                              bakedUVs ? Vector4f(1.0f, 0.0f, 0.0f, 0.0f) : Vector4f(0.0f, 1.0f, 0.0f, 0.0f));
    // Albedo is also switched on whenever the image is not an emission one, whatever the flags
    // say. Flags 2 with emission give the fragment control (0, 1), flags 1 without emission give
    // (1, 0), and flags 3 with emission give (1, 1).
    const bool albedo = (flags & kMetaPassAlbedo) != 0 || !emission;
    const bool emissive = (flags & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0;
    context->values.SetVector(FastPropertyName("orvex_MetaFragmentControl").index,
                              Vector4f(albedo ? 1.0f : 0.0f, emissive ? 1.0f : 0.0f, 0.0f, 0.0f));
    // Stays neutral when there are no lightmap settings. The shader gets the reciprocal, so a
    // boost of 2 is passed as 0.5.
    float boost = 1.0f;
    if (const LightmapSettings* settings = GetLightmapSettings())
        boost = settings->GetGISettings().m_AlbedoBoost;
    context->values.SetFloat(FastPropertyName("orvex_OneOverOutputBoost").index, 1.0f / boost);
    context->values.SetFloat(FastPropertyName("orvex_MaxOutputValue").index, kMaxOutputValue);
    context->values.SetFloat(FastPropertyName("orvex_UseLinearSpace").index,
                             GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
}

// Whether an emission image draws a material of these lightmap flags.
bool DrawsEmission(uint32_t flags, uint32_t lightmapFlags)
{
    // The black bit overrules the other two: flags 5 (realtime and black) draw nothing.
    if ((lightmapFlags & kEmissiveIsBlack) != 0)
        return false;
    // A kind of emission has to be both requested and present in the material. A request for
    // realtime emission (2) skips a material that has just the baked bit (2 in its own numbering).
    return ((flags & kMetaPassRealtimeEmission) != 0 && (lightmapFlags & kRealtimeEmissive) != 0) ||
           ((flags & kMetaPassBakedEmission) != 0 && (lightmapFlags & kBakedEmissive) != 0);
}

// Lets the log messages name an object that may be null.
const char* NameOr(const Object* object, const char* otherwise)
{
    return object != nullptr ? object->GetName() : otherwise;
}

struct MaterialSlot
{
    // May be null; RenderMetaPass then draws the subset with the default material.
    Material* material;
    int32_t subset;
};

// What one entry draws: its materials, and how a subset is drawn.
struct EntryDraw
{
    dynamic_array<MaterialSlot> materials{kMemTempAlloc};
    Renderer* renderer = nullptr;
    // The renderer's render node, made once for all its subsets.
    RenderNodeQueue nodes{kMemTempAlloc};
    // Index into `nodes`; meaningful only once `renderer` is set, as CollectEntry sets the two
    // together.
    int32_t node = -1;
    // When set, DrawSubset draws this mesh and ignores the renderer and its node.
    Mesh* terrainMesh = nullptr;
    Material* terrainMaterial = nullptr;
};

// Fills `draw` from the entry's object. An object that is null, of another type or not drawable
// leaves the materials empty or both mesh sources null, and RenderMetaPass skips the entry on
// either.
void CollectEntry(const MetaPassRendererEntry& entry, EntryDraw& draw)
{
    Object* object = entry.m_Renderer;
    if (object == nullptr)
        return;
    // The comparison is with the exact type, so a class derived from MeshRenderer is not accepted
    // here.
    if (object->GetType() == &MeshRenderer::GetTypeStatic())
    {
        Renderer* renderer = static_cast<Renderer*>(object);
        for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot)
        {
            Material* material = PPtr<Material>::FromInstanceID(renderer->GetMaterial(slot).GetInstanceID());
            // A null material keeps its slot, so that its subset still reaches the fallback in
            // RenderMetaPass.
            draw.materials.push_back({material, renderer->GetSubsetIndex(slot)});
        }
        // An empty node is added first so that its index can go into the request; the renderer
        // then fills that node in.
        const int32_t index = draw.nodes.AddNode(RenderNode());
        RenderNodeAddRequest request;
        request.renderable = renderer;
        request.nodeIndex = index;
        // DrawSubset calls the node's draw function without checking it, so the renderer is
        // recorded only when the node was accepted and has one. The materials may already be
        // filled when this fails, which is why the caller tests for a mesh separately.
        if (renderer->AddAsRenderNode(draw.nodes, request) >= 0 && draw.nodes.GetNodes()[index].draw != nullptr)
        {
            draw.renderer = renderer;
            draw.node = index;
        }
    }
    else if (IsExactlyTerrain(*object))
    {
        TerrainModuleInterface* module = GetTerrainModuleInterface();
        Terrain* terrain = module != nullptr ? FindActiveTerrain(*module, *object) : nullptr;
        // Null carries through the chain: no module gives no terrain, and no terrain gives no
        // material. Past the check below, both `module` and `terrain` are therefore valid.
        Material* material = terrain != nullptr ? module->GetGIMaterial(*terrain) : nullptr;
        if (material == nullptr)
            return;
        // x and y of the entry's second ST are the scale, z and w the offset. They are written
        // into the material itself, so they must be in place before its pass is set.
        material->SetTextureOffsetScale(FastPropertyName("_MainTex").index,
                                        Vector2f(entry.m_SecondST.x, entry.m_SecondST.y),
                                        Vector2f(entry.m_SecondST.z, entry.m_SecondST.w));
        draw.materials.push_back({material, 0});
        draw.terrainMesh = module->GetGIQuadMesh(*terrain);
        draw.terrainMaterial = material;
    }
}

// Needs the material's pass to be set already, with `channels` being what SetPass returned, and
// either a terrain mesh or a renderer in `draw`.
void DrawSubset(EntryDraw& draw, uint32_t channels, int32_t subset)
{
    if (draw.terrainMesh != nullptr)
    {
        DrawUtil::DrawMesh(channels, *draw.terrainMesh, Matrix4x4f(), subset);
        return;
    }
    // Applied after the caller's SetPass and just before the draw, so that the renderer's own
    // property values are in effect for this subset.
    ApplyRenderNodeProperties(draw.renderer->GetPropertyBlock());
    const RenderNode* nodes = draw.nodes.GetNodes();
    nodes[draw.node].draw(nodes, draw.node, channels, subset);
}
} // namespace

// The type is looked up by name; while no type of that name is registered, the answer is false for
// any object.
bool IsExactlyTerrain(const Object& object)
{
    const RuntimeTypeRecord* terrain = FindTypeByName("Terrain");
    return terrain != nullptr && object.GetType() == terrain;
}

// Matches by address alone, so a terrain that is not in the module's active list gives null even
// if it is a valid object.
Terrain* FindActiveTerrain(TerrainModuleInterface& module, const Object& object)
{
    for (Terrain* terrain : module.GetActiveTerrains())
        if (static_cast<const void*>(terrain) == static_cast<const void*>(&object))
            return terrain;
    return nullptr;
}

int32_t FindMetaPassIndex(Material* material, ShaderPass** pass)
{
    // Cleared before the early returns, so the caller never sees a stale pass when the answer is
    // -1.
    if (pass != nullptr)
        *pass = nullptr;
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The sub-shader count is tested before the active sub-shader is taken, as an empty shader has
    // none to give.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    const SubShader& subShader = runtime->GetActiveSubShader();
    const int32_t lightModeTag = ShaderTag::GetKnownTag(kTagLightMode);
    const int32_t meta = ShaderTag::GetLightModeTag(kLightModeMeta);
    // Searching from the back makes the last match win: with META passes at 1 and 3 of five, the
    // answer is 3. Passes without a light mode tag are passed over.
    for (int32_t i = subShader.GetPassCount() - 1; i >= 0; --i)
    {
        ShaderPass* candidate = subShader.GetPass(i);
        const ShaderTagMap::const_iterator at = candidate->tags.find(lightModeTag);
        if (at != candidate->tags.end() && at->second == meta)
        {
            if (pass != nullptr)
                *pass = candidate;
            return i;
        }
    }
    return -1;
}

void RenderMetaPass(uint32_t flags, const dynamic_array<MetaPassRendererEntry>& entries, bool emission)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    // Looked up once for all entries. If there is no default material its pass index is -1, and
    // the slots that need it are logged and skipped.
    Material* fallback = GetDefaultStandardMaterial();
    const int32_t fallbackPass = FindMetaPassIndex(fallback, nullptr);
    SetGlobalValues(flags, emission);
    GfxDevice& device = GetGfxDevice();
    for (const MetaPassRendererEntry& entry : entries)
    {
        EntryDraw draw;
        CollectEntry(entry, draw);
        const bool hasMesh = draw.terrainMesh != nullptr || draw.renderer != nullptr;
        if (draw.materials.empty() || !hasMesh)
            continue;
        // Places the whole entry in the lightmap square, so it is set once and shared by its
        // subsets.
        SetDebugLightmapScaleOffset(device, entry.m_LightmapST);
        for (const MaterialSlot& slot : draw.materials)
        {
            Material* material = slot.material;
            // Material and pass index are replaced together, because an index found in one shader
            // means nothing in another. A null material also yields -1.
            int32_t pass = FindMetaPassIndex(material, nullptr);
            if (material == nullptr || pass < 0)
            {
                material = fallback;
                pass = fallbackPass;
            }
            if (material == nullptr || pass < 0)
            {
                ConsolePrintf("GI: material '%s' does not have Meta pass, and could not find default material. "
                              "Object '%s' will not be affecting GI.\n",
                              NameOr(material != nullptr ? material : slot.material, "N/A"),
                              NameOr(entry.m_Renderer, "N/A"));
                continue;
            }
            // Tests the material that will really be drawn, so after a substitution the default
            // material's flags decide. A skipped subset adds no texels of its own.
            if (emission && !DrawsEmission(flags, material->GetGlobalIlluminationFlags()))
                continue;
            const Shader* shader = material->GetShader();
            // A negative result means the pass could not be set; otherwise it is the mask of
            // vertex channels for the draw, which is why the cast to unsigned waits until after
            // the check.
            const int32_t channels =
                material->SetPass(pass, *context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, 0);
            if (channels < 0)
            {
                LogMessageFormat("", 196, kLogModeError, entry.m_Renderer != nullptr ? entry.m_Renderer->GetInstanceID() : 0,
                                 "GI: Setting up material '%s' failed. Does your shader have compilation errors? "
                                 "Object '%s' will not be affecting GI.",
                                 material->GetName(), NameOr(entry.m_Renderer, "N/A"));
                continue;
            }
            DrawSubset(draw, uint32_t(channels), slot.subset);
        }
        // The slot loop's `continue`s still lead here. The texture placement goes to scale 1 and
        // offset 0, not to values remembered from before the entry.
        if (draw.terrainMaterial != nullptr)
            draw.terrainMaterial->SetTextureOffsetScale(FastPropertyName("_MainTex").index, Vector2f(1.0f, 1.0f),
                                                        Vector2f(0.0f, 0.0f));
    }
}

bool RenderMetaPassToImage(bool emission, const dynamic_array<MetaPassRendererEntry>& entries, uint32_t flags,
                           Image& image, bool swizzle)
{
    GfxDevice& device = GetGfxDevice();
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* target = pool.GetTempBuffer(image.GetWidth(), image.GetHeight(), 0,
                                               device.GetDefaultRenderTextureFormat(), 0,
                                               emission ? kLinearReadWriteMode : kSRGBReadWrite, 0, 1);
    // Nothing on the device has been changed yet, so there is nothing to restore on this return.
    if (target == nullptr)
        return false;
    // A frame is opened only when none is running, and the same flag decides on EndFrame below, so
    // a caller's frame is never closed here.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(!emission);
    RenderTexture::SetActive(target, 0, -1, 0);
    // Alpha 0 has to be the background: it marks texels that no triangle reached, which dilation
    // later fills from their covered neighbours.
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(7, clear, 1.0f, 0);

    // The matrices and the inversion flag are read before any of them is changed. The flag is set
    // ahead of the projection both here and when restoring.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const bool savedInvert = device.GetInvertProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f projection;
    // Maps the 0..1 square onto the full target: in an image 256 texels wide, u = 0.25 falls at
    // texel 64.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());

    RenderMetaPass(flags, entries, emission);
    // Saved rather than assumed off, so a caller already drawing in wireframe gets its state back.
    const bool savedWireframe = device.GetWireframe();
    device.SetWireframe(true);
    RenderMetaPass(flags, entries, emission);
    device.SetWireframe(savedWireframe);

    // Has to happen while the target is still active and not yet released. The result is kept
    // rather than returned at once, so that the restoring below also runs after a failed read.
    const bool read = device.ReadbackImage(0, 0, image.GetWidth(), image.GetHeight(), image.GetData(),
                                           image.GetRowBytes(), kTexFormatARGB32);

    device.SetSRGBWrite(savedSRGB);
    device.SetInvertProjectionMatrix(savedInvert);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    pool.ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    // Moves alpha from the first byte to the fourth, where the dilation looks for coverage. It
    // walks width x height texels in one run, so it relies on rows without padding.
    if (swizzle)
        SwizzleARGBToRGBA(image.GetData(), image.GetWidth() * image.GetHeight());
    RenderTexture::SetActive(nullptr);
    return read;
}

namespace
{
// The shared path of both image kinds. `regions` and the two counts matter only with
// `postProcess`. A 64 x 32 image copied as drawn fills 8192 bytes of `output`; post-processed with
// one downsample it is 32 x 16 texels, 2048 bytes.
bool RenderImage(bool emission, int32_t width, int32_t height, const dynamic_array<MetaPassRendererEntry>& entries,
                 uint8_t* output, int32_t downsampleCount, int32_t dilationCount, uint32_t flags, bool postProcess,
                 const GITexelRegionMap* regions)
{
    Image image(width, height, kTexFormatARGB32);
    // The pixel memory is checked before anything is drawn, and the swizzle is requested because
    // both the output and the post-processing use R, G, B, A order.
    if (image.GetData() == nullptr || !RenderMetaPassToImage(emission, entries, flags, image, true))
        return false;
    if (postProcess)
        return DilateAndDownsampleImage(image.GetData(), width, height, downsampleCount, dilationCount, output,
                                        regions);
    std::memcpy(output, image.GetData(), size_t(width) * size_t(height) * 4);
    return true;
}

bool HasRenderingDevice()
{
    // The order matters: the device is asked for its renderer only once it is known to exist.
    return IsGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull;
}
} // namespace

bool RenderAlbedoImage(int32_t width, int32_t height, const dynamic_array<MetaPassRendererEntry>& entries,
                       uint8_t* output, int32_t downsampleCount, int32_t dilationCount, uint32_t flags,
                       bool postProcess, const GITexelRegionMap* regions)
{
    if (!HasRenderingDevice())
    {
        LogMessageFormat("", 351, kLogModeError, 0,
                         "Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderImage(false, width, height, entries, output, downsampleCount, dilationCount, flags, postProcess,
                       regions);
}

bool RenderEmissionImage(int32_t width, int32_t height, const dynamic_array<MetaPassRendererEntry>& entries,
                         uint8_t* output, int32_t downsampleCount, int32_t dilationCount, uint32_t flags,
                         bool postProcess, const GITexelRegionMap* regions)
{
    return RenderImage(true, width, height, entries, output, downsampleCount, dilationCount, flags, postProcess,
                       regions);
}

bool RenderGIMaterialImage(const Hash128& /*systemGuid*/, const dynamic_array<MetaPassRendererEntry>& renderers,
                           int32_t width, int32_t height, bool emission, uint8_t* pixels)
{
    // The flag and the `emission` argument are chosen as a pair. No counts and no post-processing
    // are passed, so `pixels` must hold width x height x 4 bytes.
    return emission ? RenderEmissionImage(width, height, renderers, pixels, 0, 0, kMetaPassRealtimeEmission, false,
                                          nullptr)
                    : RenderAlbedoImage(width, height, renderers, pixels, 0, 0, kMetaPassAlbedo, false, nullptr);
}
