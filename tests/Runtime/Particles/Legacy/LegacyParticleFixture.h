#pragma once

// The fixture of the legacy particle suites: the mesh fixture's object world
// and recording device, a time manager with a chosen delta time, the
// generators freshly seeded, game objects made from class names and
// destroyed at the end, and a fake physics module: the plane y = 0 facing
// up, hit only by rays whose layer mask holds the plane's layer.

#include <memory>
#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace legacytest
{
class FakePlanePhysics : public PhysicsModuleInterface
{
public:
    Component* plane = nullptr;
    int32_t layer = 0;
    int32_t casts = 0;

    void* CreateCollisionMesh(Object&, CollisionMeshKind) override { return nullptr; }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind, const uint8_t*, size_t) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}

    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask, int32_t,
                 PhysicsRaycastHit* hit) override
    {
        ++casts;
        if ((layerMask & (1u << layer)) == 0 || origin.y < 0.0f || direction.y >= 0.0f)
            return false;
        const float distance = -origin.y / direction.y;
        if (distance > maxDistance)
            return false;
        hit->point = origin + direction * distance;
        hit->normal = Vector3f(0.0f, 1.0f, 0.0f);
        hit->distance = distance;
        hit->collider = plane;
        return true;
    }
};

class LegacyParticleFixture : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
        SetDeltaTime(0.02f);
        for (int32_t i = 0; i < kLegacyRandCount; ++i)
            ResetLegacyParticleRand(LegacyParticleGenerator(i));
    }
    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        // Objects a test destroyed itself are skipped.
        for (size_t i = 0; i < m_Roots.size(); ++i)
            if (FindObjectInInstanceIDMap(m_RootIDs[i]) == m_Roots[i])
                DestroyObjectHighLevel(m_Roots[i], true);
        m_Roots.clear();
        m_RootIDs.clear();
        m_Time.reset();
        MeshFixture::TearDown();
    }

    void SetDeltaTime(float dt) { (*m_Time)->SetDeltaTime(dt, dt); }

    GameObject* Spawn(const char* name, const std::vector<const char*>& classes)
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), classes.begin(), classes.end());
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        m_Roots.push_back(gameObject);
        m_RootIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    template<class T>
    static T& Get(GameObject* gameObject)
    {
        return *static_cast<T*>(gameObject->QueryComponentByType(T::GetTypeStatic()));
    }
    static Transform& TransformOf(GameObject* gameObject)
    {
        return *static_cast<Transform*>(gameObject->QueryTransform());
    }

    std::unique_ptr<TestManager<TimeManager>> m_Time;
    std::vector<GameObject*> m_Roots;
    std::vector<int32_t> m_RootIDs;
};

// The formula of the legacy generator, written out for the checks.
struct ReferenceRand
{
    uint32_t x, y, z, w;
    explicit ReferenceRand(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float Float() { return float(double(Next() & 0x7FFFFFu) * 1.1920930376163597e-7); }
};
} // namespace legacytest
