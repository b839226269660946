// The internal calls of OrvexEngine.Projector (in the graphics group): the
// planes, field of view, aspect and orthographic shape, each stored and then
// brought back into range by the component's consistency check; the ignored
// layers and the material, only stored (a new material's render queue
// applies when the projector is enabled again). Calls on a wrapper without a
// native component raise NullReferenceException. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Shaders/Material.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// The getter is a template argument, so each property gets a plain function of its own whose
// address can go into the table. With no projector the result is T(), which is 0.0f for the float
// properties and false for orthographic.
template<class T, T (Projector::*Getter)() const>
T GetValue(MonoObject* self)
{
    const Projector* projector = GetRef<Projector>(self);
    return projector != nullptr ? (projector->*Getter)() : T();
}

// T has to equal the setter's parameter type exactly: a Projector setter taking a float can't be
// bound with T as bool, as the member pointer would not convert.
template<class T, void (Projector::*Setter)(T)>
void SetValue(MonoObject* self, T value)
{
    if (Projector* projector = GetRef<Projector>(self))
        (projector->*Setter)(value);
}

// Written out by hand because the mask changes type on the way, which GetValue can't do. A mask of
// 0xFFFFFFFF reaches managed code as -1.
int32_t Projector_get_ignoreLayers(MonoObject* self)
{
    const Projector* projector = GetRef<Projector>(self);
    return projector != nullptr ? int32_t(projector->GetIgnoreLayers()) : 0;
}

void Projector_set_ignoreLayers(MonoObject* self, int32_t layers)
{
    // The cast keeps the bit pattern, so -1 from managed code arrives as 0xFFFFFFFF, with all 32
    // bits set, and bit 31 survives the round trip.
    if (Projector* projector = GetRef<Projector>(self))
        projector->SetIgnoreLayers(uint32_t(layers));
}

MonoObject* Projector_get_material(MonoObject* self)
{
    const Projector* projector = GetRef<Projector>(self);
    // The native material has to be turned into its managed object before it is returned; a
    // missing projector answers null.
    return projector != nullptr ? Scripting::ScriptingWrapperFor(projector->GetMaterial()) : nullptr;
}

void Projector_set_material(MonoObject* self, MonoObject* material)
{
    // The material argument isn't tested here. Whatever NativeObjectOf gives for it, null
    // included, goes straight to SetMaterial.
    if (Projector* projector = GetRef<Projector>(self))
        projector->SetMaterial(NativeObjectOf<Material>(material));
}

void RegisterProjectorBindings()
{
    // Names are given without their class, which is passed once to RegisterBindings. The compiler
    // checks the member pointers but not the strings, so a getter listed under the wrong name
    // still builds.
    const BindingEntry entries[] = {
        {"get_nearClipPlane", BindingFunction(&GetValue<float, &Projector::GetNearClipPlane>)},
        {"set_nearClipPlane", BindingFunction(&SetValue<float, &Projector::SetNearClipPlane>)},
        {"get_farClipPlane", BindingFunction(&GetValue<float, &Projector::GetFarClipPlane>)},
        {"set_farClipPlane", BindingFunction(&SetValue<float, &Projector::SetFarClipPlane>)},
        {"get_fieldOfView", BindingFunction(&GetValue<float, &Projector::GetFieldOfView>)},
        {"set_fieldOfView", BindingFunction(&SetValue<float, &Projector::SetFieldOfView>)},
        {"get_aspectRatio", BindingFunction(&GetValue<float, &Projector::GetAspectRatio>)},
        {"set_aspectRatio", BindingFunction(&SetValue<float, &Projector::SetAspectRatio>)},
        {"get_orthographic", BindingFunction(&GetValue<bool, &Projector::GetOrthographic>)},
        {"set_orthographic", BindingFunction(&SetValue<bool, &Projector::SetOrthographic>)},
        {"get_orthographicSize", BindingFunction(&GetValue<float, &Projector::GetOrthographicSize>)},
        {"set_orthographicSize", BindingFunction(&SetValue<float, &Projector::SetOrthographicSize>)},
        {"get_ignoreLayers", BindingFunction(&Projector_get_ignoreLayers)},
        {"set_ignoreLayers", BindingFunction(&Projector_set_ignoreLayers)},
        {"get_material", BindingFunction(&Projector_get_material)},
        {"set_material", BindingFunction(&Projector_set_material)},
    };
    RegisterBindings("OrvexEngine.Projector", entries);
}

const CoreInternalCallRegistration s_Projector(kCallsGraphics, RegisterProjectorBindings, "Projector");
} // namespace
