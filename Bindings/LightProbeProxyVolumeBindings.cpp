// The internal calls of OrvexEngine.LightProbeProxyVolume (group
// kCallsLightProbeProxyVolume): the stored settings as the component keeps
// them (no clamping; a changed value marks the volume for a refill), the
// world box of the last update, the refill request and the support query.
// Calls on a wrapper without a native component raise
// NullReferenceException. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The accessor is a template argument, so each instantiation is a plain function with an address
// of its own that the table below can hold. T must match the member's return type exactly: a
// getter that returns uint32_t or a const reference does not fit and goes through GetAxis or
// GetVector.
template<class T, T (LightProbeProxyVolume::*Getter)() const>
T Get(MonoObject* self)
{
    const LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self);
    // T() is 0 for the int32_t and float used here. It only gives the call something to return
    // once GetRef has yielded no component.
    return volume != nullptr ? (volume->*Getter)() : T();
}

// The counterpart of Get for setters that take their argument by value. The value reaches the
// component unchanged, and without a component the call stores nothing.
template<class T, void (LightProbeProxyVolume::*Setter)(T)>
void Set(MonoObject* self, T value)
{
    if (LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        (volume->*Setter)(value);
}

// The custom resolution axes are ints for scripts, stored bit for bit.
template<uint32_t (LightProbeProxyVolume::*Getter)() const>
int32_t GetAxis(MonoObject* self)
{
    const LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self);
    // The cast keeps the bits, so a stored 4294967295 reads as -1 in a script.
    return volume != nullptr ? int32_t((volume->*Getter)()) : 0;
}

// The reverse of GetAxis: -1 from a script reaches the setter as 4294967295, and reading it back
// gives -1 again.
template<void (LightProbeProxyVolume::*Setter)(uint32_t)>
void SetAxis(MonoObject* self, int32_t value)
{
    if (LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        (volume->*Setter)(uint32_t(value));
}

// Vectors cross the boundary through a pointer, not as a return value. Without a component nothing
// is written, so out keeps what the caller had in it.
template<const Vector3f& (LightProbeProxyVolume::*Getter)() const>
void GetVector(MonoObject* self, Vector3f* out)
{
    if (const LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        WriteStruct((volume->*Getter)(), out);
}

template<void (LightProbeProxyVolume::*Setter)(const Vector3f&)>
void SetVector(MonoObject* self, const Vector3f* in)
{
    // The script's vector is read only once the component is known to exist.
    if (LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        (volume->*Setter)(ReadStruct(in));
}

// Written out by hand because GetVector is fixed to Vector3f and this call fills an AABB.
void LightProbeProxyVolume_get_boundsGlobal(MonoObject* self, AABB* out)
{
    if (const LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        WriteStruct(volume->GetWorldBounds(), out);
}

// Only passes the request to the component; the script gets no result back.
void LightProbeProxyVolume_Update(MonoObject* self)
{
    if (LightProbeProxyVolume* volume = GetRef<LightProbeProxyVolume>(self))
        volume->RequestUpdate();
}

// A static property on the managed side: it takes no self, so it can be asked before any volume
// exists.
bool LightProbeProxyVolume_get_isFeatureSupported()
{
    return IsLightProbeProxyVolumeSupported();
}

void RegisterLightProbeProxyVolumeBindings()
{
    using V = LightProbeProxyVolume;
    // Names are relative to the class name given to RegisterBindings. The INTERNAL_ entries are
    // the ones that pass a struct through a pointer. A getter and its setter must name the same
    // field, since the compiler sees only matching types and would accept a swapped axis.
    const BindingEntry entries[] = {
        {"get_boundingBoxMode", BindingFunction(&Get<int32_t, &V::GetBoundingBoxMode>)},
        {"set_boundingBoxMode", BindingFunction(&Set<int32_t, &V::SetBoundingBoxMode>)},
        {"get_resolutionMode", BindingFunction(&Get<int32_t, &V::GetResolutionMode>)},
        {"set_resolutionMode", BindingFunction(&Set<int32_t, &V::SetResolutionMode>)},
        {"get_probePositionMode", BindingFunction(&Get<int32_t, &V::GetProbePositionMode>)},
        {"set_probePositionMode", BindingFunction(&Set<int32_t, &V::SetProbePositionMode>)},
        {"get_refreshMode", BindingFunction(&Get<int32_t, &V::GetRefreshMode>)},
        {"set_refreshMode", BindingFunction(&Set<int32_t, &V::SetRefreshMode>)},
        {"get_probeDensity", BindingFunction(&Get<float, &V::GetProbeDensity>)},
        {"set_probeDensity", BindingFunction(&Set<float, &V::SetProbeDensity>)},
        {"get_gridResolutionX", BindingFunction(&GetAxis<&V::GetResolutionX>)},
        {"set_gridResolutionX", BindingFunction(&SetAxis<&V::SetResolutionX>)},
        {"get_gridResolutionY", BindingFunction(&GetAxis<&V::GetResolutionY>)},
        {"set_gridResolutionY", BindingFunction(&SetAxis<&V::SetResolutionY>)},
        {"get_gridResolutionZ", BindingFunction(&GetAxis<&V::GetResolutionZ>)},
        {"set_gridResolutionZ", BindingFunction(&SetAxis<&V::SetResolutionZ>)},
        {"INTERNAL_get_sizeCustom", BindingFunction(&GetVector<&V::GetBoundingBoxSize>)},
        {"INTERNAL_set_sizeCustom", BindingFunction(&SetVector<&V::SetBoundingBoxSize>)},
        {"INTERNAL_get_originCustom", BindingFunction(&GetVector<&V::GetBoundingBoxOrigin>)},
        {"INTERNAL_set_originCustom", BindingFunction(&SetVector<&V::SetBoundingBoxOrigin>)},
        {"INTERNAL_get_boundsGlobal", BindingFunction(&LightProbeProxyVolume_get_boundsGlobal)},
        {"Update", BindingFunction(&LightProbeProxyVolume_Update)},
        {"get_isFeatureSupported", BindingFunction(&LightProbeProxyVolume_get_isFeatureSupported)},
    };
    RegisterBindings("OrvexEngine.LightProbeProxyVolume", entries);
}

// Constructing this object at static initialisation hands over the group and the function; nothing
// else here calls RegisterLightProbeProxyVolumeBindings.
const CoreInternalCallRegistration s_LightProbeProxyVolume(kCallsLightProbeProxyVolume,
                                                           RegisterLightProbeProxyVolumeBindings,
                                                           "LightProbeProxyVolume");
} // namespace
