/*
 * Draws debug views of GI textures: a wire box around an object, the texture as a framed screen
 * overlay, and the object's lightmap UV layout on top. DrawGIDebugForRenderer draws the box first
 * and then the overlay, which saves the render state, draws frame and picture, adds the UV
 * wireframe and restores the state. The wireframe depends on the viewport and matrices that the
 * picture leaves behind, so the order matters. Materials are made on first use and found again by
 * instance id, and the pass helpers return vertex channels, or a negative number on which the
 * drawing is skipped.
 */
#include "Runtime/GI/Enlighten/GIDebugDraw.h"

#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/SavedRenderState.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GI/Enlighten/GILightInputs.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// These values index both kDebugShaders and s_DebugMaterials, so a new entry needs its shader name
// at the same position, before the count.
enum DebugMaterial
{
    kTextureUVMaterial,
    kColorMaterial,
    kUV1sAsPositionsMaterial,
    kDebugMaterialCount
};

const char* const kDebugShaders[kDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color",
                                                         "Hidden/GIDebug/UV1sAsPositions"};

// By instance id: a material the object world destroyed is made again.
int32_t s_DebugMaterials[kDebugMaterialCount] = {0, 0, 0};

Material* GetDebugMaterial(DebugMaterial which)
{
    // An id of 0 means that no material has been made yet. The type test protects the cast below
    // in case the id now belongs to another kind of object.
    Object* known = s_DebugMaterials[which] != 0 ? FindObjectInInstanceIDMap(s_DebugMaterials[which]) : nullptr;
    if (known != nullptr && known->IsDerivedFrom(Material::GetTypeStatic()))
        return static_cast<Material*>(known);
    s_DebugMaterials[which] = 0;
    Shader* shader = FindShaderByName(kDebugShaders[which]);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    // The id is stored only on success, so after a failure the next call tries again.
    if (material != nullptr)
        s_DebugMaterials[which] = material->GetInstanceID();
    return material;
}

// Pass 0 with the global shader values: its vertex channels, or -1.
int32_t SetPassZero(Material& material)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return -1;
    const Shader* shader = material.GetShader();
    return material.SetPass(0, *context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, 0);
}

// The colour pass in `color`; its channels, or -1.
int32_t SetColorPass(const Vector4f& color)
{
    Material* material = GetDebugMaterial(kColorMaterial);
    if (material == nullptr)
        return -1;
    material->SetColor(FastPropertyName("_Color").index, color);
    return SetPassZero(*material);
}

// The cast drops the fraction, so 290.25 becomes 290.
int32_t ToInt(double value)
{
    return static_cast<int32_t>(value);
}
} // namespace

GIDebugOverlayLayout LayoutGIDebugOverlay(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                          int32_t screenHeight, int32_t screenX, float scale, int32_t border,
                                          int32_t margin)
{
    const int32_t gap = border + margin;
    int32_t width = textureWidth;
    int32_t height = textureHeight;
    // With a scale of zero or less the texture keeps its own size. The size tests also keep the
    // divisions below from meeting a zero.
    if (scale > 0.0f && textureWidth > 0 && textureHeight > 0)
    {
        const double aspect = double(textureHeight) / double(textureWidth);
        const int32_t available = ToInt((screenHeight - 2 * gap + 0.5) * scale);
        // The width sets the height first, and the screen height then caps it. On an 800 by 600
        // screen with a gap of 10 and a scale of 0.5, a 512 by 256 texture gets int(390.25) * 0.5
        // = 195 high, under the cap of 290, and 390 wide. A square texture would be 390 high, so
        // it is capped to 290 by 290.
        height = ToInt(ToInt((screenWidth - 2 * gap + 0.5) * scale) * aspect);
        if (available < height)
            height = available;
        width = ToInt(height / aspect);
    }
    GIDebugOverlayLayout layout;
    // The outer rectangle starts one border before the inner one and is two borders larger, so an
    // even rim shows. With border 2 and margin 8, inner starts at 10 and outer at 8.
    layout.inner = Rectf(float(gap + screenX), float(gap), float(width), float(height));
    layout.outer = Rectf(float(margin + screenX), float(margin), float(width + 2 * border), float(height + 2 * border));
    return layout;
}

GITextureDecode GetGITextureDecode(int32_t textureType)
{
    GITextureDecode decode;
    // Types without a case below keep this vector, as does irradiance when RGB9e5 textures are
    // supported and the baked type when there are no lightmap settings.
    decode.decodeHDR = Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
    // 1 when the active colour space is 0, otherwise 0. Only the emissive and irradiance cases use
    // it.
    const float gamma = GetActiveColorSpace() == 0 ? 1.0f : 0.0f;
    switch (textureType)
    {
    case kGITextureEmissive:
    case kGITextureBakedEmissive:
        decode.decodeHDR = Vector4f(97.0f, 1.0f, 0.0f, 0.0f);
        decode.convertToLinearSpace = gamma;
        decode.staticUV1 = textureType == kGITextureBakedEmissive ? 1.0f : 0.0f;
        break;
    case kGITextureIrradiance:
        if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float])
            decode.decodeHDR = Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
        decode.convertToLinearSpace = gamma;
        break;
    case kGITextureBaked:
        if (const LightmapSettings* settings = GetLightmapSettings())
            decode.decodeHDR = settings->GetLightmapDecodeValues();
        decode.staticUV1 = 1.0f;
        break;
    case kGITextureBakedDirectional:
    case 8:
    case kGITextureBakedAlbedo:
    case kGITextureBakedCharting:
        decode.staticUV1 = 1.0f;
        break;
    default:
        break;
    }
    return decode;
}

Vector4f GetGIDebugWireColor()
{
    return Vector4f(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
}

Vector4f GetGIDebugBackgroundColor(float scale)
{
    // The same test as in the layout: white goes with a scaled overlay, the other colour with one
    // at the texture's own size.
    if (scale > 0.0f)
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    return Vector4f(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);
}

void DrawGIDebugForRenderer(Object* renderer, Texture2D* texture, int32_t textureType, float scale)
{
    if (renderer == nullptr || texture == nullptr || GetGfxDevicePointer() == nullptr)
        return;
    // A mesh renderer gives its own world box and a terrain is asked through its module. Any other
    // object gets no box, but the overlay is still drawn.
    if (MeshRenderer* mesh = FindMeshRendererByID(renderer->GetInstanceID()))
        DrawGIDebugBounds(mesh->GetWorldAABB());
    else if (IsExactlyTerrain(*renderer))
    {
        TerrainModuleInterface* module = GetTerrainModuleInterface();
        if (Terrain* terrain = module != nullptr ? FindActiveTerrain(*module, *renderer) : nullptr)
            DrawGIDebugBounds(module->GetTerrainBounds(*terrain));
    }
    DrawGIDebugOverlay(*texture, true, renderer, textureType, scale);
}

void DrawGIDebugBounds(const AABB& box)
{
    GfxDevice& device = GetGfxDevice();
    // The box is already in world space, so only the world matrix is replaced and the current view
    // and projection apply. It is put back even when no pass could be set.
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f());
    const int32_t channels = SetColorPass(GetGIDebugWireColor());
    if (channels >= 0)
        DrawWireBox(device, box, uint32_t(channels));
    device.SetWorldMatrix(saved);
}

void DrawWireBox(GfxDevice& device, const AABB& box, uint32_t channels)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // Each side is pushed out by a hundredth of the extent, so that the lines lie just outside the
    // box: centre 0 and extent 10 give -10.1 to 10.1.
    const float lo[3] = {c.x - e.x - 0.01f * e.x, c.y - e.y - 0.01f * e.y, c.z - e.z - 0.01f * e.z};
    const float hi[3] = {c.x + e.x + 0.01f * e.x, c.y + e.y + 0.01f * e.y, c.z + e.z + 0.01f * e.z};
    // The corners of one face at height y, going round.
    const float corners[4][2] = {{lo[0], lo[2]}, {hi[0], lo[2]}, {hi[0], hi[2]}, {lo[0], hi[2]}};
    device.ImmediateBegin(kPrimitiveLines, int32_t(channels));
    // Four edges at the bottom height and four at the top; the modulo joins the last corner to the
    // first. With the four uprights below that makes 12 lines from 24 vertices.
    for (float y : {lo[1], hi[1]})
        for (int i = 0; i < 4; ++i)
        {
            const float* a = corners[i];
            const float* b = corners[(i + 1) % 4];
            device.ImmediateVertex(a[0], y, a[1]);
            device.ImmediateVertex(b[0], y, b[1]);
        }
    for (const auto& corner : corners)
    {
        device.ImmediateVertex(corner[0], lo[1], corner[1]);
        device.ImmediateVertex(corner[0], hi[1], corner[1]);
    }
    device.ImmediateEnd();
}

void DrawGIDebugOverlay(Texture2D& texture, bool realtime, Object* renderer, int32_t textureType, float scale)
{
    SavedRenderState saved;
    // The overlay replaces the view, projection and world matrices and the viewport, so the state
    // is saved first and restored on every outcome.
    saved.Save(nullptr);
    GfxDevice& device = GetGfxDevice();
    // The wireframe is drawn only over a scaled picture that succeeded. It sets no viewport or
    // projection itself, but uses the inner rectangle and the 0 to 1 projection left by
    // DrawGITextureOverlay.
    if (DrawGITextureOverlay(device, texture, scale, GetGIDebugBackgroundColor(scale), textureType) && scale > 0.0f &&
        renderer != nullptr)
    {
        if (renderer->IsDerivedFrom(MeshRenderer::GetTypeStatic()))
            DrawRendererUVWireframe(*static_cast<Renderer*>(renderer), realtime);
        else if (IsExactlyTerrain(*renderer))
            DrawTerrainUVWireframe(*renderer, realtime);
    }
    saved.Restore(nullptr);
}

bool DrawGITextureOverlay(GfxDevice& device, Texture2D& texture, float scale, const Vector4f& background,
                          int32_t textureType)
{
    const int32_t textureWidth = texture.GetDataWidth();
    const int32_t textureHeight = texture.GetDataHeight();
    if (textureWidth <= 0 || textureHeight <= 0)
        return false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // Without a shell screen size, the device's current viewport stands in. It has to be read
    // before the overlay sets its own below.
    if (!GetShellScreenSize(screenWidth, screenHeight))
    {
        const Rectf viewport = device.GetViewport();
        screenWidth = int32_t(viewport.width);
        screenHeight = int32_t(viewport.height);
    }
    const GIDebugOverlayLayout layout =
        LayoutGIDebugOverlay(textureWidth, textureHeight, screenWidth, screenHeight, 0, scale);
    Matrix4x4f projection;
    // The projection spans 0 to 1 on both axes, so one unit quad fills whichever viewport is set.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());

    const int32_t frame = SetColorPass(background);
    if (frame < 0)
        return false;
    // The background fills the outer rectangle first and the picture then covers the middle, which
    // leaves the border as a frame.
    device.SetViewport(layout.outer);
    DrawScreenQuad(device, uint32_t(frame));

    const int32_t picture = SetTextureUVMaterialPass(texture, textureType, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    if (picture < 0)
        return false;
    device.SetViewport(layout.inner);
    DrawScreenQuad(device, uint32_t(picture));
    return true;
}

int32_t SetTextureUVMaterialPass(Texture2D& texture, int32_t textureType, const Vector4f& lightmapST)
{
    Material* material = GetDebugMaterial(kTextureUVMaterial);
    if (material == nullptr)
        return -1;
    const GITextureDecode decode = GetGITextureDecode(textureType);
    // All properties are set before SetPassZero makes the pass current. The scale and offset go to
    // the device's built-in values instead of the material, so they stay there for later draws.
    material->SetTexture(FastPropertyName("_MainTex").index, &texture);
    material->SetFloat(FastPropertyName("_StaticUV1").index, decode.staticUV1);
    material->SetVector(FastPropertyName("_Decode_HDR").index, decode.decodeHDR);
    material->SetFloat(FastPropertyName("_ConvertToLinearSpace").index, decode.convertToLinearSpace);
    SetDebugLightmapScaleOffset(GetGfxDevice(), lightmapST);
    return SetPassZero(*material);
}

void SetDebugLightmapScaleOffset(GfxDevice& device, const Vector4f& scaleOffset)
{
    // Both names get the same value, whether baked or realtime UVs are being shown.
    for (const char* name : {"orvex_LightmapST", "orvex_DynamicLightmapST"})
    {
        int32_t index = -1;
        // The index is used to write into an array, so an unknown name or one outside the range is
        // passed over.
        if (FindBuiltinVectorParam(name, index) && index >= 0 && index < kBuiltinVectorCount)
            device.GetBuiltinParamValues().vectors[index] = scaleOffset;
    }
}

void DrawScreenQuad(GfxDevice& device, uint32_t channels)
{
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    device.ImmediateBegin(kPrimitiveQuads, int32_t(channels));
    for (const auto& corner : kCorners)
    {
        // In immediate mode the texture coordinate belongs to the vertex that follows it, so it
        // must come first. Both use the same corner, which spreads the whole texture over the
        // quad.
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

namespace
{
// The UV layout pass: "_Color" the wire colour, the baked or realtime UVs.
int32_t SetUVWireframePass(bool realtime, const Vector4f& scaleOffset)
{
    Material* material = GetDebugMaterial(kUV1sAsPositionsMaterial);
    if (material == nullptr)
        return -1;
    material->SetColor(FastPropertyName("_Color").index, GetGIDebugWireColor());
    // 0 stands for the realtime UVs and 1 for the baked ones, in line with the staticUV1 values
    // that SetTextureUVMaterialPass passes.
    material->SetFloat(FastPropertyName("_StaticUV1").index, realtime ? 0.0f : 1.0f);
    SetDebugLightmapScaleOffset(GetGfxDevice(), scaleOffset);
    return SetPassZero(*material);
}

const EnlightenRendererInformation* FindMappedRenderer(int32_t instanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetSceneMapping().FindRenderer(instanceID) : nullptr;
}
} // namespace

void DrawRendererUVWireframe(Renderer& renderer, bool realtime)
{
    // A scale of 1 and offset of 0 remain when a realtime renderer has no mapping entry, or a
    // baked one has a negative lightmap index.
    Vector4f scaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
    if (realtime)
    {
        if (const EnlightenRendererInformation* entry = FindMappedRenderer(renderer.GetInstanceID()))
            scaleOffset = GetRealtimeLightmapScaleOffset(*entry, &renderer);
    }
    else if (renderer.GetLightmapIndex(0) >= 0)
        scaleOffset = renderer.GetRecord().lightmapScaleOffset;
    const int32_t channels = SetUVWireframePass(realtime, scaleOffset);
    if (channels < 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Wireframe is a device-wide mode, so no return may come between this and the call that turns
    // it off.
    device.SetWireframe(true);
    {
        // The renderer is drawn through a queue of its own holding a single node, which lives in
        // temporary memory only for this scope.
        RenderNodeQueue queue(kMemTempAlloc);
        const int32_t index = queue.AddNode(RenderNode());
        RenderNodeAddRequest request;
        request.renderable = &renderer;
        request.nodeIndex = index;
        if (renderer.AddAsRenderNode(queue, request) >= 0)
        {
            const RenderNode* nodes = queue.GetNodes();
            // One draw for each material slot, with that slot's subset. The loop sets no
            // materials, so the UV pass chosen above is meant for all of them.
            if (nodes[index].draw != nullptr)
                for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
                    nodes[index].draw(nodes, index, uint32_t(channels), renderer.GetSubsetIndex(slot));
        }
    }
    device.SetWireframe(false);
}

void DrawTerrainUVWireframe(Object& object, bool realtime)
{
    TerrainModuleInterface* module = GetTerrainModuleInterface();
    Terrain* terrain = module != nullptr ? FindActiveTerrain(*module, object) : nullptr;
    // A found terrain implies a module, so the module needs no second test. A null at any step
    // ends in the return below.
    Mesh* mesh = terrain != nullptr ? module->GetGIQuadMesh(*terrain) : nullptr;
    if (mesh == nullptr)
        return;
    // The terrain's own lightmap scale-offsets stay in the terrain library:
    // the realtime one is the scene mapping's entry, the baked one the whole
    // lightmap.
    Vector4f scaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
    if (realtime)
        if (const EnlightenRendererInformation* entry = FindMappedRenderer(object.GetInstanceID()))
            scaleOffset = entry->dynamicLightmapSTInSystem;
    // The pass is set before wireframe is switched on, so the early return leaves the device mode
    // untouched.
    const int32_t channels = SetUVWireframePass(realtime, scaleOffset);
    if (channels < 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    DrawUtil::DrawMesh(uint32_t(channels), *mesh, Matrix4x4f(), 0);
    device.SetWireframe(false);
}
