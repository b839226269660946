// The game script of the mesh filter check: on the sample's cube it prints
// the built-in cube's triangles, sets
// a shared mesh of its own, instances it through MeshFilter.mesh, sets and clears
// meshes and the renderer's additional vertex streams, prints one
// "name: value" line per result, then "Done".
using System;
using OrvexEngine;

namespace MeshFilterCheck
{
    public class MeshFilterScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            MeshFilter filter = (MeshFilter)GetComponent("MeshFilter");
            MeshRenderer renderer = (MeshRenderer)GetComponent("MeshRenderer");
            Print("has filter", filter != null);
            Print("has renderer", renderer != null);
            Mesh original = filter.sharedMesh;
            // The built-in cube, corner by corner in triangle order: position
            // and first texture coordinate.
            Vector3[] corners = original.vertices;
            Vector2[] uv = original.uv;
            System.Text.StringBuilder cube = new System.Text.StringBuilder();
            foreach (int index in original.triangles)
                cube.AppendFormat(System.Globalization.CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4};",
                                  corners[index].x, corners[index].y, corners[index].z, uv[index].x, uv[index].y);
            Print("cube corners", cube.ToString());
            Mesh shared = new Mesh();
            shared.name = "Rock";
            shared.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            shared.triangles = new int[] { 0, 1, 2 };
            filter.sharedMesh = shared;
            Print("shared name", filter.sharedMesh.name);
            Mesh instance = filter.mesh;
            Print("instance name", instance.name);
            Print("instance differs", instance != shared);
            Print("same instance again", filter.mesh == instance);
            Print("shared is instance", filter.sharedMesh == instance);
            Print("instance vertices", instance.vertexCount == shared.vertexCount);

            Print("streams unset", renderer.additionalVertexStreams == null);
            Mesh streams = new Mesh();
            renderer.additionalVertexStreams = streams;
            Print("streams set", renderer.additionalVertexStreams == streams);
            renderer.additionalVertexStreams = null;
            Print("streams cleared", renderer.additionalVertexStreams == null);

            filter.mesh = null;
            Print("cleared", filter.sharedMesh == null);
            Mesh made = filter.mesh;
            Print("made name", made.name);
            Print("made vertices", made.vertexCount);
            filter.sharedMesh = shared;
            Print("shared again", filter.sharedMesh == shared);
            filter.sharedMesh = original;
            Console.WriteLine("Done");
        }
    }
}
