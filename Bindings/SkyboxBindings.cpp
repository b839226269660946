// The internal calls of OrvexEngine.Skybox (in the graphics group): the
// camera's own skybox material. Calls on a wrapper without a native
// component raise NullReferenceException. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

MonoObject* Skybox_get_material(MonoObject* self)
{
    const Skybox* skybox = GetRef<Skybox>(self);
    return skybox != nullptr ? Scripting::ScriptingWrapperFor(skybox->GetMaterial()) : nullptr;
}

void Skybox_set_material(MonoObject* self, MonoObject* material)
{
    if (Skybox* skybox = GetRef<Skybox>(self))
        skybox->SetMaterial(NativeObjectOf<Material>(material));
}

void RegisterSkyboxBindings()
{
    const BindingEntry entries[] = {
        {"get_material", BindingFunction(&Skybox_get_material)},
        {"set_material", BindingFunction(&Skybox_set_material)},
    };
    RegisterBindings("OrvexEngine.Skybox", entries);
}

const CoreInternalCallRegistration s_Skybox(kCallsGraphics, RegisterSkyboxBindings, "Skybox");
} // namespace
