// The internal calls of the legacy GUI element classes (group
// kCallsGUIElement): OrvexEngine.GUIElement's hit test and screen rectangle
// for a camera (or the whole screen without one), OrvexEngine.GUITexture's
// colour, texture, pixel inset and border, OrvexEngine.GUILayer's hit test,
// and Graphics.DrawTexture's draw of a texture-draw record. Calls on a
// wrapper without its native component raise NullReferenceException; a
// border without its native record raises NullReferenceException "GetRef".
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Cameras/GUILayer.h"
#include "Runtime/Cameras/GUITexture.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetOwnedRef;
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Graphics.DrawTexture's record, as the managed InternalDrawTextureArguments
// lays it out.
struct DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    int32_t pass;
    MonoObject* texture;
    MonoObject* material;
};

template<class T>
T* OptionalObject(MonoObject* wrapper)
{
    return static_cast<T*>(Bindings::GetNativePointer(wrapper));
}

// The camera's pixel rectangle; without a camera the whole screen.
Rectf CameraRectOf(MonoObject* cameraWrapper)
{
    if (const Camera* camera = OptionalObject<Camera>(cameraWrapper))
        return camera->GetPixelRect();
    int32_t width = 0, height = 0;
    GetShellScreenSize(width, height);
    return Rectf(0.0f, 0.0f, float(width), float(height));
}

bool GUIElement_HitTest(MonoObject* self, const Vector3f* screenPosition, MonoObject* camera)
{
    GUIElement* element = GetRef<GUIElement>(self);
    if (element == nullptr)
        return false;
    const Vector3f position = ReadStruct(screenPosition);
    return element->HitTest(position.x, position.y, CameraRectOf(camera));
}

void GUIElement_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* out)
{
    if (GUIElement* element = GetRef<GUIElement>(self))
        WriteStruct(element->GetScreenRect(CameraRectOf(camera)), out);
}

void GUITexture_get_color(MonoObject* self, ColorRGBAf* out)
{
    if (const GUITexture* texture = GetRef<GUITexture>(self))
        WriteStruct(texture->GetColor(), out);
}

void GUITexture_set_color(MonoObject* self, const ColorRGBAf* in)
{
    if (GUITexture* texture = GetRef<GUITexture>(self))
        texture->SetColor(ReadStruct(in));
}

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    const GUITexture* element = GetRef<GUITexture>(self);
    return element != nullptr ? Scripting::ScriptingWrapperFor(element->GetTexture()) : nullptr;
}

void GUITexture_set_texture(MonoObject* self, MonoObject* texture)
{
    if (GUITexture* element = GetRef<GUITexture>(self))
        element->SetTexture(OptionalObject<Texture>(texture));
}

void GUITexture_get_pixelInset(MonoObject* self, Rectf* out)
{
    if (const GUITexture* texture = GetRef<GUITexture>(self))
        WriteStruct(texture->GetPixelInset(), out);
}

void GUITexture_set_pixelInset(MonoObject* self, const Rectf* in)
{
    if (GUITexture* texture = GetRef<GUITexture>(self))
        texture->SetPixelInset(ReadStruct(in));
}

// A new RectOffset holding a copy of the border: changing it changes nothing
// here.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture* texture = GetRef<GUITexture>(self);
    MonoClass* klass = texture != nullptr ? Scripting::FindEngineClass("RectOffset") : nullptr;
    MonoObject* managed = klass != nullptr ? Scripting::NewObject(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    int32_t borders[4];
    texture->GetBorders(borders);
    RectOffset* offset = ORVEX_NEW(RectOffset, kMemMono);
    offset->left = borders[0];
    offset->right = borders[1];
    offset->top = borders[2];
    offset->bottom = borders[3];
    Scripting::SetCachedNativePointer(managed, offset);
    return managed;
}

void GUITexture_set_border(MonoObject* self, MonoObject* border)
{
    GUITexture* texture = GetRef<GUITexture>(self);
    if (texture == nullptr)
        return;
    const RectOffset* offset = GetOwnedRef<RectOffset>(border);
    if (offset == nullptr)
        return;
    const int32_t borders[4] = {offset->left, offset->right, offset->top, offset->bottom};
    texture->SetBorders(borders);
}

MonoObject* GUILayer_HitTest(MonoObject* self, const Vector3f* screenPosition)
{
    GUILayer* layer = GetRef<GUILayer>(self);
    if (layer == nullptr)
        return nullptr;
    const Vector3f position = ReadStruct(screenPosition);
    return Scripting::ScriptingWrapperFor(layer->HitTest(position.x, position.y));
}

void Graphics_Internal_DrawTexture(const DrawTextureArguments* arguments)
{
    if (arguments == nullptr)
        return;
    const DrawTextureArguments a = ReadStruct(arguments);
    DrawGUITextureUnitScale(a.screenRect, OptionalObject<Texture>(a.texture), a.sourceRect, a.leftBorder, a.rightBorder,
                            a.topBorder, a.bottomBorder, a.color, OptionalObject<Material>(a.material), a.pass);
}

void RegisterGUIBindings()
{
    const BindingEntry element[] = {
        {"INTERNAL_CALL_HitTest", BindingFunction(&GUIElement_HitTest)},
        {"INTERNAL_CALL_GetScreenRect", BindingFunction(&GUIElement_GetScreenRect)},
    };
    RegisterBindings("OrvexEngine.GUIElement", element);
    const BindingEntry texture[] = {
        {"INTERNAL_get_color", BindingFunction(&GUITexture_get_color)},
        {"INTERNAL_set_color", BindingFunction(&GUITexture_set_color)},
        {"get_texture", BindingFunction(&GUITexture_get_texture)},
        {"set_texture", BindingFunction(&GUITexture_set_texture)},
        {"INTERNAL_get_pixelInset", BindingFunction(&GUITexture_get_pixelInset)},
        {"INTERNAL_set_pixelInset", BindingFunction(&GUITexture_set_pixelInset)},
        {"get_border", BindingFunction(&GUITexture_get_border)},
        {"set_border", BindingFunction(&GUITexture_set_border)},
    };
    RegisterBindings("OrvexEngine.GUITexture", texture);
    const BindingEntry layer[] = {
        {"INTERNAL_CALL_HitTest", BindingFunction(&GUILayer_HitTest)},
    };
    RegisterBindings("OrvexEngine.GUILayer", layer);
    const BindingEntry graphics[] = {
        {"Internal_DrawTexture", BindingFunction(&Graphics_Internal_DrawTexture)},
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}

const CoreInternalCallRegistration s_GUI(kCallsGUIElement, RegisterGUIBindings, "GUIElement");
} // namespace
