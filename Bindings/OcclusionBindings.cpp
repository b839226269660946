// The internal calls of OrvexEngine.OcclusionArea and OrvexEngine.OcclusionPortal
// (group kCallsGraphics): the area's centre and size, read and written as
// stored; the portal's "open", which reads the stored state and writes
// through OcclusionPortal::SetOpen (pushed to the occlusion module while the
// portal is bound). Calls on a wrapper without a native object raise
// NullReferenceException. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Lighting/OcclusionArea.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

void OcclusionArea_INTERNAL_get_center(MonoObject* self, Vector3f* value)
{
    if (OcclusionArea* area = GetRef<OcclusionArea>(self))
        Bindings::WriteStruct(area->GetCenter(), value);
}

void OcclusionArea_INTERNAL_set_center(MonoObject* self, const Vector3f* value)
{
    if (OcclusionArea* area = GetRef<OcclusionArea>(self))
        area->SetCenter(Bindings::ReadStruct(value));
}

void OcclusionArea_INTERNAL_get_size(MonoObject* self, Vector3f* value)
{
    if (OcclusionArea* area = GetRef<OcclusionArea>(self))
        Bindings::WriteStruct(area->GetSize(), value);
}

void OcclusionArea_INTERNAL_set_size(MonoObject* self, const Vector3f* value)
{
    if (OcclusionArea* area = GetRef<OcclusionArea>(self))
        area->SetSize(Bindings::ReadStruct(value));
}

bool OcclusionPortal_get_open(MonoObject* self)
{
    OcclusionPortal* portal = GetRef<OcclusionPortal>(self);
    return portal != nullptr && portal->GetStoredOpen();
}

void OcclusionPortal_set_open(MonoObject* self, bool open)
{
    if (OcclusionPortal* portal = GetRef<OcclusionPortal>(self))
        portal->SetOpen(open);
}

void RegisterOcclusionAreaBindings()
{
    const BindingEntry entries[] = {
        {"INTERNAL_get_center", BindingFunction(&OcclusionArea_INTERNAL_get_center)},
        {"INTERNAL_set_center", BindingFunction(&OcclusionArea_INTERNAL_set_center)},
        {"INTERNAL_get_size", BindingFunction(&OcclusionArea_INTERNAL_get_size)},
        {"INTERNAL_set_size", BindingFunction(&OcclusionArea_INTERNAL_set_size)},
    };
    RegisterBindings("OrvexEngine.OcclusionArea", entries);
}

void RegisterOcclusionPortalBindings()
{
    const BindingEntry entries[] = {
        {"get_open", BindingFunction(&OcclusionPortal_get_open)},
        {"set_open", BindingFunction(&OcclusionPortal_set_open)},
    };
    RegisterBindings("OrvexEngine.OcclusionPortal", entries);
}

const CoreInternalCallRegistration s_OcclusionArea(kCallsGraphics, RegisterOcclusionAreaBindings, "OcclusionArea");
const CoreInternalCallRegistration s_OcclusionPortal(kCallsGraphics, RegisterOcclusionPortalBindings,
                                                     "OcclusionPortal");
} // namespace
