/*
 * Keeps raw pointers to the loaded custom render textures in six lists and, once a frame, redraws
 * the ones that are due. Adding, refreshing and queueing only file textures in those lists;
 * drawing waits for FrameUpdate, which refreshes each texture's derived data, initializes, then
 * updates in dependency order. Both drawing loops bind one face or slice at a time, pass it to a
 * Draw method that sets the material values and draws, and finally put back the render target they
 * found. The property names, blit material and depth state are shared by all textures and must be
 * loaded before any drawing.
 */
#include "Runtime/Cameras/CustomRenderTextureManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/CustomRenderTexture.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/CopyTexture.h"

namespace
{
CustomRenderTextureManager* s_Manager = nullptr;

// The most zones one draw can carry: the presized material arrays and the ids buffer in
// DrawUpdateZones both hold 16, so the two have to change together.
constexpr int32_t kZoneArraySize = 16;
constexpr uint32_t kClearColor = 1;
// Two triangles per zone.
constexpr int32_t kVerticesPerZone = 6;

typedef dynamic_array<CustomRenderTexture*> TextureList;

bool Contains(const TextureList& list, const CustomRenderTexture* texture)
{
    return std::find(list.begin(), list.end(), texture) != list.end();
}

// For lists where one entry is enough. QueueUpdate pushes directly instead, because each duplicate
// there means one more update.
void AppendOnce(TextureList& list, CustomRenderTexture* texture)
{
    if (!Contains(list, texture))
        list.push_back(texture);
}

// std::remove only moves the kept entries forward, so the erase is needed to shorten the list.
// Every copy goes, including several queued updates of one texture.
void RemoveAll(TextureList& list, const CustomRenderTexture* texture)
{
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// Makes the texture's surfaces the render target at mip 0 with that face and
// slice; null binds the back buffer.
void BindTarget(RenderTexture* texture, int32_t face, int32_t slice)
{
    // The passes set their own viewports.
    RenderTexture::SetActive(texture, 0, face, slice, kRTNoViewport);
}

// The passes a texture is drawn in: six faces, a volume's slices, else one.
int32_t PassCount(const CustomRenderTexture& texture)
{
    if (texture.GetDimension() == kTexDimCube)
        return 6;
    if (texture.GetDimension() == kTexDim3D)
        return texture.GetVolumeDepth();
    return 1;
}

// `texture` decides what k means, while `target` is what gets bound and may be another buffer. For
// k = 3 a cube binds face 3, slice 0 and a volume binds face -1, slice 3; other dimensions ignore
// k and bind face -1, slice 0.
void BindPass(CustomRenderTexture& texture, RenderTexture* target, int32_t k)
{
    const bool cube = texture.GetDimension() == kTexDimCube;
    const bool volume = texture.GetDimension() == kTexDim3D;
    BindTarget(target, cube ? k : -1, volume ? k : 0);
}
} // namespace

CustomRenderTextureManager* GetCustomRenderTextureManagerPointer()
{
    return s_Manager;
}

void CreateCustomRenderTextureManagerInstance()
{
    // A second call keeps the existing instance and its lists.
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(CustomRenderTextureManager, kMemRenderer);
}

void DestroyCustomRenderTextureManagerInstance()
{
    ORVEX_DELETE(s_Manager, kMemRenderer);
    // Cleared so that the getter reports null and a later create makes a fresh instance.
    s_Manager = nullptr;
}

CustomRenderTextureManager::CustomRenderTextureManager()
    : m_All(kMemRenderer), m_InitOnce(kMemRenderer), m_InitEveryFrame(kMemRenderer), m_UpdateEveryFrame(kMemRenderer),
      m_UpdateOnce(kMemRenderer), m_PendingDependencies(kMemRenderer)
{
}

// The blit material is hidden and goes with the objects when the object
// model stops; the depth state belongs to the device's state cache.
CustomRenderTextureManager::~CustomRenderTextureManager() = default;

Material* CustomRenderTextureManager::GetBlitMaterial() const
{
    // Only the instance ID is stored and it is resolved on each call, so callers have to test the
    // result for null.
    return PPtr<Material>::FromInstanceID(m_BlitMaterial).Resolve();
}

// --- Lists ------------------------------------------------------------------

void CustomRenderTextureManager::PresizeMaterialArrays(Material& material)
{
    const Vector4f zeros[kZoneArraySize] = {};
    const float zeroFloats[kZoneArraySize] = {};
    // Looked up by string because this method is static and AddTexture can reach it before
    // LoadSharedResources has filled m_Names.
    material.SetVectorArray(FastPropertyName("CustomRenderTextureCenters").index, zeros, kZoneArraySize);
    material.SetVectorArray(FastPropertyName("CustomRenderTextureSizesAndRotations").index, zeros, kZoneArraySize);
    material.SetFloatArray(FastPropertyName("CustomRenderTexturePrimitiveIDs").index, zeroFloats, kZoneArraySize);
}

void CustomRenderTextureManager::AddTexture(CustomRenderTexture& texture)
{
    // A texture already listed stays as it was filed, so adding it twice does not queue another
    // initialization.
    if (Contains(m_All, &texture))
        return;
    Material* material = texture.GetMaterial();
    // A texture without an update material is still listed: it can be initialized, and
    // DrawUpdateZones returns early for it.
    if (material != nullptr)
    {
        PresizeMaterialArrays(*material);
        Shader* shader = material->GetShader();
        if (shader == nullptr || !shader->IsSupported())
        {
            material->GetProperties();
            return;
        }
    }
    // Only marked here; FrameUpdate builds the dependencies before it sorts anything.
    m_PendingDependencies.push_back(&texture);
    m_All.push_back(&texture);
    RefreshTextureLists(texture);
}

void CustomRenderTextureManager::RefreshTextureLists(CustomRenderTexture& texture)
{
    // A texture that now runs every frame must lose its queued single passes, or it would be drawn
    // more than once in the frame. A change to another mode leaves passes already queued in place.
    if (texture.GetUpdateMode() == kCustomTextureEveryFrame)
        RemoveAll(m_UpdateOnce, &texture);
    if (texture.GetInitializationMode() == kCustomTextureEveryFrame)
        RemoveAll(m_InitOnce, &texture);
    // Taken out whatever the mode, so a texture that has left every-frame mode does not linger.
    // One still in that mode goes back in at the end, which can break the dependency order, hence
    // the sort flag below.
    RemoveAll(m_UpdateEveryFrame, &texture);
    RemoveAll(m_InitEveryFrame, &texture);
    if (texture.GetInitializationMode() == kCustomTextureOnce)
        AppendOnce(m_InitOnce, &texture);
    else if (texture.GetInitializationMode() == kCustomTextureEveryFrame)
        AppendOnce(m_InitEveryFrame, &texture);
    if (texture.GetUpdateMode() == kCustomTextureOnce)
        AppendOnce(m_UpdateOnce, &texture);
    else if (texture.GetUpdateMode() == kCustomTextureEveryFrame)
    {
        AppendOnce(m_UpdateEveryFrame, &texture);
        m_SortEveryFrameList = true;
    }
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int32_t count)
{
    if (texture.GetUpdateMode() == kCustomTextureEveryFrame)
        return;
    // A count of 3 draws the texture three times in the next frame; zero or a negative count adds
    // nothing.
    for (int32_t i = 0; i < count; ++i)
        m_UpdateOnce.push_back(&texture);
}

void CustomRenderTextureManager::ForgetTexture(CustomRenderTexture& texture)
{
    // The lists hold raw pointers, so the texture has to leave all six before its memory goes;
    // FrameUpdate would dereference a leftover entry.
    RemoveAll(m_UpdateOnce, &texture);
    RemoveAll(m_InitOnce, &texture);
    RemoveAll(m_UpdateEveryFrame, &texture);
    RemoveAll(m_InitEveryFrame, &texture);
    RemoveAll(m_PendingDependencies, &texture);
    RemoveAll(m_All, &texture);
}

void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture& texture)
{
    ForgetTexture(texture);
    texture.ClearDependencies();
    texture.ClearDependents();
}

// --- Frame ------------------------------------------------------------------

void CustomRenderTextureManager::LoadSharedResources()
{
    // Also set when RebuildAll gets here first, so that FrameUpdate does not load everything a
    // second time.
    m_Initialized = true;
    // Interned here, not at construction: the manager is made before the
    // shader property names start up.
    m_Names.centers = FastPropertyName("CustomRenderTextureCenters").index;
    m_Names.sizesAndRotations = FastPropertyName("CustomRenderTextureSizesAndRotations").index;
    m_Names.primitiveIDs = FastPropertyName("CustomRenderTexturePrimitiveIDs").index;
    m_Names.parameters = FastPropertyName("CustomRenderTextureParameters").index;
    m_Names.info = FastPropertyName("_CustomRenderTextureInfo").index;
    m_Names.self2D = FastPropertyName("_SelfTexture2D").index;
    m_Names.self3D = FastPropertyName("_SelfTexture3D").index;
    m_Names.selfCube = FastPropertyName("_SelfTextureCube").index;
    m_Names.color = FastPropertyName("_Color").index;
    m_Names.mainTex = FastPropertyName("_MainTex").index;
    // Made again on every rebuild: the previous one goes first.
    if (Material* previous = GetBlitMaterial())
        DestroyAndFreeObject(previous);
    m_BlitMaterial = 0;
    GetKeptShaderMaterial(m_BlitMaterial, "Hidden/BlitCopy");
    if (GfxDevice* device = GetGfxDevicePointer())
    {
        // With depth writes off and the test always passing, zones land in draw order whatever a
        // depth buffer holds.
        DepthStateDesc desc;
        desc.depthWrite = 0;
        desc.depthFunc = kGfxCompareAlways;
        m_DepthState = device->CreateDepthState(desc);
    }
}

void CustomRenderTextureManager::FrameUpdate(bool force, int32_t frameCount, float deltaTime)
{
    // m_LastFrame starts at -1, so frame 0 runs. A forced call in a frame already done adds
    // deltaTime to the elapsed times again.
    if (frameCount == m_LastFrame && !force)
        return;
    // Noted before the device check: without a device the frame still counts as done, and the
    // elapsed times stand still.
    m_LastFrame = frameCount;
    // Everything below draws.
    if (GetGfxDevicePointer() == nullptr)
        return;
    if (!m_Initialized)
        LoadSharedResources();
    // Has to come before UpdateTextures, whose sort reads these dependencies.
    for (CustomRenderTexture* texture : m_PendingDependencies)
        texture->RebuildDependencies();
    m_PendingDependencies.clear();
    // A copy: queueing an update may not move the list under the loop.
    const TextureList all = m_All;
    for (CustomRenderTexture* texture : all)
    {
        texture->SetElapsedTime(texture->GetElapsedTime() + deltaTime);
        // This call and the next two prepare the surfaces, zone arrays and second buffer that the
        // passes below read, so they must run before any drawing.
        texture->RenderTexture::Create();
        texture->RebuildZoneData();
        texture->SyncSecondBuffer();
        // A changed material may sample other textures, so the dependencies are built again. The
        // update queued here is drawn later in this same call.
        if (texture->MaterialsChanged())
        {
            texture->RebuildDependencies();
            QueueUpdate(*texture, 1);
        }
    }
    // Initialization goes first so that the updates draw over, and sample, content that is already
    // initialized.
    InitializeTextures(m_InitOnce);
    InitializeTextures(m_InitEveryFrame);
    // The update-once list is filled anew for each frame and so is always sorted. The every-frame
    // list is sorted in place and keeps that order between frames, so it is sorted again only
    // after RefreshTextureLists has re-added a texture.
    UpdateTextures(m_UpdateOnce, true);
    UpdateTextures(m_UpdateEveryFrame, m_SortEveryFrameList);
    m_UpdateOnce.clear();
    m_InitOnce.clear();
    m_SortEveryFrameList = false;
}

void CustomRenderTextureManager::InitializeTextures(const TextureList& list)
{
    RenderTexture* remembered = GetActiveRenderTexture();
    for (CustomRenderTexture* texture : list)
    {
        const int32_t count = PassCount(*texture);
        const bool cube = texture->GetDimension() == kTexDimCube;
        for (int32_t k = 0; k < count; ++k)
        {
            // Bit k of the mask stands for face k: a mask of 5 (binary 101) draws faces 0 and 2
            // only.
            if (cube && (texture->GetCubemapFaceMask() & (1u << k)) == 0)
                continue;
            BindPass(*texture, texture->GetRenderTarget(), k);
            DrawInitialization(*texture, k);
            // When drawing goes to a separate buffer, the texture itself gets the same content;
            // otherwise it would keep its old content until an update.
            if (texture->GetDoubleBuffered() && texture->GetRenderTarget() != texture)
            {
                BindPass(*texture, texture, k);
                DrawInitialization(*texture, k);
            }
        }
    }
    BindTarget(remembered, -1, 0);
}

void CustomRenderTextureManager::UpdateTextures(TextureList& list, bool sort)
{
    if (sort)
        SortByDependencies(list);
    RenderTexture* remembered = GetActiveRenderTexture();
    for (CustomRenderTexture* texture : list)
    {
        // The elapsed time was advanced in FrameUpdate. With a period of 0.5 and frames of 0.2 the
        // sum after a draw goes 0.2, 0.4, 0.6, so the third frame draws, and the reset to zero
        // drops the surplus 0.1. Queued single updates are not held back by the period.
        if (texture->GetUpdateMode() == kCustomTextureEveryFrame &&
            double(texture->GetUpdatePeriod()) > double(texture->GetElapsedTime()))
            continue;
        texture->SetElapsedTime(0.0f);
        // The update material samples the texture itself while the passes draw to its render
        // target, so the buffers are copied before the first zone is drawn.
        if (texture->GetDoubleBuffered() && texture->GetSecondBuffer() != nullptr)
            CopyTexture(texture->GetSecondBuffer(), texture);
        // A half-open range, one pass by default. A volume may redraw only some slices: first 4
        // and end 8 draw slices 4 to 7.
        int32_t first = 0, end = 1;
        if (texture->GetDimension() == kTexDimCube)
            end = 6;
        else if (texture->GetDimension() == kTexDim3D)
            texture->GetUpdateSliceRange(first, end);
        const bool cube = texture->GetDimension() == kTexDimCube;
        for (int32_t k = first; k < end; ++k)
        {
            BindPass(*texture, texture->GetRenderTarget(), k);
            if (!cube || (texture->GetCubemapFaceMask() & (1u << k)) != 0)
                DrawUpdateZones(*texture, k);
        }
    }
    BindTarget(remembered, -1, 0);
}

// For slice 8 of a 256 x 128 x 32 volume the info vector is (256, 128, 32, 8) and the parameters
// are (1 for pixel space or else 0, 0.25, 1, 0). For a cube `slice` carries the face index.
void CustomRenderTextureManager::SetTextureValues(Material& material, CustomRenderTexture& texture, int32_t slice)
{
    const float depth = float(texture.GetVolumeDepth());
    const bool pixels = texture.GetUpdateZoneSpace() == kUpdateZonePixel;
    const bool volume = texture.GetDimension() == kTexDim3D;
    material.SetVector(m_Names.info, Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), depth,
                                              float(slice)));
    material.SetVector(m_Names.parameters,
                       Vector4f(pixels ? 1.0f : 0.0f, float(slice) / depth, volume ? 1.0f : 0.0f, 0.0f));
}

// Draws into whatever InitializeTextures has bound. It tries the init material, then the init
// texture with the init color, then a plain clear to that color, so a material source without a
// material falls through to the other two.
void CustomRenderTextureManager::DrawInitialization(CustomRenderTexture& texture, int32_t slice)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    Material* initMaterial = texture.GetInitMaterial();
    if (texture.GetInitSource() == kCustomTextureInitMaterial && initMaterial != nullptr)
    {
        SetTextureValues(*initMaterial, texture, slice);
        if (context != nullptr)
            BlitWithMaterialToBoundTarget(*context, nullptr, *initMaterial, 0);
        return;
    }
    const ColorRGBAf& color = texture.GetInitColor();
    Texture* initTexture = texture.GetInitTexture();
    Material* blit = GetBlitMaterial();
    if (initTexture != nullptr && blit != nullptr)
    {
        blit->SetColor(m_Names.color, Vector4f(color.r, color.g, color.b, color.a));
        blit->SetTexture(m_Names.mainTex, initTexture);
        if (context != nullptr)
            BlitWithMaterialToBoundTarget(*context, nullptr, *blit, 0);
        return;
    }
    const float clearColor[4] = {color.r, color.g, color.b, color.a};
    GetGfxDevice().Clear(kClearColor, clearColor, 1.0f, 0);
}

// Walks the draw commands, each taking the next zoneCount entries of the zone arrays, with one
// draw per command. Commands of 2 and 3 zones read entries 0 to 1 and 2 to 4, and draw 12 and 18
// vertices.
void CustomRenderTextureManager::DrawUpdateZones(CustomRenderTexture& texture, int32_t slice)
{
    Material* material = texture.GetMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // BindTarget leaves the viewport alone, so the full target size is set here.
    device.SetViewport(Rectf(0.0f, 0.0f, float(texture.GetWidth()), float(texture.GetHeight())));
    SetTextureValues(*material, texture, slice);
    const bool doubleBuffered = texture.GetDoubleBuffered();
    const int32_t dimension = texture.GetDimension();
    // At most one of the three receives the texture, the one matching its dimension. The others
    // are set to null so that nothing remains from another texture using the same material. A
    // single-buffered texture gets none, since it would be sampled while being drawn into.
    material->SetTexture(m_Names.self2D, doubleBuffered && dimension == kTexDim2D ? &texture : nullptr);
    material->SetTexture(m_Names.self3D, doubleBuffered && dimension == kTexDim3D ? &texture : nullptr);
    material->SetTexture(m_Names.selfCube, doubleBuffered && dimension == kTexDimCube ? &texture : nullptr);
    device.SetDepthState(m_DepthState);
    ShadingContext* context = ShadingContext::GetGlobal();
    const dynamic_array<ZoneDrawCommand>& commands = texture.GetDrawCommands();
    const dynamic_array<Vector4f>& centers = texture.GetZoneCenters();
    const dynamic_array<Vector4f>& sizes = texture.GetZoneSizesAndRotations();
    const dynamic_array<uint32_t>& primitives = texture.GetZonePrimitiveIDs();
    size_t offset = 0;
    for (size_t j = 0; j < commands.size(); ++j)
    {
        const ZoneDrawCommand& command = commands[j];
        // The derived arrays always hold every command's zones; stop rather
        // than read past them should they not.
        if (offset + command.zoneCount > centers.size())
            break;
        // The first command needs no copy of its own because UpdateTextures makes one before the
        // passes begin.
        if (command.needSwap && j > 0 && doubleBuffered && texture.GetSecondBuffer() != nullptr)
            CopyTexture(texture.GetSecondBuffer(), &texture);
        // A command's pass of -1 stands for the pass chosen on the texture.
        const int32_t pass = command.pass == -1 ? int32_t(texture.GetShaderPass()) : command.pass;
        const int32_t count = int32_t(command.zoneCount);
        float ids[16];
        // Copies the bits of the integer IDs without converting them: ID 1 arrives as the bit
        // pattern 1, not as 1.0f, so a reader has to reinterpret the float as an integer.
        std::memcpy(ids, primitives.data() + offset, sizeof(float) * size_t(count));
        material->SetVectorArray(m_Names.centers, centers.data() + offset, count);
        material->SetVectorArray(m_Names.sizesAndRotations, sizes.data() + offset, count);
        material->SetFloatArray(m_Names.primitiveIDs, ids, count);
        // A pass the material does not have draws nothing.
        if (context != nullptr && material->SetPass(pass, *context, 0, 0) != -1)
            device.DrawNullGeometry(kPrimitiveTriangles, kVerticesPerZone * count, 1);
        offset += command.zoneCount;
    }
}

// Draws nothing itself; the queued work is done by the next FrameUpdate that runs. An
// initialization already waiting is not doubled, but an update already waiting is joined by
// another.
void CustomRenderTextureManager::RebuildAll()
{
    LoadSharedResources();
    for (CustomRenderTexture* texture : m_All)
    {
        if (Material* material = texture->GetMaterial())
            PresizeMaterialArrays(*material);
        if (texture->GetInitializationMode() != kCustomTextureEveryFrame)
            AppendOnce(m_InitOnce, texture);
        QueueUpdate(*texture, 1);
    }
}

// --- Ordering ---------------------------------------------------------------

void CustomRenderTextureManager::SortByDependencies(TextureList& list)
{
    const size_t count = list.size();
    if (count < 2)
        return;
    // Each texture's closure, then repeatedly the first remaining texture
    // that must follow none of the remaining others (the relation "after a
    // texture of my closure that does not have me in its own" is a strict
    // order, so one always exists). Lists are short: quadratic is fine.
    std::vector<dynamic_array<CustomRenderTexture*>> closures(count, dynamic_array<CustomRenderTexture*>(kMemTempAlloc));
    // The closure is used rather than the direct dependencies, so the order also holds when two
    // listed textures are linked through one that is not in the list.
    for (size_t i = 0; i < count; ++i)
        list[i]->GetDependencyClosure(closures[i]);
    auto inClosure = [&](size_t of, const CustomRenderTexture* texture)
    { return std::find(closures[of].begin(), closures[of].end(), texture) != closures[of].end(); };
    // Two textures in each other's closure form a cycle, and neither has to follow the other. The
    // pointer comparison keeps several queued entries of one texture from blocking each other.
    auto mustFollow = [&](size_t a, size_t b)
    { return list[a] != list[b] && inClosure(a, list[b]) && !inClosure(b, list[a]); };
    std::vector<bool> taken(count, false);
    TextureList ordered(kMemTempAlloc);
    // Textures without dependencies first, in their order.
    for (size_t i = 0; i < count; ++i)
    {
        if (list[i]->GetDependencies().empty())
        {
            ordered.push_back(list[i]);
            taken[i] = true;
        }
    }
    // If C samples B and B samples A, the list C, B, A starts with A from the loop above. C is
    // then held back by B, B is picked, and the result is A, B, C.
    while (ordered.size() < count)
    {
        size_t pick = count;
        for (size_t a = 0; a < count && pick == count; ++a)
        {
            if (taken[a])
                continue;
            bool free = true;
            for (size_t b = 0; b < count && free; ++b)
                free = taken[b] || !mustFollow(a, b);
            if (free)
                pick = a;
        }
        // Taking the first remaining entry when none is free keeps the loop advancing, so it ends
        // after at most `count` rounds.
        if (pick == count)
            pick = size_t(std::find(taken.begin(), taken.end(), false) - taken.begin());
        ordered.push_back(list[pick]);
        taken[pick] = true;
    }
    list = ordered;
}
