// The plaza check's script: at Start the plaza's navigation data (the
// ground and four pillars) is built from their render meshes and added, the
// frame time fixed at 1/30 s, and every agent sent straight across to the
// other side. It prints the plaza's triangles as "poly" lines, each agent's
// radius, stopping distance and destination, every tenth frame's positions,
// each agent's arrival frame and a hash of the final positions, in the forms
// tools/navmesh-probe/crowd_plaza_check.py reads, then "Done".
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.AI;

namespace PlazaCheck
{
    public class PlazaScript : MonoBehaviour
    {
        const int Frames = 600;
        readonly List<NavMeshAgent> agents = new List<NavMeshAgent>();
        readonly List<Vector3> destinations = new List<Vector3>();
        int[] arrival;
        int frame;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            Time.captureFramerate = 30;
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
            Bounds bounds = new Bounds(new Vector3(12, 2, 12), new Vector3(25, 8, 25));
            NavMeshBuilder.CollectSources(bounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0,
                                          new List<NavMeshBuildMarkup>(), sources);
            NavMeshData data = new NavMeshData(0);
            bool built = NavMeshBuilder.UpdateNavMeshData(data, NavMesh.GetSettingsByID(0), sources, bounds);
            NavMesh.AddNavMeshData(data);
            Console.WriteLine("built " + built + " " + sources.Count);
            NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
            for (int t = 0; t + 2 < triangulation.indices.Length; t += 3)
            {
                string line = "poly " + (t / 3) + " 3";
                for (int k = 0; k < 3; ++k)
                {
                    Vector3 v = triangulation.vertices[triangulation.indices[t + k]];
                    line += " " + F(v.x) + " " + F(v.y) + " " + F(v.z);
                }
                Console.WriteLine(line);
            }
            for (int i = 0; i < 50; ++i)
            {
                NavMeshAgent agent = GameObject.Find("Agent" + i.ToString("00")).GetComponent<NavMeshAgent>();
                Vector3 p = agent.transform.position;
                agent.SetDestination(new Vector3(p.x, p.y, p.z < 12 ? 22.5f : 1.5f));
                agents.Add(agent);
                destinations.Add(agent.destination);
                Vector3 d = destinations[i];
                Console.WriteLine("agent " + i + " " + F(agent.radius) + " " + F(agent.stoppingDistance) + " " +
                                  F(d.x) + " " + F(d.y) + " " + F(d.z));
            }
            arrival = new int[agents.Count];
            for (int i = 0; i < arrival.Length; ++i)
                arrival[i] = -1;
        }

        void Update()
        {
            if (frame == 0)
            {
                // The first update sees the destinations set at Start.
                frame = 1;
                return;
            }
            for (int i = 0; i < agents.Count; ++i)
            {
                Vector3 p = agents[i].transform.position;
                float dx = p.x - destinations[i].x, dz = p.z - destinations[i].z;
                float stop = agents[i].stoppingDistance;
                if (arrival[i] < 0 && dx * dx + dz * dz <= stop * stop)
                    arrival[i] = frame;
                if (frame % 10 == 0 || frame == Frames)
                    Console.WriteLine("frame " + frame + " " + i + " " + F(p.x) + " " + F(p.y) + " " + F(p.z));
            }
            if (frame++ < Frames)
                return;
            ulong hash = 1469598103934665603ul;
            for (int i = 0; i < agents.Count; ++i)
            {
                Console.WriteLine("arrival " + i + " " + arrival[i]);
                Vector3 p = agents[i].transform.position;
                foreach (float v in new float[] { p.x, p.y, p.z })
                    hash = (hash ^ (ulong)BitConverter.ToUInt32(BitConverter.GetBytes(v), 0)) * 1099511628211ul;
            }
            Console.WriteLine("hash " + hash.ToString("x16"));
            Console.WriteLine("Done");
            Application.Quit();
            enabled = false;
        }
    }
}
