// The legacy animator and world collider: damping at any frame rate, the
// colour keys and their packed blend, size growth, autodestruct after a
// one-shot burst; bounces off the fake physics plane, kills, the layer
// mask, and the two collision messages with handlers that change the
// particles under the collider.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "tests/Runtime/Particles/Legacy/LegacyParticleFixture.h"

using legacytest::FakePlanePhysics;
using legacytest::LegacyParticleFixture;

namespace
{
ParticleRecord Particle(const Vector3f& position, const Vector3f& velocity, float energy = 5.0f, float size = 1.0f)
{
    ParticleRecord p;
    p.position = position;
    p.velocity = velocity;
    // Energy and start energy are equal, so the particle counts as newly born: the ratio of the
    // two is what the colour blend reads as its age.
    p.energy = p.startEnergy = energy;
    p.size = size;
    return p;
}

class LegacyAnimatorTest : public LegacyParticleFixture
{
protected:
    // Emission is switched off so that the array holds just the particles a test pushes itself.
    // Names in `more` add further components to the emitter and the animator.
    GameObject* Group(std::initializer_list<const char*> more = {})
    {
        std::vector<const char*> classes{"EllipsoidParticleEmitter", "ParticleAnimator"};
        classes.insert(classes.end(), more.begin(), more.end());
        GameObject* gameObject = Spawn("Group", classes);
        Get<EllipsoidParticleEmitter>(gameObject).SetEmit(false);
        return gameObject;
    }
};
} // namespace

TEST_F(LegacyAnimatorTest, DampingHalvesTheVelocityEverySecondAtAnyFrameRate)
{
    // Each rate simulates exactly one second, as fps frames of 1 / fps. Damping of 0.5 must halve
    // the velocity over that second, so the factor per frame has to depend on the frame time; a
    // fixed factor per frame would give a different result for 10 and for 250 frames.
    for (int32_t fps : {10, 60, 250})
    {
        GameObject* gameObject = Group();
        ParticleAnimator& animator = Get<ParticleAnimator>(gameObject);
        animator.damping = 0.5f;
        ParticleArray& particles = Get<EllipsoidParticleEmitter>(gameObject).GetParticleArray();
        particles.push_back(Particle(Vector3f(0, 0, 0), Vector3f(4.0f, 0.0f, -2.0f)));
        ParticleEmitterInfo info;
        info.useWorldSpace = true;
        for (int32_t frame = 0; frame < fps; ++frame)
            animator.Update(particles, info, 1.0f / float(fps));
        EXPECT_NEAR(particles[0].velocity.x, 2.0f, 1e-4f) << fps;
        EXPECT_NEAR(particles[0].velocity.z, -1.0f, 1e-4f) << fps;
        // One second of life is used up as well: 5 - 1 = 4.
        EXPECT_NEAR(particles[0].energy, 4.0f, 1e-4f) << fps;
    }
}

TEST_F(LegacyAnimatorTest, TheColourBlendShowsTheKeysAndMatchesPerByteArithmetic)
{
    const uint32_t keys[5] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x0A0B0C0Du};
    // Energy 2 of 4 is key 2 exactly; at birth key 0, near death key 4.
    EXPECT_EQ(AnimateLegacyParticleColor(keys, 2.0f, 4.0f), keys[2]);
    EXPECT_EQ(AnimateLegacyParticleColor(keys, 4.0f, 4.0f), keys[0]);
    EXPECT_EQ(AnimateLegacyParticleColor(keys, 1e-6f, 4.0f), keys[4]);
    // A start energy of 0 reads as birth; a NaN energy as death.
    EXPECT_EQ(AnimateLegacyParticleColor(keys, 1.0f, 0.0f), keys[0]);
    EXPECT_EQ(AnimateLegacyParticleColor(keys, NAN, 4.0f), keys[4]);

    // A fixed seed keeps the 2000 random blends the same on each run, so a failure can be
    // repeated.
    Rand rand(77);
    for (int32_t i = 0; i < 2000; ++i)
    {
        // The factor runs from 0 to 255 and is divided by 256, so 0 gives exactly a, while b is
        // approached but not fully reached.
        const uint32_t a = rand.GetNext(), b = rand.GetNext(), f = rand.GetNext() % 256u;
        uint32_t expected = 0;
        for (int32_t k = 0; k < 4; ++k)
        {
            const int32_t A = int32_t((a >> (8 * k)) & 255u), B = int32_t((b >> (8 * k)) & 255u);
            // The floor matters when the channel falls. From 10 to 0 with a factor of 1 the change
            // is -10 / 256, which floors to -1 and gives 9; rounding towards zero would give 10.
            // The packed blend must match this in each byte without borrowing from its neighbour.
            const int32_t v = A + int32_t(std::floor(double(B - A) * double(f) / 256.0));
            expected |= uint32_t(v & 255) << (8 * k);
        }
        ASSERT_EQ(BlendLegacyParticleColor(a, b, f), expected) << std::hex << a << " " << b << " " << f;
    }
}

TEST_F(LegacyAnimatorTest, ShrinkingKeepsTheGrownSizeAndGrowingRaisesIt)
{
    GameObject* gameObject = Group();
    ParticleAnimator& animator = Get<ParticleAnimator>(gameObject);
    ParticleArray& particles = Get<EllipsoidParticleEmitter>(gameObject).GetParticleArray();
    particles.push_back(Particle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f, 2.0f));
    ParticleEmitterInfo info;
    info.maxParticleSize = info.maxParticleSizeGrown = 0.5f;
    info.maxEnergy = 3.0f;
    animator.sizeGrow = -0.5f;
    // Twenty frames of 0.05 s make one second. A growth of -0.5 halves the size per second, from 2
    // to 1.
    for (int32_t frame = 0; frame < 20; ++frame)
        animator.Update(particles, info, 0.05f);
    EXPECT_NEAR(particles[0].size, 1.0f, 1e-4f);
    // Shrinking must not lower the grown maximum, since particles are at their largest when born.
    EXPECT_EQ(info.maxParticleSizeGrown, 0.5f);
    animator.sizeGrow = 1.0f;
    animator.Update(particles, info, 0.05f);
    // A growth of 1 doubles the size each second, and a particle can live for 3 s, so the maximum
    // becomes 2 * 2 * 2 = 8 times the start size.
    EXPECT_FLOAT_EQ(info.maxParticleSizeGrown, 0.5f * 8.0f);
}

TEST_F(LegacyAnimatorTest, AutodestructAfterAOneShotBurstDestroysTheObjectWithoutASecondBurst)
{
    WirePlayerEntries({"playerloop"});
    TestManager<DelayedCallManager> delayed(kDelayedCallManagerSlot);
    GameObject* gameObject = Group();
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(gameObject);
    emitter.SetEmit(true);
    emitter.m_OneShot = true;
    // Equal minimum and maximum take the randomness out: a burst of exactly 5 particles, each
    // living 0.1 s.
    emitter.minEmission = emitter.maxEmission = 5.0f;
    emitter.minEnergy = emitter.maxEnergy = 0.1f;
    Get<ParticleAnimator>(gameObject).SetAutodestruct(true);
    SetDeltaTime(0.05f);
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 5);
    // The state is already 2 after the burst frame, while the five particles are still alive; the
    // object has to outlive them.
    EXPECT_EQ(Get<ParticleAnimator>(gameObject).autodestructState, 2);
    // Six frames of 0.05 s are 0.3 s, well past the 0.1 s the particles live. Emission was left
    // on, so a count of 0 also shows that the one-shot does not fire again.
    for (int32_t frame = 0; frame < 6; ++frame)
        UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 0) << "no second burst";
    EXPECT_GE(delayed->GetQueuedCallCount(), 1u);
    // The destruction is queued and not carried out at once, so the object can still be read here.
    // Its ID must be taken before the queue is cleared, because the object is gone afterwards.
    const int32_t id = gameObject->GetInstanceID();
    delayed->ClearAll();
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
}

namespace
{
// A function-local static gives one record at a fixed address. GetType, the class registration and
// the message registration have to refer to this same record for the callback to reach the
// listener.
RuntimeTypeRecord& ListenerType()
{
    static RuntimeTypeRecord type;
    return type;
}

class CollisionListener : public Component
{
public:
    CollisionListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &ListenerType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(CollisionListener, label, label, mode);
    }
};

// "receiver<-other" for every message heard; a handler may act on the
// emitter under the collider.
std::vector<std::string>& Heard()
{
    // This list outlives a single test, so SetUp clears it; otherwise messages from an earlier
    // test would be counted.
    static std::vector<std::string> heard;
    return heard;
}
std::function<void()>& OnHeard()
{
    // An empty function means that the handler just records the message.
    static std::function<void()> action;
    return action;
}

void HearCollision(Object* receiver, int32_t, MessageData& data)
{
    // The message carries the other object as a plain value in `data`, so it is cast back to a
    // pointer. The names are recorded before the action runs, because the action may clear
    // particles or destroy objects.
    const GameObject* self = static_cast<Component*>(receiver)->GetGameObjectPtr();
    const auto* other = reinterpret_cast<const GameObject*>(data.data);
    Heard().push_back(std::string(self->GetName()) + "<-" + (other != nullptr ? other->GetName() : "null"));
    // Calling an empty std::function throws, so the action is tested first.
    if (OnHeard())
        OnHeard()();
}

class LegacyColliderTest : public LegacyParticleFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since Spawn relies on the world it sets up. The shared
        // list and action are reset before any collision can happen.
        LegacyParticleFixture::SetUp();
        Heard().clear();
        OnHeard() = nullptr;
        m_Floor = Spawn("Floor", {});
        // The fake physics follows the floor's transform as its plane, so hits are reported on the
        // floor at y = 0. Layer 3 is the one that the mask case below leaves out.
        m_Physics.plane = &TransformOf(m_Floor);
        m_Physics.layer = 3;
        SetPhysicsModuleInterface(&m_Physics);
        m_Group = Spawn("Sparks", {"EllipsoidParticleEmitter", "WorldParticleCollider"});
        Get<EllipsoidParticleEmitter>(m_Group).SetEmit(false);
        m_Collider = &Get<WorldParticleCollider>(m_Group);
    }
    void TearDown() override
    {
        // Actions capture locals of the test body by reference, and those are gone by now. The
        // action is dropped before the base teardown so that a late message cannot run it.
        OnHeard() = nullptr;
        LegacyParticleFixture::TearDown();
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The base classes are registered before the listener, which names Component as its
        // parent.
        LegacyParticleFixture::RegisterTestClasses(registry);
        registry.RegisterObjectClass(&ListenerType(), &Component::GetTypeStatic(), "ParticleCollisionProbe", 1199,
                                     sizeof(CollisionListener), CollisionListener::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        LegacyParticleFixture::RegisterMessageCallbacks(handler);
        handler.RegisterMessageCallback(ListenerType(), kOnParticleCollision, HearCollision,
                                        kOnParticleCollision.GetParameterType());
    }
    // The array is looked up on each call, so tests see the emitter's current particles after a
    // handler has changed them.
    ParticleArray& Particles() { return Get<EllipsoidParticleEmitter>(m_Group).GetParticleArray(); }

    FakePlanePhysics m_Physics;
    GameObject* m_Floor = nullptr;
    GameObject* m_Group = nullptr;
    WorldParticleCollider* m_Collider = nullptr;
};
} // namespace

TEST_F(LegacyColliderTest, ABounceMirrorsTheDampedVelocityAndLiftsTheParticleOffTheHit)
{
    // Fell from (−0.1, 0.1) to (0, −0.1) in the last 0.1 s.
    Particles().push_back(Particle(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f), 5.0f, 0.4f));
    ParticleEmitterInfo info;
    info.useWorldSpace = true;
    // The reflection turns (1, -2) into (1, 2), and the factor of 0.5 scales both components,
    // giving (0.5, 1).
    m_Collider->m_BounceFactor = 0.5f;
    m_Collider->Update(Particles(), info, 0.1f);
    ASSERT_EQ(Particles().size(), 1u);
    const ParticleRecord& p = Particles()[0];
    EXPECT_NEAR(p.velocity.x, 0.5f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, 1.0f, 1e-6f);
    // The ray from (−0.1, 0.1) meets y = 0 at x = −0.05.
    EXPECT_NEAR(p.position.x, -0.05f, 1e-6f);
    // The particle is placed 0.51 times its size above the plane, 0.204 here, so that just over
    // half its size clears the surface.
    EXPECT_NEAR(p.position.y, 0.51f * 0.4f, 1e-6f);
    EXPECT_TRUE(info.aabb.IsValid());

    // The same fall in the emitter's rotated, moved space lands on the same
    // world point.
    Transform& transform = TransformOf(m_Group);
    // The half turn about x flips y and z. Local (0, 1.1, 0) is then world (0, 1 - 1.1, 0) = (0,
    // -0.1, 0), and the local velocity (1, 2, 0) is (1, -2, 0) in the world: the same fall as
    // above.
    transform.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(3.1415927f, 0.0f, 0.0f)));
    Particles()[0] = Particle(Vector3f(0.0f, 1.1f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f), 5.0f, 0.4f);
    info.useWorldSpace = false;
    m_Collider->Update(Particles(), info, 0.1f);
    // With useWorldSpace off the result is stored in local space, so it is turned back into world
    // space before the comparison.
    const Vector3f world = transform.TransformPoint(Particles()[0].position);
    EXPECT_NEAR(world.x, -0.05f, 1e-5f);
    EXPECT_NEAR(world.y, 0.51f * 0.4f, 1e-5f);
}

TEST_F(LegacyColliderTest, SlowOrSpentParticlesDieAtTheHitAndOtherLayersPassThrough)
{
    // `moved` is read just for survivors: a bounce lifts the particle off the plane, while one
    // that passes through keeps its position.
    struct Case
    {
        const char* name;
        float killVelocity;
        float energyLoss;
        uint32_t mask;
        bool survives;
        bool moved;
    };
    // A drop at 1.8 units/s bounces off at 0.9.
    const Case cases[] = {
        {"a bounce at 0.9 below a kill velocity of 1", 1.0f, 0.0f, 0xFFFFFFFFu, false, true},
        {"a bounce at 0.9 above 0.8", 0.8f, 0.0f, 0xFFFFFFFFu, true, true},
        {"an energy loss past the energy left", 0.0f, 5.5f, 0xFFFFFFFFu, false, true},
        {"the plane's layer outside the mask", 1.0f, 5.5f, ~(1u << 3), true, false},
    };
    for (const Case& c : cases)
    {
        Particles().resize_uninitialized(0);
        // In the last 0.1 s the particle fell 0.18, from y = 0.13 to -0.05, so its path crosses
        // the plane. Its energy of 5 is less than the loss of 5.5 in two of the cases.
        Particles().push_back(Particle(Vector3f(0.0f, -0.05f, 0.0f), Vector3f(0.0f, -1.8f, 0.0f), 5.0f, 0.2f));
        m_Collider->m_MinKillVelocity = c.killVelocity;
        m_Collider->m_CollisionEnergyLoss = c.energyLoss;
        m_Collider->m_CollidesWith.m_Bits = c.mask;
        ParticleEmitterInfo info;
        info.useWorldSpace = true;
        m_Collider->Update(Particles(), info, 0.1f);
        ASSERT_EQ(Particles().size(), c.survives ? 1u : 0u) << c.name;
        if (c.survives)
        {
            // An exact comparison is intended: a particle that hit nothing must not be touched at
            // all, not even by rounding.
            EXPECT_EQ(Particles()[0].position.y != -0.05f, c.moved) << c.name;
        }
    }
    // Particles that hardly move cast no ray.
    m_Physics.casts = 0;
    // The last case let its particle through, so there is still one in the array to use here.
    Particles()[0].velocity = Vector3f(0.0f, 0.0f, 0.0f);
    ParticleEmitterInfo info;
    m_Collider->Update(Particles(), info, 0.1f);
    EXPECT_EQ(m_Physics.casts, 0);
}

TEST_F(LegacyColliderTest, OneHitSendsTwoMessagesAndHandlersMayChangeTheParticles)
{
    // Both sides need a listener, because each hit sends one message to the emitter's object and
    // one to the object that was hit, in that order.
    AddComponentByType(*m_Floor, ListenerType(), nullptr, nullptr);
    AddComponentByType(*m_Group, ListenerType(), nullptr, nullptr);
    m_Collider->m_SendCollisionMessage = true;
    // Three particles side by side, each crossing the plane in this step: three hits and six
    // messages.
    for (int32_t i = 0; i < 3; ++i)
        Particles().push_back(Particle(Vector3f(float(i), -0.05f, 0.0f), Vector3f(0.0f, -1.8f, 0.0f)));
    ParticleEmitterInfo info;
    info.useWorldSpace = true;
    m_Collider->Update(Particles(), info, 0.1f);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Sparks<-Floor", "Floor<-Sparks", "Sparks<-Floor", "Floor<-Sparks",
                                                 "Sparks<-Floor", "Floor<-Sparks"}));

    // A handler that clears the emitter ends the pass before the second
    // message; one that emits more leaves the loop on the array as it now is.
    Heard().clear();
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(m_Group);
    // The first update bounced the particles away, so they are put back below the plane to hit
    // again.
    for (int32_t i = 0; i < 3; ++i)
        Particles()[uint32_t(i)] = Particle(Vector3f(float(i), -0.05f, 0.0f), Vector3f(0.0f, -1.8f, 0.0f));
    OnHeard() = [&] { emitter.ClearParticles(); };
    m_Collider->Update(Particles(), info, 0.1f);
    EXPECT_EQ(Particles().size(), 0u);
    // One message in total: the clearing stops the floor's message for that hit as well as the
    // hits of the other two particles.
    EXPECT_EQ(Heard().size(), 1u);

    Heard().clear();
    Particles().push_back(Particle(Vector3f(0.0f, -0.05f, 0.0f), Vector3f(0.0f, -1.8f, 0.0f)));
    OnHeard() = [&]
    {
        // The limit keeps the emission finite, since this runs for each message heard. Starting
        // from one particle the count goes to 501, then 1001, and then stops growing.
        if (emitter.GetParticleCount() < 1000)
            emitter.EmitFromScript(500);
    };
    m_Collider->Update(Particles(), info, 0.1f);
    EXPECT_GE(emitter.GetParticleCount(), 500);
}

TEST_F(LegacyColliderTest, AHandlerMayDeactivateOrDestroyTheNextEmitterOfTheUpdate)
{
    AddComponentByType(*m_Group, ListenerType(), nullptr, nullptr);
    m_Collider->m_SendCollisionMessage = true;
    // Both are spawned after the collider's own object, so that one emitter to be destroyed and
    // one to be kept are still ahead when the handler runs.
    GameObject* next = Spawn("Next", {"EllipsoidParticleEmitter", "ParticleAnimator"});
    GameObject* last = Spawn("Last", {"EllipsoidParticleEmitter", "ParticleAnimator"});
    for (GameObject* gameObject : {next, last})
        Get<EllipsoidParticleEmitter>(gameObject).SetEmit(false);
    Get<EllipsoidParticleEmitter>(last).EmitFromScript(1);
    // The energy is read before the update, so that exactly one step of ageing can be checked
    // afterwards.
    const float energy = Get<EllipsoidParticleEmitter>(last).GetParticleArray()[0].energy;
    const int32_t nextID = next->GetInstanceID();
    OnHeard() = [&]
    {
        // The object is looked up by its ID, taken earlier, because the pointer is no longer valid
        // once the object has been destroyed and the handler may run again.
        if (FindObjectInInstanceIDMap(nextID) != nullptr)
            DestroyObjectHighLevel(next, true);
    };
    // This particle starts just above the plane. The update moves it by 0.1 to about y = -0.09, so
    // the hit and its message happen in the middle of the walk over the emitters.
    Particles().push_back(Particle(Vector3f(0.0f, 0.01f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)));
    SetDeltaTime(0.1f);
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(FindObjectInInstanceIDMap(nextID), nullptr);
    // The walk went on past the destroyed emitter.
    EXPECT_FLOAT_EQ(Get<EllipsoidParticleEmitter>(last).GetParticleArray()[0].energy, energy - 0.1f);
}

TEST_F(LegacyAnimatorTest, VelocitiesTurnAboutTheAxisInTheEmittersSpace)
{
    GameObject* gameObject = Group();
    // A quarter turn about y: the local z axis is the world's x.
    TransformOf(gameObject).SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 3.1415927f / 2.0f, 0.0f)));
    ParticleAnimator& animator = Get<ParticleAnimator>(gameObject);
    ParticleArray& particles = Get<EllipsoidParticleEmitter>(gameObject).GetParticleArray();
    struct Case
    {
        const char* name;
        bool worldSpace;
        Vector3f world, local, expected;
    };
    // v = (0, 1, 0), dt = 0.1: v + (axis dt) x v.
    const Case cases[] = {
        {"a world axis in world space", true, Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(-0.1f, 1, 0)},
        {"a local axis in world space", true, Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0.1f)},
        {"a world axis in local space", false, Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(-0.1f, 1, 0)},
    };
    for (const Case& c : cases)
    {
        // The array is emptied for each case so that the velocity starts again from (0, 1, 0) and
        // turns do not add up.
        particles.resize_uninitialized(0);
        particles.push_back(Particle(Vector3f(0, 0, 0), Vector3f(0, 1, 0)));
        animator.worldRotationAxis = c.world;
        animator.localRotationAxis = c.local;
        ParticleEmitterInfo info;
        info.useWorldSpace = c.worldSpace;
        animator.Update(particles, info, 0.1f);
        const Vector3f v = particles[0].velocity;
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.name;
    }
}
