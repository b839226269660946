// The internal calls of OrvexEngine.Effector2D and its classes (area,
// buoyancy, point, platform and surface effectors) and of
// OrvexEngine.ConstantForce2D, registered from the 2D physics module's
// internal-call entry. A null or destroyed component raises
// NullReferenceException without a message and changes nothing; the setters
// clamp, refresh or refuse as the components do (Runtime/Physics2D/
// Effectors2D.h, Runtime/Physics2D/ConstantForce2D.h).
//
// Threading: main thread.

#include "Bindings/Effector2DBindings.h"

#include <cstdint>

#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;
using PropertyBindings::GetBool;
using PropertyBindings::GetRecord;
using PropertyBindings::GetValue;
using PropertyBindings::SetBool;
using PropertyBindings::SetRecord;
using PropertyBindings::SetValue;

namespace
{
// The mask travels as the scripts' int.
int32_t Effector2D_get_colliderMask(MonoObject* self)
{
    return int32_t(GetValue<Effector2D, uint32_t, &Effector2D::GetColliderMask>(self));
}

void Effector2D_set_colliderMask(MonoObject* self, int32_t mask)
{
    SetValue<Effector2D, uint32_t, &Effector2D::SetColliderMask>(self, uint32_t(mask));
}
} // namespace

void RegisterEffector2DInternalCalls()
{
    {
        using C = Effector2D;
        const BindingEntry entries[] = {
            {"get_useColliderMask", BindingFunction(&GetBool<C, &C::GetUseColliderMask>)},
            {"set_useColliderMask", BindingFunction(&SetBool<C, &C::SetUseColliderMask>)},
            {"get_colliderMask", BindingFunction(&Effector2D_get_colliderMask)},
            {"set_colliderMask", BindingFunction(&Effector2D_set_colliderMask)},
            {"get_requiresCollider", BindingFunction(&GetBool<C, &C::GetRequiresCollider>)},
            {"get_designedForTrigger", BindingFunction(&GetBool<C, &C::GetDesignedForTrigger>)},
            {"get_designedForNonTrigger", BindingFunction(&GetBool<C, &C::GetDesignedForNonTrigger>)},
        };
        RegisterBindings("OrvexEngine.Effector2D", entries);
    }
    {
        using C = AreaEffector2D;
        const BindingEntry entries[] = {
            {"get_forceAngle", BindingFunction(&GetValue<C, float, &C::GetForceAngle>)},
            {"set_forceAngle", BindingFunction(&SetValue<C, float, &C::SetForceAngle>)},
            {"get_useGlobalAngle", BindingFunction(&GetBool<C, &C::GetUseGlobalAngle>)},
            {"set_useGlobalAngle", BindingFunction(&SetBool<C, &C::SetUseGlobalAngle>)},
            {"get_forceMagnitude", BindingFunction(&GetValue<C, float, &C::GetForceMagnitude>)},
            {"set_forceMagnitude", BindingFunction(&SetValue<C, float, &C::SetForceMagnitude>)},
            {"get_forceVariation", BindingFunction(&GetValue<C, float, &C::GetForceVariation>)},
            {"set_forceVariation", BindingFunction(&SetValue<C, float, &C::SetForceVariation>)},
            {"get_drag", BindingFunction(&GetValue<C, float, &C::GetDrag>)},
            {"set_drag", BindingFunction(&SetValue<C, float, &C::SetDrag>)},
            {"get_angularDrag", BindingFunction(&GetValue<C, float, &C::GetAngularDrag>)},
            {"set_angularDrag", BindingFunction(&SetValue<C, float, &C::SetAngularDrag>)},
            {"get_forceTarget", BindingFunction(&GetValue<C, int32_t, &C::GetForceTarget>)},
            {"set_forceTarget", BindingFunction(&SetValue<C, int32_t, &C::SetForceTarget>)},
        };
        RegisterBindings("OrvexEngine.AreaEffector2D", entries);
    }
    {
        using C = BuoyancyEffector2D;
        const BindingEntry entries[] = {
            {"get_surfaceLevel", BindingFunction(&GetValue<C, float, &C::GetSurfaceLevel>)},
            {"set_surfaceLevel", BindingFunction(&SetValue<C, float, &C::SetSurfaceLevel>)},
            {"get_density", BindingFunction(&GetValue<C, float, &C::GetDensity>)},
            {"set_density", BindingFunction(&SetValue<C, float, &C::SetDensity>)},
            {"get_linearDrag", BindingFunction(&GetValue<C, float, &C::GetLinearDrag>)},
            {"set_linearDrag", BindingFunction(&SetValue<C, float, &C::SetLinearDrag>)},
            {"get_angularDrag", BindingFunction(&GetValue<C, float, &C::GetAngularDrag>)},
            {"set_angularDrag", BindingFunction(&SetValue<C, float, &C::SetAngularDrag>)},
            {"get_flowAngle", BindingFunction(&GetValue<C, float, &C::GetFlowAngle>)},
            {"set_flowAngle", BindingFunction(&SetValue<C, float, &C::SetFlowAngle>)},
            {"get_flowMagnitude", BindingFunction(&GetValue<C, float, &C::GetFlowMagnitude>)},
            {"set_flowMagnitude", BindingFunction(&SetValue<C, float, &C::SetFlowMagnitude>)},
            {"get_flowVariation", BindingFunction(&GetValue<C, float, &C::GetFlowVariation>)},
            {"set_flowVariation", BindingFunction(&SetValue<C, float, &C::SetFlowVariation>)},
        };
        RegisterBindings("OrvexEngine.BuoyancyEffector2D", entries);
    }
    {
        using C = PointEffector2D;
        const BindingEntry entries[] = {
            {"get_forceMagnitude", BindingFunction(&GetValue<C, float, &C::GetForceMagnitude>)},
            {"set_forceMagnitude", BindingFunction(&SetValue<C, float, &C::SetForceMagnitude>)},
            {"get_forceVariation", BindingFunction(&GetValue<C, float, &C::GetForceVariation>)},
            {"set_forceVariation", BindingFunction(&SetValue<C, float, &C::SetForceVariation>)},
            {"get_distanceScale", BindingFunction(&GetValue<C, float, &C::GetDistanceScale>)},
            {"set_distanceScale", BindingFunction(&SetValue<C, float, &C::SetDistanceScale>)},
            {"get_drag", BindingFunction(&GetValue<C, float, &C::GetDrag>)},
            {"set_drag", BindingFunction(&SetValue<C, float, &C::SetDrag>)},
            {"get_angularDrag", BindingFunction(&GetValue<C, float, &C::GetAngularDrag>)},
            {"set_angularDrag", BindingFunction(&SetValue<C, float, &C::SetAngularDrag>)},
            {"get_forceSource", BindingFunction(&GetValue<C, int32_t, &C::GetForceSource>)},
            {"set_forceSource", BindingFunction(&SetValue<C, int32_t, &C::SetForceSource>)},
            {"get_forceTarget", BindingFunction(&GetValue<C, int32_t, &C::GetForceTarget>)},
            {"set_forceTarget", BindingFunction(&SetValue<C, int32_t, &C::SetForceTarget>)},
            {"get_forceMode", BindingFunction(&GetValue<C, int32_t, &C::GetForceMode>)},
            {"set_forceMode", BindingFunction(&SetValue<C, int32_t, &C::SetForceMode>)},
        };
        RegisterBindings("OrvexEngine.PointEffector2D", entries);
    }
    {
        using C = PlatformEffector2D;
        const BindingEntry entries[] = {
            {"get_useOneWay", BindingFunction(&GetBool<C, &C::GetUseOneWay>)},
            {"set_useOneWay", BindingFunction(&SetBool<C, &C::SetUseOneWay>)},
            {"get_useOneWayGrouping", BindingFunction(&GetBool<C, &C::GetUseOneWayGrouping>)},
            {"set_useOneWayGrouping", BindingFunction(&SetBool<C, &C::SetUseOneWayGrouping>)},
            {"get_useSideFriction", BindingFunction(&GetBool<C, &C::GetUseSideFriction>)},
            {"set_useSideFriction", BindingFunction(&SetBool<C, &C::SetUseSideFriction>)},
            {"get_useSideBounce", BindingFunction(&GetBool<C, &C::GetUseSideBounce>)},
            {"set_useSideBounce", BindingFunction(&SetBool<C, &C::SetUseSideBounce>)},
            {"get_surfaceArc", BindingFunction(&GetValue<C, float, &C::GetSurfaceArc>)},
            {"set_surfaceArc", BindingFunction(&SetValue<C, float, &C::SetSurfaceArc>)},
            {"get_sideArc", BindingFunction(&GetValue<C, float, &C::GetSideArc>)},
            {"set_sideArc", BindingFunction(&SetValue<C, float, &C::SetSideArc>)},
            {"get_rotationalOffset", BindingFunction(&GetValue<C, float, &C::GetRotationalOffset>)},
            {"set_rotationalOffset", BindingFunction(&SetValue<C, float, &C::SetRotationalOffset>)},
        };
        RegisterBindings("OrvexEngine.PlatformEffector2D", entries);
    }
    {
        using C = SurfaceEffector2D;
        const BindingEntry entries[] = {
            {"get_speed", BindingFunction(&GetValue<C, float, &C::GetSpeed>)},
            {"set_speed", BindingFunction(&SetValue<C, float, &C::SetSpeed>)},
            {"get_speedVariation", BindingFunction(&GetValue<C, float, &C::GetSpeedVariation>)},
            {"set_speedVariation", BindingFunction(&SetValue<C, float, &C::SetSpeedVariation>)},
            {"get_forceScale", BindingFunction(&GetValue<C, float, &C::GetForceScale>)},
            {"set_forceScale", BindingFunction(&SetValue<C, float, &C::SetForceScale>)},
            {"get_useContactForce", BindingFunction(&GetBool<C, &C::GetUseContactForce>)},
            {"set_useContactForce", BindingFunction(&SetBool<C, &C::SetUseContactForce>)},
            {"get_useFriction", BindingFunction(&GetBool<C, &C::GetUseFriction>)},
            {"set_useFriction", BindingFunction(&SetBool<C, &C::SetUseFriction>)},
            {"get_useBounce", BindingFunction(&GetBool<C, &C::GetUseBounce>)},
            {"set_useBounce", BindingFunction(&SetBool<C, &C::SetUseBounce>)},
        };
        RegisterBindings("OrvexEngine.SurfaceEffector2D", entries);
    }
    {
        using C = ConstantForce2D;
        const BindingEntry entries[] = {
            {"INTERNAL_get_force", BindingFunction(&GetRecord<C, Vector2f, &C::GetForce>)},
            {"INTERNAL_set_force", BindingFunction(&SetRecord<C, Vector2f, &C::SetForce>)},
            {"INTERNAL_get_relativeForce", BindingFunction(&GetRecord<C, Vector2f, &C::GetRelativeForce>)},
            {"INTERNAL_set_relativeForce", BindingFunction(&SetRecord<C, Vector2f, &C::SetRelativeForce>)},
            {"get_torque", BindingFunction(&GetValue<C, float, &C::GetTorque>)},
            {"set_torque", BindingFunction(&SetValue<C, float, &C::SetTorque>)},
        };
        RegisterBindings("OrvexEngine.ConstantForce2D", entries);
    }
}
