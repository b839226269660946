#include "Runtime/Shaders/GrabPass.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

struct GrabState
{
    RenderTexture* unnamed = nullptr;
    dynamic_array<NamedGrab> named{kMemShader};
};

// Never destroyed: the global allocator is gone once static destructors run.
GrabState& State()
{
    static GrabState* s_State = ORVEX_NEW(GrabState, kMemShader);
    return *s_State;
}

void RoundRect(const Rectf& rect, int32_t out[4])
{
    const RectInt rounded = RectfRoundToRectInt(rect);
    out[0] = rounded.x;
    out[1] = rounded.y;
    out[2] = rounded.width;
    out[3] = rounded.height;
}

RenderTexture* NewGrabTexture(int32_t width, int32_t height, int32_t colorFormat)
{
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(width, height, 0, colorFormat, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}
} // namespace

GrabPassTextureMap::~GrabPassTextureMap()
{
    for (auto& [name, record] : m_Records)
        ORVEX_DELETE(record, m_Label);
}

GrabPassTexture* GrabPassTextureMap::Find(int32_t name) const
{
    const auto at = m_Records.find(name);
    return at == m_Records.end() ? nullptr : at->second;
}

void GrabPassTextureMap::Set(int32_t name, GrabPassTexture* record)
{
    GrabPassTexture*& slot = m_Records[name];
    if (slot != nullptr && slot != record)
        ORVEX_DELETE(slot, m_Label);
    slot = record;
}

int32_t GrabPass::GetGrabTextureName()
{
    // Looked up per use, so the id follows the name map however often it is
    // made.
    return InternShaderPropertyName("_GrabTexture");
}

RenderTexture* GrabPass::Grab(const Camera& camera, int32_t name, bool unnamed, bool copyNow, bool& already)
{
    const ShaderCameraHooks& hooks = GetShaderCameraHooks();
    int32_t area[4] = {0, 0, 0, 0};
    if (const RenderTexture* active = GetActiveRenderTexture())
    {
        area[2] = active->GetWidth();
        area[3] = active->GetHeight();
    }
    else
        RoundRect(hooks.getPixelRect(camera), area);
    already = false;
    const int32_t colorFormat = hooks.getTargetColorFormat(camera);
    GrabState& state = State();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        if (state.unnamed != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(state.unnamed);
        state.unnamed = NewGrabTexture(area[2], area[3], colorFormat);
        texture = state.unnamed;
    }
    else
    {
        NamedGrab* listed = nullptr;
        for (NamedGrab& grab : state.named)
            if (grab.name == name)
                listed = &grab;
        if (listed != nullptr && listed->texture != nullptr)
        {
            already = true;
            return listed->texture;
        }
        texture = NewGrabTexture(area[2], area[3], colorFormat);
        if (listed != nullptr)
            listed->texture = texture;
        else
            state.named.push_back({name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    texture->SetFlipped(false);
    if (copyNow)
        texture->GrabPixels(area[0], area[1], area[2], area[3]);
    texture->SetFilterMode(1);
    return texture;
}

void GrabPass::ApplyImmediate(int32_t name, ShadingContext& context)
{
    Camera* camera = GetShaderCameraHooks().getCurrentCamera();
    if (camera == nullptr)
        return;
    const bool unnamed = name == -1;
    if (unnamed)
        name = GetGrabTextureName();
    bool already = false;
    if (RenderTexture* texture = Grab(*camera, name, unnamed, true, already))
        SetRenderTextureGlobalShaderProperty(*texture, name, context);
}

bool GrabPass::Prepare(GrabPassTextureMap& map, const ShaderPass& pass, const Camera& camera)
{
    const bool unnamed = pass.grabTextureName == -1;
    const int32_t name = unnamed ? GetGrabTextureName() : pass.grabTextureName;
    if (map.Find(name) != nullptr)
        return true;
    bool already = false;
    RenderTexture* texture = Grab(camera, name, unnamed, false, already);
    if (texture == nullptr)
        return false;
    const bool resolved = texture->GetAntiAliasing() > 1;
    const TextureID id = resolved ? texture->GetResolvedColorTextureID() : texture->GetColorTextureID();
    if (id == 0)
        return false;
    GrabPassTexture* record = ORVEX_NEW(GrabPassTexture, map.GetLabel(), map.GetLabel());
    record->texture = id;
    record->surface = resolved ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
    RoundRect(GetShaderCameraHooks().getRenderTargetRect(camera), record->rectangle);
    texture->ClampRectToSize(record->rectangle[0], record->rectangle[1], record->rectangle[2], record->rectangle[3]);
    SetRenderTextureShaderProperty(*texture, name, *record);
    record->flags = static_cast<uint8_t>((unnamed ? kGrabPassUnnamed : 0) | (already ? kGrabPassGrabbed : 0));
    map.Set(name, record);
    if (ShadingContext* global = ShadingContext::GetGlobal())
        global->values.CopyTextureProperty(*record, name);
    return true;
}

void GrabPass::ApplyPrepared(int32_t name, ShadingContext& context, GrabPassTextureMap& map)
{
    if (name == -1)
        name = GetGrabTextureName();
    GrabPassTexture* record = map.Find(name);
    if (record == nullptr)
        return;
    if ((record->flags & kGrabPassUnnamed) != 0 || (record->flags & kGrabPassGrabbed) == 0)
    {
        GetGfxDevice().GrabIntoRenderTexture(record->surface, nullptr, record->rectangle[0], record->rectangle[1],
                                             record->rectangle[2], record->rectangle[3]);
        record->flags = static_cast<uint8_t>(record->flags | kGrabPassGrabbed);
    }
    context.values.CopyTextureProperty(*record, name);
}

void GrabPass::ReleaseAll()
{
    GrabState& state = State();
    RenderBufferManager& pool = GetRenderBufferManager();
    if (state.unnamed != nullptr)
        pool.ReleaseTempBuffer(state.unnamed);
    state.unnamed = nullptr;
    for (const NamedGrab& grab : state.named)
        if (grab.texture != nullptr)
            pool.ReleaseTempBuffer(grab.texture);
    state.named.clear();
}

void GrabPass::Reset()
{
    GrabState& state = State();
    state.unnamed = nullptr;
    state.named.clear();
}

RenderTexture* GrabPass::GetUnnamedTexture()
{
    return State().unnamed;
}

uint32_t GrabPass::GetNamedCount()
{
    return State().named.size();
}
