// The animation module's registration entries, and OrvexEngine.HumanTrait
// through the engine assembly: the counts, the name arrays in muscle and
// script order, and the lookups in script numbering with -1 and false
// outside it.

#include <gtest/gtest.h>

#include <string>

#include "EngineAssemblyCalls.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Support/EngineFixture.h"

using namespace EngineAssemblyCalls;

namespace
{
// Checks the human trait tables as scripts see them, and which callbacks the animation module
// registers. The fixture looks the managed class up once. One helper wraps calls that take and
// return integers, another turns a managed string array into native strings, and the tests compare
// their results with fixed table values. The registration test needs no engine and runs outside
// the fixture.
class HumanTraitBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Class = EngineClass("OrvexEngine", "HumanTrait");
        // The Animator's class initialisation built the trait's tables.
        ASSERT_NE(m_Class, nullptr);
    }

    // The arguments are passed by value so that the call can be given addresses into this copy,
    // which is not resized while the pointers are in use.
    int32_t Int(const char* method, std::vector<int32_t> arguments)
    {
        std::vector<void*> pointers;
        for (int32_t& argument : arguments)
            pointers.push_back(&argument);
        return Unbox<int32_t>(Call(m_Class, method, pointers));
    }

    // Takes the getter's full name, such as "get_BoneName". A null array gives an empty list, so
    // the caller's size check fails instead of the loop crashing.
    std::vector<std::string> Names(const char* property)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Call(m_Class, property).value);
        std::vector<std::string> names;
        const uintptr_t count = array != nullptr ? Scripting::GetArrayLength(array) : 0;
        for (uintptr_t i = 0; i < count; ++i)
            names.push_back(Text(Scripting::GetArrayElementObject(array, i)));
        return names;
    }

    MonoClass* m_Class = nullptr;
};

// The module's place holds its own initialise and clean-up; the trait's
// tables are the Animator class's now, not the module's.
TEST(AnimationModuleRegistration, TheModulesEntriesAreItsInitialiseAndCleanup)
{
    // A local callback table, so the checks see just what RegisterModules puts into it.
    ModuleCallbacks callbacks;
    RegisterModules(callbacks);
    EXPECT_TRUE(callbacks.initialize.IsRegistered(AnimationModuleInitialize));
    EXPECT_TRUE(callbacks.cleanup.IsRegistered(AnimationModuleCleanup));
    EXPECT_FALSE(callbacks.initialize.IsRegistered(HumanTrait::Initialize));
    EXPECT_FALSE(callbacks.cleanup.IsRegistered(HumanTrait::Cleanup));
}

TEST_F(HumanTraitBindingsTest, CountsNamesAndLookupsInScriptNumbering)
{
    EXPECT_EQ(Int("get_MuscleCount", {}), 95);
    EXPECT_EQ(Int("get_BoneCount", {}), 55);
    EXPECT_EQ(Int("get_RequiredBoneCount", {}), 15);
    const std::vector<std::string> muscles = Names("get_MuscleName");
    // Stops the test here on a wrong size, before index 42 is read.
    ASSERT_EQ(muscles.size(), 95u);
    EXPECT_EQ(muscles[42], "Left Forearm Stretch");
    EXPECT_EQ(muscles.back(), "Right Little 3 Stretched");
    const std::vector<std::string> bones = Names("get_BoneName");
    ASSERT_EQ(bones.size(), 55u);
    EXPECT_EQ(bones[9], "Neck");
    EXPECT_EQ(bones.back(), "UpperChest");

    // Bone 54 is "UpperChest", last in script order although it is the parent of bone 9, "Neck".
    // Muscle 6 below maps back to the same bone.
    EXPECT_EQ(Int("MuscleFromBone", {54, 0}), 8);
    EXPECT_EQ(Int("MuscleFromBone", {9, 2}), 9);
    EXPECT_EQ(Int("MuscleFromBone", {60, 0}), -1);
    EXPECT_EQ(Int("BoneFromMuscle", {55}), 24);
    EXPECT_EQ(Int("BoneFromMuscle", {6}), 54);
    // With 95 muscles the last index is 94, so 95 is the first one outside.
    EXPECT_EQ(Int("BoneFromMuscle", {95}), -1);
    EXPECT_EQ(Int("GetParentBone", {9}), 54);
    // Bone 0 has no parent and gives the same -1 as an index out of range.
    EXPECT_EQ(Int("GetParentBone", {0}), -1);
    EXPECT_EQ(Int("GetParentBone", {-3}), -1);

    int32_t bone = 10;
    EXPECT_TRUE(Unbox<bool>(Call(m_Class, "RequiredBone", {&bone})));
    bone = 54;
    // Bone 54 exists but is optional, while 77 below does not exist; both answer false without an
    // exception.
    EXPECT_FALSE(Unbox<bool>(Call(m_Class, "RequiredBone", {&bone})));
    bone = 77;
    EXPECT_FALSE(Unbox<bool>(Call(m_Class, "RequiredBone", {&bone})));
    int32_t muscle = 21;
    EXPECT_EQ(Unbox<float>(Call(m_Class, "GetMuscleDefaultMin", {&muscle})), -90.0f);
    EXPECT_EQ(Unbox<float>(Call(m_Class, "GetMuscleDefaultMax", {&muscle})), 50.0f);
    muscle = 56;
    EXPECT_EQ(Unbox<float>(Call(m_Class, "GetMuscleDefaultMax", {&muscle})), 25.0f);

    // HasCollider wants an avatar.
    bone = 10;
    const CallResult noAvatar = Call(m_Class, "HasCollider", {nullptr, &bone});
    // rfind from position 0 is a prefix test: the exception's type counts, not its wording.
    EXPECT_EQ(noAvatar.exception.rfind("NullReferenceException", 0), 0u) << noAvatar.exception;
}
} // namespace
