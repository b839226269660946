#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Support/LogCapture.h"
#include "TypeRegistryTestClasses.h"

namespace
{
struct BuiltinMessageRow
{
    const ScriptMessageId* message;
    const char* name;
    const RuntimeTypeRecord* parameterType;
    const char* scriptParameterClassName;
    uint32_t options;
    int32_t index;
};

// Every built-in message with its expected fields and its index after
// numbering, in construction order.
const BuiltinMessageRow kRows[] = {
    {&kOnDidModifyMotion, "OnDidModifyMotion", nullptr, nullptr, 0, 31},
    {&kOnDidDeleteMotion, "OnDidDeleteMotion", nullptr, nullptr, 0, 25},
    {&kOnDidModifyAvatar, "OnDidModifyAvatar", nullptr, nullptr, 0, 27},
    {&kOnDidModifyAnimatorController, "OnDidModifyAnimatorController", nullptr, nullptr, 0, 26},
    {&kOnDidModifyOverrideClip, "OnDidModifyOverrideClip", nullptr, nullptr, 0, 32},
    {&kOnLayersChanged, "OnLayersChanged", nullptr, nullptr, 0, 40},
    {&kOnDidAddComponent, "OnDidAddComponent", &BuiltinMessageClassTypes::Component, nullptr, 0, 24},
    {&kOnDidRemoveComponent, "OnDidRemoveComponent", &BuiltinMessageClassTypes::Component, nullptr, 0, 33},
    {&kOnPreCull, "OnPreCull", nullptr, nullptr, 5, 49},
    {&kOnPostRender, "OnPostRender", nullptr, nullptr, 5, 48},
    {&kOnPreRender, "OnPreRender", nullptr, nullptr, 5, 50},
    {&kOnWillRenderObject, "OnWillRenderObject", nullptr, nullptr, 13, 11},
    {&kOnControllerColliderHit, "OnControllerColliderHit", &MessageParameterTypes::MonoObject, nullptr, 1, 23},
    {&kForceRecreateCollider, "ForceRecreateCollider", nullptr, nullptr, 0, 12},
    {&kOnBecameVisible, "OnBecameVisible", nullptr, nullptr, 1, 18},
    {&kOnBecameInvisible, "OnBecameInvisible", nullptr, nullptr, 1, 17},
    {&kOnDidModifyMeshDelete, "OnDidModifyMeshDelete", &BuiltinMessageClassTypes::Mesh, nullptr, 0, 30},
    {&kOnDidModifyMeshBounds, "OnDidModifyMeshBounds", nullptr, nullptr, 0, 29},
    {&kOnDidModifyMesh, "OnDidModifyMesh", nullptr, nullptr, 0, 28},
    {&kOnMeshFilterChanged, "OnMeshFilterChanged", nullptr, nullptr, 0, 43},
    {&kOnSetPolygon2D, "OnSetPolygon2D", &MessageParameterTypes::Polygon2D, nullptr, 0, 54},
    {&kOnSpriteTilingPropertyChange, "OnSpriteTilingPropertyChange", &BuiltinMessageClassTypes::SpriteTiling, nullptr,
     0, 55},
    {&kOnAnimatorMove, "OnAnimatorMove", nullptr, nullptr, 13, 1},
    {&kOnAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", &MessageParameterTypes::RootMotionData, nullptr, 0, 13},
    {&kOnAnimatorIK, "OnAnimatorIK", &MessageParameterTypes::Int, nullptr, 13, 0},
    {&kOnParticleCollision, "OnParticleCollision", &BuiltinMessageClassTypes::GameObject, nullptr, 1, 44},
    {&kOnParticleTrigger, "OnParticleTrigger", nullptr, nullptr, 1, 45},
    {&kOnTriggerEnter, "OnTriggerEnter", &BuiltinMessageClassTypes::Collider, nullptr, 1, 59},
    {&kOnTriggerExit, "OnTriggerExit", &BuiltinMessageClassTypes::Collider, nullptr, 1, 61},
    {&kOnTriggerStay, "OnTriggerStay", &BuiltinMessageClassTypes::Collider, nullptr, 9, 10},
    {&kOnCollisionEnter, "OnCollisionEnter", &MessageParameterTypes::Collision, nullptr, 9, 2},
    {&kOnCollisionExit, "OnCollisionExit", &MessageParameterTypes::Collision, nullptr, 9, 4},
    {&kOnCollisionStay, "OnCollisionStay", &MessageParameterTypes::Collision, nullptr, 9, 6},
    {&kOnJointBreak, "OnJointBreak", &MessageParameterTypes::Float, nullptr, 1, 38},
    {&kOnDidVelocityChange, "OnDidVelocityChange", &MessageParameterTypes::Vector3f, nullptr, 12, 8},
    {&kOnFailedToConnectToMasterServer, "OnFailedToConnectToMasterServer", &MessageParameterTypes::Int,
     "NetworkConnectionError", 1, 37},
    {&kOnDisconnectedFromMasterServer, "OnDisconnectedFromMasterServer", &MessageParameterTypes::Int,
     "NetworkDisconnection", 1, 34},
    {&kOnMasterServerEvent, "OnMasterServerEvent", &MessageParameterTypes::Int, "MasterServerEvent", 1, 42},
    {&kOnServerInitialized, "OnServerInitialized", &MessageParameterTypes::Int, "NetworkPlayer", 1, 53},
    {&kOnPlayerConnected, "OnPlayerConnected", &MessageParameterTypes::Int, "NetworkPlayer", 1, 46},
    {&kOnConnectedToServer, "OnConnectedToServer", nullptr, nullptr, 1, 22},
    {&kOnPlayerDisconnected, "OnPlayerDisconnected", &MessageParameterTypes::Int, "NetworkPlayer", 1, 47},
    {&kOnDisconnectedFromServer, "OnDisconnectedFromServer", &MessageParameterTypes::Int, "NetworkDisconnection", 1,
     35},
    {&kOnFailedToConnect, "OnFailedToConnect", &MessageParameterTypes::Int, "NetworkConnectionError", 1, 36},
    {&kOnCollisionEnter2D, "OnCollisionEnter2D", &MessageParameterTypes::Collision2D, nullptr, 9, 3},
    {&kOnCollisionExit2D, "OnCollisionExit2D", &MessageParameterTypes::Collision2D, nullptr, 9, 5},
    {&kOnCollisionStay2D, "OnCollisionStay2D", &MessageParameterTypes::Collision2D, nullptr, 9, 7},
    {&kOnTriggerEnter2D, "OnTriggerEnter2D", &BuiltinMessageClassTypes::Collider2D, nullptr, 1, 60},
    {&kOnTriggerExit2D, "OnTriggerExit2D", &BuiltinMessageClassTypes::Collider2D, nullptr, 1, 62},
    {&kOnTriggerStay2D, "OnTriggerStay2D", &BuiltinMessageClassTypes::Collider2D, nullptr, 1, 63},
    {&kOnJointBreak2D, "OnJointBreak2D", &BuiltinMessageClassTypes::Joint2D, nullptr, 1, 39},
    {&kOnLevelWasLoaded, "OnLevelWasLoaded", &MessageParameterTypes::Int, nullptr, 1, 41},
    {&kOnTerrainChanged, "OnTerrainChanged", &MessageParameterTypes::Int, "TerrainChangedFlags", 1, 56},
    {&kOnRectTransformRemoved, "OnRectTransformRemoved", nullptr, nullptr, 1, 52},
    {&kOnRectTransformDimensionsChange, "OnRectTransformDimensionsChange", nullptr, nullptr, 1, 51},
    {&kOnTransformChanged, "OnTransformChanged", &MessageParameterTypes::Int, nullptr, 8, 9},
    {&kOnBeforeTransformParentChanged, "OnBeforeTransformParentChanged", nullptr, nullptr, 1, 19},
    {&kOnTransformParentChanged, "OnTransformParentChanged", nullptr, nullptr, 1, 58},
    {&kOnTransformChildrenChanged, "OnTransformChildrenChanged", nullptr, nullptr, 1, 57},
    {&kOnCanvasGroupChanged, "OnCanvasGroupChanged", nullptr, nullptr, 1, 20},
    {&kOnApplicationPause, "OnApplicationPause", &MessageParameterTypes::Bool, nullptr, 1, 15},
    {&kOnApplicationFocus, "OnApplicationFocus", &MessageParameterTypes::Bool, nullptr, 1, 14},
    {&kOnApplicationQuit, "OnApplicationQuit", nullptr, nullptr, 1, 16},
    {&kOnCanvasHierarchyChanged, "OnCanvasHierarchyChanged", nullptr, nullptr, 1, 21},
};

// Numbers the global list once for the whole suite.
class BuiltinMessagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Types = new TestTypeSet();
        s_Types->Register(CoreTestClasses());
        s_Types->Registry().InitializeAllTypes();
        s_Handler = new MessageHandler();
        LogCapture capture;
        s_Handler->Initialize(s_Types->Registry(), s_Types->Record(0), GetMessageList());
        s_NumberingErrors = capture.Get().size();
    }
    static void TearDownTestSuite()
    {
        delete s_Handler;
        delete s_Types;
        s_Handler = nullptr;
        s_Types = nullptr;
    }

    static TestTypeSet* s_Types;
    static MessageHandler* s_Handler;
    static size_t s_NumberingErrors;
};
TestTypeSet* BuiltinMessagesTest::s_Types = nullptr;
MessageHandler* BuiltinMessagesTest::s_Handler = nullptr;
size_t BuiltinMessagesTest::s_NumberingErrors = 0;
} // namespace

TEST_F(BuiltinMessagesTest, EveryMessageHasTheFieldsAndIndexOfItsRow)
{
    ASSERT_EQ(std::size(kRows), kBuiltinMessageCount);
    for (const BuiltinMessageRow& row : kRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.message->GetName(), row.name);
        EXPECT_EQ(row.message->GetParameterType(), row.parameterType);
        if (row.scriptParameterClassName == nullptr)
        {
            EXPECT_EQ(row.message->GetScriptParameterClassName(), nullptr);
        }
        else
        {
            EXPECT_STREQ(row.message->GetScriptParameterClassName(), row.scriptParameterClassName);
        }
        EXPECT_EQ(row.message->GetOptions(), row.options);
        EXPECT_EQ(row.message->GetMessageIndex(), row.index);
        EXPECT_EQ(GetMessageByIndex(row.index), row.message);
    }
}

TEST_F(BuiltinMessagesTest, NumberingFillsZeroToSixtyThreeWithTheTwelveMaskMessagesFirst)
{
    EXPECT_EQ(s_NumberingErrors, 0u) << "the built-in names are distinct";
    ASSERT_EQ(GetMessageList().Size(), kBuiltinMessageCount);
    EXPECT_EQ(GetInterestMaskMessageCount(), kBuiltinInterestMaskMessageCount);

    std::set<std::string> names;
    for (uint32_t i = 0; i < GetMessageList().Size(); ++i)
    {
        const ScriptMessageId* message = GetMessageList()[i];
        EXPECT_EQ(message->GetMessageIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(message->IsInterestMaskMessage(), i < kBuiltinInterestMaskMessageCount) << message->GetName();
        names.insert(message->GetName());
    }
    EXPECT_EQ(names.size(), kBuiltinMessageCount);

    const char* const maskOrder[] = {"OnAnimatorIK",       "OnAnimatorMove",    "OnCollisionEnter",
                                     "OnCollisionEnter2D", "OnCollisionExit",   "OnCollisionExit2D",
                                     "OnCollisionStay",    "OnCollisionStay2D", "OnDidVelocityChange",
                                     "OnTransformChanged", "OnTriggerStay",     "OnWillRenderObject"};
    for (uint32_t i = 0; i < std::size(maskOrder); ++i)
        EXPECT_STREQ(GetMessageByIndex(static_cast<int32_t>(i))->GetName(), maskOrder[i]);
    // Upper-case F sorts before O, so it leads the unmasked messages.
    EXPECT_EQ(&kForceRecreateCollider, GetMessageByIndex(12));
    EXPECT_EQ(GetMessageByIndex(64), nullptr);
}

TEST_F(BuiltinMessagesTest, MaskMessagesNotSentToScriptsAndClassParameterRecords)
{
    EXPECT_FALSE(kOnTransformChanged.IsScriptVisible());
    EXPECT_FALSE(kOnDidVelocityChange.IsScriptVisible());
    EXPECT_TRUE(kOnTriggerStay.IsInterestMaskMessage());
    EXPECT_FALSE(kOnTriggerEnter.IsInterestMaskMessage());
    EXPECT_FALSE(kOnTriggerStay2D.IsInterestMaskMessage());

    // Class records read their class names before registration; the sprite
    // tiling record stays the registry's placeholder.
    EXPECT_STREQ(kOnDidAddComponent.GetParameterType()->className, "Component");
    EXPECT_STREQ(kOnParticleCollision.GetParameterType()->className, "GameObject");
    EXPECT_STREQ(kOnJointBreak2D.GetParameterType()->className, "Joint2D");
    EXPECT_STREQ(kOnSpriteTilingPropertyChange.GetParameterType()->className, "[UNREGISTERED]");
    EXPECT_EQ(kOnSpriteTilingPropertyChange.GetParameterType()->runtimeTypeIndex, kRuntimeTypeIndexUnset);
}

TEST(BuiltinMessagesDeathTest, CleanupPassFreesTheGlobalMessageList)
{
    EXPECT_EXIT(
        {
            bool built = GetMessageList().Size() == kBuiltinMessageCount;
            RunCleanupCallbacks();
            // Asking again makes a new, empty list.
            std::_Exit(built && GetMessageList().Size() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
