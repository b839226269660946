// The line renderer's holder: the loop flag, and the width multiplier as
// the animatable "m_Parameters.widthMultiplier" of the class that holds it.

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/AnimationModuleRecorder.h"

namespace
{
// The object whose line renderer the binding reaches; others have none.
Object* s_Holder = nullptr;
LineRenderer s_Line;

LineRenderer* LineOf(Object& target)
{
    return &target == s_Holder ? &s_Line : nullptr;
}

class LineRendererBinding : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        UnregisterLineRendererWidthBinding();
        SetAnimationModuleInterface(nullptr);
        s_Holder = nullptr;
        s_Line = LineRenderer();
        MeshFixture::TearDown();
    }
};

TEST(LineRendererTest, LoopIsOnlyAFlagAndTheWidthMultiplierStartsAtOne)
{
    LineRenderer line;
    EXPECT_FALSE(line.GetLoop());
    EXPECT_EQ(line.GetWidthMultiplier(), 1.0f);
    line.SetLoop(true);
    EXPECT_TRUE(line.GetLoop());
    EXPECT_EQ(line.GetWidthMultiplier(), 1.0f);
}

TEST_F(LineRendererBinding, CurvesOfTheWidthPathDriveTheWidthMultiplier)
{
    Mesh* holder = MakeMesh("Holder");
    Mesh* other = MakeMesh("Other");
    RegisterLineRendererWidthBinding(Mesh::GetTypeStatic(), &LineOf);
    EXPECT_EQ(GetLineRendererWidthBinding(), nullptr) << "no animation module";

    RecordingAnimationModule animation;
    SetAnimationModuleInterface(&animation);
    RegisterLineRendererWidthBinding(Mesh::GetTypeStatic(), &LineOf);
    RegisterLineRendererWidthBinding(Mesh::GetTypeStatic(), &LineOf);
    ASSERT_EQ(animation.registered.size(), 1u) << "registered once";
    EXPECT_EQ(animation.registered[0].kind, 29);
    EXPECT_EQ(animation.registered[0].type, &Mesh::GetTypeStatic());
    AnimationBinding& binding = *animation.registered[0].binding;
    EXPECT_EQ(&binding, GetLineRendererWidthBinding());

    uint32_t attribute = 0;
    EXPECT_FALSE(binding.GenerateBinding("m_Parameters.widthMultiplier", true, attribute)) << "object curve";
    EXPECT_FALSE(binding.GenerateBinding("m_Parameters.WidthMultiplier", false, attribute)) << "case matters";
    EXPECT_FALSE(binding.GenerateBinding("m_Parameters.widthMultiplier.x", false, attribute));
    EXPECT_FALSE(binding.GenerateBinding(nullptr, false, attribute));
    ASSERT_TRUE(binding.GenerateBinding("m_Parameters.widthMultiplier", false, attribute));
    EXPECT_EQ(attribute, ComputeCRC32OfString("m_Parameters.widthMultiplier"));
    EXPECT_EQ(binding.GetValueType(attribute), &MessageParameterTypes::Float);
    EXPECT_EQ(binding.GetValueType(attribute + 1), nullptr);

    s_Holder = holder;
    binding.SetFloatValue(holder, attribute, 2.5f);
    EXPECT_EQ(s_Line.GetWidthMultiplier(), 2.5f);
    EXPECT_EQ(binding.GetFloatValue(holder, attribute), 2.5f);
    binding.SetFloatValue(other, attribute, 7.0f);
    binding.SetFloatValue(nullptr, attribute, 7.0f);
    EXPECT_EQ(s_Line.GetWidthMultiplier(), 2.5f) << "objects without a line renderer change nothing";
    EXPECT_EQ(binding.GetFloatValue(other, attribute), 0.0f);
    EXPECT_EQ(binding.GetFloatValue(nullptr, attribute), 0.0f);
}
} // namespace
