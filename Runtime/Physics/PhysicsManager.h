#pragma once

// The physics manager: the global manager of manager-table slot 9 (class id
// 55, "PhysicsManager" in "globalgamemanagers"). It holds the game's physics
// settings (gravity, thresholds, the default contact offset and solver
// counts, the query switches, the scene's adaptive-force and PCM flags), the
// 32 x 32 layer collision matrix the filter shader reads, and the default
// material whose values the kit's material number 0 takes. Settings reach the
// kit only while the kit physics object exists; without it setters and loaded
// values are ignored (gravity and the query switches excepted).
//
// After a scene unload that leaves the kit scene without actors, the scene is
// made anew with the current adaptive-force and PCM flags.
//
// Threading: main thread. The filter shader runs on kit tasks during the
// step and reads the layer matrix without a lock: it changes only between
// steps.
// Ownership: the manager table owns the manager for the process lifetime.

#include <cstdint>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"

class PhysicMaterial;

// The layer numbers a matrix entry may name.
constexpr int32_t kPhysicsLayerCount = 32;

// Option bits of word 2 of a shape's simulation filter data.
enum PhysicsFilterOptionBits : uint32_t
{
    kFilterStaticActor = 1u << 0,
    kFilterDynamicActor = 1u << 1,
    kFilterContinuousStatic = 1u << 2,
    kFilterContinuousDynamic = 1u << 3,
    kFilterCollisionsOff = 1u << 4,
};

// The kit's simulation filter: suppresses pairs of ignored layers, of
// colliders that ignore each other and of shapes with collisions off; else
// the pair's report flags with the trigger or contact defaults, and the
// continuous-contact flags where one side's continuous bits meet the other's
// actor kind.
orvexpx::PxFilterFlags PhysicsFilterShader(orvexpx::PxFilterObjectAttributes attributes0,
                                           orvexpx::PxFilterData filterData0,
                                           orvexpx::PxFilterObjectAttributes attributes1,
                                           orvexpx::PxFilterData filterData1, orvexpx::PxPairFlags& pairFlags,
                                           const void* constantBlock, orvexpx::PxU32 constantBlockSize);

// Whether the collider of registry slot `first` ignores that of `second`
// (the colliders install the answer; none ignore each other without them).
using ColliderIgnoreQuery = bool (*)(uint32_t first, uint32_t second);
void SetColliderIgnoreQuery(ColliderIgnoreQuery query);

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PhysicsManager, GlobalGameManager)

    // The defaults, the default material and empty trigger maps; nothing
    // without the kit physics object.
    void Reset() override;
    // Gravity and bounce threshold to the scene; the default material when
    // the manager is the one of slot 9.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    int32_t GetSolverIterationCount() const { return m_DefaultSolverIterations; }
    void SetSolverIterationCount(int32_t count);
    int32_t GetSolverVelocityIterationCount() const { return m_DefaultSolverVelocityIterations; }
    void SetSolverVelocityIterationCount(int32_t count);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool hit) { m_QueriesHitBackfaces = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    void SetEnableAdaptiveForce(bool enable) { m_EnableAdaptiveForce = enable; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    void SetEnablePCM(bool enable) { m_EnablePCM = enable; }
    bool GetCollidersReceiveTransformChanges() const { return m_CollidersReceiveTransformChanges; }

    // Layers outside 0..31 log "layer numbers must be between 0 and 31".
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    uint32_t GetLayerCollisionMask(int32_t layer) const { return m_LayerCollisionMatrix[layer]; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicMaterial> material);
    // The kit's material number 0 takes the default material's values, or
    // friction 0.6 and restitution 0 without one.
    void ApplyDefaultMaterial();
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }

    // The fixed step: with a dynamic body or vehicles in the scene, steps the
    // kit scene by `deltaTime` (the fixed delta when negative) while the main
    // thread runs queued jobs, and fetches its results.
    void Simulate(float deltaTime = -1.0f);

    // After a scene unload: recreates the kit scene when no actor is left.
    void ResetSceneIfEmpty();

    // The transfer routine's checks of read values, shared by every read.
    void ValidateReadSettings(const char* pathName);

private:
    void ResetSettings();
    void ConnectToScene();

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    bool m_CollidersReceiveTransformChanges = true;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_RigidbodyClassAvailable = false;
    bool m_EnablePCM;
    bool m_QueriesHitBackfaces;
};

PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// 1..255.
int32_t ClampSolverIterationCount(int32_t count);
