// The game script of the run-time builder's check: a ground plane made with
// GameObject.CreatePrimitive under the sample's cube (the cube held still,
// unrotated, at the origin), the scene's render meshes collected through
// NavMeshBuilder, a navmesh built from them at once into new navigation
// data, and a path from one side of the cube to the other (status, corner
// count, corners). Then the same sources again as a background update,
// waited for frame by frame; its data changes nothing, so the same path
// follows. It prints one "name: value" line per answer, then "Done".
using System;
using System.Collections.Generic;
using OrvexEngine;
using OrvexEngine.AI;
using static CheckScripts.CheckScript;

namespace NavMeshCheck
{
    public class NavMeshBuilderScript : MonoBehaviour
    {
        int frame;
        int step;
        NavMeshData data;
        AsyncOperation pending;
        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        readonly Bounds bounds = new Bounds(Vector3.zero, new Vector3(20, 10, 20));

        void Update()
        {
            if (TimedOut(ref frame, step))
                return;
            if (step == 0)
            {
                transform.position = Vector3.zero;
                transform.rotation = Quaternion.identity;
                // The ground: a primitive cube flattened to 10 x 0.1 x 10 (the
                // sample's built-in resources hold the cube's mesh, not the
                // plane's), its top at y = -0.5.
                GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Cube);
                ground.name = "Ground";
                ground.transform.position = new Vector3(0, -0.55f, 0);
                ground.transform.localScale = new Vector3(10, 0.1f, 10);
                NavMeshBuilder.CollectSources(bounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0,
                                              new List<NavMeshBuildMarkup>(), sources);
                Print("sources", sources.Count);
                foreach (NavMeshBuildSource source in sources)
                    Print("source " + source.component.gameObject.name.ToLowerInvariant(),
                          source.shape + " " + source.area + " " + (source.sourceObject != null));
                data = new NavMeshData(0);
                NavMesh.AddNavMeshData(data);
                Print("updated", NavMeshBuilder.UpdateNavMeshData(data, NavMesh.GetSettingsByID(0), sources, bounds));
                Path("first");
                pending = NavMeshBuilder.UpdateNavMeshDataAsync(data, NavMesh.GetSettingsByID(0), sources, bounds);
                step = 1;
            }
            else if (step == 1 && pending.isDone)
            {
                // One more frame: the navigation pre-update commits what finished.
                step = 2;
            }
            else if (step == 2)
            {
                Print("second done", pending.isDone + " " + pending.progress);
                Path("second");
                Console.WriteLine("Done");
                Application.Quit();
                step = 3;
            }
        }

        static void Path(string name)
        {
            NavMeshPath path = new NavMeshPath();
            bool found = NavMesh.CalculatePath(new Vector3(-3, -0.5f, 0.2f), new Vector3(3, -0.5f, 0.2f),
                                               NavMesh.AllAreas, path);
            Print(name + " found", found + " " + path.status);
            Vector3[] corners = path.corners;
            Print(name + " corners", corners.Length);
            for (int i = 0; i < corners.Length; ++i)
                Print(name + " corner " + i, Join(corners[i].x, corners[i].y, corners[i].z));
        }
    }
}
