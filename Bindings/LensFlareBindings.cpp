// The internal calls of OrvexEngine.LensFlare (in the graphics group): the
// flare asset, colour, brightness and fade speed. Each setter stores the
// value and refreshes the component's flare record when it has one. Calls on
// a wrapper without a native component raise NullReferenceException. Main
// thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/Flare.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// The accessor is a template argument, not a runtime one, so each instantiation is a separate
// plain function whose address can stand in the table below. The 0.0f is only a filler result for
// a wrapper without a native component; GetRef has dealt with that case by then.
template<float (LensFlare::*Getter)() const>
float GetFloat(MonoObject* self)
{
    const LensFlare* lens = GetRef<LensFlare>(self);
    return lens != nullptr ? (lens->*Getter)() : 0.0f;
}

// Stores nothing when GetRef gives no component; otherwise the value goes to the setter unchanged,
// with no range test here.
template<void (LensFlare::*Setter)(float)>
void SetFloat(MonoObject* self, float value)
{
    if (LensFlare* lens = GetRef<LensFlare>(self))
        (lens->*Setter)(value);
}

void LensFlare_get_color(MonoObject* self, ColorRGBAf* out)
{
    // Without a component, out is left unwritten, so the caller's struct keeps whatever it held.
    if (const LensFlare* lens = GetRef<LensFlare>(self))
        WriteStruct(lens->GetColor(), out);
}

void LensFlare_set_color(MonoObject* self, const ColorRGBAf* in)
{
    if (LensFlare* lens = GetRef<LensFlare>(self))
        lens->SetColor(ReadStruct(in));
}

MonoObject* LensFlare_get_flare(MonoObject* self)
{
    const LensFlare* lens = GetRef<LensFlare>(self);
    return lens != nullptr ? Scripting::ScriptingWrapperFor(lens->GetFlare()) : nullptr;
}

void LensFlare_set_flare(MonoObject* self, MonoObject* flare)
{
    // Only self goes through GetRef. The flare argument uses NativeObjectOf, so a wrapper with no
    // native flare is not refused here and SetFlare receives the null.
    if (LensFlare* lens = GetRef<LensFlare>(self))
        lens->SetFlare(NativeObjectOf<Flare>(flare));
}

void RegisterLensFlareBindings()
{
    // Brightness and fade speed share the two templates. The colour pair passes its struct by
    // pointer instead of by value, which is why it has bodies of its own.
    const BindingEntry entries[] = {
        {"get_brightness", BindingFunction(&GetFloat<&LensFlare::GetBrightness>)},
        {"set_brightness", BindingFunction(&SetFloat<&LensFlare::SetBrightness>)},
        {"get_fadeSpeed", BindingFunction(&GetFloat<&LensFlare::GetFadeSpeed>)},
        {"set_fadeSpeed", BindingFunction(&SetFloat<&LensFlare::SetFadeSpeed>)},
        {"INTERNAL_get_color", BindingFunction(&LensFlare_get_color)},
        {"INTERNAL_set_color", BindingFunction(&LensFlare_set_color)},
        {"get_flare", BindingFunction(&LensFlare_get_flare)},
        {"set_flare", BindingFunction(&LensFlare_set_flare)},
    };
    RegisterBindings("OrvexEngine.LensFlare", entries);
}

// Takes the function's address, so the table is built when the registration calls it, not while
// this object is constructed.
const CoreInternalCallRegistration s_LensFlare(kCallsGraphics, RegisterLensFlareBindings, "LensFlare");
} // namespace
