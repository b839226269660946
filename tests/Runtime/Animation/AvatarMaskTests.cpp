// The avatar mask: its defaults, body-part switches, transform paths from a
// hierarchy and their removal, index errors, the change messages its users
// hear (only for real changes), and its stored form read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// At file scope because the callback is a plain function; SetUp sets it back to 0 for each test.
int s_Modified = 0;

void OnModified(Object*, int32_t, MessageData&)
{
    ++s_Modified;
}

// Gives each test a fresh mask with one registered user, so that s_Modified counts the messages
// the mask sends.
class AvatarMaskTest : public legacytest::LegacyAnimationTest
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        LegacyAnimationTest::RegisterMessageCallbacks(handler);
        // A clip stands in for the layers and playables that use the mask.
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidModifyMotion, OnModified,
                                        kOnDidModifyMotion.GetParameterType());
    }
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        // Cleared after the base set-up, so that nothing sent during it is counted.
        s_Modified = 0;
        m_Mask = static_cast<AvatarMask*>(
            Object::Produce(&AvatarMask::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Extra.push_back(m_Mask);
        // The messages go to the mask's users. Without this clip the counter would stay at 0 and
        // the tests for silence would prove nothing.
        m_Mask->AddUser(NewClip("user").GetDependencyNode());
    }
    // Position and angle stay zero, since only names and parents make up a path.
    Transform& Node(const char* name, Transform* parent)
    {
        return NewBone(name, parent, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    }
    // Copies the paths in their stored order, so a comparison checks order and duplicates as well.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const TransformMaskElement& element : m_Mask->GetElements())
            paths.push_back(element.m_Path.c_str());
        return paths;
    }
    AvatarMask* m_Mask = nullptr;
};
} // namespace

TEST_F(AvatarMaskTest, BodyPartsStartOnAndOnlyRealChangesAreTold)
{
    for (int32_t part = 0; part < AvatarMask::kBodyPartCount; ++part)
        EXPECT_TRUE(m_Mask->GetHumanoidBodyPartActive(part)) << part;
    EXPECT_TRUE(m_Mask->GetHasFeetIK());
    EXPECT_EQ(m_Mask->GetTransformCount(), 0);

    LogCapture logs;
    m_Mask->SetHumanoidBodyPartActive(3, true);
    EXPECT_EQ(s_Modified, 0) << "the same value";
    m_Mask->SetHumanoidBodyPartActive(AvatarMask::kRightFootIK, false);
    EXPECT_EQ(s_Modified, 1);
    // The left foot is still on, so one foot switched off is enough to make this false.
    EXPECT_FALSE(m_Mask->GetHasFeetIK());
    // 13 is the first index past the last part and -1 the one below the first. Each is written and
    // read once, and every call logs, which gives the four messages.
    for (int32_t bad : {13, -1})
    {
        m_Mask->SetHumanoidBodyPartActive(bad, false);
        EXPECT_FALSE(m_Mask->GetHumanoidBodyPartActive(bad));
    }
    EXPECT_EQ(logs.Count("Invalid BodyPart Index"), 4);
    EXPECT_EQ(s_Modified, 1);

    m_Mask->Reset();
    EXPECT_TRUE(m_Mask->GetHasFeetIK());
}

TEST_F(AvatarMaskTest, AHierarchyAddsDepthFirstAndRemovalMatchesPathsOrPrefixes)
{
    Transform& root = Node("Root", nullptr);
    Transform& arm = Node("Arm", &root);
    Node("Hand", &arm);
    Node("Armor", &root);
    // Paths are relative to the root, whose own path is therefore empty. Four entries are added,
    // but the users are told once.
    m_Mask->AddTransformPath(root, true);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Arm", "Arm/Hand", "Armor"}));
    EXPECT_EQ(m_Mask->GetTransformActive(2), 1.0f);
    m_Mask->AddTransformPath(arm, false);
    EXPECT_EQ(Paths().back(), "Arm") << "no check for a path already there";
    EXPECT_EQ(s_Modified, 2);

    // Without children only equal paths match, but every one of them goes: both "Arm" entries are
    // removed and "Arm/Hand" stays.
    m_Mask->RemoveTransformPath(arm, false);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Arm/Hand", "Armor"}));
    // A plain text prefix: the sibling whose name begins with "Arm" goes too.
    m_Mask->AddTransformPath(arm, false);
    m_Mask->RemoveTransformPath(arm, true);
    EXPECT_EQ(Paths(), (std::vector<std::string>{""}));
    m_Mask->RemoveTransformPath(root, false);
    EXPECT_TRUE(Paths().empty());
    m_Mask->RemoveTransformPath(root, false);
    // Three additions and four removals make 7.
    EXPECT_EQ(s_Modified, 7) << "told after every addition and removal, also of nothing";
}

TEST_F(AvatarMaskTest, CountsPathsAndWeightsCheckTheirIndex)
{
    LogCapture logs;
    m_Mask->SetTransformCount(2);
    // Entries made by raising the count have an empty path and weight 0, whereas AddTransformPath
    // gives weight 1.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_Mask->GetTransformActive(1), 0.0f);
    m_Mask->SetTransformCount(2);
    EXPECT_EQ(s_Modified, 1) << "the same count";
    m_Mask->SetTransformPath(1, CoreString("Spine"));
    m_Mask->SetTransformPath(1, CoreString("Spine"));
    m_Mask->SetTransformActive(1, 1.0f);
    m_Mask->SetTransformActive(1, 1.0f);
    // One message each for the count, the path and the weight; the repeated calls add none.
    EXPECT_EQ(s_Modified, 3);
    EXPECT_EQ(m_Mask->GetTransformPath(1), CoreString("Spine"));
    // With two entries, index 2 is the first invalid one. Bad reads give an empty path or weight
    // 0, and bad writes change nothing. Two of each make the four logged errors.
    EXPECT_EQ(m_Mask->GetTransformPath(2), CoreString(""));
    EXPECT_EQ(m_Mask->GetTransformActive(-1), 0.0f);
    m_Mask->SetTransformPath(5, CoreString("x"));
    m_Mask->SetTransformActive(2, 1.0f);
    EXPECT_EQ(logs.Count("Invalid Transform Index"), 4);
    EXPECT_EQ(s_Modified, 3);
    // A negative count is treated as 0. Going from 2 to 0 is a real change, so it is told.
    m_Mask->SetTransformCount(-5);
    EXPECT_EQ(m_Mask->GetTransformCount(), 0);
    EXPECT_EQ(s_Modified, 4);
}

TEST_F(AvatarMaskTest, TheStoredFormReadsBackIntoAFreshMask)
{
    m_Mask->SetTransformCount(2);
    m_Mask->SetTransformPath(0, CoreString("Hips"));
    m_Mask->SetTransformPath(1, CoreString("Hips/Spine"));
    m_Mask->SetTransformActive(1, 1.0f);
    // Body parts start on, so a part switched off shows that the value was read and is not the
    // fresh mask's default.
    m_Mask->SetHumanoidBodyPartActive(AvatarMask::kLeftFootIK, false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *m_Mask, 0);
    AvatarMask& read = *static_cast<AvatarMask*>(
        Object::Produce(&AvatarMask::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Extra.push_back(&read);
    ReadObjectFromMemory(read, bytes, 0);
    // Fatal, so that the entries below are read only if both exist.
    ASSERT_EQ(read.GetTransformCount(), 2);
    EXPECT_EQ(read.GetTransformPath(1), CoreString("Hips/Spine"));
    EXPECT_EQ(read.GetTransformActive(0), 0.0f);
    EXPECT_EQ(read.GetTransformActive(1), 1.0f);
    EXPECT_FALSE(read.GetHumanoidBodyPartActive(AvatarMask::kLeftFootIK));
    EXPECT_EQ(read.GetBodyParts().size(), 13u);
}
