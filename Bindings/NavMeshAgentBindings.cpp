// The internal calls of the navigation components (classes of
// OrvexEngine.AI): NavMeshAgent (its settings, path and link operations),
// NavMeshObstacle (its shape and carving settings) and OffMeshLink with
// OffMeshLinkData's look-up of its link. Each call checks its instance first
// (a null or destroyed component raises NullReferenceException without a
// message, before any native work), converts its arguments (vectors by
// address, bools as bytes, a script's NavMeshPath to its native path, null
// raising "(null)") and runs one operation of the component; what an agent
// that is not placed answers is the operation's own (NavMeshAgent.h). Main
// thread.

#include "Bindings/NavMeshBindings.h"

#include <cstdint>

#include <iterator>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The native path of a script's path argument; null (with the exception
// raised) for a null path or one whose native path is gone.
NavMeshPath* PathArgument(MonoObject* path)
{
    // There are two ways to end with null: the script passed null, or its path object no longer
    // has a native path. Callers need only one test, since the exception is raised in both cases.
    if (Scripting::RaiseIfNull(path))
        return nullptr;
    return Bindings::GetOwnedRef<NavMeshPath>(path);
}

// A missing native object becomes a managed null, with no exception. An optional result, such as a
// link without an end transform, reaches the script this way.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A component's getter and setter, bools as bytes, vectors by address, and
// a call without arguments; each checks the instance first.
template<class C, class T, T (C::*Get)() const>
T Getter(MonoObject* self)
{
    // When the instance check fails, T() supplies a zero value: 0.0f for a float, 0 for an
    // integer. The exception is already raised by then, so the value only completes the return.
    C* component = GetRef<C>(self);
    return component != nullptr ? (component->*Get)() : T();
}
// The member function is a template argument, so each table entry gets its own plain function with
// no state. T must match the setter's parameter type exactly, or the instantiation does not
// compile.
template<class C, class T, void (C::*Set)(T)>
void Setter(MonoObject* self, T value)
{
    if (C* component = GetRef<C>(self))
        (component->*Set)(value);
}
// The whole && expression is the condition of the ?:, so a failed instance check gives 0 without
// calling the getter. The result is exactly 0 or 1 in one byte, the form these bindings use for a
// bool.
template<class C, bool (C::*Get)() const>
uint8_t BoolGetter(MonoObject* self)
{
    C* component = GetRef<C>(self);
    return component != nullptr && (component->*Get)() ? 1 : 0;
}
// Any non-zero byte counts as true, so 1 and 255 both pass true to the setter.
template<class C, void (C::*Set)(bool)>
void BoolSetter(MonoObject* self, uint8_t value)
{
    if (C* component = GetRef<C>(self))
        (component->*Set)(value != 0);
}
// R is separate from Vector3f because some getters return by value and others by const reference.
// Both are copied into a Vector3f before the write. If the instance check fails, the script's
// vector is left untouched.
template<class C, class R, R (C::*Get)() const>
void VectorGetter(MonoObject* self, Vector3f* value)
{
    if (C* component = GetRef<C>(self))
        WriteStruct(Vector3f((component->*Get)()), value);
}
// The script's vector is read only after the instance check, so a null component raises before the
// address is used. This also serves one-vector operations that are not properties, such as Move.
template<class C, void (C::*Set)(const Vector3f&)>
void VectorSetter(MonoObject* self, const Vector3f* value)
{
    if (C* component = GetRef<C>(self))
        (component->*Set)(ReadStruct(value));
}
// For operations that take nothing and return nothing. A call whose result the script needs cannot
// go through here.
template<class C, void (C::*Run)()>
void Runner(MonoObject* self)
{
    if (C* component = GetRef<C>(self))
        (component->*Run)();
}
// The update switches: one bit each of the update flags.
template<uint8_t Bit>
uint8_t AgentGetFlag(MonoObject* self)
{
    // The masked value is reduced to 0 or 1. With flags 0b101 and Bit 0b100 the mask gives 4,
    // which must not leave as the bool byte, so 1 is returned.
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && (agent->GetUpdateFlags() & Bit) != 0 ? 1 : 0;
}
// Reads the flags, changes one bit and writes all of them back, so the other switches keep their
// state. With flags 0b011, clearing 0b010 computes 0b011 & ~0b010 and stores 0b001. The cast is
// needed because | and ~ work on int.
template<uint8_t Bit>
void AgentSetFlag(MonoObject* self, uint8_t value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetUpdateFlags(value != 0 ? uint8_t(agent->GetUpdateFlags() | Bit)
                                         : uint8_t(agent->GetUpdateFlags() & ~Bit));
}

// The property form: SetDestination's answer is dropped because a property setter has nowhere to
// return it. A script that needs to know whether the request was accepted uses the method form
// below.
void Agent_set_destination(MonoObject* self, const Vector3f* value)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetDestination(ReadStruct(value));
}
// Same operation as the property setter, but the agent's answer is returned. 0 means either a
// refused destination or a failed instance check, and only the latter has raised.
uint8_t Agent_SetDestination(MonoObject* self, const Vector3f* target)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && agent->SetDestination(ReadStruct(target)) ? 1 : 0;
}
// One property drives two separate operations, so it cannot use BoolSetter. Any non-zero byte
// stops the agent and 0 resumes it. The table also exposes the same pair directly as StopInternal
// and Resume.
void Agent_set_isStopped(MonoObject* self, uint8_t stopped)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return;
    if (stopped != 0)
        agent->Stop();
    else
        agent->Resume();
}
// The agent fills a local record, which is then copied to the script's address as a whole. The
// copy happens whatever the agent reported, so the script must judge the record by its contents.
void Agent_GetCurrentOffMeshLinkData(MonoObject* self, OffMeshLinkData* data)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
    {
        OffMeshLinkData record;
        agent->GetCurrentOffMeshLinkData(record);
        WriteStruct(record, data);
    }
}
// Same steps as for the current link, but asks the agent for the link ahead. On a failed instance
// check the script's record is not written.
void Agent_GetNextOffMeshLinkData(MonoObject* self, OffMeshLinkData* data)
{
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
    {
        OffMeshLinkData record;
        agent->GetNextOffMeshLinkData(record);
        WriteStruct(record, data);
    }
}
// The position is read only when the agent exists, because && evaluates the null test first.
uint8_t Agent_Warp(MonoObject* self, const Vector3f* position)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr && agent->Warp(ReadStruct(position)) ? 1 : 0;
}
// The agent is resolved before the path, so with both missing the exception concerns the agent. A
// path that cannot be resolved returns 0 and leaves the agent's present path alone.
uint8_t Agent_SetPath(MonoObject* self, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshPath* native = PathArgument(path);
    return native != nullptr && agent->SetPath(*native) ? 1 : 0;
}
// The script supplies the path object to fill, and none is created here. The agent is checked
// first, as in SetPath.
void Agent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return;
    if (NavMeshPath* native = PathArgument(path))
        agent->CopyPathTo(*native);
}
// The hit record is written even when no edge was found, so the script's record is always replaced
// once the agent is resolved. The returned byte, not the record, says whether an edge was found.
uint8_t Agent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool found = agent->FindClosestEdge(result);
    WriteStruct(result, hit);
    return found ? 1 : 0;
}
// The answer has the sense of "blocked": 1 means something stopped the ray before the target, and
// 0 means the way is clear. As with the edge query, the hit is written in both cases.
uint8_t Agent_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool blocked = agent->Raycast(ReadStruct(target), result);
    WriteStruct(result, hit);
    return blocked ? 1 : 0;
}
// The agent's numeric result is reduced to success or failure: 3 gives 1, and 0 gives 0. The path
// object is filled by the agent itself, so only the byte is returned here.
uint8_t Agent_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshPath* native = PathArgument(path);
    return native != nullptr && agent->CalculatePolygonPath(ReadStruct(target), *native) > 0 ? 1 : 0;
}
// The mask is signed in the script and unsigned in the agent, and the cast keeps its bits: -1
// becomes 0xFFFFFFFF, every area. The hit is written whether or not a position was found.
uint8_t Agent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    if (agent == nullptr)
        return 0;
    NavMeshQueryHit result;
    const bool found = agent->SamplePathPosition(uint32_t(areaMask), maxDistance, result);
    WriteStruct(result, hit);
    return found ? 1 : 0;
}
// A negative script index is a large unsigned one, out of bounds.
void Agent_SetAreaCost(MonoObject* self, int32_t area, float cost)
{
    // The index is not tested here; the range check is left to the agent. An index of -1 arrives
    // as 4294967295, so a single upper-bound test covers negative values too.
    if (NavMeshAgent* agent = GetRef<NavMeshAgent>(self))
        agent->SetAreaCost(uint32_t(area), cost);
}
// Converts the index just as the setter does, so both calls treat a given script value alike. A
// failed instance check gives 0.
float Agent_GetAreaCost(MonoObject* self, int32_t area)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? agent->GetAreaCost(uint32_t(area)) : 0.0f;
}
// The owner is looked up on the agent's current link. Without an owner the script gets null and no
// exception.
MonoObject* Agent_GetOwnerInternal(MonoObject* self)
{
    NavMeshAgent* agent = GetRef<NavMeshAgent>(self);
    return agent != nullptr ? WrapperOf(agent->GetCurrentLinkOwner()) : nullptr;
}

// NavMeshObstacle.
void Obstacle_get_size(MonoObject* self, Vector3f* value)
{
    // The component stores half sizes while the script sees full ones, so extents of (1, 2, 0.5)
    // are reported as a size of (2, 4, 1).
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        WriteStruct(obstacle->GetExtents() * 2.0f, value);
}
// The inverse of the getter: a size of (2, 4, 1) is stored as extents of (1, 2, 0.5). The factors
// 2 and 0.5 must stay reciprocal, or reading a size and writing it back would change the obstacle.
void Obstacle_set_size(MonoObject* self, const Vector3f* value)
{
    if (NavMeshObstacle* obstacle = GetRef<NavMeshObstacle>(self))
        obstacle->SetExtents(ReadStruct(value) * 0.5f);
}

// OffMeshLink.
template<Transform* (OffMeshLink::*Get)() const>
MonoObject* LinkGetTransform(MonoObject* self)
{
    // One template serves both ends of the link, with the member function choosing start or end.
    // An end that is not set gives null.
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr ? WrapperOf((link->*Get)()) : nullptr;
}
// A null transform is a valid argument here and clears that end, so it is passed on without
// raising. Only the link itself is required.
template<void (OffMeshLink::*Set)(Transform*)>
void LinkSetTransform(MonoObject* self, MonoObject* transform)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        (link->*Set)(transform != nullptr ? static_cast<Transform*>(Bindings::GetNativePointer(transform)) : nullptr);
}
// The unsigned index is returned as a signed integer, the script's type. The 0 after a failed
// instance check is also a possible area index, so the raised exception is what marks the failure.
int32_t Link_get_area(MonoObject* self)
{
    OffMeshLink* link = GetRef<OffMeshLink>(self);
    return link != nullptr ? int32_t(link->GetAreaIndex()) : 0;
}
// As with the agent's area costs, a negative index turns into a very large unsigned one, and its
// handling is left to the link.
void Link_set_area(MonoObject* self, int32_t area)
{
    if (OffMeshLink* link = GetRef<OffMeshLink>(self))
        link->SetAreaIndex(uint32_t(area));
}
// Takes an instance id and no component, so there is no instance check and no exception is raised
// here. Id 0 skips the look-up. The type test is needed because an id can name an object of
// another class, and such an object gives null instead of being wrapped as a link.
MonoObject* LinkData_GetOffMeshLinkInternal(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(OffMeshLink::GetTypeStatic()) ? WrapperOf(object) : nullptr;
}
} // namespace

void RegisterNavMeshAgentInternalCalls()
{
    // Each row pairs a managed method name with its function, and the string must match the
    // managed declaration exactly. Rows with plain get, set or run behaviour use the templates;
    // the Agent_ functions cover calls that convert, combine or return more. Templates are chosen
    // by signature and not by name: ActivateCurrentOffMeshLink takes one bool and so uses
    // BoolSetter. The walkableMask and areaMask rows share the same functions, as do the LayerCost
    // and AreaCost rows, so each pair always agrees.
    static const BindingEntry agent[] = {
        {"INTERNAL_get_destination",
         BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetDestination>)},
        {"INTERNAL_set_destination", BindingFunction(&Agent_set_destination)},
        {"get_stoppingDistance", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetStoppingDistance>)},
        {"set_stoppingDistance", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetStoppingDistance>)},
        {"INTERNAL_get_velocity", BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetVelocity>)},
        {"INTERNAL_set_velocity", BindingFunction(&VectorSetter<NavMeshAgent, &NavMeshAgent::SetVelocity>)},
        {"INTERNAL_get_nextPosition",
         BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetNextPosition>)},
        {"INTERNAL_set_nextPosition", BindingFunction(&VectorSetter<NavMeshAgent, &NavMeshAgent::SetNextPosition>)},
        {"INTERNAL_get_steeringTarget",
         BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetSteeringTarget>)},
        {"INTERNAL_get_desiredVelocity",
         BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetDesiredVelocity>)},
        {"get_remainingDistance", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetRemainingDistance>)},
        {"get_baseOffset", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetBaseOffset>)},
        {"set_baseOffset", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetBaseOffset>)},
        {"get_isOnOffMeshLink", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::IsOnOffMeshLink>)},
        {"get_autoTraverseOffMeshLink",
         BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::GetAutoTraverseOffMeshLink>)},
        {"set_autoTraverseOffMeshLink",
         BindingFunction(&BoolSetter<NavMeshAgent, &NavMeshAgent::SetAutoTraverseOffMeshLink>)},
        {"get_autoBraking", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::GetAutoBraking>)},
        {"set_autoBraking", BindingFunction(&BoolSetter<NavMeshAgent, &NavMeshAgent::SetAutoBraking>)},
        {"get_autoRepath", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::GetAutoRepath>)},
        {"set_autoRepath", BindingFunction(&BoolSetter<NavMeshAgent, &NavMeshAgent::SetAutoRepath>)},
        {"get_hasPath", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::HasPath>)},
        {"get_pathPending", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::IsPathPending>)},
        {"get_isPathStale", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::IsPathStale>)},
        {"get_pathStatus", BindingFunction(&Getter<NavMeshAgent, int32_t, &NavMeshAgent::GetPathStatus>)},
        {"INTERNAL_get_pathEndPosition",
         BindingFunction(&VectorGetter<NavMeshAgent, Vector3f, &NavMeshAgent::GetPathEndPosition>)},
        {"get_isStopped", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::IsStopped>)},
        {"set_isStopped", BindingFunction(&Agent_set_isStopped)},
        {"get_walkableMask", BindingFunction(&Getter<NavMeshAgent, uint32_t, &NavMeshAgent::GetWalkableMask>)},
        {"get_areaMask", BindingFunction(&Getter<NavMeshAgent, uint32_t, &NavMeshAgent::GetWalkableMask>)},
        {"set_walkableMask", BindingFunction(&Setter<NavMeshAgent, uint32_t, &NavMeshAgent::SetWalkableMask>)},
        {"set_areaMask", BindingFunction(&Setter<NavMeshAgent, uint32_t, &NavMeshAgent::SetWalkableMask>)},
        {"get_speed", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetSpeed>)},
        {"set_speed", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetSpeed>)},
        {"get_angularSpeed", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetAngularSpeed>)},
        {"set_angularSpeed", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetAngularSpeed>)},
        {"get_acceleration", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetAcceleration>)},
        {"set_acceleration", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetAcceleration>)},
        {"get_updatePosition", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdatePosition>)},
        {"set_updatePosition", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdatePosition>)},
        {"get_updateRotation", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdateRotation>)},
        {"set_updateRotation", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdateRotation>)},
        {"get_updateUpAxis", BindingFunction(&AgentGetFlag<NavMeshAgent::kUpdateUpAxis>)},
        {"set_updateUpAxis", BindingFunction(&AgentSetFlag<NavMeshAgent::kUpdateUpAxis>)},
        {"get_radius", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetRadius>)},
        {"set_radius", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetRadius>)},
        {"get_height", BindingFunction(&Getter<NavMeshAgent, float, &NavMeshAgent::GetHeight>)},
        {"set_height", BindingFunction(&Setter<NavMeshAgent, float, &NavMeshAgent::SetHeight>)},
        {"get_obstacleAvoidanceType",
         BindingFunction(&Getter<NavMeshAgent, int32_t, &NavMeshAgent::GetObstacleAvoidanceType>)},
        {"set_obstacleAvoidanceType",
         BindingFunction(&Setter<NavMeshAgent, int32_t, &NavMeshAgent::SetObstacleAvoidanceType>)},
        {"get_avoidancePriority", BindingFunction(&Getter<NavMeshAgent, int32_t, &NavMeshAgent::GetAvoidancePriority>)},
        {"set_avoidancePriority", BindingFunction(&Setter<NavMeshAgent, int32_t, &NavMeshAgent::SetAvoidancePriority>)},
        {"get_isOnNavMesh", BindingFunction(&BoolGetter<NavMeshAgent, &NavMeshAgent::IsOnNavMesh>)},
        {"INTERNAL_CALL_SetDestination", BindingFunction(&Agent_SetDestination)},
        {"ActivateCurrentOffMeshLink",
         BindingFunction(&BoolSetter<NavMeshAgent, &NavMeshAgent::ActivateCurrentOffMeshLink>)},
        {"GetCurrentOffMeshLinkDataInternal", BindingFunction(&Agent_GetCurrentOffMeshLinkData)},
        {"GetNextOffMeshLinkDataInternal", BindingFunction(&Agent_GetNextOffMeshLinkData)},
        {"CompleteOffMeshLink", BindingFunction(&Runner<NavMeshAgent, &NavMeshAgent::CompleteOffMeshLink>)},
        {"INTERNAL_CALL_Warp", BindingFunction(&Agent_Warp)},
        {"INTERNAL_CALL_Move", BindingFunction(&VectorSetter<NavMeshAgent, &NavMeshAgent::Move>)},
        {"StopInternal", BindingFunction(&Runner<NavMeshAgent, &NavMeshAgent::Stop>)},
        {"Resume", BindingFunction(&Runner<NavMeshAgent, &NavMeshAgent::Resume>)},
        {"ResetPath", BindingFunction(&Runner<NavMeshAgent, &NavMeshAgent::ResetPath>)},
        {"SetPath", BindingFunction(&Agent_SetPath)},
        {"CopyPathTo", BindingFunction(&Agent_CopyPathTo)},
        {"FindClosestEdge", BindingFunction(&Agent_FindClosestEdge)},
        {"INTERNAL_CALL_Raycast", BindingFunction(&Agent_Raycast)},
        {"INTERNAL_CALL_CalculatePathInternal", BindingFunction(&Agent_CalculatePathInternal)},
        {"SamplePathPosition", BindingFunction(&Agent_SamplePathPosition)},
        {"SetAreaCost", BindingFunction(&Agent_SetAreaCost)},
        {"SetLayerCost", BindingFunction(&Agent_SetAreaCost)},
        {"GetAreaCost", BindingFunction(&Agent_GetAreaCost)},
        {"GetLayerCost", BindingFunction(&Agent_GetAreaCost)},
        {"GetOwnerInternal", BindingFunction(&Agent_GetOwnerInternal)},
    };
    // Catches a row added or dropped by accident at compile time, and must be updated with any
    // intended change. It does not check the names, so a misspelt one still compiles.
    static_assert(std::size(agent) == 73, "the agent's table has 73 calls");
    RegisterBindings("OrvexEngine.AI.NavMeshAgent", agent);
}

void RegisterNavMeshObstacleInternalCalls()
{
    // Velocity and center name const Vector3f& as the getter's return type, because the template
    // argument must match the member's signature. Size has its own pair of functions for the
    // conversion between full size and half extents.
    static const BindingEntry obstacle[] = {
        {"get_height", BindingFunction(&Getter<NavMeshObstacle, float, &NavMeshObstacle::GetHeight>)},
        {"set_height", BindingFunction(&Setter<NavMeshObstacle, float, &NavMeshObstacle::SetHeight>)},
        {"get_radius", BindingFunction(&Getter<NavMeshObstacle, float, &NavMeshObstacle::GetRadius>)},
        {"set_radius", BindingFunction(&Setter<NavMeshObstacle, float, &NavMeshObstacle::SetRadius>)},
        {"INTERNAL_get_velocity",
         BindingFunction(&VectorGetter<NavMeshObstacle, const Vector3f&, &NavMeshObstacle::GetVelocity>)},
        {"INTERNAL_set_velocity", BindingFunction(&VectorSetter<NavMeshObstacle, &NavMeshObstacle::SetVelocity>)},
        {"get_carving", BindingFunction(&BoolGetter<NavMeshObstacle, &NavMeshObstacle::GetCarving>)},
        {"set_carving", BindingFunction(&BoolSetter<NavMeshObstacle, &NavMeshObstacle::SetCarving>)},
        {"get_carveOnlyStationary",
         BindingFunction(&BoolGetter<NavMeshObstacle, &NavMeshObstacle::GetCarveOnlyStationary>)},
        {"set_carveOnlyStationary",
         BindingFunction(&BoolSetter<NavMeshObstacle, &NavMeshObstacle::SetCarveOnlyStationary>)},
        {"get_carvingMoveThreshold",
         BindingFunction(&Getter<NavMeshObstacle, float, &NavMeshObstacle::GetMoveThreshold>)},
        {"set_carvingMoveThreshold",
         BindingFunction(&Setter<NavMeshObstacle, float, &NavMeshObstacle::SetMoveThreshold>)},
        {"get_carvingTimeToStationary",
         BindingFunction(&Getter<NavMeshObstacle, float, &NavMeshObstacle::GetTimeToStationary>)},
        {"set_carvingTimeToStationary",
         BindingFunction(&Setter<NavMeshObstacle, float, &NavMeshObstacle::SetTimeToStationary>)},
        {"get_shape", BindingFunction(&Getter<NavMeshObstacle, int32_t, &NavMeshObstacle::GetShape>)},
        {"set_shape", BindingFunction(&Setter<NavMeshObstacle, int32_t, &NavMeshObstacle::SetShape>)},
        {"INTERNAL_get_center",
         BindingFunction(&VectorGetter<NavMeshObstacle, const Vector3f&, &NavMeshObstacle::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&VectorSetter<NavMeshObstacle, &NavMeshObstacle::SetCenter>)},
        {"INTERNAL_get_size", BindingFunction(&Obstacle_get_size)},
        {"INTERNAL_set_size", BindingFunction(&Obstacle_set_size)},
        {"FitExtents", BindingFunction(&Runner<NavMeshObstacle, &NavMeshObstacle::FitExtents>)},
    };
    // As for the agent, only the number of rows is checked, not their names or signatures.
    static_assert(std::size(obstacle) == 21, "the obstacle's table has 21 calls");
    RegisterBindings("OrvexEngine.AI.NavMeshObstacle", obstacle);
}

void RegisterOffMeshLinkInternalCalls()
{
    // OffMeshLinkData is a separate managed type from OffMeshLink, so its single call needs its
    // own table and registration under its own class name.
    static const BindingEntry data[] = {
        {"GetOffMeshLinkInternal", BindingFunction(&LinkData_GetOffMeshLinkInternal)},
    };
    RegisterBindings("OrvexEngine.AI.OffMeshLinkData", data);
    // The navMeshLayer and area names lead to the same two functions, so a value set through one
    // is read back through the other. The start and end transforms share a template pair and
    // differ only in the member function given. There is no setter row for occupied, which scripts
    // can only read.
    static const BindingEntry link[] = {
        {"get_activated", BindingFunction(&BoolGetter<OffMeshLink, &OffMeshLink::GetActivated>)},
        {"set_activated", BindingFunction(&BoolSetter<OffMeshLink, &OffMeshLink::SetActivated>)},
        {"get_occupied", BindingFunction(&BoolGetter<OffMeshLink, &OffMeshLink::IsOccupied>)},
        {"get_costOverride", BindingFunction(&Getter<OffMeshLink, float, &OffMeshLink::GetCostOverride>)},
        {"set_costOverride", BindingFunction(&Setter<OffMeshLink, float, &OffMeshLink::SetCostOverride>)},
        {"get_biDirectional", BindingFunction(&BoolGetter<OffMeshLink, &OffMeshLink::GetBiDirectional>)},
        {"set_biDirectional", BindingFunction(&BoolSetter<OffMeshLink, &OffMeshLink::SetBiDirectional>)},
        {"UpdatePositions", BindingFunction(&Runner<OffMeshLink, &OffMeshLink::UpdatePositions>)},
        {"get_navMeshLayer", BindingFunction(&Link_get_area)},
        {"get_area", BindingFunction(&Link_get_area)},
        {"set_navMeshLayer", BindingFunction(&Link_set_area)},
        {"set_area", BindingFunction(&Link_set_area)},
        {"get_autoUpdatePositions", BindingFunction(&BoolGetter<OffMeshLink, &OffMeshLink::GetAutoUpdatePositions>)},
        {"set_autoUpdatePositions", BindingFunction(&BoolSetter<OffMeshLink, &OffMeshLink::SetAutoUpdatePositions>)},
        {"get_startTransform", BindingFunction(&LinkGetTransform<&OffMeshLink::GetStartTransform>)},
        {"set_startTransform", BindingFunction(&LinkSetTransform<&OffMeshLink::SetStartTransform>)},
        {"get_endTransform", BindingFunction(&LinkGetTransform<&OffMeshLink::GetEndTransform>)},
        {"set_endTransform", BindingFunction(&LinkSetTransform<&OffMeshLink::SetEndTransform>)},
    };
    // Counts the link's rows only; the look-up registered above belongs to the other class and is
    // not included.
    static_assert(std::size(link) == 18, "the link's table has 18 calls");
    RegisterBindings("OrvexEngine.AI.OffMeshLink", link);
}
