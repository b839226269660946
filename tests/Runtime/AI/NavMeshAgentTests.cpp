/*
 * Runs agent components against the manager and its crowd, and compares what the component, its
 * transform and its crowd record say. Setters and script moves reach the crowd at once;
 * UpdateAgents steps the crowd and writes the new positions back to the transforms. A crowd record
 * exists while there is ground under the agent, so most tests lay the ground first and then spawn.
 * An agent without a record stays registered with handle 0, and its operations answer neutral
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/AI/AITestSupport.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace
{
// Holds what a test builds: the ground data and the game objects at the top of a hierarchy.
// Children are not listed, as they go with their parent.
class NavMeshAgentTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Manager = GetNavMeshManager();
        ASSERT_NE(m_Manager, nullptr);
    }
    // Objects go first, while the ground and the manager their agents are registered with still
    // exist; the data follows and the engine is torn down last.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    // One 4 x 4 tile of unit quads at the origin.
    int32_t AddGround()
    {
        // The data belongs to m_Made and lives until TearDown; the manager is given a pointer to
        // it. The answer is 0 when nothing was added.
        NavMeshData* data = m_Made.Make();
        aitest::FillQuadGround(*data, 0.75f);
        return m_Manager->AddNavMeshData(data);
    }
    // Makes an object with an agent on it at a world position. Parent and position are set before
    // the component is added, because adding it tries to place the agent at once, at the point
    // where the transform stands.
    NavMeshAgent& Spawn(const Vector3f& position, Transform* parent = nullptr)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Agent"), names);
        Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
        // A child is destroyed along with its parent, so listing it in m_Roots as well would
        // destroy it twice.
        if (parent != nullptr)
            transform->SetParent(parent);
        else
            m_Roots.push_back(gameObject);
        transform->SetPosition(position);
        CoreString error;
        return *static_cast<NavMeshAgent*>(AddComponentByClassName(*gameObject, "NavMeshAgent", &error));
    }
    static Transform& TransformOf(NavMeshAgent& agent) { return *agent.GetTransformPtr(); }
    // Looks the record up by the current handle on each call. Removing and creating the crowd
    // agent changes the handle, so a pointer kept across that would no longer belong to the agent.
    orvex::CrowdAgent* CrowdAgentOf(NavMeshAgent& agent)
    {
        return m_Manager->GetCrowdManager()->GetAgent(agent.GetCrowdHandle());
    }

    settingstest::ProducedObjects<NavMeshData> m_Made;
    // Objects without a parent, which TearDown destroys together with their children.
    std::vector<GameObject*> m_Roots;
    // Fetched in SetUp and not owned.
    NavMeshManager* m_Manager = nullptr;
};
} // namespace

TEST_F(NavMeshAgentTest, ClampsAndCrowdParameters)
{
    ASSERT_NE(AddGround(), 0);
    NavMeshAgent& agent = Spawn(Vector3f(1.5f, 0.0f, 1.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float radius, speed, stopping;
        int32_t priority;
        float expectedRadius, expectedSpeed, expectedStopping;
        uint8_t crowdPriority;
    };
    // Radius has a floor of 1e-5, speed is held to 0 through 1e15, and NaN ends as 0 for speed and
    // stopping distance. The crowd counts priority the other way round, as 99 minus the clamped
    // value: 0 and -5 become 99, while 99 and 120 become 0.
    const Case cases[] = {
        {0.0f, -1.0f, nan, 0, 1e-5f, 0.0f, 0.0f, 99},
        {0.3f, 1e20f, 2.0f, 99, 0.3f, 1e15f, 2.0f, 0},
        {-4.0f, nan, -1.0f, -5, 1e-5f, 0.0f, 0.0f, 99},
        {1.0f, 2.0f, 0.5f, 120, 1.0f, 2.0f, 0.5f, 0},
    };
    for (const Case& c : cases)
    {
        agent.SetRadius(c.radius);
        agent.SetSpeed(c.speed);
        agent.SetStoppingDistance(c.stopping);
        agent.SetAvoidancePriority(c.priority);
        EXPECT_EQ(agent.GetRadius(), c.expectedRadius);
        EXPECT_EQ(agent.GetSpeed(), c.expectedSpeed);
        EXPECT_EQ(agent.GetStoppingDistance(), c.expectedStopping);
        // Read without an UpdateAgents in between, so the setters themselves must have passed the
        // values on.
        const orvex::CrowdAgentParams params = CrowdAgentOf(agent)->params;
        EXPECT_EQ(params.priority, c.crowdPriority);
        EXPECT_EQ(params.speed, c.expectedSpeed);
    }
    // Flags: bit 0 with avoidance, then the three switches.
    agent.SetObstacleAvoidanceType(0);
    // Avoidance type 0 clears the avoidance bit and this call the braking bit, which leaves the
    // two switches that are still on.
    agent.SetAutoBraking(false);
    EXPECT_EQ(CrowdAgentOf(agent)->params.updateFlags,
              orvex::kCrowdUpdateAutoTraverseOffMeshLinks | orvex::kCrowdUpdateAutoRepath);
    // A stored type outside the five sets is clamped with one warning.
    LogCapture log;
    // The sets are numbered 0 to 4, so 9 becomes 4. As that is not 0, the avoidance bit comes back
    // too.
    agent.SetObstacleAvoidanceType(9);
    EXPECT_EQ(agent.GetObstacleAvoidanceType(), 4);
    EXPECT_EQ(aitest::Logged(log).size(), 1u);
    EXPECT_EQ(CrowdAgentOf(agent)->params.updateFlags & orvex::kCrowdUpdateObstacleAvoidance,
              orvex::kCrowdUpdateObstacleAvoidance);
    EXPECT_EQ(GetClassOrderTable().GetGroup(NavMeshAgent::GetTypeStatic()), 15);
    EXPECT_EQ(GetClassOrderTable().GetOrderOf(agent.GetInstanceID()), -100);
}

// Names, types and order of the stored fields are the format that saved agents rely on; a field
// renamed or moved shows up here.
TEST_F(NavMeshAgentTest, StoredFieldsInOrder)
{
    NavMeshAgent& agent = Spawn(Vector3f(0.0f, 0.0f, 0.0f));
    TypeTree tree;
    GenerateTypeTreeForObject(agent, tree, 0);
    std::vector<std::string> names;
    // Goes through the direct children of the root and does not descend into nested fields.
    for (TypeTreeIterator i = tree.Root().Children(); !i.IsNull(); i = i.Next())
        names.push_back(std::string(i.GetFieldName()) + ":" + i.GetTypeName());
    const std::vector<std::string> tail = {"m_AgentTypeID:int",
                                           "m_Radius:float",
                                           "m_Speed:float",
                                           "m_Acceleration:float",
                                           "avoidancePriority:int",
                                           "m_AngularSpeed:float",
                                           "m_StoppingDistance:float",
                                           "m_AutoTraverseOffMeshLink:bool",
                                           "m_AutoBraking:bool",
                                           "m_AutoRepath:bool",
                                           "m_Height:float",
                                           "m_BaseOffset:float",
                                           "m_WalkableMask:unsigned int",
                                           "m_ObstacleAvoidanceType:int"};
    // Fields of the base classes come first, so just the end of the list is compared. The size
    // check has to stop the test before the iterator below could step in front of the list.
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(tail.size()), names.end()), tail);
}

TEST_F(NavMeshAgentTest, PlacementWaitsForDataAndNeedsAPolygonNearby)
{
    LogCapture log;
    // There is no ground yet, so the component exists and is registered but has no crowd agent.
    NavMeshAgent& early = Spawn(Vector3f(1.5f, 0.0f, 1.5f));
    EXPECT_EQ(early.GetCrowdHandle(), 0u);
    EXPECT_EQ(aitest::Logged(log),
              std::vector<std::string>{"Failed to create agent because there is no valid NavMesh"});
    ASSERT_NE(AddGround(), 0);
    // Adding the data placed the waiting agent, without a call on the agent and without an update.
    EXPECT_NE(early.GetCrowdHandle(), 0u);
    NavMeshAgent& far = Spawn(Vector3f(100.0f, 0.0f, 100.0f));
    EXPECT_EQ(far.GetCrowdHandle(), 0u);
    EXPECT_EQ(aitest::Logged(log).back(), "Failed to create agent because it is not close enough to the NavMesh");
    EXPECT_EQ(log.Logs().back().type, kLogTypeWarning);
    // Both components count, the placed one and the one too far away: the list holds components,
    // not crowd agents.
    EXPECT_EQ(m_Manager->GetRegisteredAgentCount(), 2);
    // Removing the data drops the crowd agents; the components stay listed.
    m_Manager->CleanupNavMesh();
    EXPECT_EQ(early.GetCrowdHandle(), 0u);
    EXPECT_EQ(m_Manager->GetRegisteredAgentCount(), 2);
}

TEST_F(NavMeshAgentTest, WriteBackWithBaseOffsetScaleAndTurning)
{
    ASSERT_NE(AddGround(), 0);
    const char* names[] = {"Transform", nullptr};
    GameObject* parent = CreateGameObject(CoreString("Parent"), names);
    m_Roots.push_back(parent);
    Transform* parentTransform = static_cast<Transform*>(parent->QueryTransform());
    // The scale on the parent reaches the agent through its lossy scale, which is the one the base
    // offset is multiplied by.
    parentTransform->SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    NavMeshAgent& agent = Spawn(Vector3f(1.5f, 2.0f, 1.5f), parentTransform);
    TransformOf(agent).SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    ASSERT_EQ(TransformOf(agent).GetLossyScale().y, 2.0f);
    agent.SetBaseOffset(1.0f);
    // The crowd agent is made anew so that its position is worked out with the offset and scale
    // just set: 2 - 1 * 2 = 0, the height of the ground.
    agent.RemoveCrowdAgent();
    agent.CreateCrowdAgent();
    // Created at the local point (0, -1, 0): two units below.
    ASSERT_NE(agent.GetCrowdHandle(), 0u);
    EXPECT_NEAR(CrowdAgentOf(agent)->npos.y, 0.0f, 1e-5f);
    EXPECT_NEAR(TransformOf(agent).TransformPoint(Vector3f(0.0f, -1.0f, 0.0f)).y, 0.0f, 1e-5f);
    ASSERT_TRUE(m_Manager->GetCrowdManager()->SetAgentDestination(agent.GetCrowdHandle(), Vector3f(3.5f, 0, 1.5f)));
    for (int i = 0; i < 3; ++i)
        m_Manager->UpdateAgents(0.1f);
    const orvex::CrowdAgent& crowd = *CrowdAgentOf(agent);
    EXPECT_GT(crowd.npos.x, 1.5f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, crowd.npos.x, 1e-4f);
    // On the way back the same 2 units are added, so the transform stays above the crowd position
    // by offset times scale.
    EXPECT_NEAR(TransformOf(agent).GetPosition().y, crowd.npos.y + 2.0f, 1e-4f);
    // The write-back did not come back as a teleport of the crowd agent.
    EXPECT_GE(crowd.remainingDistance, 0.0f);

    // A turn error of pi at 120 degrees a second over 0.1 s; a nearly
    // vertical velocity turns nothing.
    NavMeshAgent& turner = Spawn(Vector3f(0.5f, 0.0f, 0.5f));
    Transform& t = TransformOf(turner);
    orvex::CrowdAgent& record = *CrowdAgentOf(turner);
    // This velocity is about 0.022 long, too slow to give a direction, so the rotation has to stay
    // exactly as it was. UpdateRotation is called directly; a crowd step would replace the
    // velocity written here.
    record.vel = Vector3f(0.01f, 0.0f, 0.02f);
    turner.UpdateRotation(0.1f, t);
    EXPECT_EQ(t.GetRotation(), Quaternionf::Identity());
    // Straight behind an agent that faces +z, the largest turn there can be, so the angular speed
    // limits this step: 120 degrees a second for 0.1 s are 12 degrees, about 0.209 radians.
    record.vel = Vector3f(0.0f, 0.0f, -1.0f);
    turner.UpdateRotation(0.1f, t);
    EXPECT_NEAR(QuaternionAngle(Quaternionf::Identity(), t.GetRotation()), 120.0f / 360.0f * 6.2831855f * 0.1f, 1e-4f);
}

TEST_F(NavMeshAgentTest, ScriptMovesFollowOnlyWithUpdatePosition)
{
    ASSERT_NE(AddGround(), 0);
    NavMeshAgent& agent = Spawn(Vector3f(1.5f, 0.0f, 1.5f));
    // Without the flag transform and crowd part ways: the transform goes to 2.5 and the crowd
    // agent stays at 1.5.
    agent.SetUpdateFlags(0);
    TransformOf(agent).SetPosition(Vector3f(2.5f, 0.0f, 2.5f));
    EXPECT_NEAR(CrowdAgentOf(agent)->npos.x, 1.5f, 1e-5f);
    agent.SetUpdateFlags(NavMeshAgent::kUpdatePosition);
    // With the flag set the move reaches the crowd agent at once, with no update in between.
    TransformOf(agent).SetPosition(Vector3f(3.5f, 0.0f, 2.5f));
    EXPECT_NEAR(CrowdAgentOf(agent)->npos.x, 3.5f, 1e-5f);
}

// An agent and an obstacle on one object warn once, whichever registers
// last; once the obstacle is off, the agent registers again quietly.
TEST_F(NavMeshAgentTest, AgentAndObstacleOnOneObjectWarn)
{
    ASSERT_NE(AddGround(), 0);
    const std::string warning =
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous "
        "behavior.";
    // Either component can be the one that finds the other already active, so both orders have to
    // give the warning.
    const char* orders[][2] = {{"NavMeshAgent", "NavMeshObstacle"}, {"NavMeshObstacle", "NavMeshAgent"}};
    for (const auto& order : orders)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Both"), names);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(1.5f, 0.0f, 1.5f));
        // A new capture for each order, so that a warning from the first round is not counted in
        // the second.
        LogCapture log;
        CoreString error;
        Behaviour* first = static_cast<Behaviour*>(AddComponentByClassName(*gameObject, order[0], &error));
        Behaviour* second = static_cast<Behaviour*>(AddComponentByClassName(*gameObject, order[1], &error));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(aitest::Logged(log), std::vector<std::string>{warning}) << order[1];
        EXPECT_EQ(log.Logs().back().type, kLogTypeWarning);
        Behaviour* agent = std::strcmp(order[0], "NavMeshAgent") == 0 ? first : second;
        Behaviour* obstacle = agent == first ? second : first;
        // The obstacle goes off before the agent is switched. With the obstacle still on, the
        // agent's return would find it and warn again.
        obstacle->SetEnabled(false);
        agent->SetEnabled(false);
        agent->SetEnabled(true);
        EXPECT_EQ(aitest::Logged(log).size(), 1u) << order[1];
    }
}

namespace
{
// The same fixture under a suite name of its own. Its test starts and stops the job system itself.
class NavMeshAgentSyncJobTest : public NavMeshAgentTest
{
};
} // namespace

// A child agent under a parent agent shares the parent's hierarchy: one job
// writes both, the parent first, so the child ends on its own crowd position.
TEST_F(NavMeshAgentSyncJobTest, HierarchiesStayInOneJob)
{
    // The first pass below is meant to run without workers, and the second creates the job system,
    // so none may exist yet.
    ASSERT_FALSE(IsJobSystemCreated());
    ASSERT_NE(AddGround(), 0);
    // Listed as 6 others, the child, the parent, 14 others: the child and
    // its parent straddle the first two of three even slices.
    for (int i = 0; i < 6; ++i)
        Spawn(Vector3f(0.5f + 0.15f * float(i), 0.0f, 2.0f));
    NavMeshAgent& parent = Spawn(Vector3f(0.5f, 0.0f, 0.5f));
    // The child needs the parent's transform, so the parent has to be made first. Switching it off
    // and on again moves it behind the child in the manager's list.
    parent.SetEnabled(false);
    NavMeshAgent& child = Spawn(Vector3f(0.5f, 0.0f, 3.5f), &TransformOf(parent));
    parent.SetEnabled(true);
    for (int i = 6; i < 20; ++i)
        Spawn(Vector3f(0.5f + 0.15f * float(i), 0.0f, 2.0f));
    // The test depends on these two places. Of 22 agents a third is 7, so an even cut would end
    // the first slice at index 6, the child, and start the next at 7, the parent.
    ASSERT_EQ(m_Manager->GetRegisteredAgent(6), &child);
    ASSERT_EQ(m_Manager->GetRegisteredAgent(7), &parent);
    orvex::CrowdManager& crowd = *m_Manager->GetCrowdManager();
    ASSERT_TRUE(crowd.SetAgentDestination(parent.GetCrowdHandle(), Vector3f(3.5f, 0.0f, 0.5f)));
    ASSERT_TRUE(crowd.SetAgentDestination(child.GetCrowdHandle(), Vector3f(3.5f, 0.0f, 3.5f)));
    // Without workers the jobs run in slice order, then on three workers.
    for (const bool workers : {false, true})
    {
        // The second pass goes on from where the first left the agents; the expected positions are
        // read from the crowd after the frames.
        if (workers)
            CreateJobSystem("Agent Sync Jobs", "Worker Thread", 3);
        for (int frame = 0; frame < 4; ++frame)
            m_Manager->UpdateAgents(0.1f);
        for (NavMeshAgent* agent : {&parent, &child})
        {
            // Writing the parent's transform carries the child along. Were the child written
            // first, it would end off its crowd position by the parent's step.
            const Vector3f expected = CrowdAgentOf(*agent)->npos;
            const Vector3f actual = TransformOf(*agent).GetPosition();
            EXPECT_NEAR(actual.x, expected.x, 1e-4f) << workers;
            EXPECT_NEAR(actual.z, expected.z, 1e-4f) << workers;
        }
    }
    // Shows that the parent left its start at x = 0.5. Standing still, it would have passed the
    // comparisons in either order of writing.
    EXPECT_GT(CrowdAgentOf(parent)->npos.x, 0.6f);
    ShutdownJobSystem();
}

// Every script-facing operation on an agent that is not placed: the guarded
// ones log their own guard message (as errors), and all answer their
// neutral values without raising.
TEST_F(NavMeshAgentTest, OperationsOfAnUnplacedAgent)
{
    // No ground is laid in this test, so the agent stays without a crowd record. The position has
    // three different coordinates, which the position getters below must return.
    NavMeshAgent& agent = Spawn(Vector3f(2.0f, 1.0f, 3.0f));
    ASSERT_FALSE(agent.IsOnNavMesh());
    const float inf = std::numeric_limits<float>::infinity();
    NavMeshQueryHit hit;
    NavMeshPath path;
    // Filled in so that the copy at the end of the table has something to clear.
    path.polygons.push_back(5);
    path.status = NavMeshPath::kComplete;
    OffMeshLinkData link;
    struct Case
    {
        // The operation named in the logged message, or null for a call that must stay silent. It
        // can differ from the method's name: FindClosestEdge logs as DistanceToEdge.
        const char* guard;
        std::function<void()> call;
    };
    // The guard comes before the checks of the arguments: SetAreaCost with area 32, out of range,
    // logs just the guard message here. The rows share hit, path and link and run in the order
    // given.
    const Case cases[] = {
        {"SetDestination", [&] { EXPECT_FALSE(agent.SetDestination(Vector3f(1, 0, 1))); }},
        {nullptr, [&] { EXPECT_EQ(agent.GetDestination(), Vector3f(inf, inf, inf)); }},
        {nullptr, [&] { EXPECT_EQ(agent.GetVelocity(), Vector3f(0, 0, 0)); }},
        {nullptr, [&] { EXPECT_EQ(agent.GetNextPosition(), Vector3f(2, 1, 3)); }},
        {nullptr, [&] { EXPECT_EQ(agent.GetSteeringTarget(), Vector3f(2, 1, 3)); }},
        {nullptr, [&] { EXPECT_EQ(agent.GetPathEndPosition(), Vector3f(2, 1, 3)); }},
        {"GetRemainingDistance", [&] { EXPECT_EQ(agent.GetRemainingDistance(), inf); }},
        {"Move", [&] { agent.Move(Vector3f(1, 0, 0)); }},
        {"ResetPath", [&] { agent.ResetPath(); }},
        {"Stop", [&] { agent.Stop(); }},
        {"Resume", [&] { agent.Resume(); }},
        {"IsStopped", [&] { EXPECT_FALSE(agent.IsStopped()); }},
        {"CompleteOffMeshLink", [&] { agent.CompleteOffMeshLink(); }},
        {"SetAreaCost", [&] { agent.SetAreaCost(32, 1.0f); }},
        {"GetAreaCost", [&] { EXPECT_EQ(agent.GetAreaCost(3), 0.0f); }},
        {"DistanceToEdge", [&] { EXPECT_FALSE(agent.FindClosestEdge(hit)); }},
        {"Raycast", [&] { EXPECT_FALSE(agent.Raycast(Vector3f(1, 0, 1), hit)); }},
        {"CalculatePolygonPath", [&] { EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(1, 0, 1), path), 0); }},
        {"SetPath", [&] { EXPECT_FALSE(agent.SetPath(path)); }},
        {"SamplePathPosition", [&] { EXPECT_FALSE(agent.SamplePathPosition(~0u, 5.0f, hit)); }},
        {nullptr,
         [&]
         {
             EXPECT_EQ(agent.GetPathStatus(), 2);
             EXPECT_FALSE(agent.HasPath() || agent.IsPathPending() || agent.IsPathStale() || agent.IsOnOffMeshLink());
             EXPECT_FALSE(agent.GetCurrentOffMeshLinkData(link) || agent.GetNextOffMeshLinkData(link));
             EXPECT_EQ(link.valid, 0);
             EXPECT_EQ(agent.GetCurrentLinkOwner(), nullptr);
             EXPECT_EQ(agent.GetCurrentLinkReference(), 0u);
             // These setters have no crowd record to write to and do nothing, without a message.
             agent.SetVelocity(Vector3f(1, 0, 0));
             agent.SetNextPosition(Vector3f(1, 0, 0));
             agent.ActivateCurrentOffMeshLink(false);
             agent.CopyPathTo(path);
             EXPECT_TRUE(path.polygons.empty());
             EXPECT_EQ(path.status, 2);
         }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.call();
        const std::vector<std::string> logged = aitest::Logged(log);
        if (c.guard == nullptr)
        {
            // The text after the check is evaluated when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(logged.empty()) << logged.front();
            continue;
        }
        // Comparing the whole list also rules out a second message from the same call.
        EXPECT_EQ(logged, std::vector<std::string>{"\"" + std::string(c.guard) +
                                                   "\" can only be called on an active agent that has been placed on "
                                                   "a NavMesh."});
        EXPECT_EQ(log.Logs().back().type, kLogTypeError) << c.guard;
    }
}

TEST_F(NavMeshAgentTest, OperationsOfAPlacedAgent)
{
    ASSERT_NE(AddGround(), 0);
    NavMeshAgent& agent = Spawn(Vector3f(0.5f, 0.0f, 0.5f));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // Any agent type: this suite has no project settings to name one.
    agent.SetAgentTypeIDForTest(-1);
    agent.UpdateCrowdParameters();
    // The world point: the foot plus up times lossy scale y and base offset.
    TransformOf(agent).SetLocalScale(Vector3f(1, 2, 1));
    agent.SetBaseOffset(0.5f);
    // The foot is at 0, and scale 2 times offset 0.5 lifts the world point to 1.
    EXPECT_NEAR(agent.GetNextPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().y, 1.0f, 1e-5f);
    // The point given includes that height, so y = 1 means a foot on the ground at 0.
    agent.SetNextPosition(Vector3f(1.5f, 1.0f, 0.5f));
    EXPECT_NEAR(CrowdAgentOf(agent)->npos.x, 1.5f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 1.5f, 1e-4f);
    // Move takes an offset and not a target, so x goes from 1.5 to 2.5. The transform follows
    // without an update.
    agent.Move(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 2.5f, 1e-4f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().y, 1.0f, 1e-4f);

    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NavMeshPath path;
    // A target that is not a number gives an empty plan and no message.
    EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(nan, 0, 0), path), 0);
    EXPECT_TRUE(aitest::Logged(log).empty());
    // Areas run from 0 to 31, so 32 and 40 are both outside. The setter and the getter log one
    // message each, and the getter answers 0.
    agent.SetAreaCost(32, 1.0f);
    EXPECT_EQ(agent.GetAreaCost(40), 0.0f);
    EXPECT_EQ(aitest::Logged(log), (std::vector<std::string>{"Area index out of bounds", "Area index out of bounds"}));
    agent.SetAreaCost(3, 4.0f);
    EXPECT_EQ(agent.GetAreaCost(3), 4.0f);

    // No corners yet, or no distance: the current position, no hit.
    NavMeshQueryHit hit;
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 0.0f, hit));
    EXPECT_EQ(hit.position, CrowdAgentOf(agent)->npos);
    EXPECT_EQ(hit.distance, 0.0f);
    // A planned path, copied out and set again.
    EXPECT_GT(agent.CalculatePolygonPath(Vector3f(3.5f, 0, 3.5f), path), 0);
    EXPECT_TRUE(agent.SetPath(path));
    EXPECT_EQ(agent.GetPathStatus(), 0);
    EXPECT_TRUE(agent.HasPath());
    // Corners are worked out during an update, and the path queries below need them.
    m_Manager->UpdateAgents(0.02f);
    NavMeshPath copy;
    agent.CopyPathTo(copy);
    // The corridor follows the agent and need not match the plan from its start, so of the planned
    // polygons just the last is compared.
    EXPECT_EQ(copy.polygons.size(), uint32_t(CrowdAgentOf(agent)->corridor.pathCount));
    EXPECT_EQ(copy.polygons.back(), path.polygons.back());
    EXPECT_EQ(copy.status, 0);
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 0.0f, hit));
    // The first polygon outside the mask: a hit at the corridor position.
    ASSERT_GT(CrowdAgentOf(agent)->cornerCount, 0);
    // A mask of 0 admits no area, so the query ends at the very first polygon with distance 0.
    EXPECT_TRUE(agent.SamplePathPosition(0u, 10.0f, hit));
    EXPECT_EQ(hit.position, CrowdAgentOf(agent)->corridor.position);
    EXPECT_EQ(hit.distance, 0.0f);
    // Along the open path no edge is hit within the distance.
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 0.5f, hit));
    EXPECT_EQ(hit.distance, 0.5f);
    // A path of status 2 resets the agent's path.
    path.status = NavMeshPath::kInvalid;
    EXPECT_FALSE(agent.SetPath(path));
    EXPECT_FALSE(agent.HasPath());
    agent.Stop();
    EXPECT_TRUE(agent.IsStopped());
    agent.Resume();
    EXPECT_FALSE(agent.IsStopped());
    // The two messages about area indexes are still the only ones: nothing after them logged, not
    // even the refused path.
    EXPECT_EQ(aitest::Logged(log).size(), 2u);
}
