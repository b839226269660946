// The particle system's animation binding: paths bound by their CRC-32, the
// value kinds, the modules' properties read and written by path, and the
// table file particle_property_check.py rebuilds from the property lists
// (ParticlePropertyRegistration.TableFile).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "Support/AnimationModuleRecorder.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
// The object world with its class records; systems made by the factory
// carry their class.
class ParticlePropertyBinding : public meshtest::MeshFixture
{
protected:
    ParticleSystem& MakeSystem()
    {
        Object* object =
            Object::Produce(&ParticleSystem::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Systems.push_back(object);
        return *static_cast<ParticleSystem*>(object);
    }
    void TearDown() override
    {
        for (Object* object : m_Systems)
            DestroyAndFreeObject(object);
        MeshFixture::TearDown();
    }
    std::vector<Object*> m_Systems;
};

// The attribute of `path`, or a failure.
uint32_t Bind(const ParticleSystemPropertyBinding& binding, const char* path)
{
    uint32_t attribute = 0;
    EXPECT_TRUE(binding.GenerateBinding(path, false, attribute)) << path;
    return attribute;
}
} // namespace

TEST_F(ParticlePropertyBinding, PathsBindByTheirCrcWithTheirKindAndNothingElseBinds)
{
    ParticleSystemPropertyBinding binding;
    ASSERT_EQ(binding.GetRecordCount(), 208u);
    // Every slot's names bind, to the CRC-32 of the whole path, with their
    // kind, their slot and their index; the records ascend by signed hash.
    const ParticleSystemPropertySlot* slots = GetParticleSystemPropertySlots();
    for (int s = 0; s < kParticleSystemPropertySlotCount; ++s)
    {
        ParticlePropertyNames names;
        slots[s].registerNames(slots[s].moduleKey, names);
        for (uint32_t i = 0; i < names.entries.size(); ++i)
        {
            const std::string& path = names.entries[i].path;
            const uint32_t attribute = Bind(binding, path.c_str());
            EXPECT_EQ(attribute, ComputeCRC32OfString(path.c_str())) << path;
            EXPECT_EQ(binding.GetValueType(attribute),
                      names.entries[i].isBool ? &MessageParameterTypes::Bool : &MessageParameterTypes::Float)
                << path;
        }
    }
    for (uint32_t i = 1; i < binding.GetRecordCount(); ++i)
        EXPECT_LT(int32_t(binding.GetRecord(i - 1).hash), int32_t(binding.GetRecord(i).hash)) << i;

    uint32_t attribute = 7;
    for (const char* path :
         {"ShapeModule.radius", "shapemodule.angle", "ShapeModule.m_Mesh", "angle", "", "EmissionModule.rateOverTime",
          "InitialModule.looping", "EmissionModule.m_Bursts.Array.data[8].time"})
        EXPECT_FALSE(binding.GenerateBinding(path, false, attribute)) << path;
    EXPECT_FALSE(binding.GenerateBinding("ShapeModule.angle", true, attribute)) << "reference curves";
    EXPECT_EQ(attribute, 7u);
    EXPECT_EQ(binding.GetValueType(12345u), nullptr);
    // The main settings carry no module key; "looping" is a bool.
    EXPECT_EQ(binding.GetValueType(Bind(binding, "looping")), &MessageParameterTypes::Bool);
    EXPECT_EQ(binding.GetValueType(Bind(binding, "EmissionModule.rateOverTime.scalar")), &MessageParameterTypes::Float);
    EXPECT_EQ(binding.GetValueType(Bind(binding, "CollisionModule.collidesWithDynamic")),
              &MessageParameterTypes::Float);
}

TEST_F(ParticlePropertyBinding, ModuleValuesAreStoredUnchangedByTheirKind)
{
    ParticleSystemPropertyBinding binding;
    ParticleSystem& system = MakeSystem();
    ParticleSystemModules& modules = system.GetModules();
    auto set = [&](const char* path, float value) { binding.SetFloatValue(&system, Bind(binding, path), value); };
    auto get = [&](const char* path) { return binding.GetFloatValue(&system, Bind(binding, path)); };

    // Burst counts truncate toward zero and keep the low 32 bits of the
    // 64-bit value; the burst count itself is a signed 32-bit value.
    struct CountCase
    {
        float value;
        uint32_t stored;
    };
    const CountCase counts[] = {{12.7f, 12u},
                                {-1.0f, 4294967295u},
                                {-0.9f, 0u},
                                {5.0e9f, uint32_t(5000000000ull)},
                                {std::numeric_limits<float>::quiet_NaN(), 0u},
                                {1.0e20f, 0u}};
    for (const CountCase& c : counts)
    {
        set("EmissionModule.m_Bursts.Array.data[3].minCount", c.value);
        EXPECT_EQ(modules.emission.m_Bursts[3].minCount, c.stored) << c.value;
        EXPECT_EQ(get("EmissionModule.m_Bursts.Array.data[3].minCount"), float(c.stored)) << c.value;
    }
    set("EmissionModule.m_Bursts.Array.data[7].cycleCount", 3.9f);
    set("EmissionModule.m_Bursts.Array.data[0].repeatInterval", -2.5f);
    set("EmissionModule.m_BurstCount", 40.0f);
    EXPECT_EQ(modules.emission.m_Bursts[7].cycleCount, 3u);
    EXPECT_EQ(modules.emission.m_Bursts[0].repeatInterval, -2.5f);
    EXPECT_EQ(modules.emission.m_BurstCount, 40) << "stored as given";
    EXPECT_EQ(modules.emission.GetBurstCount(), 8) << "read within the eight slots";

    // A bool stores value != 0 and reads 1 or 0, whatever its kind.
    set("CollisionModule.collidesWithDynamic", 0.0f);
    EXPECT_FALSE(modules.collision.collidesWithDynamic);
    set("CollisionModule.collidesWithDynamic", 0.5f);
    EXPECT_TRUE(modules.collision.collidesWithDynamic);
    EXPECT_EQ(get("CollisionModule.collidesWithDynamic"), 1.0f);
    set("looping", 0.0f);
    EXPECT_FALSE(system.main.looping);

    // Scalars go through the curve's setter; colours and plain floats are
    // stored; a disabled module reads its stored value.
    ASSERT_FALSE(modules.trail.enabled);
    set("EmissionModule.rateOverTime.scalar", 37.0f);
    set("TrailModule.colorOverTrail.maxColor.g", -3.0f);
    set("TrailModule.ratio", 4.0f);
    set("InitialModule.randomizeRotationDirection", 1.5f);
    set("startDelay", 2.0f);
    set("ColorBySpeedModule.range.y", 9.0f);
    EXPECT_EQ(modules.emission.rateOverTime.scalar, 37.0f);
    EXPECT_EQ(modules.trail.colorOverTrail.maxColor.g, -3.0f);
    EXPECT_EQ(get("TrailModule.ratio"), 4.0f);
    EXPECT_EQ(modules.initial.randomizeRotationDirection, 1.5f);
    EXPECT_EQ(system.main.startDelay.scalar, 2.0f);
    EXPECT_EQ(modules.colorBySpeed.range.y, 9.0f);
    EXPECT_EQ(get("EmissionModule.rateOverTime.scalar"), 37.0f);

    // Each slot's get and set by index; an index past the list reads 0 and
    // writes nothing.
    const ParticleSystemPropertySlot* slots = GetParticleSystemPropertySlots();
    for (int s = 0; s < kParticleSystemPropertySlotCount; ++s)
    {
        ParticlePropertyNames names;
        slots[s].registerNames(slots[s].moduleKey, names);
        slots[s].set(system, uint32_t(names.entries.size()), 5.0f);
        EXPECT_EQ(slots[s].get(system, uint32_t(names.entries.size())), 0.0f) << slots[s].moduleKey;
        EXPECT_EQ(slots[s].get(system, 1000000u), 0.0f) << slots[s].moduleKey;
    }
}

namespace
{
// The animation module is installed before the classes initialise.
class ParticlePropertyRegistration : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        SetAnimationModuleInterface(&m_Module);
        MeshFixture::SetUp();
    }
    void TearDown() override
    {
        MeshFixture::TearDown();
        SetAnimationModuleInterface(nullptr);
    }
    RecordingAnimationModule m_Module;
};
} // namespace

TEST_F(ParticlePropertyRegistration, TheClassRegistersOneBindingOfKind27BesideTheLightsOwn)
{
    const std::vector<RegisteredAnimationBinding> particles = m_Module.Of(ParticleSystem::GetTypeStatic());
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].kind, kParticleSystemBindingKind);
    EXPECT_EQ(particles[0].kind, 27);
    const std::vector<RegisteredAnimationBinding> lights = m_Module.Of(Light::GetTypeStatic());
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].kind, 25) << "the Light's kind, apart from the particle system's";

    // The registered binding reaches a system's modules by path.
    Object* object = Object::Produce(&ParticleSystem::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ParticleSystem& system = *static_cast<ParticleSystem*>(object);
    AnimationBinding& binding = *particles[0].binding;
    uint32_t attribute = 0;
    ASSERT_TRUE(binding.GenerateBinding("InitialModule.startSpeed.scalar", false, attribute));
    binding.SetFloatValue(&system, attribute, 12.5f);
    EXPECT_EQ(system.GetModules().initial.startSpeed.scalar, 12.5f);
    EXPECT_EQ(binding.GetFloatValue(&system, attribute), 12.5f);
    DestroyAndFreeObject(object);
}

TEST_F(ParticlePropertyRegistration, TableFile)
{
    // Every record of the binding the class registered, in table order:
    // path, hash, kind, slot and index, and the values that setting 2.75
    // and then -1.5 through the binding read back.
    const std::string path = testsupport::TestTempFolder() + "/particle-properties.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    Object* object = Object::Produce(&ParticleSystem::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ParticleSystem& system = *static_cast<ParticleSystem*>(object);
    const std::vector<RegisteredAnimationBinding> registered = m_Module.Of(ParticleSystem::GetTypeStatic());
    ASSERT_EQ(registered.size(), 1u);
    const ParticleSystemPropertyBinding& binding = *static_cast<ParticleSystemPropertyBinding*>(registered[0].binding);
    const ParticleSystemPropertySlot* slots = GetParticleSystemPropertySlots();
    for (uint32_t r = 0; r < binding.GetRecordCount(); ++r)
    {
        const ParticleSystemPropertyRecord& record = binding.GetRecord(r);
        ParticlePropertyNames names;
        record.slot->registerNames(record.slot->moduleKey, names);
        const uint32_t attribute = Bind(binding, names.entries[record.index].path.c_str());
        binding.SetFloatValue(&system, attribute, 2.75f);
        const float a = binding.GetFloatValue(&system, attribute);
        binding.SetFloatValue(&system, attribute, -1.5f);
        const float b = binding.GetFloatValue(&system, attribute);
        std::fprintf(out, "%s %u %s %d %u %.17g %.17g\n", names.entries[record.index].path.c_str(), record.hash,
                     record.kind == &MessageParameterTypes::Bool ? "bool" : "float", int(record.slot - slots),
                     record.index, a, b);
    }
    std::fclose(out);
    DestroyAndFreeObject(object);
}

TEST_F(ParticlePropertyBinding, ShapeValuesAreWrittenAsGivenAndReadBack)
{
    ParticleSystemPropertyBinding binding;
    ParticleSystem& system = MakeSystem();
    ShapeModule& shape = system.GetModules().shape;
    // Out-of-range values are stored unchanged.
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.angle"), 120.0f);
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.boxY"), -2.0f);
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.arc.value"), 720.0f);
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.radius.spread"), 0.25f);
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.sphericalDirectionAmount"), 0.5f);
    EXPECT_EQ(shape.angle, 120.0f);
    EXPECT_EQ(shape.boxY, -2.0f);
    EXPECT_EQ(shape.arc.value, 720.0f);
    EXPECT_EQ(shape.radius.spread, 0.25f);
    EXPECT_EQ(shape.sphericalDirectionAmount, 0.5f);
    EXPECT_EQ(binding.GetFloatValue(&system, Bind(binding, "ShapeModule.angle")), 120.0f);

    // A speed scalar goes through the curve's setter: the phase then moves
    // by the new speed.
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.arc.speed.scalar"), 3.0f);
    EXPECT_EQ(shape.arc.speed.scalar, 3.0f);
    EXPECT_EQ(binding.GetFloatValue(&system, Bind(binding, "ShapeModule.arc.speed.scalar")), 3.0f);
    shape.AdvancePhases(system.main, system.state, 0.5f);
    EXPECT_FLOAT_EQ(shape.arcPhase, 1.5f);

    // Bools: any non-zero value is true, read back as 1.
    struct BoolCase
    {
        float value;
        bool stored;
    };
    for (const BoolCase& c : {BoolCase{0.25f, true}, BoolCase{0.0f, false}, BoolCase{-1.0f, true}})
    {
        binding.SetFloatValue(&system, Bind(binding, "ShapeModule.m_UseMeshColors"), c.value);
        EXPECT_EQ(shape.m_UseMeshColors, c.stored) << c.value;
        EXPECT_EQ(binding.GetFloatValue(&system, Bind(binding, "ShapeModule.m_UseMeshColors")), c.stored ? 1.0f : 0.0f);
    }

    // The material index truncates toward zero; outside int32 (and NaN) it
    // is the least int32.
    struct IndexCase
    {
        float value;
        int32_t stored;
    };
    const IndexCase indices[] = {{2.7f, 2},
                                 {-2.7f, -2},
                                 {3.0e9f, INT32_MIN},
                                 {-3.0e9f, INT32_MIN},
                                 {std::numeric_limits<float>::quiet_NaN(), INT32_MIN}};
    for (const IndexCase& c : indices)
    {
        binding.SetFloatValue(&system, Bind(binding, "ShapeModule.m_MeshMaterialIndex"), c.value);
        EXPECT_EQ(shape.m_MeshMaterialIndex, c.stored) << c.value;
    }
    binding.SetFloatValue(&system, Bind(binding, "ShapeModule.m_MeshMaterialIndex"), 5.0f);
    EXPECT_EQ(binding.GetFloatValue(&system, Bind(binding, "ShapeModule.m_MeshMaterialIndex")), 5.0f);

    // No particle system: nothing read or written.
    EXPECT_EQ(binding.GetFloatValue(nullptr, Bind(binding, "ShapeModule.angle")), 0.0f);
    binding.SetFloatValue(nullptr, Bind(binding, "ShapeModule.angle"), 1.0f);
}
