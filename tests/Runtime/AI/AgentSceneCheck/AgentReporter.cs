// The agent scene's script: at Start the ground's navigation data is built
// from its render mesh and added; two frames later one line per agent with
// its Transform's position, then it quits.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.AI;

namespace AgentScene
{
    public class AgentReporter : MonoBehaviour
    {
        static readonly string[] agents = {"Raised", "Tiny", "Odd", "Stranger"};
        int frame;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
            Bounds bounds = new Bounds(Vector3.zero, new Vector3(20, 10, 20));
            NavMeshBuilder.CollectSources(bounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0,
                                          new List<NavMeshBuildMarkup>(), sources);
            NavMeshData data = new NavMeshData(0);
            bool built = NavMeshBuilder.UpdateNavMeshData(data, NavMesh.GetSettingsByID(0), sources, bounds);
            NavMesh.AddNavMeshData(data);
            Console.WriteLine("AgentReporter: built " + built + " from " + sources.Count);
        }

        void Update()
        {
            if (++frame < 3)
                return;
            foreach (string name in agents)
            {
                Vector3 p = GameObject.Find(name).transform.position;
                Console.WriteLine("AgentReporter: " + name + " " + F(p.x) + " " + F(p.y) + " " + F(p.z));
            }
            Application.Quit();
            enabled = false;
        }
    }
}
