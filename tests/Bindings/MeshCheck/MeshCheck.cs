// The game script of the mesh check: in its first frame it builds meshes
// through every Mesh call, prints one "name: value" line per result, then
// "Done". Values print in full precision.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace MeshCheck
{
    public class MeshScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Ints(IEnumerable<int> values)
        {
            List<string> texts = new List<string>();
            foreach (int value in values)
                texts.Add(value.ToString(CultureInfo.InvariantCulture));
            return string.Join(",", texts.ToArray());
        }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Mesh mesh = new Mesh();
            mesh.name = "Quad";
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 2, 0),
                                            new Vector3(0, 2, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            Print("vertex count", mesh.vertexCount);
            Print("submesh count", mesh.subMeshCount);
            Print("triangles", Ints(mesh.triangles));
            Print("bounds", V(mesh.bounds.center) + " / " + V(mesh.bounds.extents));
            Print("uv read", F(mesh.uv[2].y));
            Print("has normals", mesh.HasChannel(1));
            mesh.RecalculateNormals();
            Print("normal", V(mesh.normals[0]));
            mesh.RecalculateTangents();
            Print("tangent w", F(Math.Abs(mesh.tangents[0].w)));

            mesh.colors = new Color[] { new Color(1.5f, 0.5f, 0, 1), new Color(0, 0, 0, 1), new Color(0, 0, 0, 1),
                                        new Color(0, 0, 0, 1) };
            Color32 c = mesh.colors32[0];
            Print("colour as bytes", c.r + " " + c.g + " " + c.b + " " + c.a);

            mesh.vertices = new Vector3[65536];
            Print("vertex count after too many", mesh.vertexCount);
            mesh.triangles = new int[] { 0, 1, -1 };
            Print("triangles after bad index", Ints(mesh.triangles));

            mesh.subMeshCount = 2;
            mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Quads, 1);
            Print("quad triangles", Ints(mesh.GetTriangles(1)));
            Print("quad topology", mesh.GetTopology(1));
            Print("index start", mesh.GetIndexStart(1));
            Print("index count", mesh.GetIndexCount(1));
            List<int> list = new List<int>(new int[] { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 });
            mesh.GetIndices(list, 1);
            Print("index list", Ints(list));
            mesh.GetTriangles(list, 0);
            Print("triangle list", Ints(list));
            Print("triangles of a missing submesh", mesh.GetTriangles(7).Length);
            mesh.SetIndices(new int[] { 0, 1, 2, 3, 0 }, MeshTopology.Lines, 1);
            Print("line triangles", mesh.GetTriangles(1).Length);
            Print("line indices", Ints(mesh.GetIndices(1)));
            try
            {
                mesh.GetIndexCount(5);
                Print("index count out of range", "no exception");
            }
            catch (IndexOutOfRangeException e)
            {
                Print("index count out of range", e.Message);
            }
            Print("topology out of range", mesh.GetTopology(5));
            mesh.subMeshCount = -1;
            Print("submesh count after negative", mesh.subMeshCount);

            BoneWeight[] weights = new BoneWeight[4];
            weights[0].weight0 = 1;
            mesh.boneWeights = weights;
            mesh.boneWeights = new BoneWeight[3];
            mesh.bindposes = new Matrix4x4[2];

            Vector3[] into = new Vector3[4];
            mesh.GetVertices(into);
            Print("vertices into array", V(into[3]));
            mesh.Clear(false);
            Print("vertex count after clear", mesh.vertexCount);
            Print("submesh count after clear", mesh.subMeshCount);

            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(4, 0, 0), new Vector3(0, 4, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            mesh.RecalculateBounds();
            Print("readable", mesh.isReadable);
            mesh.UploadMeshData(true);
            Print("readable after upload", mesh.isReadable);
            Print("vertices after upload", mesh.vertices.Length);
            mesh.RecalculateBounds();
            Console.WriteLine("Done");
        }
    }
}
