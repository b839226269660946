// The sub-emitter list: its version-1 conversion and placeholder, the live
// count, the script operations by index and by type, and the live set.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
class SubModuleTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        EngineFixture::TearDown();
    }
    ParticleSystem& Spawn()
    {
        const char* names[] = {"ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("System"), names);
        m_Objects.push_back(gameObject);
        return *static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
    }
    std::vector<GameObject*> m_Objects;
};

constexpr char kSystemReference[] = "PPtr<ParticleSystem>";

// The module as version 1 stored it: six single references.
struct OldSubModule
{
    bool enabled = true;
    SubEmitterData references[6];

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        static const char* const kNames[6] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                              "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
        for (int i = 0; i < 6; ++i)
        {
            ClassNamedPPtr<kSystemReference> reference;
            reference.SetInstanceID(references[i].emitter);
            transfer.Transfer(reference, kNames[i]);
        }
    }
};

std::vector<ParticleSystem*> Live(const SubModule& sub, std::vector<int32_t>& counts)
{
    std::vector<ParticleSystem*> systems(size_t(sub.GetSubEmittersCount()) + 1, nullptr);
    counts.assign(3, -1);
    const int32_t n = sub.CollectSubEmitters(systems.data(), nullptr, counts[0], counts[1], counts[2]);
    systems.resize(size_t(n));
    return systems;
}
} // namespace

TEST_F(SubModuleTest, VersionOneReferencesBecomeEntriesOrOnePlaceholder)
{
    ParticleSystem& death = Spawn();
    {
        OldSubModule old;
        old.references[5].emitter = death.GetInstanceID();
        StoredObject stored(old, "SubModule");
        SubModule sub;
        stored.ReadInto(sub, 0, "SubModule");
        ASSERT_EQ(sub.subEmitters.size(), 1u);
        EXPECT_EQ(sub.subEmitters[0].emitter, death.GetInstanceID());
        EXPECT_EQ(sub.subEmitters[0].type, kParticleSubEmitterDeath);
        EXPECT_EQ(sub.GetSubEmittersCount(), 1);
    }
    OldSubModule old;
    StoredObject stored(old, "SubModule");
    SubModule sub;
    stored.ReadInto(sub, 0, "SubModule");
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.GetSubEmittersCount(), 0);
    // The placeholder gives way to the first real entry.
    EXPECT_FALSE(sub.AddSubEmitter(nullptr, 0, 0));
    EXPECT_TRUE(sub.AddSubEmitter(&death, kParticleSubEmitterCollision, 3));
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.GetSubEmittersCount(), 1);
    EXPECT_EQ(sub.subEmitters[0].properties, 3u);
}

TEST_F(SubModuleTest, TheLiveSetGroupsByTypeAndCollapsesRepeats)
{
    ParticleSystem& a = Spawn();
    ParticleSystem& b = Spawn();
    ParticleSystem& c = Spawn();
    SubModule sub;
    sub.enabled = true;
    sub.AddSubEmitter(&c, kParticleSubEmitterDeath, 0);
    sub.AddSubEmitter(&b, kParticleSubEmitterBirth, 0);
    sub.AddSubEmitter(&a, kParticleSubEmitterCollision, 0);
    std::vector<int32_t> counts;
    EXPECT_EQ(Live(sub, counts), (std::vector<ParticleSystem*>{&b, &a, &c}));
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1}));
    // A repeat of one system and type collapses; birth and death of one
    // system stay two; types outside 0-2 and missing systems drop out.
    sub.AddSubEmitter(&b, kParticleSubEmitterBirth, 0);
    sub.AddSubEmitter(&b, kParticleSubEmitterDeath, 0);
    sub.AddSubEmitter(&a, 7, 0);
    sub.subEmitters.push_back({123456, kParticleSubEmitterBirth, 0});
    sub.subEmitters.push_back({m_Objects[0]->GetInstanceID(), kParticleSubEmitterBirth, 0});
    const std::vector<ParticleSystem*> live = Live(sub, counts);
    ParticleSystem* deaths[2] = {&b, &c};
    if (c.GetInstanceID() < b.GetInstanceID())
        std::swap(deaths[0], deaths[1]);
    EXPECT_EQ(live, (std::vector<ParticleSystem*>{&b, &a, deaths[0], deaths[1]}));
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 2}));
    // Inactive targets and a disabled module give nothing.
    m_Objects[1]->SetActive(false);
    EXPECT_EQ(Live(sub, counts), (std::vector<ParticleSystem*>{&a, &c}));
    sub.enabled = false;
    EXPECT_TRUE(Live(sub, counts).empty());
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(SubModuleTest, IndexAndTypeOperations)
{
    ParticleSystem& a = Spawn();
    ParticleSystem& b = Spawn();
    SubModule sub;
    sub.AddSubEmitter(&a, kParticleSubEmitterDeath, 0);
    sub.AddSubEmitter(&b, kParticleSubEmitterBirth, 0);
    sub.AddSubEmitter(&b, kParticleSubEmitterDeath, 0);
    EXPECT_EQ(sub.GetByType(kParticleSubEmitterDeath, 1), &b);
    EXPECT_EQ(sub.GetByType(kParticleSubEmitterDeath, 2), nullptr);
    EXPECT_EQ(sub.GetByType(kParticleSubEmitterBirth, 0), &b);
    sub.SetByType(kParticleSubEmitterCollision, 0, &a);
    ASSERT_EQ(sub.subEmitters.size(), 4u);
    EXPECT_EQ(sub.subEmitters[3].type, kParticleSubEmitterCollision);
    sub.SetByType(kParticleSubEmitterDeath, 0, &b);
    EXPECT_EQ(sub.subEmitters[0].emitter, b.GetInstanceID());
    for (int32_t index : {-1, 4})
    {
        EXPECT_FALSE(sub.RemoveSubEmitter(index)) << index;
        EXPECT_FALSE(sub.SetSubEmitterType(index, 1)) << index;
    }
    EXPECT_EQ(sub.subEmitters.size(), 4u);
    EXPECT_TRUE(sub.SetSubEmitterProperties(1, 5));
    EXPECT_TRUE(sub.RemoveSubEmitter(0));
    EXPECT_EQ(sub.subEmitters[0].properties, 5u);
    EXPECT_STREQ(kSubEmitterIndexOutOfBoundsFormat, "index (%d) is out of bounds (0-%d)");
    EXPECT_STREQ(kSubEmitterIsNullMessage, "subEmitter is null");
}
