// The carve scene's script: at Start the navigation data is built from the
// ground and the two walls (their render meshes; the obstacle has none) and
// added; then a path along the corridor, the obstacle moved into the
// corridor, a path once the obstacle has stood still for a second and two
// more frames have passed, the obstacle moved out again, and a third path
// after the same wait. Each path is one line of its corners; then "Done".
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.AI;

namespace Carve
{
    public class CarveReporter : MonoBehaviour
    {
        int step;
        int frames;
        float movedAt;
        GameObject obstacle;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static void LogPath(string name)
        {
            NavMeshPath path = new NavMeshPath();
            bool found = NavMesh.CalculatePath(new Vector3(-8, 0, 0), new Vector3(8, 0, 0), NavMesh.AllAreas, path);
            string line = "CarveReporter: path " + name + " " + found;
            foreach (Vector3 c in path.corners)
                line += " " + F(c.x) + "," + F(c.y) + "," + F(c.z);
            Console.WriteLine(line);
        }

        void Start()
        {
            obstacle = GameObject.Find("Obstacle");
            Bounds bounds = new Bounds(Vector3.zero, new Vector3(30, 10, 20));
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
            NavMeshBuilder.CollectSources(bounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0,
                                          new List<NavMeshBuildMarkup>(), sources);
            Console.WriteLine("CarveReporter: sources " + sources.Count);
            NavMeshData data = new NavMeshData(0);
            Console.WriteLine("CarveReporter: built " +
                              NavMeshBuilder.UpdateNavMeshData(data, NavMesh.GetSettingsByID(0), sources, bounds));
            NavMesh.AddNavMeshData(data);
            Console.WriteLine("CarveReporter: radius " + F(NavMesh.GetSettingsByID(0).agentRadius));
        }

        // After a move: a second without moving, then two more frames.
        bool Settled()
        {
            if (Time.time - movedAt < 1.0f)
                return false;
            return ++frames > 2;
        }

        void Move(Vector3 position)
        {
            obstacle.transform.position = position;
            movedAt = Time.time;
            frames = 0;
        }

        void Update()
        {
            if (step == 0)
            {
                LogPath("open");
                Move(new Vector3(0, 0.5f, -1));
                Console.WriteLine("CarveReporter: obstacle 0 0.5 -1 extents 0.5 0.5 1");
                step = 1;
            }
            else if (step == 1 && Settled())
            {
                LogPath("blocked");
                Move(new Vector3(0, 0.5f, 8));
                step = 2;
            }
            else if (step == 2 && Settled())
            {
                LogPath("cleared");
                Console.WriteLine("Done");
                Application.Quit();
                step = 3;
            }
        }
    }
}
