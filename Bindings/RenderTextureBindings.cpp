// The internal calls of OrvexEngine.RenderTexture (its slot of the texture
// group) and the blits of OrvexEngine.Graphics: the constructor's
// Internal_CreateRenderTexture (a 2D texture made from script, reset and
// awake; the managed constructor sets its size and depth), the
// description's properties (isCubemap and isVolume through the dimension,
// sRGB read-only; the setters refuse with their errors once the texture is
// created), Create, IsCreated, Release, DiscardContents, MarkRestoreExpected,
// GenerateMips, SupportsStencil, the colour and depth buffers (empty for a
// null texture), the native depth-buffer pointer, the texture as a global
// shader texture, the active texture, the temporary pool
// (depth bits up to 0 give no depth buffer, 1..16 a 16-bit one, more 24 bits
// with stencil), and Graphics.Blit with and without a material and the
// multi-tap blit. A wrapper without a native object raises
// NullReferenceException; a null material or offsets array raises
// ArgumentException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/TextureBindings.h"
#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Turns the depth bits a script asks for into the texture's depth format: 0 and -1 give 0, 16
// gives 1, and 17, 24 and 32 give 2. Shared by the depth property and GetTemporary, so both round
// the same way.
int32_t DepthFormatFromBits(int32_t bits)
{
    return bits < 1 ? 0 : bits <= 16 ? 1 : 2;
}

int32_t BitsFromDepthFormat(int32_t format)
{
    // Not an exact inverse of DepthFormatFromBits, because the format keeps only the class of
    // depth buffer: a depth set to 8 reads back as 16, and 32 reads back as 24. A format other
    // than 0 and 1 also answers 24.
    return format == 0 ? 0 : format == 1 ? 16 : 24;
}

// The lookup for calls that need a live texture: a wrapper without a native object raises the
// script exception. The native code still carries on afterwards with a null result, which is why
// the accessors below test it before use. In this namespace the function's name hides the engine
// class Texture, so that class is written ::Texture further down.
RenderTexture* Texture(MonoObject* self)
{
    return GetRef<RenderTexture>(self);
}

// A 256 x 256 2D texture with a 24-bit depth buffer, marked as made by a
// script; the managed constructor sets the rest. No surfaces yet.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    // Produce is given RenderTexture's own type, which is what makes the downcast of its result
    // valid.
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Without a native object self stays unconnected, and nothing is written to it.
    if (texture == nullptr)
        return;
    texture->SetCreatedFromScript(true);
    texture->Reset();
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, texture);
    // Comes last so that AwakeAfterLoad runs on a texture that already has its reset description
    // and, when self is not null, its connection to the wrapper.
    texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
}

// Generates the getter and setter of an integer property; `name` is pasted into the function
// names, so `width` gives RenderTexture_get_width and RenderTexture_set_width. Without a native
// object the getter answers 0 and the setter does nothing, the exception having been raised by
// Texture.
#define ORVEX_RT_INT_PROPERTY(name, getter, setter)                                                                    \
    int32_t RenderTexture_get_##name(MonoObject* self)                                                                 \
    {                                                                                                                  \
        RenderTexture* texture = Texture(self);                                                                        \
        return texture != nullptr ? texture->getter() : 0;                                                             \
    }                                                                                                                  \
    void RenderTexture_set_##name(MonoObject* self, int32_t value)                                                     \
    {                                                                                                                  \
        if (RenderTexture* texture = Texture(self))                                                                    \
            texture->setter(value);                                                                                    \
    }
// The same pair for a bool property. The && stops before the getter is called on a null texture,
// so the answer is then false.
#define ORVEX_RT_BOOL_PROPERTY(name, getter, setter)                                                                   \
    bool RenderTexture_get_##name(MonoObject* self)                                                                    \
    {                                                                                                                  \
        RenderTexture* texture = Texture(self);                                                                        \
        return texture != nullptr && texture->getter();                                                                \
    }                                                                                                                  \
    void RenderTexture_set_##name(MonoObject* self, bool value)                                                        \
    {                                                                                                                  \
        if (RenderTexture* texture = Texture(self))                                                                    \
            texture->setter(value);                                                                                    \
    }

// These lines only define the functions; a pair reaches scripts through its two rows in the table
// at the end. The row names need not follow the property name: width and height are registered as
// Internal_GetWidth, Internal_SetWidth and so on, while format uses get_format and set_format.
ORVEX_RT_INT_PROPERTY(width, GetWidth, SetWidth)
ORVEX_RT_INT_PROPERTY(height, GetHeight, SetHeight)
ORVEX_RT_INT_PROPERTY(antiAliasing, GetAntiAliasing, SetAntiAliasing)
ORVEX_RT_INT_PROPERTY(volumeDepth, GetVolumeDepth, SetVolumeDepth)
ORVEX_RT_INT_PROPERTY(format, GetColorFormat, SetColorFormat)
ORVEX_RT_BOOL_PROPERTY(useMipMap, GetMipMap, SetMipMap)
ORVEX_RT_BOOL_PROPERTY(autoGenerateMips, GetAutoGenerateMips, SetAutoGenerateMips)
ORVEX_RT_BOOL_PROPERTY(enableRandomWrite, GetEnableRandomWrite, SetEnableRandomWrite)
#undef ORVEX_RT_INT_PROPERTY
#undef ORVEX_RT_BOOL_PROPERTY

// The dimension is read by the texture base's body.
void RenderTexture_set_dimension(MonoObject* self, int32_t dimension)
{
    // Takes the script's number as it is. isCubemap and isVolume write through the same
    // SetDimension, so the last accepted call among the three decides.
    if (RenderTexture* texture = Texture(self))
        texture->SetDimension(dimension);
}

int32_t RenderTexture_get_depth(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    // The texture stores a depth format, so the bits are worked out from it and may differ from
    // the number a script set.
    return texture != nullptr ? BitsFromDepthFormat(texture->GetDepthFormat()) : 0;
}

void RenderTexture_set_depth(MonoObject* self, int32_t bits)
{
    // A negative count ends as format 0, the same as asking for no depth buffer.
    if (RenderTexture* texture = Texture(self))
        texture->SetDepthFormat(DepthFormatFromBits(bits));
}

// isCubemap and isVolume: true sets the cube (4) or volume (3) dimension,
// false the 2D one.
bool RenderTexture_get_isCubemap(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    return texture != nullptr && texture->GetDimension() == kTexDimCube;
}

void RenderTexture_set_isCubemap(MonoObject* self, bool value)
{
    // False does not mean "leave it as it is": it sets the 2D dimension whatever the texture was
    // before, so isCubemap = false on a volume texture asks for a 2D one.
    if (RenderTexture* texture = Texture(self))
        texture->SetDimension(value ? kTexDimCube : kTexDim2D);
}

bool RenderTexture_get_isVolume(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    // Compares the same single dimension as isCubemap does, so the two can both be false but not
    // both true.
    return texture != nullptr && texture->GetDimension() == kTexDim3D;
}

void RenderTexture_set_isVolume(MonoObject* self, bool value)
{
    // Setting true on a cubemap replaces the cube dimension, after which isCubemap reads false.
    if (RenderTexture* texture = Texture(self))
        texture->SetDimension(value ? kTexDim3D : kTexDim2D);
}

bool RenderTexture_get_sRGB(MonoObject* self)
{
    // Reads the flag that Internal_SetSRGBReadWrite writes. The table has no set_sRGB row, which
    // is what makes the property read-only for scripts.
    RenderTexture* texture = Texture(self);
    return texture != nullptr && texture->GetSRGBReadWrite();
}

// Null (or a destroyed texture) asks about the back buffer.
bool RenderTexture_SupportsStencil(MonoObject* rt)
{
    // Uses GetNativePointer and not Texture, because null is a valid argument here and must not
    // raise.
    return RenderTexture::SupportsStencil(static_cast<RenderTexture*>(Bindings::GetNativePointer(rt)));
}

void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, bool srgb)
{
    if (RenderTexture* texture = Texture(self))
        texture->SetSRGBReadWrite(srgb);
}

// Both sides powers of two, 0 counting as one.
bool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    if (texture == nullptr)
        return false;
    // Unsigned, so that 0 - 1 wraps to 0xFFFFFFFF without overflow and 0 & 0xFFFFFFFF gives 0. A
    // power of two shares no bit with the number below it: 256 & 255 is 0, while 100 & 99 is 96,
    // so a side of 100 answers false.
    const uint32_t width = uint32_t(texture->GetWidth());
    const uint32_t height = uint32_t(texture->GetHeight());
    return (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
}

// isPowerOfTwo and enabled keep no state: the setters only check the object.
void RenderTexture_set_Ignored(MonoObject* self, bool)
{
    // Called only for its effect of raising when the native object is gone. The bool is unnamed
    // because it is not used; one function can serve both set_isPowerOfTwo and set_enabled, as
    // they have the same signature.
    Texture(self);
}

bool RenderTexture_get_enabled(MonoObject* self)
{
    // True for a texture that still has its native object. Otherwise the exception is raised and
    // the answer is false.
    return Texture(self) != nullptr;
}

// GetColorBuffer and GetDepthBuffer create the texture first and answer its
// surface with the texture's instance id (the managed RenderBuffer, laid out
// as CameraRenderBuffer); a null or destroyed texture gives the empty
// buffer without an exception.
static_assert(sizeof(CameraRenderBuffer) == 16, "the managed RenderBuffer is an int and a pointer");

// The common body of both buffer getters; `depth` only selects which surface is reported. It looks
// the texture up with GetNativePointer, since a null one must not raise here.
void WriteRenderBuffer(MonoObject* self, CameraRenderBuffer* out, bool depth)
{
    // Tested before anything else, so a call without a place for the result does not create the
    // texture either.
    if (out == nullptr)
        return;
    CameraRenderBuffer buffer;
    // Starts as the empty buffer, so the path without a texture still writes a defined value: id 0
    // and a null surface.
    buffer.textureInstanceID = 0;
    buffer.surface = nullptr;
    if (auto* texture = static_cast<RenderTexture*>(Bindings::GetNativePointer(self)))
    {
        // Must come before the surfaces are read, since a texture made from script has none until
        // it is created. Asking for a buffer therefore has a lasting effect: once the texture is
        // created, its description setters refuse. The result of Create is not examined; the id is
        // filled in either way.
        texture->Create();
        buffer.textureInstanceID = texture->GetInstanceID();
        buffer.surface = depth ? texture->GetDepthSurface() : texture->GetColorSurface();
    }
    // Copies the whole structure in one go, so its fields must stay in the managed order: the
    // integer first, then the pointer, with padding between them to reach the asserted 16 bytes.
    Bindings::WriteStruct(buffer, out);
}

void RenderTexture_GetColorBuffer(MonoObject* self, CameraRenderBuffer* out)
{
    WriteRenderBuffer(self, out, false);
}

void RenderTexture_GetDepthBuffer(MonoObject* self, CameraRenderBuffer* out)
{
    WriteRenderBuffer(self, out, true);
}

// An uncreated texture answers its texture pointer, else the device's
// pointer of its depth surface.
void RenderTexture_GetNativeDepthBufferPtr(MonoObject* self, void** out)
{
    RenderTexture* texture = Texture(self);
    // The exception has been raised by then, and *out keeps the value the caller put there.
    if (texture == nullptr)
        return;
    // A created texture that has no depth surface, for instance one with depth 0, takes this path
    // as well and answers its texture pointer. The device is therefore asked only about a depth
    // surface that exists.
    if (!texture->IsCreated() || texture->GetDepthSurface() == nullptr)
    {
        *out = texture->GetNativeTexturePtr();
        return;
    }
    // Without a graphics device the answer is null, not the texture pointer.
    GfxDevice* device = GetGfxDevicePointer();
    *out = device != nullptr ? device->GetNativeRenderBufferPtr(texture->GetDepthSurface()) : nullptr;
}

bool RenderTexture_Create(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    // False covers two cases, a missing native object and a failed creation; only the first one
    // also raises an exception from Texture.
    return texture != nullptr && texture->Create();
}

bool RenderTexture_IsCreated(MonoObject* self)
{
    RenderTexture* texture = Texture(self);
    return texture != nullptr && texture->IsCreated();
}

void RenderTexture_Release(MonoObject* self)
{
    if (RenderTexture* texture = Texture(self))
        texture->Release();
}

// Has a name of its own instead of being an overload of RenderTexture_DiscardContents, because the
// table takes addresses and the address of an overloaded name does not tell which function is
// meant. Scripts reach this one as INTERNAL_CALL_DiscardContents.
void RenderTexture_DiscardAll(MonoObject* self)
{
    if (RenderTexture* texture = Texture(self))
        texture->DiscardContents();
}

// Nothing for a texture without surfaces.
void RenderTexture_DiscardContents(MonoObject* self, bool discardColor, bool discardDepth)
{
    // The two flags are passed on separately, so a script can give up the depth contents and keep
    // the colour, or the reverse.
    if (RenderTexture* texture = Texture(self))
        texture->DiscardContents(discardColor, discardDepth);
}

void RenderTexture_MarkRestoreExpected(MonoObject* self)
{
    if (RenderTexture* texture = Texture(self))
        texture->MarkRestoreExpected();
}

void RenderTexture_GenerateMips(MonoObject* self)
{
    if (RenderTexture* texture = Texture(self))
        texture->GenerateMips();
}

// The texture becomes the global texture of the name (its dimension with it).
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    RenderTexture* texture = Texture(self);
    if (texture == nullptr)
        return;
    // Holds the converted text for the rest of the function; c_str() is valid only while this
    // object lives, so it must not be shortened to a temporary whose pointer is kept.
    const Bindings::StringArgument text(propertyName);
    // Shader properties are addressed by number, so the text is turned into its index once, here.
    const int32_t name = FastPropertyName(text.c_str()).index;
    // With no global shading context the call ends quietly and no exception is raised. The
    // texture's id and dimension are passed together, so a reader of the global knows what kind of
    // texture it names.
    if (ShadingContext::GetGlobal() != nullptr)
        Shader::SetGlobalTexture(name, texture->GetTextureID(), texture->GetDimension());
}

MonoObject* RenderTexture_get_active()
{
    return Scripting::ScriptingWrapperFor(GetActiveRenderTexture());
}

void RenderTexture_set_active(MonoObject* value)
{
    // A null value is a real request, to have no active render texture, so it skips the raising
    // lookup.
    RenderTexture* texture = value != nullptr ? Texture(value) : nullptr;
    // Tells the two nulls apart: null from the script goes on to SetActive, while a wrapper whose
    // native object is gone has already raised and must leave the active texture as it was.
    if (value != nullptr && texture == nullptr)
        return;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
}

MonoObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depth, int32_t format,
                                       int32_t readWrite, int32_t antiAliasing)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    // The depth argument goes through the same rounding as the depth property, so 24 asks for
    // format 2. The VR usage is not a script argument and comes from the pool's own default. The
    // flag marks the texture as made by a script, which Internal_CreateRenderTexture does through
    // SetCreatedFromScript. Width and height are passed on unchecked.
    RenderTexture* texture = pool.GetTempBuffer(width, height, DepthFormatFromBits(depth), format,
                                                kRTFlagCreatedFromScript, readWrite, pool.GetDefaultVRUsage(),
                                                antiAliasing);
    // The texture belongs to the pool's cycle: a script hands it back with ReleaseTemporary, which
    // gives the same native object to the same manager.
    return Scripting::ScriptingWrapperFor(texture);
}

// A null or destroyed texture is handed on as null, without an exception.
void RenderTexture_ReleaseTemporary(MonoObject* temp)
{
    GetRenderBufferManager().ReleaseTempBuffer(static_cast<RenderTexture*>(Bindings::GetNativePointer(temp)));
}

// A null source or target is an accepted argument and is handed on as null. Only a reference that
// is not null goes through the raising lookup, so a destroyed texture is reported while a null one
// is not.
void Graphics_Blit(MonoObject* source, MonoObject* dest)
{
    ::Texture* from = source != nullptr ? GetRef<::Texture>(source) : nullptr;
    RenderTexture* to = dest != nullptr ? Texture(dest) : nullptr;
    BlitToCurrentTarget(from, to);
}

void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* dest, MonoObject* mat, int32_t pass,
                                    bool setRT)
{
    // A null reference and a destroyed material are told apart: the first raises ArgumentException
    // here, the second NullReferenceException in GetRef below. The return is needed because
    // raising does not leave the native function.
    if (mat == nullptr)
    {
        Scripting::RaiseArgumentException("material is null");
        return;
    }
    Material* material = GetRef<Material>(mat);
    ShadingContext* context = ShadingContext::GetGlobal();
    // Both pointers are dereferenced for the blit, so both are tested first. A missing shading
    // context ends the call without an exception.
    if (material == nullptr || context == nullptr)
        return;
    ::Texture* from = source != nullptr ? GetRef<::Texture>(source) : nullptr;
    RenderTexture* to = dest != nullptr ? Texture(dest) : nullptr;
    // The material pass goes on as the script gave it, with no range check at this level. setRT
    // decides only whether kBlitBindTarget is set in the flags; the two vectors are fixed and
    // cannot be chosen from script.
    BlitWithMaterial(*context, from, to, *material, pass, setRT ? kBlitBindTarget : 0u, -1, Vector2f(1.0f, 1.0f),
                     Vector2f(0.0f, 0.0f));
}

void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* dest, MonoObject* mat, MonoArray* offsets)
{
    // The material is tested before the offsets, so a call with both null reports the material.
    if (mat == nullptr)
    {
        Scripting::RaiseArgumentException("material is null");
        return;
    }
    // Only a null array is refused. An empty one is allowed and reaches the blit as a count of 0.
    if (offsets == nullptr)
    {
        Scripting::RaiseArgumentException("offsets is null");
        return;
    }
    Material* material = GetRef<Material>(mat);
    ShadingContext* context = ShadingContext::GetGlobal();
    if (material == nullptr || context == nullptr)
        return;
    const int32_t count = int32_t(Scripting::GetArrayLength(offsets));
    // Element 0 exists only when the count is above 0, so an empty array gives a null pointer
    // instead of an address. The pointer leads straight into the managed array without a copy, so
    // its elements must have the layout of Vector2f; with four offsets, count is 4 and taps[0] to
    // taps[3] are read in place.
    const Vector2f* taps =
        count > 0 ? reinterpret_cast<const Vector2f*>(Scripting::GetArrayElementPtr(offsets, 0, int(sizeof(Vector2f))))
                  : nullptr;
    ::Texture* from = source != nullptr ? GetRef<::Texture>(source) : nullptr;
    RenderTexture* to = dest != nullptr ? Texture(dest) : nullptr;
    BlitMultiTap(*context, from, to, *material, count, taps, -1);
}

void RegisterRenderTextureBindings()
{
    // The row names are what scripts bind to, so renaming a function here is free but renaming a
    // row is not. Two rows share RenderTexture_set_Ignored, and Internal_GetDimension points to
    // the function of the texture bindings while Internal_SetDimension uses the one above.
    const BindingEntry entries[] = {
        {"Internal_CreateRenderTexture", BindingFunction(&RenderTexture_Internal_CreateRenderTexture)},
        {"Internal_GetWidth", BindingFunction(&RenderTexture_get_width)},
        {"Internal_SetWidth", BindingFunction(&RenderTexture_set_width)},
        {"Internal_GetHeight", BindingFunction(&RenderTexture_get_height)},
        {"Internal_SetHeight", BindingFunction(&RenderTexture_set_height)},
        {"Internal_SetSRGBReadWrite", BindingFunction(&RenderTexture_Internal_SetSRGBReadWrite)},
        {"get_antiAliasing", BindingFunction(&RenderTexture_get_antiAliasing)},
        {"set_antiAliasing", BindingFunction(&RenderTexture_set_antiAliasing)},
        {"get_volumeDepth", BindingFunction(&RenderTexture_get_volumeDepth)},
        {"set_volumeDepth", BindingFunction(&RenderTexture_set_volumeDepth)},
        {"get_format", BindingFunction(&RenderTexture_get_format)},
        {"set_format", BindingFunction(&RenderTexture_set_format)},
        {"Internal_GetDimension", BindingFunction(&Bindings::Texture_Internal_GetDimension)},
        {"Internal_SetDimension", BindingFunction(&RenderTexture_set_dimension)},
        {"get_isCubemap", BindingFunction(&RenderTexture_get_isCubemap)},
        {"set_isCubemap", BindingFunction(&RenderTexture_set_isCubemap)},
        {"get_isVolume", BindingFunction(&RenderTexture_get_isVolume)},
        {"set_isVolume", BindingFunction(&RenderTexture_set_isVolume)},
        {"get_sRGB", BindingFunction(&RenderTexture_get_sRGB)},
        {"get_isPowerOfTwo", BindingFunction(&RenderTexture_get_isPowerOfTwo)},
        {"set_isPowerOfTwo", BindingFunction(&RenderTexture_set_Ignored)},
        {"get_enabled", BindingFunction(&RenderTexture_get_enabled)},
        {"set_enabled", BindingFunction(&RenderTexture_set_Ignored)},
        {"SupportsStencil", BindingFunction(&RenderTexture_SupportsStencil)},
        {"GetColorBuffer", BindingFunction(&RenderTexture_GetColorBuffer)},
        {"GetDepthBuffer", BindingFunction(&RenderTexture_GetDepthBuffer)},
        {"INTERNAL_CALL_GetNativeDepthBufferPtr", BindingFunction(&RenderTexture_GetNativeDepthBufferPtr)},
        {"get_useMipMap", BindingFunction(&RenderTexture_get_useMipMap)},
        {"set_useMipMap", BindingFunction(&RenderTexture_set_useMipMap)},
        {"get_autoGenerateMips", BindingFunction(&RenderTexture_get_autoGenerateMips)},
        {"set_autoGenerateMips", BindingFunction(&RenderTexture_set_autoGenerateMips)},
        {"get_enableRandomWrite", BindingFunction(&RenderTexture_get_enableRandomWrite)},
        {"set_enableRandomWrite", BindingFunction(&RenderTexture_set_enableRandomWrite)},
        {"get_depth", BindingFunction(&RenderTexture_get_depth)},
        {"set_depth", BindingFunction(&RenderTexture_set_depth)},
        {"INTERNAL_CALL_Create", BindingFunction(&RenderTexture_Create)},
        {"INTERNAL_CALL_IsCreated", BindingFunction(&RenderTexture_IsCreated)},
        {"INTERNAL_CALL_Release", BindingFunction(&RenderTexture_Release)},
        {"INTERNAL_CALL_DiscardContents", BindingFunction(&RenderTexture_DiscardAll)},
        {"DiscardContents", BindingFunction(&RenderTexture_DiscardContents)},
        {"INTERNAL_CALL_MarkRestoreExpected", BindingFunction(&RenderTexture_MarkRestoreExpected)},
        {"INTERNAL_CALL_GenerateMips", BindingFunction(&RenderTexture_GenerateMips)},
        {"SetGlobalShaderProperty", BindingFunction(&RenderTexture_SetGlobalShaderProperty)},
        {"get_active", BindingFunction(&RenderTexture_get_active)},
        {"set_active", BindingFunction(&RenderTexture_set_active)},
        {"GetTemporary", BindingFunction(&RenderTexture_GetTemporary)},
        {"ReleaseTemporary", BindingFunction(&RenderTexture_ReleaseTemporary)},
    };
    RegisterBindings("OrvexEngine.RenderTexture", entries);
    // A second table because these calls belong to another managed class, and RegisterBindings
    // takes one class name per call.
    const BindingEntry graphics[] = {
        {"Blit", BindingFunction(&Graphics_Blit)},
        {"Internal_BlitMaterial", BindingFunction(&Graphics_Internal_BlitMaterial)},
        {"Internal_BlitMultiTap", BindingFunction(&Graphics_Internal_BlitMultiTap)},
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}

// One registration object covers both classes, so the Graphics blits listed above are registered
// with the texture group and not with a graphics one.
const CoreInternalCallRegistration s_RenderTexture(kCallsTexture, RegisterRenderTextureBindings, "RenderTexture");
} // namespace
