#pragma once

// The fixture of the particle renderer suites: the mesh fixture's object
// world and recording device, with renderers, meshes and game objects made
// for a test and destroyed after it.

#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace particletest
{
class ParticleRendererFixture : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        for (Object* object : m_Loose)
            DestroyAndFreeObject(object);
        m_Loose.clear();
        MeshFixture::TearDown();
    }

    // A renderer on no game object, reset.
    ParticleSystemRenderer& MakeRenderer()
    {
        Object* object =
            Object::Produce(&ParticleSystemRenderer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Loose.push_back(object);
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(object);
        renderer.Reset();
        return renderer;
    }

    // A game object with a particle system (and the renderer its reset
    // adds).
    ParticleSystem& MakeSystem(const char* name)
    {
        const char* names[] = {"ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), names);
        m_GameObjects.push_back(gameObject);
        return *static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
    }
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *static_cast<ParticleSystemRenderer*>(
            system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    }

    // A mesh of `vertexCount` vertices (positions x = index) and one
    // triangle-list submesh of `indices`, or a strip.
    Mesh* MakeParticleMesh(uint32_t vertexCount, const std::vector<uint16_t>& indices,
                           int32_t topology = kPrimitiveTriangles, uint32_t channels = 1u << kVertexChannelPosition)
    {
        Mesh* mesh = MakeMesh("ParticleMesh");
        Fill(*mesh, vertexCount, indices, topology, channels);
        return mesh;
    }

    // `count` particles with positions, sizes 1, white, and seeds 1, 2, ...
    static void SetParticles(ParticleArrays& particles, uint32_t count)
    {
        particles.SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            particles.position.x[i] = float(i);
            particles.position.y[i] = 0.0f;
            particles.position.z[i] = 0.0f;
            particles.startSize.x[i] = 1.0f;
            particles.startColor[i] = 0xFFFFFFFFu;
            particles.randomSeed[i] = i + 1;
            particles.agePercent[i] = 10.0f;
            particles.invStartLifetime[i] = 1.0f;
            particles.rotation.z[i] = 0.0f;
        }
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Loose;
};
} // namespace particletest
