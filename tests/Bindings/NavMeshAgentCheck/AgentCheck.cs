// The agent check's script: at Start the two ledges' navigation data is
// built from their render meshes and added (the link component, enabled
// before any data, registers then); the agent, placed with it, is sent to
// the far ledge without crossing links by itself. Each frame one "state"
// line (on the link, remaining distance, position); on the link the link's
// record, then CompleteOffMeshLink and where that put the agent; once it
// arrived, warped to a fixed point, the answers of the component calls (agent, obstacle, link) as
// "name: value" lines, then "Done".
using System;
using OrvexEngine;
using OrvexEngine.AI;
using System.Collections.Generic;
using System.Globalization;

namespace AgentCheck
{
    public class AgentScript : MonoBehaviour
    {
        NavMeshAgent agent;
        OffMeshLink link;
        int frame;
        int phase;

        static string F(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Start()
        {
            agent = GameObject.Find("Walker").GetComponent<NavMeshAgent>();
            link = GameObject.Find("Link").GetComponent<OffMeshLink>();
            Print("placed before data", agent.isOnNavMesh);
            Print("remaining before data", agent.remainingDistance);
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
            Bounds bounds = new Bounds(Vector3.zero, new Vector3(20, 4, 10));
            NavMeshBuilder.CollectSources(bounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0,
                                          new List<NavMeshBuildMarkup>(), sources);
            NavMeshData data = new NavMeshData(0);
            Print("built", NavMeshBuilder.UpdateNavMeshData(data, NavMesh.GetSettingsByID(0), sources, bounds));
            NavMesh.AddNavMeshData(data);
            Print("placed", agent.isOnNavMesh);
            agent.autoTraverseOffMeshLink = false;
            Print("destination set", agent.SetDestination(new Vector3(5, 0, 0)));
        }

        void Update()
        {
            if (++frame > 2000)
            {
                Console.WriteLine("Timed out in phase " + phase);
                Application.Quit();
                enabled = false;
                return;
            }
            Console.WriteLine("state: " + (agent.isOnOffMeshLink ? "link" : "walk") + " " +
                              F(agent.remainingDistance) + " " + V(agent.transform.position));
            if (phase == 0 && agent.isOnOffMeshLink)
            {
                OffMeshLinkData current = agent.currentOffMeshLinkData;
                Print("link valid", current.valid);
                Print("link activated", current.activated);
                Print("link type", current.linkType);
                Print("link start", V(current.startPos));
                Print("link end", V(current.endPos));
                Print("link component", current.offMeshLink == link);
                Print("link occupied", link.occupied);
                agent.CompleteOffMeshLink();
                Console.WriteLine("completed: " + V(agent.nextPosition));
                phase = 1;
            }
            else if (phase == 1 && !agent.pathPending && agent.remainingDistance <= agent.stoppingDistance)
            {
                Console.WriteLine("arrived: " + V(agent.transform.position));
                Calls();
                Console.WriteLine("Done");
                Application.Quit();
                phase = 2;
                enabled = false;
            }
        }

        static string Try(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + (e.Message.Length > 0 ? ": " + e.Message : "");
            }
        }

        void Calls()
        {
            // The agent, from a fixed point (the arrival's depends on the
            // frames' lengths).
            Print("warp", agent.Warp(new Vector3(4, 0, 0)));
            Print("stopping distance", F(agent.stoppingDistance));
            Print("speed", F(agent.speed));
            agent.speed = 2.5f;
            Print("speed set", F(agent.speed));
            Print("has path", agent.hasPath);
            Print("path status", agent.pathStatus);
            Print("stale", agent.isPathStale);
            Print("on navmesh", agent.isOnNavMesh);
            agent.isStopped = true;
            Print("stopped", agent.isStopped);
            agent.isStopped = false;
            Print("resumed", agent.isStopped);
            Print("area cost 2", F(agent.GetAreaCost(2)));
            agent.SetAreaCost(3, 4);
            Print("area cost 3", F(agent.GetAreaCost(3)));
            Print("layer cost 3", F(agent.GetLayerCost(3)));
            agent.SetAreaCost(40, 1);
            Print("area mask", agent.areaMask == agent.walkableMask);
            agent.updateRotation = false;
            Print("update flags", agent.updatePosition + " " + agent.updateRotation + " " + agent.updateUpAxis);
            NavMeshPath path = new NavMeshPath();
            Print("calculate path", agent.CalculatePath(new Vector3(6, 0, 1), path));
            Print("calculated status", path.status);
            Print("set path", agent.SetPath(path));
            Print("path end", V(agent.pathEndPosition));
            Print("null path", Try(() => agent.SetPath(null)));
            Print("nan path", agent.CalculatePath(new Vector3(float.NaN, 0, 0), path));
            NavMeshHit hit;
            Print("sample zero", agent.SamplePathPosition(NavMesh.AllAreas, 0, out hit) + " " + F(hit.distance));
            Print("edge", agent.FindClosestEdge(out hit) + " " + F(hit.distance));
            Print("raycast", agent.Raycast(new Vector3(6, 0, 1), out hit));
            agent.ResetPath();
            Print("reset", agent.hasPath);
            Print("owner", agent.navMeshOwner == null);
            Print("next link", agent.nextOffMeshLinkData.valid);
            agent.Move(new Vector3(0.5f, 0, 0));
            Print("moved", V(agent.nextPosition));
            // The link.
            Print("link area", link.area);
            Print("link bidirectional", link.biDirectional);
            Print("link cost", F(link.costOverride));
            link.costOverride = 2;
            Print("link cost set", F(link.costOverride));
            link.activated = false;
            Print("link activated set", link.activated);
            link.activated = true;
            Print("link auto", link.autoUpdatePositions);
            Print("link ends", link.startTransform.name + " " + link.endTransform.name);
            link.startTransform = null;
            link.UpdatePositions();
            Print("link without start", link.startTransform == null);
            // An obstacle made at run time.
            NavMeshObstacle obstacle = new GameObject("Block").AddComponent<NavMeshObstacle>();
            obstacle.shape = NavMeshObstacleShape.Box;
            obstacle.size = new Vector3(2, 4, 2);
            Print("obstacle size", V(obstacle.size));
            obstacle.height = 3;
            Print("obstacle height", F(obstacle.height));
            obstacle.radius = 0.75f;
            Print("obstacle radius", F(obstacle.radius));
            obstacle.center = new Vector3(0, 1, 0);
            Print("obstacle center", V(obstacle.center));
            obstacle.carving = true;
            obstacle.carveOnlyStationary = false;
            obstacle.carvingMoveThreshold = 0.2f;
            obstacle.carvingTimeToStationary = 0.3f;
            Print("obstacle carving", obstacle.carving + " " + obstacle.carveOnlyStationary + " " +
                  F(obstacle.carvingMoveThreshold) + " " + F(obstacle.carvingTimeToStationary));
            obstacle.velocity = new Vector3(1, 0, 0);
            Print("obstacle velocity", V(obstacle.velocity));
            Destroy(obstacle);
            // A destroyed component raises.
            NavMeshAgent gone = new GameObject("Gone").AddComponent<NavMeshAgent>();
            DestroyImmediate(gone);
            Print("destroyed agent", Try(() => gone.speed));
            GameObject late = new GameObject("Late");
            late.transform.position = new Vector3(0, 0, 50);
            Print("unplaced remaining", F(late.AddComponent<NavMeshAgent>().remainingDistance));
        }
    }
}
