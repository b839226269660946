// Whole crowd frames on the two-tile fixture: agents with fuzzed parameters,
// positions, destinations and velocities (NaN, infinities and huge values
// among them, through SetAgentVelocity), obstacles of both shapes with
// fuzzed extents and velocities, a fuzzed prediction time, then a few frames
// of fuzzed lengths, once without workers and once on three. Properties: no
// crash; every agent's position stays finite; the two runs end with the same
// positions and velocities (the frame reads neighbours from its snapshot, so
// the worker count does not matter).

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "fuzz/CrowdFuzzWorld.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace orvex;
using namespace crowdfuzz;

World& TheWorld()
{
    static World world;
    return world;
}

void UseWorkers(int workers)
{
    if (workers == 0 && IsJobSystemCreated())
        ShutdownJobSystem();
    if (workers > 0 && !IsJobSystemCreated())
        CreateJobSystem("Crowd Fuzz Jobs", "Worker Thread", workers);
}

std::vector<Vector3f> Run(const uint8_t* data, size_t size)
{
    World& world = TheWorld();
    FuzzInput in(data, size);
    CrowdManager crowd;
    crowd.Init(4);
    FUZZ_CHECK(crowd.InitQueries(&world.navMesh, &world.heights, 512));
    crowd.SetAvoidancePredictionTime(float(in.Take<uint8_t>() % 32) / 8.0f);
    std::vector<CrowdHandle> agents;
    const int agentCount = in.Take<uint8_t>() % 13;
    for (int i = 0; i < agentCount; ++i)
    {
        const Vector3f at = TakePoint(in);
        const CrowdHandle h = crowd.AddAgent(at, 0xFFFFFFFFu, -1, TakeParams(in));
        if (h == 0)
            continue;
        agents.push_back(h);
        crowd.SetAgentDestination(h, TakePoint(in));
        crowd.SetAgentVelocity(h, TakePoint(in));
    }
    const int obstacleCount = in.Take<uint8_t>() % 5;
    for (int i = 0; i < obstacleCount; ++i)
    {
        const CrowdHandle h = crowd.AddObstacle();
        const Vector3f position = TakePoint(in), velocity = TakePoint(in), extents = TakePoint(in);
        crowd.SetObstacleTransform(h, position, velocity);
        const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
        if (in.Take<uint8_t>() & 1)
            crowd.SetObstacleBox(h, extents, x, y, z);
        else
            crowd.SetObstacleCapsule(h, extents, x, y, z);
    }
    const int frames = 1 + in.Take<uint8_t>() % 8;
    for (int frame = 0; frame < frames; ++frame)
    {
        crowd.Simulate(float(in.Take<uint8_t>()) / 64.0f);
        for (CrowdHandle h : agents)
            if (const CrowdAgent* agent = crowd.GetAgent(h))
                FUZZ_CHECK(IsFiniteVector(agent->npos));
    }
    std::vector<Vector3f> state;
    for (CrowdHandle h : agents)
        if (const CrowdAgent* agent = crowd.GetAgent(h))
        {
            state.push_back(agent->npos);
            state.push_back(agent->vel);
        }
    return state;
}

bool SameBits(const std::vector<Vector3f>& a, const std::vector<Vector3f>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3f)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return 0;
    UseWorkers(0);
    const std::vector<Vector3f> serial = Run(data, size);
    UseWorkers(3);
    const std::vector<Vector3f> parallel = Run(data, size);
    FUZZ_CHECK(SameBits(serial, parallel));
    return 0;
}

namespace
{
struct FrameSeed
{
    std::vector<uint8_t> bytes;
    FrameSeed& Byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    // A grid value v in [-4, 12) (see TakeFloat), or a special code.
    FrameSeed& Value(float v) { return Byte(6).Byte(uint8_t(std::lround((v + 4.0f) * 16.0f))); }
    FrameSeed& Point(float x, float y, float z) { return Value(x).Value(y).Value(z); }
    // Radius 0.25, height 1, speed 2, acceleration 8, every update flag,
    // avoidance set 1.
    FrameSeed& Params() { return Byte(3).Byte(0).Byte(8).Byte(8).Byte(0xF).Byte(1); }
};
} // namespace

// crowd_frame: agents crossing each other with an obstacle between, and one
// with values that are not finite.
void SeedCrowdFrame(const std::filesystem::path& folder)
{
    {
        FrameSeed s;
        s.Byte(16).Byte(4);
        s.Point(0.5f, 0.125f, 0.5f).Params().Point(7.5f, 0.125f, 0.5f).Point(0, 0, 0);
        s.Point(7.5f, 0.125f, 0.5f).Params().Point(0.5f, 0.125f, 0.5f).Point(0, 0, 0);
        s.Point(3.5f, 0.625f, 2.5f).Params().Point(4.5f, 0.875f, 3.5f).Point(1, 0, 0);
        s.Point(3.6f, 0.625f, 2.5f).Params().Point(0.5f, 0.875f, 3.5f).Point(-1, 0, 0);
        s.Byte(1).Point(4.0f, 0.0f, 0.5f).Point(0, 0, 0).Point(0.25f, 0.5f, 0.25f).Byte(1);
        s.Byte(7);
        for (int i = 0; i < 8; ++i)
            s.Byte(6);
        FuzzSeed(folder, "crowd_frame", "crossing", s.bytes);
    }
    {
        FrameSeed s;
        s.Byte(255).Byte(2);
        s.Point(0.5f, 0.125f, 0.5f).Params().Byte(3).Byte(0).Byte(4).Byte(1).Byte(2).Byte(0);
        s.Point(0.6f, 0.125f, 0.5f).Params().Point(7.5f, 0.125f, 0.5f).Byte(3).Byte(3).Byte(4);
        s.Byte(2).Byte(0).Byte(0).Byte(0).Point(0, 0, 0).Byte(1).Byte(1).Byte(1).Byte(0);
        s.Point(0.5f, 0.0f, 0.5f).Point(0, 0, 0).Byte(4).Byte(4).Byte(4).Byte(1);
        s.Byte(3).Byte(0).Byte(255).Byte(64);
        FuzzSeed(folder, "crowd_frame", "not-finite", s.bytes);
    }
}
FUZZ_SEEDS(SeedCrowdFrame)
