/*
 * Sets up and takes down the surroundings of a 2D physics test. SetUp builds from the base fixture
 * outwards, and TearDown destroys game objects while the manager and settings are still in place.
 * Make and Spawn record what they create in m_Objects and m_Roots, and TearDown destroys from
 * those two lists. A derived fixture calls the base SetUp first and the base TearDown last.
 */
#pragma once

// The 2D physics suites' fixture: the object world (whose class start-up
// brings up the 2D world), the module's manager in its
// slot, a time manager with a 0.02 s fixed step and the 2D settings in slot
// 16, plus helpers that spawn game objects with components and step.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Tess2Hooks.h"

namespace physics2dtest
{
constexpr float kFixedStep = 0.02f;

class Physics2DFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        CreatePhysics2DManager();
        m_Time = &Make<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, m_Time);
        m_Time->SetFixedDeltaTime(kFixedStep);
        m_Settings = &Make<Physics2DSettings>();
        SetManagerInContext(kPhysics2DSettingsSlot, m_Settings);
        // Reset also rewrites the global solver record, which clears out values left by an earlier
        // test.
        m_Settings->Reset();
        m_Settings->AwakeAfterLoad(0);
    }

    void TearDown() override
    {
        // A test that destroys a root itself must clear m_Roots, or the root is destroyed a second
        // time here.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        // Both managers were just freed through m_Objects, so their slots must not keep pointing
        // at them.
        SetManagerInContext(kPhysics2DSettingsSlot, nullptr);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroyPhysics2DManager();
        EngineFixture::TearDown();
    }

    template<class T>
    T& Make()
    {
        // The unchecked cast holds because Produce is given T's own type. The fixture owns the
        // result, so a caller must not free it.
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return *object;
    }

    GameObject& Spawn(const char* name, std::initializer_list<const char*> components,
                      const Vector3f& position = Vector3f(0, 0, 0), Transform* parent = nullptr)
    {
        // The Transform is added for the caller, since the code below needs one. The null ends the
        // list, because CreateGameObject gets a bare pointer and no count.
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        Transform* transform = TransformOf(*gameObject);
        // A child goes away with its parent, so only parentless objects are listed for
        // destruction.
        if (parent != nullptr)
            transform->SetParent(parent);
        else
            m_Roots.push_back(gameObject);
        // Set after the parent, so the position is in world space for a child too.
        transform->SetPosition(position);
        return *gameObject;
    }

    static Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.QueryTransform());
    }

    template<class T>
    static T& Get(GameObject& gameObject)
    {
        // The component must exist, as the result is dereferenced without a check.
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }

    static Rigidbody2D& BodyOf(GameObject& gameObject)
    {
        return *static_cast<Rigidbody2D*>(gameObject.QueryComponentByType(Rigidbody2D::GetTypeStatic()));
    }

    Physics2DManager& Manager() { return *GetPhysics2DManagerPtr(); }

    void Steps(int count)
    {
        // Calls the manager directly, so no player loop slot has to be wired.
        for (int i = 0; i < count; ++i)
            Manager().FixedUpdate();
    }

    TimeManager* m_Time = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_Roots;
};
// The fixture with the real tessellator installed.
class TessellatingPhysics2DFixture : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        SetTessellatorHooks(&kTess2Hooks);
    }
    void TearDown() override
    {
        SetTessellatorHooks(nullptr);
        Physics2DFixture::TearDown();
    }
};
} // namespace physics2dtest
