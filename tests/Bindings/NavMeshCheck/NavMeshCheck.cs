// The game script of the navigation check: navigation data made for agent
// type 5, two new agent types with their names, area costs set and read
// (the last valid area, one past it, a negative index), area names, the
// records by index and identifier (none: agent type -1), removing the
// default agent type, and the validation report of three settings records
// (line breaks inside a message shown as "|"). Then, in the sample written
// with --navmesh, it loads the two scenes whose navigation settings name
// one navigation data additively, calculates a path around the hole of the
// first tile (status, corner count, corners), samples a position, and after
// both scenes unload samples again (nothing is walkable).
// It prints one "name: value" line per answer, then "Done".
using System;
using OrvexEngine;
using OrvexEngine.AI;
using OrvexEngine.SceneManagement;
using static CheckScripts.CheckScript;

namespace NavMeshCheck
{
    public class NavMeshScript : MonoBehaviour
    {
        int frame;

        // The steps wait on the states of the scene loads and unloads they
        // start: frames spent while an operation is in flight are not
        // counted against the frame budget, which a loaded machine could
        // otherwise use up while the loading thread waits for a core. An
        // unload is waited for until its operation is done: the scene stops
        // counting as loaded when the unload starts, its navigation data goes
        // with its objects after.
        int step;
        AsyncOperation unload;
        AsyncOperation[] loads = new AsyncOperation[0];

        bool InFlight()
        {
            if (unload != null && !unload.isDone)
                return true;
            foreach (AsyncOperation load in loads)
                if (!load.isDone)
                    return true;
            return false;
        }

        void Update()
        {
            if (!InFlight() && TimedOut(ref frame, step))
                return;
            if (step == 0)
            {
                Data();
                AgentTypes();
                Areas();
                Reports();
                Print("walkable before", Walkable());
                loads = new AsyncOperation[] { SceneManager.LoadSceneAsync(1, LoadSceneMode.Additive),
                                               SceneManager.LoadSceneAsync(2, LoadSceneMode.Additive) };
                step = 1;
            }
            else if (step == 1 && !InFlight() && Loaded(1) && Loaded(2))
            {
                Paths();
                unload = SceneManager.UnloadSceneAsync(1);
                step = 2;
            }
            else if (step == 2 && !Loaded(1) && unload.isDone)
            {
                Print("walkable one scene left", Walkable());
                unload = SceneManager.UnloadSceneAsync(2);
                step = 3;
            }
            else if (step == 3 && !Loaded(2) && unload.isDone)
            {
                Print("walkable after", Walkable());
                Console.WriteLine("Done");
                Application.Quit();
                step = 4;
            }
        }

        static bool Loaded(int buildIndex) { return SceneManager.GetSceneByBuildIndex(buildIndex).isLoaded; }

        static bool Walkable()
        {
            NavMeshHit hit;
            return NavMesh.SamplePosition(new Vector3(4.5f, 0.5f, 1.5f), out hit, 1.0f, NavMesh.AllAreas);
        }

        void Paths()
        {
            NavMeshPath path = new NavMeshPath();
            bool found = NavMesh.CalculatePath(new Vector3(0.5f, 0, 0.5f), new Vector3(5.5f, 0, 0.5f),
                                               NavMesh.AllAreas, path);
            Print("path found", found);
            Print("path status", (int)path.status);
            Vector3[] corners = path.corners;
            Print("corner count", corners.Length);
            for (int i = 0; i < corners.Length; ++i)
                Print("corner " + i, Join(corners[i].x, corners[i].y, corners[i].z));
            Vector3[] one = new Vector3[1];
            Print("corners into one", path.GetCornersNonAlloc(one));
            path.Dispose();
            NavMeshHit hit;
            bool sampled = NavMesh.SamplePosition(new Vector3(4.5f, 0.5f, 1.5f), out hit, 1.0f, NavMesh.AllAreas);
            Print("sample", sampled + " " + Join(hit.position.x, hit.position.y, hit.position.z, hit.distance) + " " +
                  hit.mask);
            NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
            Print("triangulation", triangulation.vertices.Length + " " + triangulation.indices.Length + " " +
                  triangulation.areas.Length);
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
            Print("triangulate", vertices.Length + " " + indices.Length + " " + (indices[5] == triangulation.indices[5]));
        }

        static string Settings(NavMeshBuildSettings s)
        {
            return s.agentTypeID + " " + Join(s.agentRadius, s.agentHeight, s.agentSlope, s.agentClimb, s.cellSize) +
                   " " + s.tileSize;
        }

        void Data()
        {
            NavMeshData data = new NavMeshData(5);
            data.position = new Vector3(1, 2, 3);
            Print("data position", Join(data.position.x, data.position.y, data.position.z));
            Print("data rotation w", Join(data.rotation.w));
            Print("data bounds extent", Join(data.sourceBounds.extents.x, data.sourceBounds.extents.y));
            DestroyImmediate(data);
        }

        void AgentTypes()
        {
            Print("agent types", NavMesh.GetSettingsCount());
            Print("default agent", Settings(NavMesh.GetSettingsByIndex(0)) + " " + NavMesh.GetSettingsNameFromID(0));
            NavMeshBuildSettings first = NavMesh.CreateSettings();
            NavMeshBuildSettings second = NavMesh.CreateSettings();
            Print("first agent", Settings(first) + " " + NavMesh.GetSettingsNameFromID(first.agentTypeID));
            Print("second agent", second.agentTypeID + " " + NavMesh.GetSettingsNameFromID(second.agentTypeID));
            Print("agent types after", NavMesh.GetSettingsCount());
            Print("by id", NavMesh.GetSettingsByID(second.agentTypeID).agentTypeID == second.agentTypeID);
            Print("index -1", Settings(NavMesh.GetSettingsByIndex(-1)));
            Print("unknown id", NavMesh.GetSettingsByID(12345).agentTypeID + " [" +
                  NavMesh.GetSettingsNameFromID(12345) + "]");
            NavMesh.RemoveSettings(0);
            NavMesh.RemoveSettings(first.agentTypeID);
            Print("agent types removed", NavMesh.GetSettingsCount());
        }

        void Areas()
        {
            NavMesh.SetAreaCost(31, 4.5f);
            Print("area 31 cost", Join(NavMesh.GetAreaCost(31)));
            NavMesh.SetAreaCost(32, 9);
            Print("area 32 cost", Join(NavMesh.GetAreaCost(32)));
            Print("area -1 cost", Join(NavMesh.GetAreaCost(-1)));
            Print("jump cost", Join(NavMesh.GetAreaCost(2)));
            Print("jump area", NavMesh.GetAreaFromName("Jump"));
            Print("default area", NavMesh.GetNavMeshLayerFromName("Default"));
            Print("walkable lower case", NavMesh.GetAreaFromName("walkable"));
        }

        static void Report(string name, NavMeshBuildSettings s, float extentY)
        {
            string[] messages = s.ValidationReport(new Bounds(Vector3.zero, new Vector3(10, extentY * 2, 10)));
            Print(name + " messages", messages.Length);
            for (int i = 0; i < messages.Length; ++i)
                Print(name + " " + i, messages[i].Replace("\n", "|"));
        }

        void Reports()
        {
            NavMeshBuildSettings defaults = NavMesh.GetSettingsByID(0);
            defaults.agentClimb = 0.4f;
            Report("defaults", defaults, 100);
            NavMeshBuildSettings steep = defaults;
            steep.agentSlope = 70;
            Report("steep", steep, 100);
            NavMeshBuildSettings tiny = defaults;
            tiny.manualCellSize = true;
            tiny.cellSize = 0.001f;
            tiny.manualTileSize = true;
            tiny.tileSize = 2000;
            Report("tiny", tiny, 10000);
        }
    }
}
