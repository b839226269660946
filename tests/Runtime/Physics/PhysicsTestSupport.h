#pragma once

// The physics suites' fixture: the object world (whose class start-up brings
// the physics module up over the real kit) and a physics manager made in
// manager slot 9.

#include <gtest/gtest.h>

#include <vector>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace physicstest
{
class PhysicsFixture : public EngineFixture
{
protected:
    void TearDown() override
    {
        DestroyRoots();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        SetManagerInContext(kPhysicsManagerSlot, nullptr);
        EngineFixture::TearDown();
    }

    template<class T>
    T& Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return *object;
    }

    // A manager in slot 9, awake as after its load.
    PhysicsManager& MakeManager()
    {
        PhysicsManager& manager = Make<PhysicsManager>();
        SetManagerInContext(kPhysicsManagerSlot, &manager);
        manager.AwakeAfterLoad(0);
        return manager;
    }

    // Takes over an object the code under test made.
    void Adopt(Object* object) { m_Objects.push_back(object); }

    // Game objects destroyed with their hierarchies at the end.
    GameObject& Root(GameObject* gameObject)
    {
        m_Roots.push_back(gameObject);
        return *gameObject;
    }

    // A listed object a test put under another goes with its parent, so
    // only the top ones are destroyed (chosen before any goes).
    void DestroyRoots()
    {
        std::vector<GameObject*> tops;
        for (GameObject* gameObject : m_Roots)
        {
            const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform());
            if (transform == nullptr || transform->GetParent() == nullptr)
                tops.push_back(gameObject);
        }
        for (GameObject* gameObject : tops)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
    }

    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_Roots;
};
} // namespace physicstest
