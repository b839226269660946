// The internal calls of OrvexEngine.ReflectionProbe (group
// kCallsReflectionProbe): the probe's fields, its textures, bounds and
// decode values, the start of a realtime rendering and whether it has finished, the default reflection
// and its decode values, the baked resolution limits and the blend of two
// cube maps into a third. The mode, refresh-mode, texture and importance
// setters go through the probe's own operations (update requests, record
// patches, the importance sign); the others store. Calls on a wrapper
// without a native probe raise NullReferenceException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/CubemapPasses.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// Works for values returned directly: int32_t, bool and float in the table below. Getter is part
// of the type, so every property gets a function of its own whose address can be registered.
template<class T, T (ReflectionProbe::*Getter)() const>
T Get(MonoObject* self)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    // A missing probe yields T(), which is 0, false or 0.0f, so the return value is defined even
    // on the failing path.
    return probe != nullptr ? (probe->*Getter)() : T();
}

// Setter must take exactly T by value. A native setter with another parameter type, such as the
// 16-bit importance or the unsigned mask, cannot be bound here and has a handwritten function with
// the conversion.
template<class T, void (ReflectionProbe::*Setter)(T)>
void Set(MonoObject* self, T value)
{
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        (probe->*Setter)(value);
}

// Structs travel through a pointer instead of the return value. Unlike Get, there is no default
// for a missing probe: out is left as it was.
template<class T, const T& (ReflectionProbe::*Getter)() const>
void GetStruct(MonoObject* self, T* out)
{
    if (const ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        Bindings::WriteStruct((probe->*Getter)(), out);
}

// The script's struct is read only after the probe has been found, so a failed call never touches
// value.
template<class T, void (ReflectionProbe::*Setter)(const T&)>
void SetStruct(MonoObject* self, const T* value)
{
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        (probe->*Setter)(Bindings::ReadStruct(value));
}

// The probe holds a native Texture pointer while the script needs its managed object, so the
// result passes through ScriptingWrapperFor. A missing probe gives null.
template<Texture* (ReflectionProbe::*Getter)() const>
MonoObject* GetTexture(MonoObject* self)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    return probe != nullptr ? Scripting::ScriptingWrapperFor((probe->*Getter)()) : nullptr;
}

// The reverse of GetTexture: the managed texture is turned into its native object before the
// probe's setter sees it. The probe is resolved first, so with no probe the texture argument is
// not looked at.
template<void (ReflectionProbe::*Setter)(Texture*)>
void SetTexture(MonoObject* self, MonoObject* texture)
{
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        (probe->*Setter)(NativeObjectOf<Texture>(texture));
}

// Handwritten because the native importance is narrower than the script's int; the return widens
// it and keeps its sign.
int32_t ReflectionProbe_get_importance(MonoObject* self)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    return probe != nullptr ? probe->GetImportance() : 0;
}

// The script's int is taken as a 16-bit value: 40000 reads as negative.
void ReflectionProbe_set_importance(MonoObject* self, int32_t importance)
{
    // The casts keep the low 16 bits and then read them as signed. 40000 is 0x9C40 and becomes
    // 40000 - 65536 = -25536; 65537 becomes 1; -1 stays -1. Values from -32768 to 32767 pass
    // unchanged.
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        probe->SetImportance(int16_t(uint16_t(uint32_t(importance))));
}

int32_t ReflectionProbe_get_cullingMask(MonoObject* self)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    // The mask is unsigned on the native side and a signed int in the script. The cast keeps the
    // bits, so a mask with all 32 bits set reads as -1.
    return probe != nullptr ? int32_t(probe->GetCullingMask()) : 0;
}

void ReflectionProbe_set_cullingMask(MonoObject* self, int32_t mask)
{
    // The opposite cast: a script's -1 becomes 0xFFFFFFFF, every layer bit set.
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        probe->SetCullingMask(uint32_t(mask));
}

int32_t ReflectionProbe_get_clearFlags(MonoObject* self)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    return probe != nullptr ? int32_t(probe->GetClearFlags()) : 0;
}

void ReflectionProbe_set_clearFlags(MonoObject* self, int32_t flags)
{
    // The flags are passed on as they come; no range is checked here.
    if (ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        probe->SetClearFlags(uint32_t(flags));
}

void ReflectionProbe_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    // As in GetStruct, out is written only for a probe that resolves.
    if (const ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        Bindings::WriteStruct(probe->GetBounds(), out);
}

void ReflectionProbe_INTERNAL_get_textureHDRDecodeValues(MonoObject* self, Vector4f* out)
{
    if (const ReflectionProbe* probe = GetRef<ReflectionProbe>(self))
        Bindings::WriteStruct(probe->GetTextureHDRDecodeValues(), out);
}

bool ReflectionProbe_IsFinishedRendering(MonoObject* self, int32_t renderId)
{
    const ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    // False covers two cases, a rendering that is still under way and a missing probe. renderId is
    // the number that RenderProbe returned to the script.
    return probe != nullptr && probe->IsFinishedRendering(renderId);
}

// A realtime update with the probe's own time slicing into the target (none:
// the probe's realtime texture), or the one under way; its id.
int32_t ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* target)
{
    // Not const, unlike in the getters, because starting an update changes the probe.
    ReflectionProbe* probe = GetRef<ReflectionProbe>(self);
    // The time slicing mode is read from the probe at the moment of the call, so a script must set
    // it before calling RenderProbe for it to affect this update. A missing probe returns 0
    // instead of an id.
    return probe != nullptr
               ? probe->RenderProbe(probe->GetTimeSlicingMode(), NativeObjectOf<RenderTexture>(target), false)
               : 0;
}

MonoObject* ReflectionProbe_get_defaultTexture()
{
    // The default reflection belongs to the scene-wide ReflectionProbes object, not to one probe,
    // so there is no self to resolve. While that object does not exist the script reads null.
    const ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return nullptr;
    // GetDefaultReflectionTexture needs this argument, but it is not read afterwards: the script
    // gets the texture whichever kind it is.
    bool builtin = false;
    return Scripting::ScriptingWrapperFor(probes->GetDefaultReflectionTexture(builtin));
}

void ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues(Vector4f* out)
{
    const ReflectionProbes* probes = GetReflectionProbes();
    // Out is written on both paths, unlike in the per-probe getters. Without a ReflectionProbes
    // object the values are computed for a null texture and 1.0f, so the script still receives a
    // usable vector and never stale memory.
    Bindings::WriteStruct(probes != nullptr ? probes->GetDefaultTextureHDRDecodeValues()
                                            : ReflectionProbeTextureDecodeValues(nullptr, 1.0f),
                          out);
}

// Both limits are the native constants themselves, so the script reads the same bounds the native
// code uses and no second copy has to be kept in step.
int32_t ReflectionProbe_get_minBakedCubemapResolution()
{
    return kReflectionProbeMinResolution;
}

int32_t ReflectionProbe_get_maxBakedCubemapResolution()
{
    return kReflectionProbeMaxResolution;
}

bool ReflectionProbe_BlendCubemap(MonoObject* source, MonoObject* destination, float blend, MonoObject* target)
{
    // No argument is tested or clamped here. The three textures are resolved to native objects,
    // blend goes on unchanged, and the script receives BlendCubemap's own result.
    return BlendCubemap(NativeObjectOf<Texture>(source), NativeObjectOf<Texture>(destination), blend,
                        NativeObjectOf<RenderTexture>(target));
}

void RegisterReflectionProbeBindings()
{
    using P = ReflectionProbe;
    // Each entry holds its name beside its function, so order does not matter here. The signature
    // still does: the managed declaration must agree with the template's T, for example int with
    // int32_t. The array is local, so nothing may keep a pointer to it once this function has
    // returned.
    const BindingEntry entries[] = {
        {"get_type", BindingFunction(&Get<int32_t, &P::GetProbeType>)},
        {"set_type", BindingFunction(&Set<int32_t, &P::SetProbeType>)},
        {"get_mode", BindingFunction(&Get<int32_t, &P::GetMode>)},
        {"set_mode", BindingFunction(&Set<int32_t, &P::SetMode>)},
        {"get_refreshMode", BindingFunction(&Get<int32_t, &P::GetRefreshMode>)},
        {"set_refreshMode", BindingFunction(&Set<int32_t, &P::SetRefreshMode>)},
        {"get_timeSlicingMode", BindingFunction(&Get<int32_t, &P::GetTimeSlicingMode>)},
        {"set_timeSlicingMode", BindingFunction(&Set<int32_t, &P::SetTimeSlicingMode>)},
        {"get_resolution", BindingFunction(&Get<int32_t, &P::GetResolution>)},
        {"set_resolution", BindingFunction(&Set<int32_t, &P::SetResolution>)},
        {"get_importance", BindingFunction(&ReflectionProbe_get_importance)},
        {"set_importance", BindingFunction(&ReflectionProbe_set_importance)},
        {"get_hdr", BindingFunction(&Get<bool, &P::GetHDR>)},
        {"set_hdr", BindingFunction(&Set<bool, &P::SetHDR>)},
        {"get_boxProjection", BindingFunction(&Get<bool, &P::GetBoxProjection>)},
        {"set_boxProjection", BindingFunction(&Set<bool, &P::SetBoxProjection>)},
        {"INTERNAL_get_size", BindingFunction(&GetStruct<Vector3f, &P::GetBoxSize>)},
        {"INTERNAL_set_size", BindingFunction(&SetStruct<Vector3f, &P::SetBoxSize>)},
        {"INTERNAL_get_center", BindingFunction(&GetStruct<Vector3f, &P::GetBoxOffset>)},
        {"INTERNAL_set_center", BindingFunction(&SetStruct<Vector3f, &P::SetBoxOffset>)},
        {"get_nearClipPlane", BindingFunction(&Get<float, &P::GetNearClip>)},
        {"set_nearClipPlane", BindingFunction(&Set<float, &P::SetNearClip>)},
        {"get_farClipPlane", BindingFunction(&Get<float, &P::GetFarClip>)},
        {"set_farClipPlane", BindingFunction(&Set<float, &P::SetFarClip>)},
        {"get_shadowDistance", BindingFunction(&Get<float, &P::GetShadowDistance>)},
        {"set_shadowDistance", BindingFunction(&Set<float, &P::SetShadowDistance>)},
        {"get_intensity", BindingFunction(&Get<float, &P::GetIntensityMultiplier>)},
        {"set_intensity", BindingFunction(&Set<float, &P::SetIntensityMultiplier>)},
        {"get_blendDistance", BindingFunction(&Get<float, &P::GetBlendDistance>)},
        {"set_blendDistance", BindingFunction(&Set<float, &P::SetBlendDistance>)},
        {"get_cullingMask", BindingFunction(&ReflectionProbe_get_cullingMask)},
        {"set_cullingMask", BindingFunction(&ReflectionProbe_set_cullingMask)},
        {"get_clearFlags", BindingFunction(&ReflectionProbe_get_clearFlags)},
        {"set_clearFlags", BindingFunction(&ReflectionProbe_set_clearFlags)},
        {"INTERNAL_get_backgroundColor", BindingFunction(&GetStruct<ColorRGBAf, &P::GetBackgroundColor>)},
        {"INTERNAL_set_backgroundColor", BindingFunction(&SetStruct<ColorRGBAf, &P::SetBackgroundColor>)},
        {"get_bakedTexture", BindingFunction(&GetTexture<&P::GetBakedTexture>)},
        {"set_bakedTexture", BindingFunction(&SetTexture<&P::SetBakedTexture>)},
        {"get_customBakedTexture", BindingFunction(&GetTexture<&P::GetCustomBakedTexture>)},
        {"set_customBakedTexture", BindingFunction(&SetTexture<&P::SetCustomBakedTexture>)},
        {"get_texture", BindingFunction(&GetTexture<&P::GetTexture>)},
        {"INTERNAL_get_bounds", BindingFunction(&ReflectionProbe_INTERNAL_get_bounds)},
        {"INTERNAL_get_textureHDRDecodeValues", BindingFunction(&ReflectionProbe_INTERNAL_get_textureHDRDecodeValues)},
        {"RenderProbe", BindingFunction(&ReflectionProbe_RenderProbe)},
        {"IsFinishedRendering", BindingFunction(&ReflectionProbe_IsFinishedRendering)},
        {"get_defaultTexture", BindingFunction(&ReflectionProbe_get_defaultTexture)},
        {"INTERNAL_get_defaultTextureHDRDecodeValues",
         BindingFunction(&ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues)},
        {"get_minBakedCubemapResolution", BindingFunction(&ReflectionProbe_get_minBakedCubemapResolution)},
        {"get_maxBakedCubemapResolution", BindingFunction(&ReflectionProbe_get_maxBakedCubemapResolution)},
        {"BlendCubemap", BindingFunction(&ReflectionProbe_BlendCubemap)},
    };
    // The class name is given once for the whole table, which is why the entries carry bare method
    // names.
    RegisterBindings("OrvexEngine.ReflectionProbe", entries);
}

// Ties the table to its own group. The function is only handed over here, not called by this line.
const CoreInternalCallRegistration s_ReflectionProbe(kCallsReflectionProbe, RegisterReflectionProbeBindings,
                                                     "ReflectionProbe");
} // namespace
