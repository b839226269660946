// The particle system's animation binding: paths bound by their CRC-32, the
// value kinds, and the shape module's properties read and written by path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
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
    EXPECT_EQ(binding.GetRecordCount(), ShapeModule::kAnimatedPropertyCount);
    // Every name binds, to the CRC-32 of the whole path, with its kind.
    for (uint32_t i = 0; i < ShapeModule::kAnimatedPropertyCount; ++i)
    {
        const std::string path = std::string("ShapeModule.") + ShapeModule::kAnimatedPropertyNames[i];
        const uint32_t attribute = Bind(binding, path.c_str());
        EXPECT_EQ(attribute, ComputeCRC32OfString(path.c_str())) << path;
        EXPECT_EQ(binding.GetValueType(attribute), ShapeModule::kAnimatedPropertyIsBool[i]
                                                       ? &MessageParameterTypes::Bool
                                                       : &MessageParameterTypes::Float)
            << path;
    }
    uint32_t attribute = 7;
    for (const char* path : {"ShapeModule.radius", "shapemodule.angle", "ShapeModule.m_Mesh", "angle", ""})
        EXPECT_FALSE(binding.GenerateBinding(path, false, attribute)) << path;
    EXPECT_FALSE(binding.GenerateBinding("ShapeModule.angle", true, attribute)) << "reference curves";
    EXPECT_EQ(attribute, 7u);
    EXPECT_EQ(binding.GetValueType(12345u), nullptr);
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
