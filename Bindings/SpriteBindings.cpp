// The internal calls of OrvexEngine.Sprite, OrvexEngine.SpriteRenderer and
// OrvexEngine.Sprites.DataUtility (group kCallsSprite, one registrar):
// creating a sprite from a texture rectangle (the rectangle must lie inside
// the texture's data and the pixels per unit be positive, else
// ArgumentException), its rectangles, pivot, border, bounds and packing
// state (packing queries of an unpacked sprite raise the engine exception),
// its mesh as managed arrays, overriding its geometry (allowed only for
// sprites whose mesh may be replaced), the renderer's sprite, colour, flips,
// draw mode, size, tiling, tiling support and bounds, and the UV rectangles,
// padding and minimum size for the UI. Calls on a wrapper without a native object raise
// NullReferenceException. Main thread.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// --- Sprite ------------------------------------------------------------------------------------

MonoObject* Sprite_INTERNAL_CALL_Create(MonoObject* textureWrapper, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(textureWrapper));
    if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetTypeStatic()))
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
    // Written so that NaN is refused too.
    if (!(rect->x + rect->width <= float(width)) || !(rect->y + rect->height <= float(height)))
    {
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.",
                                          double(rect->x), double(rect->y), double(rect->width), double(rect->height),
                                          width, height);
        return nullptr;
    }
    if (!(pixelsPerUnit > 0.0f))
    {
        Scripting::RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");
        return nullptr;
    }
    Sprite* sprite =
        static_cast<Sprite*>(Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->AwakeAfterLoad(kAwakeModeAddComponent);
    sprite->CreateFromTexture(texture, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border, -1.0f, false, nullptr);
    sprite->AwakeAfterLoad(kAwakeModeAddComponent);
    return Scripting::ScriptingWrapperFor(sprite);
}

void Sprite_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    if (Sprite* sprite = GetRef<Sprite>(self))
        *out = sprite->GetBounds();
}

void Sprite_INTERNAL_get_rect(MonoObject* self, Rectf* out)
{
    if (Sprite* sprite = GetRef<Sprite>(self))
        *out = sprite->GetRect();
}

float Sprite_get_pixelsPerUnit(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    return sprite != nullptr ? sprite->GetPixelsToUnits() : 0.0f;
}

// Packed sprites other than rectangle-packed ones have no texture rectangle.
bool RefuseUnlessRectanglePacked(const Sprite& sprite, const char* what)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.IsPacked() && !rd.IsRectanglePacked())
    {
        Scripting::RaiseOrvexException("Sprite is not rectangle-packed. %s is invalid.", what);
        return true;
    }
    return false;
}

void Sprite_INTERNAL_get_textureRect(MonoObject* self, Rectf* out)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite != nullptr && !RefuseUnlessRectanglePacked(*sprite, "TextureRect"))
        *out = sprite->GetRenderData().textureRect;
}

void Sprite_Internal_GetTextureRectOffset(MonoObject* self, Vector2f* out)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite != nullptr && !RefuseUnlessRectanglePacked(*sprite, "TextureRectOffset"))
        *out = sprite->GetRenderData().textureRectOffset;
}

bool Sprite_get_packed(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    return sprite != nullptr && sprite->GetRenderData().IsPacked();
}

// The packed sprite, or null with the engine exception raised.
Sprite* PackedSprite(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite == nullptr)
        return nullptr;
    if (!sprite->GetRenderData().IsPacked())
    {
        Scripting::RaiseOrvexException("Sprite is not packed.");
        return nullptr;
    }
    return sprite;
}

int32_t Sprite_get_packingMode(MonoObject* self)
{
    Sprite* sprite = PackedSprite(self);
    return sprite != nullptr && sprite->GetRenderData().IsRectanglePacked() ? 1 : 0;
}

int32_t Sprite_get_packingRotation(MonoObject* self)
{
    Sprite* sprite = PackedSprite(self);
    return sprite != nullptr ? int32_t(sprite->GetRenderData().GetPackingRotation()) : 0;
}

void Sprite_Internal_GetPivot(MonoObject* self, Vector2f* out)
{
    if (Sprite* sprite = GetRef<Sprite>(self))
        *out =
            Vector2f(sprite->GetPivot().x * sprite->GetRect().width, sprite->GetPivot().y * sprite->GetRect().height);
}

void Sprite_INTERNAL_get_border(MonoObject* self, Vector4f* out)
{
    if (Sprite* sprite = GetRef<Sprite>(self))
        *out = sprite->GetBorder();
}

MonoObject* Sprite_get_texture(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    return sprite != nullptr ? Scripting::ScriptingWrapperFor(sprite->GetRenderData().texture.Resolve()) : nullptr;
}

MonoObject* Sprite_get_associatedAlphaSplitTexture(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    return sprite != nullptr ? Scripting::ScriptingWrapperFor(sprite->GetRenderData().alphaTexture.Resolve()) : nullptr;
}

// A reference on the sprite's shared mesh record while a reader copies from
// it, released on every path (the last holder frees the record).
class HeldMeshData
{
public:
    explicit HeldMeshData(const SharedMeshData* mesh) : m_Mesh(const_cast<SharedMeshData*>(mesh))
    {
        if (m_Mesh != nullptr)
            m_Mesh->AddRef();
    }
    ~HeldMeshData()
    {
        if (m_Mesh != nullptr)
            m_Mesh->Release();
    }
    HeldMeshData(const HeldMeshData&) = delete;
    HeldMeshData& operator=(const HeldMeshData&) = delete;
    const SharedMeshData* get() const { return m_Mesh; }

private:
    SharedMeshData* m_Mesh;
};

// Channel `channel` (two floats of each vertex) of the prepared mesh as a
// Vector2[]; an empty array when the mesh lacks it.
MonoArray* ChannelAsVector2s(MonoObject* self, int32_t channel)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite == nullptr)
        return nullptr;
    sprite->PrepareRenderingData();
    MonoClass* vector2 = Scripting::FindEngineClass("Vector2");
    const HeldMeshData held(sprite->GetRenderData().GetMeshData());
    const SharedMeshData* mesh = held.get();
    const bool has = mesh != nullptr && mesh->m_VertexData.HasChannel(channel);
    const uint32_t count = has ? mesh->m_VertexData.GetVertexCount() : 0;
    dynamic_array<Vector2f> values(kMemTempAlloc);
    values.resize_uninitialized(count);
    if (count != 0)
    {
        const StridedPointer at = mesh->m_VertexData.GetChannelDataPointer(channel);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(&values[i], at.address + size_t(i) * at.stride, sizeof(Vector2f));
    }
    return Bindings::NewValueArray(vector2, values.data(), count);
}

MonoArray* Sprite_get_vertices(MonoObject* self)
{
    return ChannelAsVector2s(self, kVertexChannelPosition);
}

MonoArray* Sprite_get_uv(MonoObject* self)
{
    return ChannelAsVector2s(self, kVertexChannelTexCoord0);
}

MonoArray* Sprite_get_triangles(MonoObject* self)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite == nullptr)
        return nullptr;
    sprite->PrepareRenderingData();
    const HeldMeshData held(sprite->GetRenderData().GetMeshData());
    const SharedMeshData* mesh = held.get();
    const uint32_t count = mesh != nullptr ? mesh->m_IndexBuffer.size() / 2 : 0;
    return Bindings::NewValueArray(Scripting::FindCorlibClass("UInt16", "System"),
                                   count != 0 ? reinterpret_cast<const uint16_t*>(mesh->m_IndexBuffer.data()) : nullptr,
                                   count);
}

void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite* sprite = GetRef<Sprite>(self);
    if (sprite == nullptr)
        return;
    if (!sprite->GetRenderData().IsTightMesh())
    {
        ORVEX_REPORT(kLogModeError, sprite->GetInstanceID(), "Not allowed to override geometry on sprite '%s'",
                     sprite->GetName());
        return;
    }
    if (vertices == nullptr || triangles == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    dynamic_array<Vector2f> points(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    Bindings::CopyArrayArgument(vertices, points);
    Bindings::CopyArrayArgument(triangles, indices);
    sprite->OverrideGeometry(points.data(), points.size(), indices.data(), indices.size());
}

// --- SpriteRenderer ----------------------------------------------------------------------------

MonoObject* SpriteRenderer_GetSprite_INTERNAL(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr ? Scripting::ScriptingWrapperFor(renderer->GetSprite().Resolve()) : nullptr;
}

void SpriteRenderer_SetSprite_INTERNAL(MonoObject* self, MonoObject* spriteWrapper)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    if (renderer == nullptr)
        return;
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(spriteWrapper));
    renderer->SetSprite(
        object != nullptr && object->IsDerivedFrom(Sprite::GetTypeStatic()) ? static_cast<Sprite*>(object) : nullptr);
}

void SpriteRenderer_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        *out = renderer->GetColor();
}

void SpriteRenderer_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetColor(*color);
}

bool SpriteRenderer_get_flipX(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr && renderer->GetFlipX();
}

void SpriteRenderer_set_flipX(MonoObject* self, bool flip)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetFlipX(flip);
}

bool SpriteRenderer_get_flipY(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr && renderer->GetFlipY();
}

void SpriteRenderer_set_flipY(MonoObject* self, bool flip)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetFlipY(flip);
}

int32_t SpriteRenderer_get_drawMode(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr ? renderer->GetDrawMode() : 0;
}

void SpriteRenderer_set_drawMode(MonoObject* self, int32_t mode)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetDrawMode(mode);
}

void SpriteRenderer_INTERNAL_get_size(MonoObject* self, Vector2f* out)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        *out = renderer->GetSize();
}

void SpriteRenderer_INTERNAL_set_size(MonoObject* self, const Vector2f* size)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetSize(*size);
}

float SpriteRenderer_get_adaptiveModeThreshold(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr ? renderer->GetAdaptiveModeThreshold() : 0.0f;
}

void SpriteRenderer_set_adaptiveModeThreshold(MonoObject* self, float threshold)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetAdaptiveModeThreshold(threshold);
}

int32_t SpriteRenderer_get_tileMode(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr ? renderer->GetSpriteTileMode() : 0;
}

void SpriteRenderer_set_tileMode(MonoObject* self, int32_t mode)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        renderer->SetSpriteTileMode(mode);
}

bool SpriteRenderer_get_shouldSupportTiling(MonoObject* self)
{
    SpriteRenderer* renderer = GetRef<SpriteRenderer>(self);
    return renderer != nullptr && renderer->GetShouldSupportTiling();
}

// The box of the current draw mode.
void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(MonoObject* self, AABB* out)
{
    if (SpriteRenderer* renderer = GetRef<SpriteRenderer>(self))
        *out = renderer->GetSpriteBounds(renderer->GetDrawMode());
}

// --- DataUtility -------------------------------------------------------------------------------

// The sprite argument; null sprites raise NullReferenceException.
Sprite* SpriteArgument(MonoObject* wrapper)
{
    return GetRef<Sprite>(wrapper);
}

void DataUtility_INTERNAL_CALL_GetInnerUV(MonoObject* spriteWrapper, Vector4f* out)
{
    if (Sprite* sprite = SpriteArgument(spriteWrapper))
        *out = sprite->GetInnerUV();
}

void DataUtility_INTERNAL_CALL_GetOuterUV(MonoObject* spriteWrapper, Vector4f* out)
{
    if (Sprite* sprite = SpriteArgument(spriteWrapper))
        *out = sprite->GetOuterUV();
}

void DataUtility_INTERNAL_CALL_GetPadding(MonoObject* spriteWrapper, Vector4f* out)
{
    if (Sprite* sprite = SpriteArgument(spriteWrapper))
        *out = sprite->GetPadding();
}

void DataUtility_Internal_GetMinSize(MonoObject* spriteWrapper, Vector2f* out)
{
    if (Sprite* sprite = SpriteArgument(spriteWrapper))
    {
        const Vector4f& border = sprite->GetBorder();
        *out = Vector2f(border.x + border.z, border.y + border.w);
    }
}

void RegisterSpriteBindings()
{
    const BindingEntry sprite[] = {
        {"INTERNAL_CALL_Create", BindingFunction(&Sprite_INTERNAL_CALL_Create)},
        {"INTERNAL_get_bounds", BindingFunction(&Sprite_INTERNAL_get_bounds)},
        {"INTERNAL_get_rect", BindingFunction(&Sprite_INTERNAL_get_rect)},
        {"get_pixelsPerUnit", BindingFunction(&Sprite_get_pixelsPerUnit)},
        {"INTERNAL_get_textureRect", BindingFunction(&Sprite_INTERNAL_get_textureRect)},
        {"Internal_GetTextureRectOffset", BindingFunction(&Sprite_Internal_GetTextureRectOffset)},
        {"get_packed", BindingFunction(&Sprite_get_packed)},
        {"get_packingMode", BindingFunction(&Sprite_get_packingMode)},
        {"get_packingRotation", BindingFunction(&Sprite_get_packingRotation)},
        {"Internal_GetPivot", BindingFunction(&Sprite_Internal_GetPivot)},
        {"INTERNAL_get_border", BindingFunction(&Sprite_INTERNAL_get_border)},
        {"get_texture", BindingFunction(&Sprite_get_texture)},
        {"get_associatedAlphaSplitTexture", BindingFunction(&Sprite_get_associatedAlphaSplitTexture)},
        {"get_vertices", BindingFunction(&Sprite_get_vertices)},
        {"get_uv", BindingFunction(&Sprite_get_uv)},
        {"get_triangles", BindingFunction(&Sprite_get_triangles)},
        {"OverrideGeometry", BindingFunction(&Sprite_OverrideGeometry)},
    };
    RegisterBindings("OrvexEngine.Sprite", sprite);
    const BindingEntry renderer[] = {
        {"GetSprite_INTERNAL", BindingFunction(&SpriteRenderer_GetSprite_INTERNAL)},
        {"SetSprite_INTERNAL", BindingFunction(&SpriteRenderer_SetSprite_INTERNAL)},
        {"INTERNAL_get_color", BindingFunction(&SpriteRenderer_INTERNAL_get_color)},
        {"INTERNAL_set_color", BindingFunction(&SpriteRenderer_INTERNAL_set_color)},
        {"get_flipX", BindingFunction(&SpriteRenderer_get_flipX)},
        {"set_flipX", BindingFunction(&SpriteRenderer_set_flipX)},
        {"get_flipY", BindingFunction(&SpriteRenderer_get_flipY)},
        {"set_flipY", BindingFunction(&SpriteRenderer_set_flipY)},
        {"get_drawMode", BindingFunction(&SpriteRenderer_get_drawMode)},
        {"set_drawMode", BindingFunction(&SpriteRenderer_set_drawMode)},
        {"INTERNAL_get_size", BindingFunction(&SpriteRenderer_INTERNAL_get_size)},
        {"INTERNAL_set_size", BindingFunction(&SpriteRenderer_INTERNAL_set_size)},
        {"get_adaptiveModeThreshold", BindingFunction(&SpriteRenderer_get_adaptiveModeThreshold)},
        {"set_adaptiveModeThreshold", BindingFunction(&SpriteRenderer_set_adaptiveModeThreshold)},
        {"get_tileMode", BindingFunction(&SpriteRenderer_get_tileMode)},
        {"set_tileMode", BindingFunction(&SpriteRenderer_set_tileMode)},
        {"get_shouldSupportTiling", BindingFunction(&SpriteRenderer_get_shouldSupportTiling)},
        {"INTERNAL_CALL_GetSpriteBounds", BindingFunction(&SpriteRenderer_INTERNAL_CALL_GetSpriteBounds)},
    };
    RegisterBindings("OrvexEngine.SpriteRenderer", renderer);
    const BindingEntry utility[] = {
        {"INTERNAL_CALL_GetInnerUV", BindingFunction(&DataUtility_INTERNAL_CALL_GetInnerUV)},
        {"INTERNAL_CALL_GetOuterUV", BindingFunction(&DataUtility_INTERNAL_CALL_GetOuterUV)},
        {"INTERNAL_CALL_GetPadding", BindingFunction(&DataUtility_INTERNAL_CALL_GetPadding)},
        {"Internal_GetMinSize", BindingFunction(&DataUtility_Internal_GetMinSize)},
    };
    RegisterBindings("OrvexEngine.Sprites.DataUtility", utility);
}

// One registrar for the group's three classes, in the slot of its first.
const CoreInternalCallRegistration s_Sprite(kCallsSprite, RegisterSpriteBindings, "Sprite");
} // namespace
