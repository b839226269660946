// The internal calls of OrvexEngine.Rendering.SphericalHarmonicsL2 (group
// kCallsSphericalHarmonics), static, each on the script's value in place:
// clearing it, adding an ambient and a directional light, and evaluating it
// in a list of directions into colours (alpha 1). Evaluate tests both arrays
// for null first (directions, then results), returns at once for no
// directions, and refuses arrays of different lengths; nothing is written
// then. Main thread.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

void SH_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    SphericalHarmonicsL2 value;
    value.SetZero();
    Bindings::WriteStruct(value, sh);
}

void SH_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* colour, SphericalHarmonicsL2* sh)
{
    SphericalHarmonicsL2 value = Bindings::ReadStruct(sh);
    value.AddAmbientLight(Bindings::ReadStruct(colour));
    Bindings::WriteStruct(value, sh);
}

void SH_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* colour,
                                                  SphericalHarmonicsL2* sh)
{
    SphericalHarmonicsL2 value = Bindings::ReadStruct(sh);
    value.AddDirectionalLight(Bindings::ReadStruct(direction), Bindings::ReadStruct(colour));
    Bindings::WriteStruct(value, sh);
}

void SH_Evaluate(const SphericalHarmonicsL2* sh, MonoArray* directions, MonoArray* results)
{
    if (directions == nullptr)
    {
        Scripting::RaiseArgumentNullException("directions");
        return;
    }
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return;
    }
    const uintptr_t count = Scripting::GetArrayLength(directions);
    if (count == 0)
        return;
    if (Scripting::GetArrayLength(results) != count)
    {
        Scripting::RaiseArgumentException("Length of the directions array and the results array must match.");
        return;
    }
    dynamic_array<Vector3f> in(kMemTempAlloc);
    Bindings::CopyArrayArgument(directions, in);
    dynamic_array<ColorRGBAf> out(kMemTempAlloc);
    out.resize_uninitialized(in.size());
    const SphericalHarmonicsL2 value = Bindings::ReadStruct(sh);
    value.EvaluateDirections(in.data(), out.data(), int(in.size()));
    std::memcpy(Scripting::GetArrayElementPtr(results, 0, int(sizeof(ColorRGBAf))), out.data(),
                out.size() * sizeof(ColorRGBAf));
}

void RegisterSphericalHarmonicsBindings()
{
    const BindingEntry entries[] = {
        {"INTERNAL_CALL_ClearInternal", BindingFunction(&SH_INTERNAL_CALL_ClearInternal)},
        {"INTERNAL_CALL_AddAmbientLightInternal", BindingFunction(&SH_INTERNAL_CALL_AddAmbientLightInternal)},
        {"INTERNAL_CALL_AddDirectionalLightInternal", BindingFunction(&SH_INTERNAL_CALL_AddDirectionalLightInternal)},
        {"Evaluate", BindingFunction(&SH_Evaluate)},
    };
    RegisterBindings("OrvexEngine.Rendering.SphericalHarmonicsL2", entries);
}

const CoreInternalCallRegistration s_SphericalHarmonics(kCallsSphericalHarmonics, RegisterSphericalHarmonicsBindings);
} // namespace
