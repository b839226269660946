// Crowd operations as scripts reach them through the agent and obstacle
// components, on the two-tile fixture with an off-mesh link over its hole
// and a height mesh over one corner. The bytes are a sequence of operations:
// agents and obstacles added and removed, destinations, positions and
// velocities (NaN, infinities and huge values among them), filters, area
// costs, paths, link completion and resets, interleaved with path requests
// under a budget, corridor moves and whole crowd frames. Properties: no
// crash; a kept handle of a removed agent answers the neutral values; every
// live agent's corridor starts on a valid polygon or is empty, fits its
// array, and its points stay finite.

#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz/CrowdFuzzWorld.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace orvex;
using namespace crowdfuzz;

// An operation byte is reduced modulo kOpCount, which must stay last: with 19 operations, byte 20
// means kRemoveAgent. Adding or reordering entries changes what stored inputs do, while the seeds
// follow because they write the enumerators.
enum Op : uint8_t
{
    kAddAgent,
    kRemoveAgent,
    kDestination,
    kVelocity,
    kFilter,
    kAreaCost,
    kAreaCostForAll,
    kCompleteLink,
    kResetPath,
    kPosition,
    kMove,
    kRequests,
    kFrame,
    kObstacle,
    kParameters,
    kStopped,
    kSetPath,
    kInvalidate,
    kReadBack,
    kOpCount
};

// Built on the first call and shared by all later inputs, while each input gets its own
// CrowdManager. A change left behind in the world would carry over into the next input.
World& TheWorld()
{
    static World world;
    return world;
}

// Takes every handle ever kept, including those of removed agents. GetAgent tells the two apart:
// null leads to the neutral answers, anything else to the checks on the live agent's fields.
void CheckHandles(const CrowdManager& crowd, const NavMesh& navMesh, const std::vector<CrowdHandle>& agents)
{
    for (CrowdHandle h : agents)
    {
        const CrowdAgent* agent = crowd.GetAgent(h);
        if (agent == nullptr)
        {
            FUZZ_CHECK(!crowd.IsAgentStopped(h));
            FUZZ_CHECK(!crowd.AgentHasPath(h));
            FUZZ_CHECK(crowd.GetAgentDestination(h) == Vector3f(0, 0, 0));
            FUZZ_CHECK(crowd.GetAgentFilter(h) == nullptr);
            continue;
        }
        const PathCorridor& c = agent->corridor;
        FUZZ_CHECK(c.pathCount >= 0 && uint32_t(c.pathCount) <= c.path.size());
        // A first entry of 0 is accepted as well as a valid reference; only a nonzero reference
        // the mesh does not know fails.
        FUZZ_CHECK(c.pathCount == 0 || c.path[0] == 0 || navMesh.IsRefValid(c.path[0]));
        FUZZ_CHECK(IsFiniteVector(agent->npos) && IsFiniteVector(c.position) && IsFiniteVector(c.target));
        FUZZ_CHECK(agent->cornerCount >= 0 && agent->cornerCount <= CrowdAgent::kMaxCorners);
        FUZZ_CHECK(agent->targetState <= kCrowdTargetSearching && agent->state <= kCrowdAgentWaitingAtLink);
    }
    // Both values are read after the operation, so an add that raised the capacity is measured
    // against the new one.
    FUZZ_CHECK(crowd.GetPathQueueLength() >= 0 && crowd.GetPathQueueLength() <= crowd.GetCapacity());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    World& world = TheWorld();
    FuzzInput in(data, size);
    CrowdManager crowd;
    // The first byte gives a capacity of 0 to 4, fewer than the 16 agents that may be kept, so
    // inputs can add more agents than Init was told of.
    crowd.Init(in.Take<uint8_t>() % 5);
    const int nodes[4] = {4, 64, 512, 4096};
    FUZZ_CHECK(crowd.InitQueries(&world.navMesh, &world.heights, nodes[in.Take<uint8_t>() % 4]));
    std::vector<CrowdHandle> agents, obstacles;
    // Chooses a kept handle by index: with three handles, byte 7 picks index 1. Byte 255, or any
    // byte while the list is empty, is used as the handle itself, so handles the crowd never gave
    // out are tried too. Testing for the empty list first also avoids a modulo by zero.
    auto pick = [&](const std::vector<CrowdHandle>& from) -> CrowdHandle
    {
        const uint8_t i = in.Take<uint8_t>();
        return from.empty() || i == 255 ? CrowdHandle(i) : from[i % from.size()];
    };
    // The input is tested for its end only between operations, so the last one may start with
    // fewer bytes than it reads. The step limit bounds the work of a long input.
    for (int step = 0; step < 256 && !in.Empty(); ++step)
    {
        const uint8_t op = in.Take<uint8_t>() % kOpCount;
        switch (op)
        {
        case kAddAgent:
        {
            const Vector3f at = TakePoint(in);
            // Bytes below 200 select all bits; the others read four more bytes for an arbitrary
            // mask. The type that follows is -1, 0 or 1.
            const uint32_t mask = in.Take<uint8_t>() < 200 ? 0xFFFFFFFFu : in.Take<uint32_t>();
            const int32_t type = int32_t(in.Take<uint8_t>() % 3) - 1;
            const CrowdHandle h = crowd.AddAgent(at, mask, type, TakeParams(in));
            // Agents past the sixteenth stay in the crowd and take part in its frames, but no
            // later operation picks them from the list and CheckHandles does not visit them.
            if (h != 0 && agents.size() < 16)
                agents.push_back(h);
            break;
        }
        case kRemoveAgent:
            // The handle stays in the list, so later operations also hit removed agents and the
            // indices of the others do not shift.
            crowd.RemoveAgent(pick(agents));
            break;
        case kDestination:
        {
            // The handle is read before the call because both pick and TakePoint consume bytes,
            // and argument order is not fixed. The seeds rely on the handle byte coming first.
            const CrowdHandle h = pick(agents);
            crowd.SetAgentDestination(h, TakePoint(in));
            break;
        }
        case kVelocity:
        {
            const CrowdHandle h = pick(agents);
            crowd.SetAgentVelocity(h, TakePoint(in));
            break;
        }
        case kFilter:
        {
            const CrowdHandle h = pick(agents);
            // The values are 0, 1, 2 and all bits, set against the fixture's polygon flags, which
            // are 2 in column 3 of each tile and 1 elsewhere.
            const uint32_t mask = in.Take<uint8_t>() % 4;
            crowd.SetAgentFilter(h, mask == 3 ? 0xFFFFFFFFu : mask, int32_t(in.Take<uint8_t>() % 3) - 1);
            break;
        }
        case kAreaCost:
        {
            const CrowdHandle h = pick(agents);
            // Runs from -4 to 35, so negative area numbers are passed too. The cost may be
            // negative or not finite.
            const int32_t area = int32_t(in.Take<uint8_t>() % 40) - 4;
            crowd.SetAgentAreaCost(h, area, TakeFloat(in));
            break;
        }
        case kAreaCostForAll:
        {
            const int32_t area = int32_t(in.Take<uint8_t>() % 40) - 4;
            crowd.SetAreaCostForAll(area, TakeFloat(in));
            break;
        }
        case kCompleteLink:
            crowd.CompleteOffMeshLink(pick(agents));
            break;
        case kResetPath:
            crowd.ResetAgentPath(pick(agents));
            break;
        case kPosition:
        {
            const CrowdHandle h = pick(agents);
            crowd.SetAgentPosition(h, TakePoint(in));
            break;
        }
        case kMove:
        {
            const CrowdHandle h = pick(agents);
            crowd.MoveAgent(h, TakePoint(in));
            break;
        }
        case kRequests:
            // The budget runs from -8 to 247, which includes zero and negative values.
            crowd.SetPathfindingIterationsPerFrame(int32_t(in.Take<uint8_t>()) - 8);
            crowd.UpdatePathRequests();
            break;
        case kFrame:
        {
            // From 0 to 255/64, just under four seconds; a zero-length frame is possible.
            const float dt = float(in.Take<uint8_t>()) / 64.0f;
            crowd.Simulate(dt);
            break;
        }
        case kObstacle:
        {
            // 0 adds, 1 removes, 2 shapes a box and 3 a capsule; the last two also set the
            // transform.
            const uint8_t what = in.Take<uint8_t>() % 4;
            if (what == 0)
            {
                const CrowdHandle h = crowd.AddObstacle();
                if (h != 0 && obstacles.size() < 16)
                    obstacles.push_back(h);
            }
            else if (what == 1)
                crowd.RemoveObstacle(pick(obstacles));
            else
            {
                const CrowdHandle h = pick(obstacles);
                // Two points serve several arguments: b is both velocity and extents, and a is
                // both position and the capsule's first axis, so that axis may be of any length or
                // not finite.
                const Vector3f a = TakePoint(in), b = TakePoint(in);
                crowd.SetObstacleTransform(h, a, b);
                if (what == 2)
                    crowd.SetObstacleBox(h, b, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
                else
                    crowd.SetObstacleCapsule(h, b, a, Vector3f(0, 1, 0), Vector3f(0, 0, 1));
            }
            break;
        }
        case kParameters:
        {
            const CrowdHandle h = pick(agents);
            crowd.SetAgentParameters(h, TakeParams(in));
            break;
        }
        case kStopped:
        {
            const CrowdHandle h = pick(agents);
            crowd.SetAgentStopped(h, (in.Take<uint8_t>() & 1) != 0);
            break;
        }
        case kSetPath:
        {
            const CrowdHandle h = pick(agents);
            NavMeshPolyRef path[12];
            // At most 12, the size of the array. Only the first count entries are set, so the
            // callee must not read past count.
            const int count = in.Take<uint8_t>() % 13;
            for (int i = 0; i < count; ++i)
                path[i] = world.TakeRef(in);
            const Vector3f start = TakePoint(in);
            crowd.SetAgentPath(h, start, TakePoint(in), path, count, (in.Take<uint8_t>() & 1) != 0);
            break;
        }
        case kInvalidate:
            crowd.InvalidateAgentPath(pick(agents));
            break;
        // Handles kReadBack. The results are dropped: the calls only have to survive whatever
        // handle was picked, a removed one included.
        default:
        {
            const CrowdHandle h = pick(agents);
            crowd.GetAgentDestination(h);
            crowd.GetAgentSteeringTarget(h);
            crowd.GetAgentSurfaceUp(h);
            crowd.GetRemainingDistance(h);
            crowd.AgentHasPath(h);
            crowd.IsLinkOccupied(world.link);
            break;
        }
        }
        // Runs after each operation, so a failed check points to the operation that broke the
        // state.
        CheckHandles(crowd, world.navMesh, agents);
    }
    return 0;
}

namespace
{
// Writes operations the way the target reads them.
struct SeedWriter
{
    std::vector<uint8_t> bytes;
    // These two bytes are read before any operation: the capacity modulo 5, then an index into the
    // node counts, so (4, 3) means capacity 4 and 4096 nodes.
    SeedWriter(uint8_t capacity, uint8_t nodes) { bytes = {capacity, nodes}; }
    SeedWriter& Op(Op op)
    {
        bytes.push_back(op);
        return *this;
    }
    SeedWriter& Byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    // Inverse of TakeFloat for values in [-4, 12), rounded to sixteenths: 3.2 is stored as 115 and
    // read back as 3.1875. Infinity is tested before the huge values, which would otherwise claim
    // it, and any huge value comes back as 1e30 with its sign.
    SeedWriter& Float(float v)
    {
        if (std::isnan(v))
            return Byte(0);
        if (std::isinf(v))
            return Byte(v > 0 ? 1 : 2);
        if (v >= 1e30f || v <= -1e30f)
            return Byte(v > 0 ? 3 : 4);
        return Byte(6).Byte(uint8_t(std::lround((v + 4.0f) * 16.0f)));
    }
    SeedWriter& Point(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    // Radius 0.25, height 1, speed 2, acceleration 8, auto traverse and
    // repath, avoidance set 1.
    SeedWriter& Params() { return Byte(3).Byte(0).Byte(8).Byte(8).Byte(0xA).Byte(1); }
    // The two zero bytes mean a mask of all bits and type -1.
    SeedWriter& Add(float x, float y, float z) { return Op(kAddAgent).Point(x, y, z).Byte(0).Byte(0).Params(); }
    // The agent is an index into the target's list of kept handles, not a handle.
    SeedWriter& Destination(uint8_t agent, float x, float y, float z)
    {
        return Op(kDestination).Byte(agent).Point(x, y, z);
    }
    // Adding 8 undoes the subtraction in the target. Budgets above 247 would wrap: 248 is stored
    // as 0 and read as -8.
    SeedWriter& Requests(uint8_t budget) { return Op(kRequests).Byte(uint8_t(budget + 8)); }
    SeedWriter& Frame(uint8_t dt64) { return Op(kFrame).Byte(dt64); }
};
} // namespace

// crowd_operations: hand-written operation sequences; see above.
void SeedCrowdOperations(const std::filesystem::path& folder)
{
    {
        // Three agents across the tile border, served with a small budget,
        // then frames.
        SeedWriter s(4, 3);
        // Heights follow the fixture's slope of 0.25 per unit of z, so z = 3.5 goes with y =
        // 0.875.
        s.Add(0.5f, 0.875f, 3.5f).Add(3.5f, 0.625f, 2.5f).Add(1.5f, 0.125f, 0.5f);
        s.Destination(0, 7.5f, 0.875f, 3.5f).Destination(1, 6.5f, 0.125f, 0.5f).Destination(2, 4.5f, 0.875f, 3.5f);
        for (int i = 0; i < 6; ++i)
            s.Requests(10).Frame(6);
        FuzzSeed(folder, "crowd_operations", "requests-across-tiles", s.bytes);
    }
    {
        // An agent at the link's start with a destination past it: frames
        // take and cross the link; a second one waits, then completes.
        SeedWriter s(2, 2);
        s.Add(0.5f, 0.875f, 3.0f).Add(0.5f, 0.875f, 3.2f);
        s.Destination(0, 3.5f, 0.875f, 3.5f).Destination(1, 3.5f, 0.875f, 3.5f).Requests(100).Requests(100);
        // The moves come after the requests and put both agents just short of the link's start at
        // z = 3.5; rounding makes them 3.4375 and 3.375.
        s.Op(kMove).Byte(0).Point(0.5f, 0.875f, 3.45f).Op(kMove).Byte(1).Point(0.5f, 0.875f, 3.4f);
        for (int i = 0; i < 8; ++i)
            s.Frame(8);
        s.Op(kCompleteLink).Byte(1).Frame(8).Op(kReadBack).Byte(0);
        FuzzSeed(folder, "crowd_operations", "link-crossing", s.bytes);
    }
    {
        // Values that are not finite, and huge ones, everywhere a script
        // can pass them.
        SeedWriter s(1, 1);
        // The agent at NaN is added second, so index 0 names the first agent whether or not that
        // add succeeds.
        s.Add(0.5f, 0.125f, 0.5f).Add(NAN, 0, 0).Destination(0, NAN, 0, 0).Destination(0, 1e30f, 0, -1e30f);
        s.Op(kVelocity).Byte(0).Point(INFINITY, 0, NAN).Op(kPosition).Byte(0).Point(-INFINITY, 0, 0);
        s.Op(kMove).Byte(0).Point(1e30f, 1e30f, 1e30f).Op(kAreaCost).Byte(0).Byte(4).Float(NAN);
        // An ordinary destination, a request round and a frame follow, so the crowd has to work
        // with whatever it kept of the earlier values. Area byte 4 means area 0.
        s.Op(kAreaCostForAll).Byte(4).Float(-1e30f).Destination(0, 5.5f, 0.5f, 1.5f).Requests(100).Frame(4);
        // Three references: bytes 0 and 2 give indices 0 and 1 of the left tile, and 255 gives the
        // link. The end point is NaN.
        s.Op(kSetPath).Byte(0).Byte(3).Byte(0).Byte(2).Byte(255).Point(0, 0, 0).Point(NAN, 0, 0).Byte(0);
        s.Op(kObstacle).Byte(0).Op(kObstacle).Byte(2).Byte(0).Point(NAN, 0, 0).Point(1, INFINITY, 1);
        FuzzSeed(folder, "crowd_operations", "not-finite", s.bytes);
    }
    {
        // Removal while searched, filters, resets and growth.
        SeedWriter s(0, 0);
        // The crowd starts with capacity 0, so these five adds depend on it growing. Agents
        // alternate between x = 0.5 and x = 3.5.
        for (int i = 0; i < 5; ++i)
            s.Add(0.5f + float(i % 2) * 3.0f, 0.125f, 0.5f);
        for (uint8_t a = 0; a < 5; ++a)
            s.Destination(a, 7.5f, 0.875f, 3.5f);
        // A budget of 0 comes before the removal and 4 after it, so agent 0 leaves while requests
        // may still be waiting. Indices 1 to 4 keep their meaning.
        s.Requests(0).Op(kRemoveAgent).Byte(0).Requests(4).Op(kFilter).Byte(1).Byte(1).Byte(2);
        s.Op(kResetPath).Byte(2).Op(kInvalidate).Byte(3).Op(kStopped).Byte(4).Byte(1).Requests(200).Frame(16);
        // Count 4, then bytes 0, 2, 4 and 6, which TakeRef turns into indices 0 to 3 of the left
        // tile.
        s.Op(kSetPath).Byte(4).Byte(4).Byte(0).Byte(2).Byte(4).Byte(6).Point(0.5f, 0.125f, 0.5f);
        s.Point(3.5f, 0.125f, 0.5f).Byte(1).Frame(16).Op(kReadBack).Byte(4);
        FuzzSeed(folder, "crowd_operations", "remove-filter-reset", s.bytes);
    }
}
FUZZ_SEEDS(SeedCrowdOperations)
