/*
 * Stores friction, bounciness and combine modes and copies them into a PxMaterial that
 * AwakeAfterLoad creates on demand. The setters change the stored value first and then the kit
 * material if there is one, so values set earlier are picked up at creation. Combine modes are
 * translated at the script-facing calls and stay in kit numbering inside. GetInstantiatedMaterial
 * makes copies bound to one owner, each with its own kit material.
 * ReleaseAllPhysicMaterialKitObjects drops the kit side of every material, after which
 * AwakeAfterLoad must run on each again.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

using namespace orvexpx;

namespace
{
constexpr float kDefaultFriction = 0.6f;

// NaN gives 0, because std::max keeps its first argument when the comparison fails; 1.7 gives 1.
float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

void InitializePhysicMaterialClass()
{
    // Lets data that names the field "bouncyness" be read into "bounciness", the name Transfer
    // asks for.
    RegisterSerializedFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

int32_t ClampCombineMode(int32_t mode)
{
    // Out-of-range modes fall back to average instead of the nearest mode: 7 becomes 0, not 3.
    return mode >= 0 && mode <= 3 ? mode : 0;
}
} // namespace

// Multiply and minimum trade places between the numberings: script mode 1 is stored as 2, and 2 as
// 1. A plain cast would silently swap them.
int32_t CombineModeFromScript(int32_t scriptMode)
{
    switch (scriptMode)
    {
    case 1: return PxCombineMode::eMULTIPLY;
    case 2: return PxCombineMode::eMIN;
    case 3: return PxCombineMode::eMAX;
    default: return PxCombineMode::eAVERAGE;
    }
}

int32_t CombineModeToScript(int32_t kitMode)
{
    switch (kitMode)
    {
    case PxCombineMode::eMIN: return 2;
    case PxCombineMode::eMULTIPLY: return 1;
    case PxCombineMode::eMAX: return 3;
    default: return 0;
    }
}

ORVEX_IMPLEMENT_CLASS(PhysicMaterial, 134, .initCallback = InitializePhysicMaterialClass)
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

PhysicMaterial::PhysicMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    PhysicMaterial::Reset();
}

void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_FrictionCombine = PxCombineMode::eAVERAGE;
    m_BounceCombine = PxCombineMode::eAVERAGE;
    m_DynamicFriction = kDefaultFriction;
    m_StaticFriction = kDefaultFriction;
    m_Bounciness = 0.0f;
}

void PhysicMaterial::CheckConsistency()
{
    // Finite negatives become 0, while NaN and both infinities become the default: -2 gives 0, NaN
    // gives 0.6.
    if (!std::isfinite(m_DynamicFriction) || m_DynamicFriction < 0.0f)
        m_DynamicFriction = std::isfinite(m_DynamicFriction) ? 0.0f : kDefaultFriction;
    if (!std::isfinite(m_StaticFriction) || m_StaticFriction < 0.0f)
        m_StaticFriction = std::isfinite(m_StaticFriction) ? 0.0f : kDefaultFriction;
    m_Bounciness = std::isfinite(m_Bounciness) ? Clamp01(m_Bounciness) : 0.0f;
    m_FrictionCombine = ClampCombineMode(m_FrictionCombine);
    m_BounceCombine = ClampCombineMode(m_BounceCombine);
}

void PhysicMaterial::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    // An existing kit material is kept and only refreshed, so repeated calls neither leak it nor
    // cut it off from the shapes that use it.
    if (m_PxMaterial == nullptr)
    {
        if (PxPhysics* physics = GetPhysicsSDK())
            m_PxMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
        // Without a kit physics object no creation was tried, so only a real failure is reported.
        if (m_PxMaterial == nullptr && GetPhysicsSDK() != nullptr)
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                         "are allowed.");
    }
    // createMaterial takes no combine modes; this call adds them and also brings an older kit
    // material up to date.
    if (m_PxMaterial != nullptr)
        ApplyToPxMaterial(nullptr);
    ApplyToDefaultWhenDefault();
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    ReleasePxMaterial();
    NamedObject::CleanupBeforeDestroy();
}

void PhysicMaterial::ReleasePxMaterial()
{
    // The pointer is cleared even when the kit is already gone, so that AwakeAfterLoad knows to
    // create a new material.
    if (m_PxMaterial != nullptr && GetPhysicsSDK() != nullptr)
        m_PxMaterial->release();
    m_PxMaterial = nullptr;
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    // The test against 0 keeps a material without an id from matching a default reference that
    // answers 0 as well.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetDefaultMaterial().GetInstanceID() == GetInstanceID() &&
           GetInstanceID() != 0;
}

void PhysicMaterial::ApplyToDefaultWhenDefault()
{
    if (IsDefaultMaterial())
        ApplyToPxMaterial(GetDefaultPhysicsMaterial());
}

void PhysicMaterial::ApplyToPxMaterial(PxMaterial* material)
{
    if (material == nullptr)
        material = m_PxMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    material->setRestitution(Clamp01(m_Bounciness));
    material->setFrictionCombineMode(PxCombineMode::Enum(ClampCombineMode(m_FrictionCombine)));
    material->setRestitutionCombineMode(PxCombineMode::Enum(ClampCombineMode(m_BounceCombine)));
}

void PhysicMaterial::SetDynamicFriction(float friction)
{
    // Only negatives are replaced; friction above 1 passes through.
    if (friction < 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Physics material %s cannot have dynamicFriction = %f",
                     GetName(), friction);
        friction = 0.0f;
    }
    m_DynamicFriction = friction;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setDynamicFriction(friction);
}

void PhysicMaterial::SetStaticFriction(float friction)
{
    if (friction < 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Physics material %s cannot have staticFriction = %f",
                     GetName(), friction);
        friction = 0.0f;
    }
    m_StaticFriction = friction;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setStaticFriction(friction);
}

void PhysicMaterial::SetBounciness(float bounciness)
{
    // Out-of-range values are reported and then clamped, not refused: 1.5 is stored as 1.
    if (bounciness < 0.0f || bounciness > 1.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Physics material %s cannot have bounciness = %f", GetName(),
                     bounciness);
        bounciness = Clamp01(bounciness);
    }
    m_Bounciness = bounciness;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitution(bounciness);
    ApplyToDefaultWhenDefault();
}

void PhysicMaterial::SetFrictionCombine(int32_t scriptMode)
{
    // An unknown script mode becomes average without a report. The field holds kit numbering,
    // which the cast below relies on.
    m_FrictionCombine = CombineModeFromScript(scriptMode);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setFrictionCombineMode(PxCombineMode::Enum(m_FrictionCombine));
    ApplyToDefaultWhenDefault();
}

void PhysicMaterial::SetBounceCombine(int32_t scriptMode)
{
    m_BounceCombine = CombineModeFromScript(scriptMode);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitutionCombineMode(PxCombineMode::Enum(m_BounceCombine));
    ApplyToDefaultWhenDefault();
}

PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* source, const Object* owner)
{
    // An owner id of 0 means no owner, so a null owner gets an unowned source back unchanged. For
    // owner 42 such a source is copied, and passing that copy in again with the same owner returns
    // it.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (source != nullptr && source->m_Owner == ownerID)
        return source;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(
        Object::Produce(&GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    copy->Reset();
    if (source != nullptr)
    {
        copy->SetName((std::string(source->GetName()) + " (Instance)").c_str());
        copy->m_FrictionCombine = source->m_FrictionCombine;
        copy->m_BounceCombine = source->m_BounceCombine;
        copy->m_DynamicFriction = source->m_DynamicFriction;
        copy->m_StaticFriction = source->m_StaticFriction;
        copy->m_Bounciness = source->m_Bounciness;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_Owner = ownerID;
    // Runs after the values are in place, because it creates the copy's own kit material from
    // them; later changes to the copy do not reach the source's shapes.
    copy->AwakeAfterLoad(0);
    return copy;
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

dynamic_array<PhysicMaterial*> ReleaseAllPhysicMaterialKitObjects()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(PhysicMaterial::GetTypeStatic(), objects);
    dynamic_array<PhysicMaterial*> materials(kMemTempAlloc);
    for (Object* object : objects)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(object);
        // From here until its AwakeAfterLoad runs, the material answers null from GetPxMaterial,
        // so the caller has to awaken every material in the returned list.
        material->ReleasePxMaterial();
        materials.push_back(material);
    }
    return materials;
}
