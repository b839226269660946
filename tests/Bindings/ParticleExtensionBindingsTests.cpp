// The particle system's collision event and trigger particle calls through
// the scripting runtime, over a physics-free scene whose events and trigger
// lists are written into the particle storage as an update leaves them:
// what tests/Bindings/ParticleExtensionFixture.cs reads back (list sizes,
// counts, colliders) and which particles its writes reach.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
MonoImage* ProbeImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_PARTICLE_EXTENSION_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// Runs the probe's static `method` with the objects' wrappers; no exception
// may escape it.
void Probe(const char* method, std::vector<Object*> objects)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "ParticleProbe");
    ASSERT_NE(klass, nullptr);
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, int(objects.size()));
    ASSERT_NE(found, nullptr) << method;
    std::vector<void*> arguments;
    for (Object* object : objects)
        arguments.push_back(Scripting::ScriptingWrapperFor(object));
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

// The probe's lines, without their "probe " mark.
std::vector<std::string> Probed(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& text : log.Get())
        if (text.rfind("probe ", 0) == 0)
            lines.push_back(text.substr(6, text.find('\n') - 6));
    return lines;
}

class ParticleExtensionBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
        RegisterAllInternalCalls();
        m_Emitter = NewGameObject("emitter");
        CoreString error;
        m_System = static_cast<ParticleSystem*>(AddComponentByClassName(*m_Emitter, "ParticleSystem", &error));
        ASSERT_NE(m_System, nullptr) << error.c_str();
        m_Made.push_back(m_System->GetInstanceID());
        m_System->Stop(false);
        m_System->main.playOnAwake = false;
        // Three particles at x = 0, 1, 2.
        ManagedParticle records[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            records[i].position = Vector3f(float(i), 0.0f, 0.0f);
            records[i].axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
            records[i].startSize = Vector3f(1.0f, 1.0f, 1.0f);
            records[i].remainingLifetime = 4.0f;
            records[i].startLifetime = 4.0f;
        }
        m_System->SetParticles(records, 3);
        ASSERT_EQ(m_System->GetParticles().GetCount(), 3u);
    }

    // The inside list calls scripts and holds the particles in that order.
    void CallScriptsInside(std::initializer_list<uint32_t> particles)
    {
        m_System->GetModules().trigger.inside = kParticleTriggerCallback;
        for (uint32_t i : particles)
            m_System->GetParticles().triggerLists[0].push_back(i);
    }

    float X(uint32_t particle) const { return m_System->GetParticles().position.x[particle]; }

    GameObject* m_Emitter = nullptr;
    ParticleSystem* m_System = nullptr;
};

// Three events: two on the "hit" game object's collider, one on another's.
TEST_F(ParticleExtensionBindingsTest, CollisionListsHoldEveryEventAndCountTheGameObjectsOwn)
{
    GameObject* hit = NewGameObject("hit");
    GameObject* other = NewGameObject("other");
    GameObject* missed = NewGameObject("missed");
    const int32_t hitCollider = hit->QueryTransform()->GetInstanceID();
    const int32_t otherCollider = other->QueryTransform()->GetInstanceID();
    dynamic_array<ParticleCollisionEvent>& events = m_System->GetParticles().collisionEvents;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    events.push_back({0, Vector3f(1.5f, 0.0f, 0.0f), zero, zero, hitCollider, hitCollider});
    events.push_back({1, Vector3f(2.5f, 0.0f, 0.0f), zero, zero, hitCollider, hitCollider});
    events.push_back({2, Vector3f(3.5f, 0.0f, 0.0f), zero, zero, otherCollider, otherCollider});
    LogCapture log;
    Probe("CollisionEvents", {m_System, hit, missed});
    EXPECT_EQ(Probed(log), (std::vector<std::string>{
                               "collision size 3",
                               "collision missed 0 3",
                               "collision hit 2 3 hit@1.5 hit@2.5",
                               "collision array 1 1.5",
                               "collision null list NullReferenceException",
                               "collision null array NullReferenceException",
                           }));
}

// A slot naming an object that is no mesh (a stored reference gone wrong)
// counts as set but never reaches the script as a mesh.
TEST_F(ParticleExtensionBindingsTest, AMeshSlotNamingAnotherKindOfObjectGivesNoMesh)
{
    // The particle system brings its renderer.
    auto* renderer =
        static_cast<ParticleSystemRenderer*>(m_Emitter->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    ASSERT_NE(renderer, nullptr);
    LogCapture log;
    Probe("PutMeshInSecondSlot", {renderer});
    renderer->SetMeshReference(0, PPtr<Mesh>::FromInstanceID(m_Emitter->QueryTransform()->GetInstanceID()));
    Probe("ReadMeshes", {renderer});
    EXPECT_EQ(Probed(log), (std::vector<std::string>{"meshes 2 2 second null null null null"}));
}

// A script's new render mode has the layout built again, as a read of
// another mode does; the same mode again leaves the built layout alone.
TEST_F(ParticleExtensionBindingsTest, AnotherRenderModeFromAScriptRebuildsTheVertexLayout)
{
    auto* renderer =
        static_cast<ParticleSystemRenderer*>(m_Emitter->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    ASSERT_NE(renderer, nullptr);
    ParticleRendererData& data = renderer->GetData();
    ASSERT_EQ(data.m_RenderMode, kParticleRenderModeBillboard);
    data.appliedCustomStreams = data.m_UseCustomVertexStreams;
    Probe("SetRenderMode", {renderer});
    EXPECT_EQ(data.m_RenderMode, kParticleRenderModeMesh);
    EXPECT_NE(data.appliedCustomStreams, data.m_UseCustomVertexStreams);
    data.appliedCustomStreams = data.m_UseCustomVertexStreams;
    Probe("SetRenderMode", {renderer});
    EXPECT_EQ(data.appliedCustomStreams, data.m_UseCustomVertexStreams);
}

// With the inside list set to call scripts and holding all three particles,
// a write of count 10 from a list of 3 reaches the three and no more.
TEST_F(ParticleExtensionBindingsTest, TriggerParticlesAreReadIntoListsAndWrittenBackAtMostTheListsSize)
{
    CallScriptsInside({2u, 0u, 1u});
    LogCapture log;
    Probe("TriggerParticles", {m_System});
    EXPECT_EQ(Probed(log), (std::vector<std::string>{"trigger sizes 3 0 0", "trigger read 3 3 1"}));
    // List entry k went back into the particle it came from.
    EXPECT_EQ(X(2), 100.0f);
    EXPECT_EQ(X(0), 101.0f);
    EXPECT_EQ(X(1), 102.0f);
    EXPECT_EQ(m_System->GetParticles().GetCount(), 3u);
    EXPECT_EQ(log.Count("Assigning trigger particles to the wrong event type!"), 0);
}

// Another type, a negative count or offset write nothing and log nothing; a
// write that runs off the list's end stops there with the error.
TEST_F(ParticleExtensionBindingsTest, TriggerWritesOutsideTheListsCopyNothing)
{
    CallScriptsInside({0u, 1u, 2u});
    LogCapture log;
    Probe("TriggerWritesOutOfRange", {m_System});
    EXPECT_EQ(Probed(log), (std::vector<std::string>{"trigger null list NullReferenceException"}));
    EXPECT_EQ(X(0), 0.0f);
    EXPECT_EQ(X(1), 1.0f);
    // Offset 2: record 0 reaches list entry 2, record 1 runs off the list.
    EXPECT_EQ(X(2), 200.0f);
    EXPECT_EQ(log.Count("Assigning trigger particles to the wrong event type!"), 1);
}
} // namespace
