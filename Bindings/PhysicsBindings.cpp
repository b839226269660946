// The 3D physics module's registration and the settings half of the
// internal calls of OrvexEngine.Physics: the physics manager's values as
// scripts see them. The setters' rules (clamps, refused values, the missing
// kit physics object) are the manager's own; the five settings the kit no
// longer has answer 0 and ignore what they are given. Without a physics
// manager every getter answers its zero value and setters do nothing.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/CharacterControllerBindings.h"
#include "Bindings/ColliderBindings.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/JointBindings.h"
#include "Bindings/PhysicsScriptBindings.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The getter is a template argument, not a call argument, so each instantiation is a separate
// plain function that takes no parameters and whose address can stand in the binding table. T is
// spelled out at each use and fixes the return type that the binding exposes, whatever type the
// manager's getter returns.
template<auto Getter, class T>
T ManagerValue()
{
    // The manager is looked up afresh on each call and never cached here. The pointer is to const,
    // so only const member functions can be given as Getter; another kind fails to compile.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // T() value-initialises: with no manager the int32_t instantiations return 0, the float ones
    // 0.0f and the bool ones false.
    return manager != nullptr ? T((manager->*Getter)()) : T();
}

// Counterpart of ManagerValue: T is the parameter type of the bound function, and the value
// converts implicitly if the manager's setter takes another type.
template<auto Setter, class T>
void SetManagerValue(T value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        (manager->*Setter)(value);
}

// The vector goes back through a pointer to the caller's storage. It is written on both paths, so
// the caller gets a defined value even with no manager; value must point to a valid Vector3f.
void GetGravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

// The vector is read through the pointer during the call, and only when a manager exists.
void SetGravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}

// One function serves all the retired getters, since they share the same signature and answer.
float RetiredSetting()
{
    return 0.0f;
}

// The unnamed float keeps the signature of a float setter, so a script's assignment still has a
// function to reach.
void SetRetiredSetting(float) {}

// Both layer numbers and the flag reach the manager unchanged, so any rule on the range or order
// of layers has to be kept there.
void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreLayerCollision(layer1, layer2, ignore);
}

bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The null test must come first: && then skips the member call, and the answer is false,
    // meaning the pair is not ignored.
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2);
}

void RegisterPhysicsInternalCalls()
{
    // Each row pairs the name of a call with its function. The array takes its length from the
    // rows, so a new setting needs only its getter and setter rows here, with T matching the type
    // used by the script declaration.
    const BindingEntry entries[] = {
        {"INTERNAL_get_gravity", BindingFunction(&GetGravity)},
        {"INTERNAL_set_gravity", BindingFunction(&SetGravity)},
        {"get_defaultContactOffset", BindingFunction(&ManagerValue<&PhysicsManager::GetDefaultContactOffset, float>)},
        {"set_defaultContactOffset",
         BindingFunction(&SetManagerValue<&PhysicsManager::SetDefaultContactOffset, float>)},
        {"get_bounceThreshold", BindingFunction(&ManagerValue<&PhysicsManager::GetBounceThreshold, float>)},
        {"set_bounceThreshold", BindingFunction(&SetManagerValue<&PhysicsManager::SetBounceThreshold, float>)},
        {"get_defaultSolverIterations",
         BindingFunction(&ManagerValue<&PhysicsManager::GetSolverIterationCount, int32_t>)},
        {"set_defaultSolverIterations",
         BindingFunction(&SetManagerValue<&PhysicsManager::SetSolverIterationCount, int32_t>)},
        {"get_defaultSolverVelocityIterations",
         BindingFunction(&ManagerValue<&PhysicsManager::GetSolverVelocityIterationCount, int32_t>)},
        {"set_defaultSolverVelocityIterations",
         BindingFunction(&SetManagerValue<&PhysicsManager::SetSolverVelocityIterationCount, int32_t>)},
        {"get_sleepThreshold", BindingFunction(&ManagerValue<&PhysicsManager::GetSleepThreshold, float>)},
        {"set_sleepThreshold", BindingFunction(&SetManagerValue<&PhysicsManager::SetSleepThreshold, float>)},
        {"get_queriesHitTriggers", BindingFunction(&ManagerValue<&PhysicsManager::GetQueriesHitTriggers, bool>)},
        {"set_queriesHitTriggers", BindingFunction(&SetManagerValue<&PhysicsManager::SetQueriesHitTriggers, bool>)},
        {"get_queriesHitBackfaces", BindingFunction(&ManagerValue<&PhysicsManager::GetQueriesHitBackfaces, bool>)},
        {"set_queriesHitBackfaces", BindingFunction(&SetManagerValue<&PhysicsManager::SetQueriesHitBackfaces, bool>)},
        {"get_sleepVelocity", BindingFunction(&RetiredSetting)},
        {"set_sleepVelocity", BindingFunction(&SetRetiredSetting)},
        {"get_sleepAngularVelocity", BindingFunction(&RetiredSetting)},
        {"set_sleepAngularVelocity", BindingFunction(&SetRetiredSetting)},
        {"get_maxAngularVelocity", BindingFunction(&RetiredSetting)},
        {"set_maxAngularVelocity", BindingFunction(&SetRetiredSetting)},
        {"get_minPenetrationForPenalty", BindingFunction(&RetiredSetting)},
        {"set_minPenetrationForPenalty", BindingFunction(&SetRetiredSetting)},
        {"get_penetrationPenaltyForce", BindingFunction(&RetiredSetting)},
        {"set_penetrationPenaltyForce", BindingFunction(&SetRetiredSetting)},
        {"IgnoreLayerCollision", BindingFunction(&IgnoreLayerCollision)},
        {"GetIgnoreLayerCollision", BindingFunction(&GetIgnoreLayerCollision)},
    };
    RegisterBindings("OrvexEngine.Physics", entries);
    // The module has a single registration hook, so the calls of the other physics classes are
    // registered from here too; dropping a line leaves that group unregistered by this module.
    RegisterColliderInternalCalls();
    RegisterCharacterControllerInternalCalls();
    RegisterJointInternalCalls();
    RegisterPhysicsQueryInternalCalls();
    RegisterRigidbodyInternalCalls();
}

// This runs while the namespace-scope registration object below is being initialised. It only
// stores the address of RegisterPhysicsInternalCalls, so no binding is registered at that point.
// Entry points not set here keep the defaults of ModuleEntryPoints.
ModuleEntryPoints PhysicsEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterPhysicsInternalCalls;
    return entries;
}

// The module's classes register through their own declarations; its kit
// objects come up with the physics manager's class (Runtime/Physics).
const ModuleRegistration RegisterPhysicsModule(kModulePhysics, PhysicsEntryPoints());
} // namespace
