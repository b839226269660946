#pragma once

// The 2D physics settings: the global manager of manager-table slot 16
// (class id 19, "Physics2DSettings" in "globalgamemanagers"). It holds the
// gravity, the default material, the iteration counts, the solver tunables
// (copied, degrees turned to radians, into the solver's one record of
// tunables whenever one changes), the query and callback switches, the
// 32 x 32 layer collision matrix the contact filter reads, and display
// values only scripts read. Its class start-up brings up the 2D world and
// the loop slots 46 and 51 (Physics2DManager.h); its clean-up removes them.
//
// Stored values pass the setters' clamps on load; a non-finite stored
// gravity takes the default with one warning naming the object; the matrix
// is padded to 32 rows of all bits and trimmed to 32.
//
// Threading: main thread.
// Ownership: the manager table owns the settings for the process lifetime.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"

class PhysicsMaterial2D;

constexpr int32_t kPhysics2DLayerCount = 32;
constexpr float kPhysics2DDegreesToRadians = 0.017453292f;
constexpr float kPhysics2DRadiansToDegrees = 57.29578f;

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Physics2DSettings, GlobalGameManager)

    void Reset() override;
    void CheckConsistency() override;
    // The gravity into the world, then the tunables into the solver.
    void AwakeAfterLoad(int32_t awakeMode) override;

    const Vector2f& GetGravity() const { return m_Gravity; }
    // A non-finite gravity is refused with a warning.
    void SetGravity(const Vector2f& gravity);
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }

    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int32_t iterations);
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int32_t iterations);

    // Each clamps to [0.0001, 1000000] (the contact offset to [0.0001, 1]),
    // stores, and rewrites every solver tunable.
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value) { SetTunable(m_VelocityThreshold, value); }
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value) { SetTunable(m_MaxLinearCorrection, value); }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float value) { SetTunable(m_MaxAngularCorrection, value); }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value) { SetTunable(m_MaxTranslationSpeed, value); }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float value) { SetTunable(m_MaxRotationSpeed, value); }
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value) { SetTunable(m_BaumgarteScale, value); }
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTOIScale(float value) { SetTunable(m_BaumgarteTimeOfImpactScale, value); }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value) { SetTunable(m_TimeToSleep, value); }
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value) { SetTunable(m_LinearSleepTolerance, value); }
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float value) { SetTunable(m_AngularSleepTolerance, value); }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool value) { m_AlwaysShowColliders = value; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool value) { m_ShowColliderSleep = value; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool value) { m_ShowColliderContacts = value; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    void SetShowColliderAABB(bool value) { m_ShowColliderAABB = value; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    // Clamped to [0.1, 1].
    void SetContactArrowScale(float value);
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBAf& color) { m_ColliderAwakeColor = color; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBAf& color) { m_ColliderAsleepColor = color; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBAf& color) { m_ColliderContactColor = color; }
    const ColorRGBAf& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAABBColor(const ColorRGBAf& color) { m_ColliderAABBColor = color; }

    // Layers outside 0..31 log an error and change nothing; the getters then
    // answer false and -1.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Every solver tunable from the fields (squares in double).
    void CopyTunablesToSolver() const;
    // The world's gravity; a non-zero one wakes the dynamic bodies whose
    // gravity scale is not 0.
    void ApplyGravityToWorld() const;

private:
    void SetTunable(float& field, float value);
    void ResetFields();
    // Clamps every stored value into its setter's range.
    void ClampFields();

    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    float m_DefaultContactOffset;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
    ColorRGBAf m_ColliderAABBColor;
};

// The settings in slot 16, null without them.
Physics2DSettings* GetPhysics2DSettingsPtr();

namespace Physics2D
{
// The settings' rule, then every fixture of each body whose game object is
// on either layer is filtered again (the ground body's are not).
void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
} // namespace Physics2D
