// The crowd's corridor work and path requests beside Detour's, on the one
// tile of tools/navmesh-compare's scene (written by our tile writer for
// ours, by Detour for its own). 1,000 agents on seeded planned paths each
// move their corridor 0.3 m toward their first corner and back, finding
// their corners after each move (ours: PathCorridor::MovePosition and
// FindCorners; Detour: dtPathCorridor::movePosition and findCorners), with
// the salted-reference checks of the corridors' first polygons measured on
// their own and the corners besides the start that the drop rule removed
// counted. Then 100 queued
// requests served at 100 search iterations a frame (ours:
// CrowdManager::UpdatePathRequests, which also places each destination
// again and merges the result into the corridor; Detour: dtPathQueue, fed
// eight at a time as its queue holds). Prints both ratios (ours over
// Detour's; goal at most 1.0), the frames each needed and the checks' cost.
// Last, whole crowd frames: 100, 500 and 1,000 agents walking from their
// pairs' first points to their second ones, radius 0.5, speed 3.5,
// acceleration 8, the finest avoidance (7 divisions, 3 rings, 3 levels),
// 90 frames of 1/30 s (ours: CrowdManager::Simulate without workers and on
// four; Detour: dtCrowd::update), with the ratio of ours over Detour's
// (goal at most 1.0) and the speed-up of four workers for 1,000 agents
// (target at least 2 where four cores are free).

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <DetourPathQueue.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "bench/NavMeshPeerMeshes.h"
#include "bench/RatioReport.h"
#include "tools/navmesh-compare/NavMeshCompareScene.h"

using namespace orvex;

namespace
{
constexpr int kAgents = 1000;
constexpr int kRequests = 100;
constexpr int kBudget = 100;
constexpr int kMaxPath = 256;
constexpr float kStep = 0.3f;

struct Scene : NavMeshPeerMeshes
{
    struct Pair
    {
        Vector3f a, b;
        std::vector<dtPolyRef> theirPath;
        std::vector<NavMeshPolyRef> ourPath;
        // Where the agent steps to and back.
        Vector3f there;
    };
    std::vector<Pair> pairs;

    Scene()
    {
        std::mt19937 random(211);
        std::uniform_real_distribution<float> coordinate(2.0f, 40.0f);
        dtQueryFilter filter;
        const float extents[3] = {0.5f, 2.0f, 0.5f};
        while (int(pairs.size()) < kAgents)
        {
            Pair p;
            p.a = Vector3f(coordinate(random), navmeshcompare::kPlaneTop, coordinate(random));
            p.b = Vector3f(coordinate(random), navmeshcompare::kPlaneTop, coordinate(random));
            dtPolyRef from = 0, to = 0;
            float onA[3], onB[3];
            theirQuery->findNearestPoly(&p.a.x, extents, &filter, &from, onA);
            theirQuery->findNearestPoly(&p.b.x, extents, &filter, &to, onB);
            if (from == 0 || to == 0)
                continue;
            p.a = Vector3f(onA[0], onA[1], onA[2]);
            p.b = Vector3f(onB[0], onB[1], onB[2]);
            dtPolyRef path[kMaxPath];
            int count = 0;
            theirQuery->findPath(from, to, onA, onB, &filter, path, &count, kMaxPath);
            if (count < 2)
                continue;
            p.theirPath.assign(path, path + count);
            for (int i = 0; i < count; ++i)
                p.ourPath.push_back(Ours(path[i]));
            float corners[3 * 4];
            unsigned char flags[4];
            dtPolyRef refs[4];
            int n = 0;
            theirQuery->findStraightPath(onA, onB, path, count, corners, flags, refs, &n, 4);
            if (n < 2)
                continue;
            const Vector3f toward(corners[3] - onA[0], 0.0f, corners[5] - onA[2]);
            const float length = Magnitude(toward);
            p.there = length > 0.0f ? p.a + toward * (kStep / length) : p.a;
            pairs.push_back(p);
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Our agents, each on its pair's planned path.
std::vector<CrowdAgent>& OurAgents()
{
    static std::vector<CrowdAgent> agents = []
    {
        Scene& s = GetScene();
        std::vector<CrowdAgent> out(s.pairs.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const Scene::Pair& p = s.pairs[i];
            PathCorridor& c = out[i].corridor;
            c.Init(&s.ours);
            c.Reset(p.ourPath[0], p.a);
            c.SetCorridor(p.b, *s.ourQuery, p.ourPath.data(), int(p.ourPath.size()), false);
        }
        return out;
    }();
    return agents;
}

std::vector<std::unique_ptr<dtPathCorridor>>& PeerAgents()
{
    static std::vector<std::unique_ptr<dtPathCorridor>> agents = []
    {
        Scene& s = GetScene();
        std::vector<std::unique_ptr<dtPathCorridor>> out;
        for (const Scene::Pair& p : s.pairs)
        {
            out.emplace_back(new dtPathCorridor());
            out.back()->init(kMaxPath);
            out.back()->reset(p.theirPath[0], &p.a.x);
            out.back()->setCorridor(&p.b.x, p.theirPath.data(), int(p.theirPath.size()));
        }
        return out;
    }();
    return agents;
}

void CorridorMoveAndCorners(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<CrowdAgent>& agents = OurAgents();
    const NavQueryFilter filter;
    int64_t corners = 0;
    for (auto _ : state)
        for (size_t i = 0; i < agents.size(); ++i)
        {
            CrowdAgent& agent = agents[i];
            agent.corridor.MovePosition(s.pairs[i].there, *s.ourQuery, filter);
            FindCorners(agent, *s.ourQuery);
            corners += agent.cornerCount;
            agent.corridor.MovePosition(s.pairs[i].a, *s.ourQuery, filter);
            FindCorners(agent, *s.ourQuery);
            corners += agent.cornerCount;
        }
    benchmark::DoNotOptimize(corners);
    // Corners besides the start that the drop rule removed, outside the
    // timing: the funnel's corners beside what FindCorners kept (the scene
    // has no off-mesh links, which would cut the list too).
    int64_t dropped = 0;
    for (CrowdAgent& agent : agents)
    {
        Vector3f points[4];
        uint8_t flags[4];
        NavMeshPolyRef refs[4];
        int n = 0;
        const PathCorridor& c = agent.corridor;
        s.ourQuery->FindPathCorners(c.position, c.target, c.path.data(), c.pathCount, points, flags, refs, &n, 4);
        FindCorners(agent, *s.ourQuery);
        dropped += n > 0 ? n - 1 - agent.cornerCount : 0;
    }
    state.counters["dropped"] = double(dropped);
}
BENCHMARK(CorridorMoveAndCorners);

void CorridorMoveAndCornersPeer(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<std::unique_ptr<dtPathCorridor>>& agents = PeerAgents();
    dtQueryFilter filter;
    float points[3 * 4];
    unsigned char flags[4];
    dtPolyRef refs[4];
    int64_t corners = 0;
    for (auto _ : state)
        for (size_t i = 0; i < agents.size(); ++i)
        {
            dtPathCorridor& corridor = *agents[i];
            corridor.movePosition(&s.pairs[i].there.x, s.theirQuery, &filter);
            corners += corridor.findCorners(points, flags, refs, 4, s.theirQuery, &filter);
            corridor.movePosition(&s.pairs[i].a.x, s.theirQuery, &filter);
            corners += corridor.findCorners(points, flags, refs, 4, s.theirQuery, &filter);
        }
    benchmark::DoNotOptimize(corners);
}
BENCHMARK(CorridorMoveAndCornersPeer);

// The salted-reference check of each corridor's first polygon, four times
// an agent (as often as the moves and corner searches above start from it).
void CorridorSaltChecks(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<CrowdAgent>& agents = OurAgents();
    for (auto _ : state)
        for (const CrowdAgent& agent : agents)
            for (int k = 0; k < 4; ++k)
                benchmark::DoNotOptimize(s.ours.IsRefValid(agent.corridor.FirstPoly()));
}
BENCHMARK(CorridorSaltChecks);

void CorridorSaltChecksPeer(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<std::unique_ptr<dtPathCorridor>>& agents = PeerAgents();
    for (auto _ : state)
        for (const std::unique_ptr<dtPathCorridor>& agent : agents)
            for (int k = 0; k < 4; ++k)
                benchmark::DoNotOptimize(s.theirs->isValidPolyRef(agent->getFirstPoly()));
}
BENCHMARK(CorridorSaltChecksPeer);

void PathRequests(benchmark::State& state)
{
    Scene& s = GetScene();
    HeightMeshQuery heights;
    CrowdManager crowd;
    crowd.Init(kRequests);
    crowd.InitQueries(&s.ours, &heights, 4096);
    crowd.SetPathfindingIterationsPerFrame(kBudget);
    CrowdAgentParams params;
    params.radius = 0.1f;
    std::vector<CrowdHandle> agents;
    for (int i = 0; i < kRequests; ++i)
        agents.push_back(crowd.AddAgent(s.pairs[size_t(i)].a, 0xFFFFFFFFu, -1, params));
    int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kRequests; ++i)
        {
            crowd.ResetAgentPath(agents[size_t(i)]);
            crowd.SetAgentPosition(agents[size_t(i)], s.pairs[size_t(i)].a);
            crowd.SetAgentDestination(agents[size_t(i)], s.pairs[size_t(i)].b);
        }
        state.ResumeTiming();
        frames = 0;
        while (crowd.GetPathQueueLength() > 0)
        {
            crowd.UpdatePathRequests();
            ++frames;
        }
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(PathRequests);

void PathRequestsPeer(benchmark::State& state)
{
    Scene& s = GetScene();
    dtPathQueue queue;
    queue.init(kMaxPath, 4096, s.theirs);
    dtQueryFilter filter;
    dtPolyRef path[kMaxPath];
    int64_t frames = 0;
    for (auto _ : state)
    {
        frames = 0;
        int next = 0, done = 0;
        std::vector<dtPathQueueRef> running;
        while (done < kRequests)
        {
            while (next < kRequests)
            {
                const Scene::Pair& p = s.pairs[size_t(next)];
                const dtPathQueueRef ref =
                    queue.request(p.theirPath.front(), p.theirPath.back(), &p.a.x, &p.b.x, &filter);
                if (ref == DT_PATHQ_INVALID)
                    break;
                running.push_back(ref);
                ++next;
            }
            queue.update(kBudget);
            ++frames;
            for (size_t i = 0; i < running.size();)
            {
                const dtStatus status = queue.getRequestStatus(running[i]);
                if (dtStatusInProgress(status))
                {
                    ++i;
                    continue;
                }
                int count = 0;
                queue.getPathResult(running[i], path, &count, kMaxPath);
                benchmark::DoNotOptimize(count);
                running.erase(running.begin() + long(i));
                ++done;
            }
        }
        // The finished slots wait out their keep-alive before they are free.
        for (int i = 0; i < 3; ++i)
            queue.update(kBudget);
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(PathRequestsPeer);

constexpr int kFrameIterations = 90;
constexpr float kFrameStep = 1.0f / 30.0f;
constexpr float kFrameRadius = 0.5f;
constexpr float kFrameSpeed = 3.5f;
constexpr float kFrameAcceleration = 8.0f;

void RunOurFrames(benchmark::State& state, int workers)
{
    Scene& s = GetScene();
    const int count = int(state.range(0));
    if (workers > 0)
        CreateJobSystem("Crowd Bench Jobs", "Worker Thread", workers);
    {
        HeightMeshQuery heights;
        CrowdManager crowd;
        crowd.Init(count);
        crowd.InitQueries(&s.ours, &heights, 4096);
        CrowdAgentParams params;
        params.radius = kFrameRadius;
        params.speed = kFrameSpeed;
        params.acceleration = kFrameAcceleration;
        params.updateFlags = kCrowdUpdateObstacleAvoidance | kCrowdUpdateAutoBraking;
        params.obstacleAvoidanceType = 3;
        for (int i = 0; i < count; ++i)
            crowd.SetAgentDestination(crowd.AddAgent(s.pairs[size_t(i)].a, 0xFFFFFFFFu, -1, params),
                                      s.pairs[size_t(i)].b);
        for (auto _ : state)
            crowd.Simulate(kFrameStep);
    }
    if (workers > 0)
        ShutdownJobSystem();
}

void CrowdFrame(benchmark::State& state)
{
    RunOurFrames(state, 0);
}
BENCHMARK(CrowdFrame)->Arg(100)->Arg(500)->Arg(1000)->Iterations(kFrameIterations)->Unit(benchmark::kMillisecond);

void CrowdFrameWorkers(benchmark::State& state)
{
    RunOurFrames(state, 4);
}
BENCHMARK(CrowdFrameWorkers)->Arg(1000)->Iterations(kFrameIterations)->Unit(benchmark::kMillisecond);

void CrowdFramePeer(benchmark::State& state)
{
    Scene& s = GetScene();
    const int count = int(state.range(0));
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(count, kFrameRadius, s.theirs);
    dtObstacleAvoidanceParams finest = *crowd->getObstacleAvoidanceParams(0);
    finest.adaptiveDivs = 7;
    finest.adaptiveRings = 3;
    finest.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(3, &finest);
    dtCrowdAgentParams params;
    std::memset(&params, 0, sizeof(params));
    params.radius = kFrameRadius;
    params.height = 2.0f;
    params.maxAcceleration = kFrameAcceleration;
    params.maxSpeed = kFrameSpeed;
    params.collisionQueryRange = kFrameRadius * 12.0f;
    params.pathOptimizationRange = kFrameRadius * 30.0f;
    params.separationWeight = 2.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                         DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    params.obstacleAvoidanceType = 3;
    for (int i = 0; i < count; ++i)
    {
        const Scene::Pair& p = s.pairs[size_t(i)];
        const int agent = crowd->addAgent(&p.a.x, &params);
        crowd->requestMoveTarget(agent, p.theirPath.back(), &p.b.x);
    }
    for (auto _ : state)
        crowd->update(kFrameStep, nullptr);
    dtFreeCrowd(crowd);
}
BENCHMARK(CrowdFramePeer)->Arg(100)->Arg(500)->Arg(1000)->Iterations(kFrameIterations)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(
        argc, argv,
        [](benchratio::Times& times)
        {
            auto ratio = [&times](const char* a, const char* b) { return benchratio::Ratio(times, a, b); };
            std::printf("corridor move and corners ours/Detour %.2f, path requests ours/Detour %.2f (goal <= 1.0)\n",
                        ratio("CorridorMoveAndCorners", "CorridorMoveAndCornersPeer"),
                        ratio("PathRequests", "PathRequestsPeer"));
            std::printf("salted-reference checks ours/Detour %.2f, %.1f%% of our move and corner time\n",
                        ratio("CorridorSaltChecks", "CorridorSaltChecksPeer"),
                        100.0 * ratio("CorridorSaltChecks", "CorridorMoveAndCorners"));
            for (const char* n : {"100", "500", "1000"})
                std::printf("crowd frame of %s agents ours/Detour %.2f (goal <= 1.0)\n", n,
                            ratio((std::string("CrowdFrame/") + n + "/iterations:90").c_str(),
                                  (std::string("CrowdFramePeer/") + n + "/iterations:90").c_str()));
            std::printf("1,000 agents: four workers %.2f times as fast as none (target >= 2)\n",
                        1.0 / ratio("CrowdFrameWorkers/1000/iterations:90", "CrowdFrame/1000/iterations:90"));
        });
}
