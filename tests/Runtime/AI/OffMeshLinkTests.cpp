// The off-mesh link component: its stored form and the version-2 name of
// its area, the registration rules (area 1, missing ends, no data yet, the
// move threshold, activation, direction), the manager's link list, and an
// agent crossing a component's link: its link records, completion, and a
// deactivated link activated again after the agent moved on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AI/AITestSupport.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/NavMeshTileFixture.h"
#include "tests/Support/OffMeshLinkForms.h"

namespace
{
class OffMeshLinkTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Manager = GetNavMeshManager();
        ASSERT_NE(m_Manager, nullptr);
        // One agent type (0) of radius 0.5 and climb 0.4.
        NavMeshProjectSettings* settings = m_Settings.Make();
        settings->Reset();
        const_cast<orvex::NavMeshBuildSettings*>(settings->GetSettingsByID(0))->agentClimb = 0.4f;
        SetManagerInContext(kNavMeshProjectSettingsSlot, settings);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Made.DestroyAll();
        SetManagerInContext(kNavMeshProjectSettingsSlot, nullptr);
        m_Settings.DestroyAll();
        EngineFixture::TearDown();
    }
    // A 4 x 4 tile of unit quads from x = offset.
    int32_t AddGround(float offset = 0.0f)
    {
        NavMeshData* data = m_Made.Make();
        aitest::FillQuadGround(*data, 0.4f);
        return m_Manager->AddNavMeshDataTransformed(data, Vector3f(offset, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1));
    }
    GameObject& NewObject(const char* name, const Vector3f& position, const char* component = nullptr)
    {
        const char* names[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), names);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    // A link from (1.5, 0, 1.5) to (2.5, 0, 2.5) on one area, registered.
    OffMeshLink& NewLink(uint32_t area = 2, bool withEnds = true)
    {
        GameObject& owner = NewObject("Link", Vector3f(0, 0, 0), "OffMeshLink");
        auto& link = *static_cast<OffMeshLink*>(owner.QueryComponentByType(OffMeshLink::GetTypeStatic()));
        link.SetAreaIndex(area);
        if (withEnds)
        {
            m_Start = &TransformOf(NewObject("Start", Vector3f(1.5f, 0, 1.5f)));
            m_End = &TransformOf(NewObject("End", Vector3f(2.5f, 0, 2.5f)));
            link.SetStartTransform(m_Start);
            link.SetEndTransform(m_End);
        }
        link.UpdatePositions();
        return link;
    }
    const orvex::OffMeshLinkRecord* RecordOf(const OffMeshLink& link) const
    {
        return m_Manager->GetNavMesh() != nullptr
                   ? m_Manager->GetNavMesh()->GetOffMeshLinkByRef(link.GetLinkReference())
                   : nullptr;
    }

    settingstest::ProducedObjects<NavMeshData> m_Made;
    settingstest::ProducedObjects<NavMeshProjectSettings> m_Settings;
    std::vector<GameObject*> m_Roots;
    NavMeshManager* m_Manager = nullptr;
    Transform* m_Start = nullptr;
    Transform* m_End = nullptr;
};
} // namespace

TEST_F(OffMeshLinkTest, StoredFieldsAndTheOldAreaName)
{
    OffMeshLink& link = *static_cast<OffMeshLink*>(
        NewObject("Link", Vector3f(0, 0, 0), "OffMeshLink").QueryComponentByType(OffMeshLink::GetTypeStatic()));
    TypeTree tree;
    GenerateTypeTreeForObject(link, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator i = tree.Root().Children(); !i.IsNull(); i = i.Next())
        names.push_back(std::string(i.GetFieldName()) + ":" + i.GetTypeName());
    const std::vector<std::string> tail = {
        "m_AreaIndex:unsigned int", "m_AgentTypeID:int",    "m_Start:PPtr<Transform>", "m_End:PPtr<Transform>",
        "m_CostOverride:float",     "m_BiDirectional:bool", "m_Activated:bool",        "m_AutoUpdatePositions:bool"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(tail.size()), names.end()), tail);

    OlderOffMeshLinkForm old;
    StoredObject stored(old, "OffMeshLink");
    stored.Read([&](TypeTreeMatchingReader& reader) { link.TransferMatchingRead(reader); });
    EXPECT_EQ(link.GetAreaIndex(), 5u);
    EXPECT_EQ(link.GetAgentTypeID(), 3);
}

// A link enabled before any data is listed (the navmesh made) and gets its
// link when data arrives; it leaves the list and loses its link when
// disabled.
TEST_F(OffMeshLinkTest, RegistersWhenDataArrivesAndLeavesWhenDisabled)
{
    OffMeshLink& link = NewLink();
    EXPECT_EQ(link.GetManagerIndex(), 0);
    EXPECT_EQ(m_Manager->GetRegisteredLinkCount(), 1);
    EXPECT_NE(m_Manager->GetNavMesh(), nullptr);
    // No tile connects it yet: the manager's link has no polygon to join.
    const uint64_t before = link.GetLinkReference();
    ASSERT_NE(AddGround(), 0);
    ASSERT_NE(link.GetLinkReference(), 0u);
    const orvex::OffMeshLinkRecord* record = RecordOf(link);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->ends[0].connectedRef, 0u) << before;
    EXPECT_EQ(record->flags, 1u << 2);
    EXPECT_EQ(m_Manager->GetReferenceOwner(link.GetLinkReference()), link.GetInstanceID());
    EXPECT_EQ(link.GetUpdateThreshold(), 0.4f);

    link.SetEnabled(false);
    EXPECT_EQ(link.GetLinkReference(), 0u);
    EXPECT_EQ(link.GetManagerIndex(), -1);
    EXPECT_EQ(m_Manager->GetRegisteredLinkCount(), 0);
    link.SetEnabled(true);
    EXPECT_EQ(link.GetNeedsUpdate(), true);
    m_Manager->Update(0.1f);
    EXPECT_NE(link.GetLinkReference(), 0u);
    EXPECT_FALSE(link.GetNeedsUpdate());
    // Tearing the navmesh down drops the reference; the component stays.
    m_Manager->CleanupNavMesh();
    EXPECT_EQ(link.GetLinkReference(), 0u);
    EXPECT_EQ(m_Manager->GetRegisteredLinkCount(), 1);
}

TEST_F(OffMeshLinkTest, AreaOneMissingEndsAndUnknownAgentTypes)
{
    ASSERT_NE(AddGround(), 0);
    LogCapture log;
    OffMeshLink& blocked = NewLink(1);
    EXPECT_EQ(blocked.GetLinkReference(), 0u);
    blocked.SetAreaIndex(2);
    EXPECT_NE(blocked.GetLinkReference(), 0u);
    OffMeshLink& endless = NewLink(2, false);
    EXPECT_EQ(endless.GetLinkReference(), 0u);
    EXPECT_TRUE(aitest::Logged(log).empty());

    OffMeshLink& stranger = NewLink(3, true);
    stranger.SetAgentTypeID(7);
    stranger.UpdatePositions();
    EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{"NavMeshBuildSettings for agent type ID: 7 wasn't found"});
    // The defaults of the loaded data: radius 0.5, climb 0.4.
    EXPECT_EQ(stranger.GetUpdateThreshold(), 0.4f);
}

// Which end moves how far, with auto-update on or off, and whether the link
// follows at the next manager update.
TEST_F(OffMeshLinkTest, FollowsMovedEndsPastTheThreshold)
{
    ASSERT_NE(AddGround(), 0);
    struct Case
    {
        bool autoUpdate;
        float move;
        bool follows;
    };
    const Case cases[] = {{true, 0.3f, false}, {true, 0.5f, true}, {false, 0.5f, false}, {false, 1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.move) + (c.autoUpdate ? " auto" : " manual"));
        OffMeshLink& link = NewLink();
        link.SetAutoUpdatePositions(c.autoUpdate);
        const uint64_t first = link.GetLinkReference();
        ASSERT_NE(first, 0u);
        m_End->SetPosition(m_End->GetPosition() + Vector3f(c.move, 0, 0));
        m_Manager->Update(0.1f);
        EXPECT_EQ(link.GetLinkReference() != first, c.follows);
        EXPECT_EQ(link.GetRegisteredEnd().x, c.follows ? 2.5f + c.move : 2.5f);
        link.UpdatePositions();
        EXPECT_EQ(link.GetRegisteredEnd().x, 2.5f + c.move);
    }
}

TEST_F(OffMeshLinkTest, ActivationCostAndDirection)
{
    ASSERT_NE(AddGround(), 0);
    OffMeshLink& link = NewLink(4);
    const orvex::NavMesh& mesh = *m_Manager->GetNavMesh();
    link.SetActivated(false);
    EXPECT_EQ(mesh.GetRefFlags(link.GetLinkReference()), 0u);
    link.SetActivated(true);
    EXPECT_EQ(mesh.GetRefFlags(link.GetLinkReference()), 1u << 4);
    link.SetCostOverride(-5.0f);
    EXPECT_EQ(RecordOf(link)->costOverride, -1.0f);
    link.SetCostOverride(3.0f);
    EXPECT_EQ(RecordOf(link)->costOverride, 3.0f);
    // The direction waits for the next registration; the cost and
    // activation come along.
    link.SetActivated(false);
    link.SetBiDirectional(false);
    EXPECT_EQ(RecordOf(link)->bidirectional, 1);
    link.UpdatePositions();
    EXPECT_EQ(RecordOf(link)->bidirectional, 0);
    EXPECT_EQ(RecordOf(link)->costOverride, 3.0f);
    EXPECT_EQ(mesh.GetRefFlags(link.GetLinkReference()), 0u);
    EXPECT_FALSE(link.IsOccupied());
}

// Three grounds ten units apart joined by two link components; the agent
// does not cross by itself.
TEST_F(OffMeshLinkTest, AgentCrossesComponentLinks)
{
    OffMeshLink* links[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(AddGround(10.0f * float(i)), 0);
        links[i] = &NewLink(2, false);
        links[i]->SetStartTransform(&TransformOf(NewObject("Start", Vector3f(10.0f * float(i) + 3.5f, 0, 1.5f))));
        links[i]->SetEndTransform(&TransformOf(NewObject("End", Vector3f(10.0f * float(i) + 10.5f, 0, 1.5f))));
    }
    ASSERT_NE(AddGround(20.0f), 0);
    ASSERT_NE(links[0]->GetLinkReference(), 0u);
    ASSERT_NE(links[1]->GetLinkReference(), 0u);
    GameObject& walker = NewObject("Agent", Vector3f(1.5f, 0, 1.5f), "NavMeshAgent");
    auto& agent = *static_cast<NavMeshAgent*>(walker.QueryComponentByType(NavMeshAgent::GetTypeStatic()));
    ASSERT_TRUE(agent.IsOnNavMesh());
    agent.SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(agent.SetDestination(Vector3f(22.5f, 0, 1.5f)));
    auto walkToLink = [&]()
    {
        for (int frame = 0; frame < 400 && !agent.IsOnOffMeshLink(); ++frame)
            m_Manager->Update(0.05f);
    };
    m_Manager->Update(0.05f);
    OffMeshLinkData next;
    ASSERT_TRUE(agent.GetNextOffMeshLinkData(next));
    EXPECT_EQ(next.instanceID, links[0]->GetInstanceID());
    EXPECT_NEAR(next.endPos.x, 10.5f, 1e-4f);
    walkToLink();
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    OffMeshLinkData current;
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(current.valid, 1);
    EXPECT_EQ(current.activated, 1);
    EXPECT_EQ(current.instanceID, links[0]->GetInstanceID());
    EXPECT_NEAR(current.endPos.x, 10.5f, 1e-4f);
    EXPECT_EQ(agent.GetCurrentLinkOwner(), links[0]);
    EXPECT_TRUE(links[0]->IsOccupied());

    // The component registers again in the manager's update while the agent
    // is on it: the agent follows the new reference.
    const uint64_t crossed = agent.GetCurrentLinkReference();
    links[0]->SetAutoUpdatePositions(true);
    links[0]->GetEndTransform()->SetPosition(Vector3f(10.5f, 0, 2.5f));
    m_Manager->Update(0.05f);
    EXPECT_NE(links[0]->GetLinkReference(), crossed);
    EXPECT_EQ(agent.GetCurrentLinkReference(), links[0]->GetLinkReference());

    // Deactivated through the agent, the first link is off; activated again
    // while the agent waits on the second, the first comes back on.
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(links[0]->GetActivated());
    EXPECT_EQ(m_Manager->GetNavMesh()->GetRefFlags(links[0]->GetLinkReference()), 0u);
    agent.CompleteOffMeshLink();
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    const orvex::CrowdAgent* crowd = m_Manager->GetCrowdManager()->GetAgent(agent.GetCrowdHandle());
    EXPECT_NEAR(crowd->npos.x, 10.5f, 1e-3f);
    EXPECT_NEAR(crowd->npos.z, 1.5f, 1e-3f);
    walkToLink();
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    EXPECT_EQ(agent.GetCurrentLinkOwner(), links[1]);
    agent.ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(links[0]->GetActivated());
    EXPECT_EQ(m_Manager->GetNavMesh()->GetRefFlags(links[0]->GetLinkReference()), 1u << 2);
    EXPECT_TRUE(links[1]->GetActivated());
}
