#pragma once

// The physic material asset (class id 134): friction, bounciness and how two
// touching materials combine them. Each material owns one kit material that
// shapes reference, so a changed value reaches every shape at once. The
// physics manager's default material also gives its values to the kit's
// material number 0, which colliders without a material use.
//
// Combine modes are stored in the kit's numbering (0 average, 1 minimum,
// 2 multiply, 3 maximum); the script surface speaks its own (0 average,
// 1 multiply, 2 minimum, 3 maximum).
//
// Threading: main thread.
// Ownership: the material owns its kit material and releases it with itself;
// shapes keep the kit's own reference until they are rebuilt.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"

namespace orvexpx
{
class PxMaterial;
}

// Script numbering <-> kit numbering; unknown values become average.
int32_t CombineModeFromScript(int32_t scriptMode);
int32_t CombineModeToScript(int32_t kitMode);

class PhysicMaterial : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PhysicMaterial(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PhysicMaterial, NamedObject)

    void Reset() override;
    // Clamps what was read (non-finite values take their defaults, combine
    // modes their range).
    void CheckConsistency() override;
    // Creates or refreshes the kit material (and the kit default material
    // when this is the manager's default material).
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float friction);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);
    // Script numbering.
    int32_t GetFrictionCombine() const { return CombineModeToScript(m_FrictionCombine); }
    void SetFrictionCombine(int32_t scriptMode);
    int32_t GetBounceCombine() const { return CombineModeToScript(m_BounceCombine); }
    void SetBounceCombine(int32_t scriptMode);
    // Kit numbering, as stored.
    int32_t GetKitFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetKitBounceCombine() const { return m_BounceCombine; }

    // All five values into `material`, or into the own kit material when null.
    void ApplyToPxMaterial(orvexpx::PxMaterial* material);
    orvexpx::PxMaterial* GetPxMaterial() const { return m_PxMaterial; }
    // Releases the kit material (the scene's reset recreates it through
    // AwakeAfterLoad).
    void ReleasePxMaterial();
    int32_t GetOwner() const { return m_Owner; }

    // `source` when it already belongs to `owner`, else a new copy of it (or
    // of the defaults, "Default (Instance)") named " (Instance)" for it.
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* source, const Object* owner);

private:
    bool IsDefaultMaterial() const;
    void ApplyToDefaultWhenDefault();

    int32_t m_FrictionCombine;
    int32_t m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    orvexpx::PxMaterial* m_PxMaterial = nullptr;
    int32_t m_Owner = 0;
};

// Releases the kit material of every live PhysicMaterial and answers them.
dynamic_array<PhysicMaterial*> ReleaseAllPhysicMaterialKitObjects();
