#pragma once

// The engine with particle systems in game objects of their own: each made
// by Spawn (under a parent, or as a root that the fixture destroys with its
// children at the end of the test). Main thread.

#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"

class ParticleGameObjectFixture : public EngineFixture
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        EngineFixture::TearDown();
    }

    ParticleSystem& Spawn(const char* name, Transform* parent = nullptr)
    {
        const char* names[] = {"ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), names);
        Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
        if (parent != nullptr)
            transform->SetParent(parent);
        else
            m_Roots.push_back(gameObject);
        return *static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
    }

    std::vector<GameObject*> m_Roots;
};
